#pragma once
// The character set the C library works in. Our text is UTF-8 throughout; libraries that convert
// file names to "the system's" character set (the Firebird client) must find UTF-8 there too,
// also when the program starts without a locale (a service, the "C" locale).

namespace platform {

// Makes LC_CTYPE a UTF-8 one when it is not: the user's own UTF-8 locale is kept, otherwise
// "C.UTF-8" is taken. Call before the threads that depend on it start.
void UseUtf8CharacterType();

}  // namespace platform
