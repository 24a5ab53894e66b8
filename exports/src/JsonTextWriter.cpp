/*
 * Builds compact JSON into one string and tracks separators with a stack of flags, one per open
 * container. Every call that writes a value runs BeforeValue first, which writes the comma unless
 * the value follows a key or is the first in its container. End calls only close and pop, so every
 * Begin must be paired with its End.
 */
#include "JsonTextWriter.h"

#include "documents/JsonMapping.h"
#include "text/Currency.h"

void JsonTextWriter::BeforeValue() {
  // The value completes a key-value pair whose separator Key already wrote; in {"a":1,"b":2} the
  // comma comes before "b", not before 1 or 2.
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  // Outside any container no comma is written, so two top-level values run together.
  if (!FEmpty.empty()) {
    if (!FEmpty.back()) FOut += ',';
    FEmpty.back() = false;
  }
}

JsonTextWriter& JsonTextWriter::BeginObject() {
  BeforeValue();
  FOut += '{';
  FEmpty.push_back(true);
  return *this;
}

JsonTextWriter& JsonTextWriter::EndObject() {
  FOut += '}';
  FEmpty.pop_back();
  return *this;
}

JsonTextWriter& JsonTextWriter::BeginArray() {
  BeforeValue();
  FOut += '[';
  FEmpty.push_back(true);
  return *this;
}

JsonTextWriter& JsonTextWriter::EndArray() {
  FOut += ']';
  FEmpty.pop_back();
  return *this;
}

JsonTextWriter& JsonTextWriter::Key(std::string_view key) {
  BeforeValue();
  AppendJsonString(FOut, key, FEscapeAboveAscii);
  FOut += ':';
  FAfterKey = true;
  return *this;
}

JsonTextWriter& JsonTextWriter::String(std::string_view value) {
  BeforeValue();
  AppendJsonString(FOut, value, FEscapeAboveAscii);
  return *this;
}

JsonTextWriter& JsonTextWriter::Number(std::string_view literal) {
  BeforeValue();
  FOut += literal;
  return *this;
}

JsonTextWriter& JsonTextWriter::Integer(std::int64_t value) {
  return Number(std::to_string(value));
}

JsonTextWriter& JsonTextWriter::Bool(bool value) { return Number(value ? "true" : "false"); }

JsonTextWriter& JsonTextWriter::Json(std::string_view json) { return Number(json); }

// Swapping empties the text but keeps the stack and the key flag, so the next value still gets its
// comma.
std::string JsonTextWriter::Take() {
  std::string taken;
  taken.swap(FOut);
  return taken;
}

bool IsJsonNumber(std::string_view text) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  const size_t start = i;
  const size_t whole = digits();
  // Leading zeros are refused, so "0" and "0.5" pass and "007" fails; a lone "-" has no digits and
  // fails.
  if (whole == 0 || (whole > 1 && text[start] == '0')) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

std::string NumeroJson(const Currency& value) { return value.ToString(); }

std::string NumeroJsonComPonto(const Currency& value) {
  std::string text = value.ToString();
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}
