#pragma once
// A day written "AAAA-MM-DD", as commands take their options and the dashboard its window.

#include <string_view>

#include "text/DateTime.h"

// The day (midnight); throws EConvertError naming the text for anything else.
[[nodiscard]] TDateTime DataIso(std::string_view text);
