/*
 * Loads the iFood settings a client needs and saves back the token the client obtains. The
 * constructor combines deployment settings with the iFood columns of company 1 in EMPRESAS. The
 * deployment settings supply the API address and the client credentials, using the test pair when
 * the homologation marker is present. GravarConfig writes the token and its validity back to that
 * row, and the authorization fields too unless Versao is "pos-api". The object holds a reference
 * to the TDM and uses its shared qry, so it must not outlive it, and each method closes whatever
 * that query had open.
 */
#include "ifood/TIFoodConfig.h"

#include <filesystem>

#include "common/DeploymentSettings.h"
#include "database/TDM.h"
#include "platform/Paths.h"

namespace {

// Present in the working directory: the store talks to iFood's test environment.
constexpr const char* kMarcadorHomologacao = "Homologação.txt";

}  // namespace

TIFoodConfig::TIFoodConfig(TDM& dm) : FDM(dm) {
  const DeploymentSettings::IFood& ifood = Deployment().ifood;
  API = ifood.URL;
  // A trailing slash is added so endpoint paths can be appended directly; ".../api" becomes
  // ".../api/". An empty URL stays empty.
  if (!API.empty() && API.back() != '/') API += '/';
  std::error_code ec;
  // An error while checking sets ec and counts as "absent", so the production credentials are
  // used.
  if (std::filesystem::exists(platform::InWorkingDir(kMarcadorHomologacao), ec)) {
    ClientID = ifood.ClientIdHomologacao;
    ClientSecret = ifood.ClientSecretHomologacao;
  } else {
    ClientID = ifood.ClientId;
    ClientSecret = ifood.ClientSecret;
  }

  Query& qry = dm.qry;
  qry.Close();
  // Only the row with emp_001 = 1 is read. GravarConfig writes to the same row.
  qry.SetSQL("SELECT * FROM EMPRESAS where emp_001 = 1");
  qry.Open();
  MerchantID = qry.FieldByName("ifood_merchantid").AsString();
  Login = qry.FieldByName("ifood_login").AsString();
  Senha = qry.FieldByName("ifood_senha").AsString();
  TOKEN = qry.FieldByName("ifood_token").AsString();
  validade = qry.FieldByName("ifood_validade").AsDateTime();
  Ativo = qry.FieldByName("ifood_ativo").AsBoolean();
  integracao_ativo = qry.FieldByName("integracao_ativo").AsBoolean();
  refreshToken = qry.FieldByName("ifood_refreshToken").AsString();
  UserCode = qry.FieldByName("ifood_UserCode").AsString();
  authorizationCode = qry.FieldByName("ifood_authorizationCode").AsString();
  authorizationCodeVerifier = qry.FieldByName("ifood_authorizationCodeVerifier").AsString();
  qry.Close();
}

void TIFoodConfig::GravarConfig() {
  Query& qry = FDM.qry;
  qry.Close();
  // The POS version stores only the token and its validity. The Merchant version also keeps the
  // refresh token and the authorization fields that PrepararPedidoDeToken sends on the next grant.
  if (Versao != "pos-api") {
    qry.SetSQL(
        "UPDATE EMPRESAS SET \r\n"
        "ifood_validade                  = :ifood_validade, \r\n"
        "ifood_token                     = :ifood_token, \r\n"
        "ifood_UserCode                  = :ifood_UserCode, \r\n"
        "ifood_authorizationCodeVerifier = :ifood_authorizationCodeVerifier, \r\n"
        "ifood_authorizationCode         = :ifood_authorizationCode, \r\n"
        "ifood_refreshToken              = :ifood_refreshToken \r\n"
        "WHERE emp_001  = 1");
    qry.ParamByName("ifood_UserCode").SetString(UserCode);
    qry.ParamByName("ifood_authorizationCodeVerifier").SetString(authorizationCodeVerifier);
    qry.ParamByName("ifood_authorizationCode").SetString(authorizationCode);
    qry.ParamByName("ifood_refreshToken").SetString(refreshToken);
  } else {
    qry.SetSQL(
        "UPDATE EMPRESAS SET \r\n"
        "ifood_validade = :ifood_validade, \r\n"
        "ifood_token    = :ifood_token \r\n"
        "WHERE emp_001  = 1");
  }
  // Both statements contain these two parameters, so they are bound after either SQL is chosen.
  qry.ParamByName("ifood_validade").SetDateTime(validade);
  qry.ParamByName("ifood_token").SetString(TOKEN);
  qry.ExecSQL();
}
