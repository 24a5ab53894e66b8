#pragma once
// The Firebird client library for code that calls it beside the dataset layer (the services
// manager of the safety backup). The library is loaded on first use, not when the program
// starts, and the exit step that stops its threads is registered with it.

#include <string>

namespace Firebird {
class IMaster;
class IStatus;
}  // namespace Firebird

// The client's entry point in `library` (empty = the platform's libfbclient). Throws
// EClientLibraryError when the library or its entry point is missing.
Firebird::IMaster* FirebirdClientMaster(const std::string& library);

// The engine's text for a failed call, lines joined by "\n" (never more than the engine wrote).
std::string FirebirdStatusText(Firebird::IMaster* master, Firebird::IStatus* status);
