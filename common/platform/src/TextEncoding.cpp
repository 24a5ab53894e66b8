#include "platform/TextEncoding.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace platform {

namespace {
bool Utf8Now() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}
}  // namespace

void UseUtf8CharacterType() {
  if (Utf8Now()) return;
  // The environment's locale first (it may be a UTF-8 one the program never asked for).
  if (std::setlocale(LC_CTYPE, "") && Utf8Now()) return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace platform
