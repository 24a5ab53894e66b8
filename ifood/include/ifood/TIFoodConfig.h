#pragma once
// The configuration of both iFood clients: the Merchant API's base address and the integration's
// OAuth client (deployment section IFood), and the store's merchant id, credentials and token
// (company row EMPRESAS, emp_001 = 1). Made by each client; it reads the row once through the
// data module it is given (on its general query `qry`) and writes the token back with
// GravarConfig. The token values are secrets and never go to a log.

#include <string>

#include "text/DateTime.h"

class TDM;

class TIFoodConfig {
 public:
  // Reads the company row; a failing statement throws EDatabaseError. Without a row every text is
  // empty and `validade` the empty date (the token counts as expired).
  explicit TIFoodConfig(TDM& dm);

  // --- From the deployment settings --------------------------------------------------------
  // Base address of the Merchant API, always ending with "/": every path is appended to it.
  std::string API;
  // The homologation pair while "Homologação.txt" is in the working directory at creation, the
  // production pair otherwise.
  std::string ClientID;
  std::string ClientSecret;

  // --- From the company row -----------------------------------------------------------------
  std::string MerchantID;         // ifood_merchantid
  std::string Login;              // ifood_login (carried)
  std::string Senha;              // ifood_senha (carried)
  std::string TOKEN;              // ifood_token: the access token in use
  TDateTime validade;             // ifood_validade: local time until which TOKEN is used
  bool Ativo = false;             // ifood_ativo (carried)
  bool integracao_ativo = false;  // integracao_ativo (carried)
  std::string Versao;             // not loaded; "pos-api" makes GravarConfig write only the token
  std::string refreshToken;       // ifood_refreshToken
  std::string UserCode;           // ifood_UserCode, written back unchanged
  std::string authorizationCode;  // ifood_authorizationCode
  std::string authorizationCodeVerifier;  // ifood_authorizationCodeVerifier

  // Writes the token (and, unless Versao is "pos-api", the authorization values) back to the
  // company row. Throws EDatabaseError.
  void GravarConfig();

 private:
  TDM& FDM;
};
