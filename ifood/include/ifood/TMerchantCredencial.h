#pragma once
// The token answer of iFood's authentication endpoint. Fill one with JsonToClasse (EConvertError
// for text that is not such an object) and write it back with ClasseToString. Only AccessToken,
// ExpiresIn and refreshToken are used; the values are secrets and never go to a log.

#include <cstdint>
#include <string>
#include <string_view>

#include "documents/JsonMapping.h"

class TMerchantCredencial : public JsonDocument<TMerchantCredencial> {
 public:
  std::string AccessToken;     // "accessToken"
  std::int32_t ExpiresIn = 0;  // "expiresIn": seconds the access token lives
  std::string Scope;           // "scope"
  std::string Token_Type;      // "token_Type"
  std::string refreshToken;    // "refreshToken"

  // Fills this object from the answer; "" and "null" leave it as it is.
  void JsonToClasse(std::string_view AJsonString);
  [[nodiscard]] std::string ClasseToString() const { return ToJsonString(); }

  static const ClassInfo& Class();
};
