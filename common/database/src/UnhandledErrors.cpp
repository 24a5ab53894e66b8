/*
 * Sends exceptions that nothing caught to a replaceable handler. Database errors go to one slot
 * and every other error goes to the second; an empty slot falls back to the current user
 * interface's error display.
 */
#include "database/UnhandledErrors.h"

#include <mutex>

#include "common/UserInterface.h"
#include "text/Errors.h"

namespace {

std::mutex gMutex;
ErrorHandler gDatabaseHandler;
ErrorHandler gGeneralHandler;

ErrorHandler Swap(ErrorHandler& slot, ErrorHandler handler) {
  std::lock_guard lock(gMutex);
  // The previous handler is returned so a caller can put it back.
  ErrorHandler previous = std::move(slot);
  slot = std::move(handler);
  return previous;
}

void Dispatch(const ErrorHandler& slot, const std::string& message) {
  ErrorHandler handler;
  {
    std::lock_guard lock(gMutex);
    // The handler is copied under the lock and called after it is released, so a handler may
    // itself replace handlers without deadlocking.
    handler = slot;
  }
  // Anything the handler throws is swallowed, as HandleUnhandledException is noexcept.
  try {
    if (handler) {
      handler(message);
    } else {
      CurrentUserInterface().ShowError(message);
    }
  } catch (...) {
  }
}

}  // namespace

ErrorHandler SetDatabaseErrorHandler(ErrorHandler handler) {
  return Swap(gDatabaseHandler, std::move(handler));
}

ErrorHandler SetGeneralErrorHandler(ErrorHandler handler) {
  return Swap(gGeneralHandler, std::move(handler));
}

void HandleUnhandledException(const std::exception_ptr& error) noexcept {
  // A null exception pointer reports nothing.
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const EDatabaseError& e) {
    Dispatch(gDatabaseHandler, e.what());
  } catch (const std::exception& e) {
    Dispatch(gGeneralHandler, e.what());
  } catch (...) {
    Dispatch(gGeneralHandler, "Erro desconhecido");
  }
}
