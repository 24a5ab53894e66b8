#pragma once
// Errors of the order import that are not the engine's: a value the database cannot hold, an
// order without its key. They fail the order like any other error.

#include <stdexcept>
#include <string>

class EOrderRejected : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Rethrows the exception being handled with `context` in front of its message, keeping its kind
// (an engine error stays an EDatabaseError, and a unique-key violation stays one).
[[noreturn]] void RethrowWithContext(const std::string& context);
