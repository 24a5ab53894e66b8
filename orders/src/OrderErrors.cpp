/*
 * Rethrows the exception in flight with a context prefix: an engine error stays an EDatabaseError
 * and keeps its unique-key flag, and any other std::exception becomes an EOrderRejected.
 */
#include "OrderErrors.h"

#include "text/Errors.h"

void RethrowWithContext(const std::string& context) {
  try {
    throw;
  } catch (const EDatabaseError& e) {
    throw EDatabaseError(context + e.what(), e.IsUniqueKeyViolation()
                                                 ? EDatabaseError::Reason::UniqueKeyViolation
                                                 : EDatabaseError::Reason::Other);
  } catch (const std::exception& e) {
    throw EOrderRejected(context + e.what());
  }
}
