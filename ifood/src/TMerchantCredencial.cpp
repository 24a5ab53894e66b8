/*
 * Reads the Merchant API's token answer into TMerchantCredencial, using a property table that
 * pairs JSON member names with fields.
 */
#include "ifood/TMerchantCredencial.h"

void TMerchantCredencial::JsonToClasse(std::string_view AJsonString) {
  ReadJsonObject(AJsonString, *this);
}

const ClassInfo& TMerchantCredencial::Class() {
  // The table is built once, on first use, and the same instance is returned to every later
  // caller; ReadJsonObject in JsonToClasse relies on it.
  static const ClassInfo info = ClassBuilder<TMerchantCredencial>("TMerchantCredencial")
                                    .Property("AccessToken", &TMerchantCredencial::AccessToken)
                                    .Property("ExpiresIn", &TMerchantCredencial::ExpiresIn)
                                    .Property("Scope", &TMerchantCredencial::Scope)
                                    .Property("Token_Type", &TMerchantCredencial::Token_Type)
                                    .Property("refreshToken", &TMerchantCredencial::refreshToken)
                                    .Build();
  return info;
}
