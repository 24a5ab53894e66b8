#pragma once
// Compact JSON written value by value, for the export documents that have no described class:
// members in the order written (a key may repeat, as one dashboard document needs), strings
// escaped by the system's rule (AppendJsonString), numbers given as their literal text. Take()
// hands over what was written so far and keeps the writer's place, so a large document can be
// moved to a file piece by piece instead of growing in memory.
//
//   JsonTextWriter w;
//   w.BeginObject().Key("id").String("7").Key("total").Number("12.5").EndObject();
//   w.Text() == R"({"id":"7","total":12.5})"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Currency;

class JsonTextWriter {
 public:
  // escapeAboveAscii: characters above 127 as \u escapes (the rule of most documents); false
  // keeps them as UTF-8. Characters below 32 are always escaped.
  explicit JsonTextWriter(bool escapeAboveAscii = true) : FEscapeAboveAscii(escapeAboveAscii) {}

  JsonTextWriter& BeginObject();
  JsonTextWriter& EndObject();
  JsonTextWriter& BeginArray();
  JsonTextWriter& EndArray();
  JsonTextWriter& Key(std::string_view key);
  JsonTextWriter& String(std::string_view value);
  // A JSON number literal, written as it is; the caller vouches for its form.
  JsonTextWriter& Number(std::string_view literal);
  JsonTextWriter& Integer(std::int64_t value);
  JsonTextWriter& Bool(bool value);
  // A complete JSON value written by another writer.
  JsonTextWriter& Json(std::string_view json);

  [[nodiscard]] const std::string& Text() const { return FOut; }
  // What was written since the last Take; the writer goes on where it was.
  [[nodiscard]] std::string Take();

 private:
  void BeforeValue();

  std::string FOut;
  std::vector<bool> FEmpty;  // one per open object or array: nothing written in it yet
  bool FAfterKey = false;
  bool FEscapeAboveAscii;
};

// True when text is a JSON number literal ("-12", "0.5", "1e3"); "", "007", "1," are not.
[[nodiscard]] bool IsJsonNumber(std::string_view text);

// Money as a JSON number: plain decimal text with a point, no trailing zeros ("12", "12.5").
[[nodiscard]] std::string NumeroJson(const Currency& value);
// Money as a JSON number that always shows a decimal part ("12.0", "12.5").
[[nodiscard]] std::string NumeroJsonComPonto(const Currency& value);
