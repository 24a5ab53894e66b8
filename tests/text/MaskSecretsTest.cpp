/*
 * Checks MaskSecrets, which rewrites a log line so the value of each secret-carrying name becomes
 * three stars and the rest of the line stays byte for byte. The first table covers the forms a
 * secret takes: query and form parameters, JSON members plain or escaped inside a string, the
 * Authorization header and a bare Bearer token. Names match regardless of letter case. The second
 * table lists lines that must come back unchanged, near-miss names and a Bearer challenge among
 * them.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/SecretMask.h"

namespace {

// One row; name feeds SCOPED_TRACE only.
struct Case {
  const char* name;
  std::string line;
  std::string expected;
};

TEST(MaskSecrets, EachFormOfASecretBecomesStars) {
  const Case cases[] = {
      {"query key", "GET https://h/api?email=a@b.com&token=abc123&x=1",
       "GET https://h/api?email=a@b.com&token=***&x=1"},
      {"query key at the end", "https://h/p?TOKEN=abc", "https://h/p?TOKEN=***"},
      {"form body", "grantType=refresh_token&clientId=loja&clientSecret=s3cr&refreshToken=r.t",
       "grantType=refresh_token&clientId=loja&clientSecret=***&refreshToken=***"},
      {"form fields one per line", "client_secret=xyz\r\nrefresh_token=abc\r\n",
       "client_secret=***\r\nrefresh_token=***\r\n"},
      {"json member", R"({"accessToken":"eyJhbGci.x.y","type":"bearer","expiresIn":21600})",
       R"({"accessToken":"***","type":"bearer","expiresIn":21600})"},
      {"json member with spaces and escapes", R"({"senha" : "a\"b\\c", "n": 1})",
       R"({"senha" : "***", "n": 1})"},
      {"json number member", R"({"password": 12345, "x": 2})", R"({"password": ***, "x": 2})"},
      {"json null stays", R"({"refresh_token": null})", R"({"refresh_token": null})"},
      {"escaped json inside a text", R"(corpo: "{\"access_token\":\"abc\",\"a\":1}")",
       R"(corpo: "{\"access_token\":\"***\",\"a\":1}")"},
      {"authorization header", "Authorization: Bearer eyJ.abc.def\r\nAccept: */*",
       "Authorization: ***\r\nAccept: */*"},
      {"authorization header in json", R"({"Authorization":"Basic dXNlcjpwYXNz"})",
       R"({"Authorization":"***"})"},
      {"bearer alone", "cabecalho Bearer abc.def-ghi enviado", "cabecalho Bearer *** enviado"},
      {"bearer with padding", "Bearer dG9rZW4==", "Bearer ***"},
      {"letter case", "AuthorizationCode=1&AUTHORIZATIONCODEVERIFIER=2&Access_Token=3",
       "AuthorizationCode=***&AUTHORIZATIONCODEVERIFIER=***&Access_Token=***"},
      {"two secrets in a line", "senha=um;token=dois", "senha=***;token=***"},
  };
  // In JSON only the value is replaced. A quoted string keeps its quotes and a number loses its
  // digits, but null is left alone. A whole Authorization value is hidden, scheme included, while
  // a bare Bearer keeps the word and hides only the token.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskSecrets(c.line), c.expected);
  }
}

TEST(MaskSecrets, LinesWithoutSecretsStayByteForByte) {
  const std::string lines[] = {
      "",
      "2026-12-12 10:00:00 - Backup concluído: Backup_Seguranca_10.zip",
      "Renovando token: status 401",               // a word, not a value
      "mytoken=abc&tokens=def&token_type=bearer",  // other names
      R"({"tokenType":"bearer","idPedido":"1"})",  // other members
      "Erro de integração: tempo esgotado ao conectar em 127.0.0.1:8080",
      R"(Bearer realm="ifood", error="invalid_token")",  // a challenge, not a credential
      "Pedido 1234 \xc3\xa1\xc3\xa9 token",              // UTF-8 and a bare name at the end
  };
  // Names must match whole, so mytoken, tokens and token_type keep their values, and a secret's
  // name with no value after it changes nothing.
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(MaskSecrets(line), line);
  }
}

}  // namespace
