/*
 * Tests TIFoodConfig against the company row that the TMerchantIfoodTest fixture prepares. The
 * constructor reads the store's iFood columns from that row and takes the client pair from the
 * deployment settings, choosing production or homologation. The base address from the settings is
 * normalised to end in a slash. GravarConfig writes the token back: with an empty Versao it also
 * writes the refresh token, user code and authorization code, while the pos-api client writes only
 * the token and its expiry.
 */
#include "ifood/TIFoodConfig.h"

#include <gtest/gtest.h>

#include <string>

#include "MerchantIfoodTest.h"

namespace ifood_test {
namespace {

using TIFoodConfigTest = TMerchantIfoodTest;

TEST_F(TIFoodConfigTest, ReadsTheCompanyRowAndTheClientPairOfTheEnvironment) {
  // Fills the columns that the fixture leaves empty, so every field read below has a known value.
  Exec(
      "UPDATE EMPRESAS SET IFOOD_LOGIN = 'loja@ifood', IFOOD_SENHA = 'senha-loja', "
      "IFOOD_REFRESHTOKEN = 'rt-loja', IFOOD_ATIVO = TRUE WHERE EMP_001 = 1");
  struct Case {
    const char* name;
    bool homologacao;
    std::string clientId;
    std::string clientSecret;
  } cases[] = {
      {"production", false, kClientId, kClientSecret},
      {"\"Homologação.txt\" in the working directory", true, kClientIdHomologacao,
       kClientSecretHomologacao},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases run in order, so the production case reads before the marker exists; once written,
    // the file remains for the homologation case.
    if (c.homologacao) harness::WriteFile(scratch / "Homologação.txt", "");

    // Built fresh in each case, so the marker's presence is read at construction.
    const TIFoodConfig config(*dm);

    EXPECT_EQ(config.ClientID, c.clientId);
    EXPECT_EQ(config.ClientSecret, c.clientSecret);
    EXPECT_EQ(config.API, ifood.BaseUrl());
    EXPECT_EQ(config.MerchantID, kMerchantId);
    EXPECT_EQ(config.Login, "loja@ifood");
    EXPECT_EQ(config.Senha, "senha-loja");
    EXPECT_EQ(config.TOKEN, kStoreToken);
    // This is the '2026-12-10 14:55:09' that the fixture wrote to IFOOD_VALIDADE.
    EXPECT_EQ(config.validade, TDateTime::FromParts(2026, 12, 10, 14, 55, 9));
    EXPECT_TRUE(config.Ativo);
    // Stays false even though IFOOD_ATIVO is TRUE; only Ativo follows that column.
    EXPECT_FALSE(config.integracao_ativo);
    EXPECT_EQ(config.refreshToken, "rt-loja");
    EXPECT_EQ(config.UserCode, "ABCD-EFGH");
    EXPECT_EQ(config.authorizationCode, kAuthorizationCode);
    EXPECT_EQ(config.authorizationCodeVerifier, kVerifier);
    EXPECT_EQ(config.Versao, "");
  }
}

TEST_F(TIFoodConfigTest, BaseAddressAlwaysEndsWithASlash) {
  // settings is the fixture's copy; SetDeployment applies it again, and TearDown resets the
  // deployment afterwards.
  settings.ifood.URL = "https://merchant.example/api";
  SetDeployment(settings);
  EXPECT_EQ(TIFoodConfig(*dm).API, "https://merchant.example/api/");
  // An empty address stays empty instead of becoming a lone "/".
  settings.ifood.URL = "";
  SetDeployment(settings);
  EXPECT_EQ(TIFoodConfig(*dm).API, "");
}

TEST_F(TIFoodConfigTest, GravarConfigWritesTheTokenBack) {
  struct Case {
    const char* name;
    std::string versao;
    // What the row holds afterwards for the values besides the token.
    std::string refreshToken;
    std::string userCode;
    std::string authorizationCode;
  } cases[] = {
      {"this client", "", "rt-novo", "NOVO-CODE", "code-novo"},
      {"the POS API client: the token alone", "pos-api", "", "ABCD-EFGH", kAuthorizationCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIFoodConfig config(*dm);
    // Cleared before each case, so the empty refresh token expected for pos-api shows that
    // GravarConfig left it unwritten.
    Exec("UPDATE EMPRESAS SET IFOOD_REFRESHTOKEN = NULL WHERE EMP_001 = 1");
    config.Versao = c.versao;
    // The token differs per case ("at-novo-" vs "at-novo-pos-api"), so a value left over from the
    // first case cannot pass the second.
    config.TOKEN = "at-novo-" + c.versao;
    // Compared exactly after the re-read, so the stored expiry must keep every part given here,
    // including the seventh.
    config.validade = TDateTime::FromParts(2026, 12, 10, 20, 45, 9, 1);
    config.refreshToken = "rt-novo";
    config.UserCode = "NOVO-CODE";
    config.authorizationCode = "code-novo";

    config.GravarConfig();

    // A second object re-reads the row, so the values checked come from the database and not from
    // memory.
    const TIFoodConfig stored(*dm);
    EXPECT_EQ(stored.TOKEN, "at-novo-" + c.versao);
    EXPECT_EQ(stored.validade, config.validade);
    EXPECT_EQ(stored.refreshToken, c.refreshToken);
    EXPECT_EQ(stored.UserCode, c.userCode);
    EXPECT_EQ(stored.authorizationCode, c.authorizationCode);
    // Restores the fixture's user code and authorization code, so the pos-api case can show that
    // it left them as they were.
    Exec("UPDATE EMPRESAS SET IFOOD_USERCODE = 'ABCD-EFGH', IFOOD_AUTHORIZATIONCODE = " +
         QuotedStr(kAuthorizationCode) + " WHERE EMP_001 = 1");
  }
}

}  // namespace
}  // namespace ifood_test
