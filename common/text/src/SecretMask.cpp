#include "text/SecretMask.h"

#include <array>
#include <optional>

namespace {

constexpr std::array<std::string_view, 12> kSecretNames = {"token",
                                                           "accessToken",
                                                           "access_token",
                                                           "refreshToken",
                                                           "refresh_token",
                                                           "password",
                                                           "senha",
                                                           "clientSecret",
                                                           "client_secret",
                                                           "authorizationCode",
                                                           "authorizationCodeVerifier",
                                                           "Authorization"};
constexpr std::string_view kMask = "***";

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The whole word starting at i, if a word starts there.
std::string_view WordAt(std::string_view text, size_t i) {
  if (i > 0 && IsNameChar(text[i - 1])) return {};
  size_t end = i;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  return text.substr(i, end - i);
}

bool IsSecretName(std::string_view word) {
  for (std::string_view name : kSecretNames) {
    if (EqualsIgnoringCase(word, name)) return true;
  }
  return false;
}

size_t SkipSpaces(std::string_view text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

bool StartsWith(std::string_view text, size_t i, std::string_view prefix) {
  return text.substr(i, prefix.size()) == prefix;
}

// End of a run of characters that none of `stops` ends.
size_t RunEnd(std::string_view text, size_t i, std::string_view stops) {
  while (i < text.size() && stops.find(text[i]) == std::string_view::npos) ++i;
  return i;
}

// Where the JSON string whose content starts at i ends (at its closing quote). `quote` is "\""
// for JSON, "\\\"" for JSON written inside another JSON text.
size_t JsonStringEnd(std::string_view text, size_t i, std::string_view quote) {
  while (i < text.size()) {
    if (StartsWith(text, i, quote)) return i;
    // Inside plain JSON a backslash escapes the next character; inside escaped JSON an escaped
    // backslash is two of them.
    if (text[i] == '\\') {
      i += (quote.size() == 1) ? 2 : (StartsWith(text, i, "\\\\") ? 2 : 1);
      continue;
    }
    ++i;
  }
  return text.size();
}

// A span [Begin, End) of text to be replaced by the mask.
struct Span {
  size_t Begin;
  size_t End;
};

// The value of the secret named by [nameBegin, nameEnd), in whichever of the forms it is written.
std::optional<Span> SecretValue(std::string_view text, size_t nameBegin, size_t nameEnd) {
  // A JSON member: "name": value, or \"name\": value inside an escaped JSON text.
  if (nameBegin > 0 && text[nameBegin - 1] == '"') {
    const bool escaped = nameBegin > 1 && text[nameBegin - 2] == '\\';
    const std::string_view quote = escaped ? "\\\"" : "\"";
    if (!StartsWith(text, nameEnd, quote)) return std::nullopt;
    size_t i = SkipSpaces(text, nameEnd + quote.size());
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    i = SkipSpaces(text, i + 1);
    if (StartsWith(text, i, quote)) {
      const size_t begin = i + quote.size();
      const size_t end = JsonStringEnd(text, begin, quote);
      if (end == begin) return std::nullopt;
      return Span{begin, end};
    }
    const size_t end = RunEnd(text, i, ",}] \t\r\n\\");
    const std::string_view bare = text.substr(i, end - i);
    if (bare.empty() || bare == "null") return std::nullopt;
    return Span{i, end};
  }
  // A query key or form field: name=value.
  if (nameEnd < text.size() && text[nameEnd] == '=') {
    const size_t begin = nameEnd + 1;
    const size_t end = RunEnd(text, begin, "&#;\"' \t\r\n");
    if (end == begin) return std::nullopt;
    return Span{begin, end};
  }
  // A header: Authorization: <anything up to the end of the line>.
  if (EqualsIgnoringCase(text.substr(nameBegin, nameEnd - nameBegin), "Authorization")) {
    size_t i = SkipSpaces(text, nameEnd);
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    i = SkipSpaces(text, i + 1);
    const size_t end = RunEnd(text, i, "\"\r\n");
    if (end == i) return std::nullopt;
    return Span{i, end};
  }
  return std::nullopt;
}

bool IsToken68Char(char c) {
  return IsNameChar(c) || c == '-' || c == '.' || c == '~' || c == '+' || c == '/';
}

// The credential after the word "Bearer". A challenge's parameters (Bearer realm="x") are not a
// credential and stay.
std::optional<Span> BearerValue(std::string_view text, size_t wordEnd) {
  const size_t begin = SkipSpaces(text, wordEnd);
  if (begin == wordEnd) return std::nullopt;
  size_t end = begin;
  while (end < text.size() && IsToken68Char(text[end])) ++end;
  if (end == begin) return std::nullopt;
  const size_t tokenEnd = end;
  while (end < text.size() && text[end] == '=') ++end;
  if (end > tokenEnd && end < text.size() && (text[end] == '"' || IsToken68Char(text[end]))) {
    return std::nullopt;
  }
  return Span{begin, end};
}

}  // namespace

std::string MaskSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  while (i < text.size()) {
    const std::string_view word = IsNameChar(text[i]) ? WordAt(text, i) : std::string_view();
    if (word.empty()) {
      ++i;
      continue;
    }
    const size_t wordEnd = i + word.size();
    std::optional<Span> value;
    if (IsSecretName(word)) {
      value = SecretValue(text, i, wordEnd);
    } else if (EqualsIgnoringCase(word, "Bearer")) {
      value = BearerValue(text, wordEnd);
    }
    if (!value) {
      i = wordEnd;
      continue;
    }
    out.append(text.substr(copied, value->Begin - copied));
    out.append(kMask);
    copied = value->End;
    i = value->End;
  }
  out.append(text.substr(copied));
  return out;
}
