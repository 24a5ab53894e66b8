/*
 * Parses a strict yyyy-mm-dd day, rethrowing the parser's invalid_argument as an EConvertError
 * that quotes the text.
 */
#include "IsoDate.h"

#include <stdexcept>
#include <string>

#include "text/Errors.h"
#include "text/SystemFormat.h"

TDateTime DataIso(std::string_view text) {
  try {
    return ParseDateTime("yyyy-mm-dd", text);
  } catch (const std::invalid_argument&) {
    throw EConvertError("Data inválida: \"" + std::string(text) + "\" (use AAAA-MM-DD)");
  }
}
