// The token's life: when it is renewed, how, what is stored, and what a failure leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "MerchantIfoodTest.h"
#include "ifood/TIFoodConfig.h"
#include "ifood/TMerchantIfood.h"
#include "net/TAPI.h"

using harness::IFoodEndpoint;
using harness::StandInReply;
using namespace std::chrono_literals;

namespace ifood_test {
namespace {

// The expiry that goes with the stored token kStoreToken; the GravarToken cases write the same
// instant into IFOOD_VALIDADE, and these tests set the clock relative to it.
const TDateTime kValidade = TDateTime::FromParts(2026, 12, 10, 14, 55, 9);

// Reads the Authorization header of a recorded request, so a test can tell which token a call
// carried.
std::string Bearer(const harness::RecordedRequest& request) {
  return request.Header("Authorization");
}

// The expiry check is strict: at exactly kValidade the stored token still counts as valid and no
// token request is made, and only one millisecond later does a call first fetch a new one.
TEST_F(TMerchantIfoodTest, TokenIsUsedUntilExactlyValidadeAndRenewedOneMillisecondAfter) {
  clock.Set(kValidade);
  (void)Client().Polling();
  EXPECT_TRUE(ifood.Requests(IFoodEndpoint::Token).empty());
  EXPECT_EQ(Bearer(ifood.Requests(IFoodEndpoint::Polling).back()),
            std::string("Bearer ") + kStoreToken);

  clock.Advance(1ms);
  (void)Client().Polling();
  // The first call past the expiry makes exactly one token request, and the same call already
  // carries the new access token.
  ASSERT_EQ(ifood.Requests(IFoodEndpoint::Token).size(), 1u);
  EXPECT_EQ(Bearer(ifood.Requests(IFoodEndpoint::Polling).back()),
            "Bearer " + ifood.LastAccessToken());

  // expiresIn 21600: used for 21000 s, renewed ten minutes before iFood's expiry.
  const TDateTime esperada = kValidade.AddMsecs(1 + 21000 * 1000LL);
  // Worked: 14:55:09 plus 1 ms plus 21000 s (5 h 50 min) gives 20:45:09.001, which is held in
  // memory and in IFOOD_VALIDADE alike.
  EXPECT_EQ(Client().Configuracao().validade, esperada);
  // Both tokens from the answer are written to the company row EMP_001 = 1, not only kept in the
  // client.
  EXPECT_EQ(Value("SELECT IFOOD_TOKEN FROM EMPRESAS WHERE EMP_001 = 1"), ifood.LastAccessToken());
  EXPECT_EQ(Value("SELECT IFOOD_REFRESHTOKEN FROM EMPRESAS WHERE EMP_001 = 1"),
            ifood.LastRefreshToken());
  // A query opened directly on the connection reads the stored columns, apart from the client's
  // in-memory configuration.
  Query q(dm->conexao);
  q.SetSQL("SELECT IFOOD_VALIDADE, IFOOD_USERCODE FROM EMPRESAS WHERE EMP_001 = 1");
  q.Open();
  EXPECT_EQ(q.FieldByName("IFOOD_VALIDADE").AsDateTime(), esperada);
  EXPECT_EQ(q.FieldByName("IFOOD_USERCODE").AsString(), "ABCD-EFGH");
  q.Close();

  EXPECT_TRUE(Logged("Iniciando geração do Token"));
  EXPECT_TRUE(Logged("URL: " + ifood.BaseUrl() + "authentication/v1.0/oauth/token" +
                     " - Response Code: 200"));
  // The progress line shows the expiry computed above, day first and without its millisecond.
  EXPECT_TRUE(ProgressHas("Token gerado com sucesso, validade: 10/12/2026 20:45:09"));
}

// Both grants send the same six form fields in one fixed order; only grantType and the
// refreshToken value differ.
TEST_F(TMerchantIfoodTest, TokenFormCarriesTheSixFieldsInOrder) {
  struct Case {
    const char* name;
    std::string storedRefresh;
    std::string body;
  } cases[] = {
      {"no refresh token stored: the authorization code", "",
       std::string("grantType=authorization_code&clientId=") + kClientId +
           "&clientSecret=" + kClientSecret + "&authorizationCode=" + kAuthorizationCode +
           "&authorizationCodeVerifier=" + kVerifier + "&refreshToken="},
      {"a refresh token stored: the refresh grant with it", "rt-guardado-XYZ",
       std::string("grantType=refresh_token&clientId=") + kClientId +
           "&clientSecret=" + kClientSecret + "&authorizationCode=" + kAuthorizationCode +
           "&authorizationCodeVerifier=" + kVerifier + "&refreshToken=rt-guardado-XYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.reset();
    // The server is told to accept the refresh token this case stores, so the refresh grant can
    // succeed.
    if (!c.storedRefresh.empty()) ifood.AcceptRefreshToken(c.storedRefresh);
    // The first case stores no refresh token, which selects the authorization_code grant and sends
    // refreshToken with no value.
    Exec("UPDATE EMPRESAS SET IFOOD_VALIDADE = NULL, IFOOD_REFRESHTOKEN = " +
         QuotedStr(c.storedRefresh) + " WHERE EMP_001 = 1");
    // Token requests pile up across cases on the same server, so each case counts from its own
    // starting size.
    const size_t before = ifood.Requests(IFoodEndpoint::Token).size();

    Client().GerarToken();

    const auto requests = ifood.Requests(IFoodEndpoint::Token);
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().Body, c.body);
    // Credentials travel in the url-encoded form body, never in an Authorization header.
    EXPECT_EQ(requests.back().Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(requests.back().HasHeader("Authorization"));
    EXPECT_EQ(Client().Configuracao().TOKEN, ifood.LastAccessToken());
  }
}

TEST_F(TMerchantIfoodTest, GravarTokenStoresWhatTheAnswerCarries) {
  struct Case {
    const char* name;
    std::string answer;
    bool taken;
    std::string token;    // TOKEN afterwards
    std::string refresh;  // refreshToken afterwards
    // Worked: validade is Inicio() plus expiresIn less 600 s, so 21600 gives 21000 s and 3600
    // gives 3000 s.
    TDateTime validade;
    std::string logLine;  // a line the log must hold ("" none)
  } cases[] = {
      {"a full answer", R"({"accessToken":"at-novo","expiresIn":21600,"refreshToken":"rt-novo"})",
       true, "at-novo", "rt-novo", Inicio().AddMsecs(21000 * 1000LL), ""},
      {"no refresh token: the stored one stays", R"({"accessToken":"at-novo","expiresIn":3600})",
       true, "at-novo", "rt-antigo", Inicio().AddMsecs(3000 * 1000LL), ""},
      {"no access token: nothing changes", R"({"expiresIn":21600,"refreshToken":"rt-novo"})", false,
       kStoreToken, "rt-antigo", kValidade,
       "GravarToken: a resposta do IFOOD não traz o accessToken"},
      {"not JSON: nothing changes", "<html>erro</html>", false, kStoreToken, "rt-antigo", kValidade,
       "GravarToken: "},
      {"empty: nothing at all", "", false, kStoreToken, "rt-antigo", kValidade, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.reset();
    // Log files are removed each round so the log checks see only this case's lines.
    fs::remove_all(scratch / "LOGS");
    Exec("UPDATE EMPRESAS SET IFOOD_TOKEN = " + QuotedStr(kStoreToken) +
         ", IFOOD_VALIDADE = '2026-12-10 14:55:09', IFOOD_REFRESHTOKEN = 'rt-antigo' "
         "WHERE EMP_001 = 1");

    // The return value tells whether the answer was taken; false leaves token, refresh token and
    // expiry as stored.
    EXPECT_EQ(Client().GravarToken(c.answer), c.taken);

    const TIFoodConfig& config = Client().Configuracao();
    EXPECT_EQ(config.TOKEN, c.token);
    EXPECT_EQ(config.refreshToken, c.refresh);
    EXPECT_EQ(config.validade, c.validade);
    // A configuration read fresh from the database shows the stored row matches the in-memory one.
    TIFoodConfig stored(*dm);
    EXPECT_EQ(stored.TOKEN, c.token);
    EXPECT_EQ(stored.refreshToken, c.refresh);
    EXPECT_EQ(stored.validade, c.validade);
    if (!c.logLine.empty()) {
      EXPECT_TRUE(LoggedStartingWith(c.logLine));
    }
    // An empty answer logs nothing at all, unlike text that is not JSON, which logs a line
    // starting "GravarToken: ".
    if (c.answer.empty()) {
      EXPECT_TRUE(LogMessages().empty());
    }
  }
}

// A 2xx other than 200 counts as a failure just like an error status or a dropped connection.
TEST_F(TMerchantIfoodTest, FailedRenewalKeepsTheOldTokenAndWaitsThirtySecondsBeforeTheNext) {
  struct Case {
    const char* name;
    StandInReply reply;
    std::string logLine;   // a log line starting so
    std::string progress;  // a progress line ("" none)
  } cases[] = {
      {"server error",
       {.Status = 500, .Body = "erro interno"},
       "TMerchantIfood.GerarToken: HTTP/1.1 500",
       ""},
      {"connection dropped",
       {.Body = std::string(200, 'x'), .CloseAfterBytes = 0},
       "TMerchantIfood.GerarToken: ",
       ""},
      {"client refused",
       {.Status = 401, .Body = R"({"error":{"message":"Refresh token inválido"}})"},
       R"(TMerchantIfood.GerarToken: HTTP/1.1 401 Unauthorized - {"error":{"message":"Refresh token invalido"}})",
       ""},
      {"another success code",
       {.Status = 202, .Headers = {{"WWW-Authenticate", "Bearer realm=\"ifood\""}}},
       "URL: " + ifood.BaseUrl() + "authentication/v1.0/oauth/token - Response Code: 202",
       "Gerar Token: HTTP/1.1 202 Accepted - Bearer realm=\"ifood\""},
  };
  ifood.AddOrder(kOrderId, OrderDocument(kOrderId, "4321"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client carries no wait from the previous case's failure, so the clock can be set back
    // and the first call still tries a renewal.
    client.reset();
    memo.Clear();
    ifood.ClearScripts();
    // One millisecond past the expiry, so the next call wants a renewal; kAlways makes every token
    // attempt fail.
    clock.Set(kValidade.AddMsecs(1));
    ifood.Script(IFoodEndpoint::Token, c.reply, harness::IFoodStandIn::kAlways);
    const size_t before = ifood.Requests(IFoodEndpoint::Token).size();

    // The endpoint call goes ahead with the old token, which iFood still takes.
    EXPECT_EQ(Client().BuscarPedido(kOrderId), OrderDocument(kOrderId, "4321"));
    EXPECT_EQ(ifood.Requests(IFoodEndpoint::Token).size(), before + 1);
    EXPECT_EQ(Bearer(ifood.Requests(IFoodEndpoint::OrderDetails).back()),
              std::string("Bearer ") + kStoreToken);
    EXPECT_TRUE(LoggedStartingWith(c.logLine));
    if (!c.progress.empty()) {
      EXPECT_TRUE(ProgressHas(c.progress));
    }
    EXPECT_EQ(Client().Configuracao().TOKEN, kStoreToken);

    // Worked: 29999 ms after the failed attempt no new one is made; at 30000 ms the next call
    // tries again, and fails again.
    clock.Advance(29999ms);
    (void)Client().Polling();
    EXPECT_EQ(ifood.Requests(IFoodEndpoint::Token).size(), before + 1);

    clock.Advance(1ms);
    (void)Client().Polling();
    EXPECT_EQ(ifood.Requests(IFoodEndpoint::Token).size(), before + 2);
  }

  // Once iFood answers again, the next attempt takes the new token.
  ifood.ClearScripts();
  // Thirty seconds after the last failure and with scripts cleared, the renewal succeeds and the
  // polling call already uses the new token.
  clock.Advance(30000ms);
  (void)Client().Polling();
  EXPECT_EQ(Client().Configuracao().TOKEN, ifood.LastAccessToken());
  EXPECT_EQ(Bearer(ifood.Requests(IFoodEndpoint::Polling).back()),
            "Bearer " + ifood.LastAccessToken());
}

TEST_F(TMerchantIfoodTest, RefusedTokenIsRenewedOnceAndTheCallRepeatedOnce) {
  ifood.AddOrder(kOrderId, OrderDocument(kOrderId, "4321"));
  // From here the server refuses the access tokens it knows, so the lookup with kStoreToken is
  // refused and triggers a renewal.
  ifood.ExpireAccessTokens();

  EXPECT_EQ(Client().BuscarPedido(kOrderId), OrderDocument(kOrderId, "4321"));

  const auto requests = ifood.Requests();
  // Exactly three requests in order: the refused lookup with the old token, the token request, the
  // repeated lookup.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(harness::IFoodStandIn::EndpointOf(requests[0]), IFoodEndpoint::OrderDetails);
  EXPECT_EQ(Bearer(requests[0]), std::string("Bearer ") + kStoreToken);
  EXPECT_EQ(harness::IFoodStandIn::EndpointOf(requests[1]), IFoodEndpoint::Token);
  EXPECT_EQ(Bearer(requests[2]), "Bearer " + ifood.LastAccessToken());
  EXPECT_EQ(Client().API().resposeCode, 200);
}

TEST_F(TMerchantIfoodTest, TokenRefusedAgainAfterRenewalIsNotRenewedAtEveryCall) {
  ifood.AddOrder(kOrderId, OrderDocument(kOrderId, "4321"));
  ifood.Script(IFoodEndpoint::OrderDetails,
               {.Status = 401, .Body = R"({"message":"unauthorized"})"},
               harness::IFoodStandIn::kAlways);

  // With the lookup always refused: one renewal, one repeat, then an empty result and a log line
  // carrying the 401.
  EXPECT_EQ(Client().BuscarPedido(kOrderId), "");
  EXPECT_EQ(ifood.Requests(IFoodEndpoint::OrderDetails).size(), 2u);
  EXPECT_EQ(ifood.Requests(IFoodEndpoint::Token).size(), 1u);
  EXPECT_TRUE(Logged("Falha ao buscar o pedido no IFOOD referencia: " + std::string(kOrderId) +
                     " - Response Code: 401"));

  // Within 30 s a refusal is final; after them one renewal may be tried again.
  clock.Advance(29s);
  // Worked: 29 s after the renewal the refused call is made once with no renewal; at 30 s a
  // renewal is tried again.
  EXPECT_EQ(Client().BuscarPedido(kOrderId), "");
  EXPECT_EQ(ifood.Requests(IFoodEndpoint::OrderDetails).size(), 3u);
  EXPECT_EQ(ifood.Requests(IFoodEndpoint::Token).size(), 1u);
  clock.Advance(1s);
  EXPECT_EQ(Client().BuscarPedido(kOrderId), "");
  EXPECT_EQ(ifood.Requests(IFoodEndpoint::Token).size(), 2u);
}

TEST_F(TMerchantIfoodTest, TalksToIFoodOverTlsWithTheDeploymentsCertificates) {
  // A separate server speaking TLS, whose CA file the deployment settings name so the client
  // accepts its certificate.
  harness::IFoodStandIn seguro(harness::StandInTls::Modern);
  seguro.SetClient(kClientId, kClientSecret);
  seguro.SetAuthorizationCode(kAuthorizationCode, kVerifier);
  settings.ifood.URL = seguro.BaseUrl();
  settings.http.CertificadosCA = seguro.CaFile();
  SetDeployment(settings);
  Exec("UPDATE EMPRESAS SET IFOOD_VALIDADE = NULL WHERE EMP_001 = 1");
  {
    // The client lives in its own scope so it is gone before the logs are read; with no stored
    // expiry its first Polling fetches a token.
    TMerchantIfood cliente(*dm, &memo, &clock);
    EXPECT_EQ(cliente.Polling(), "");
    EXPECT_EQ(cliente.API().resposeCode, 204);
    EXPECT_EQ(cliente.Configuracao().TOKEN, seguro.LastAccessToken());
  }
  EXPECT_EQ(seguro.Requests(IFoodEndpoint::Token).size(), 1u);
  // No log message may carry the access token or the refresh token.
  for (const std::string& message : LogMessages()) {
    EXPECT_EQ(message.find(seguro.LastAccessToken()), std::string::npos);
    EXPECT_EQ(message.find(seguro.LastRefreshToken()), std::string::npos);
  }
}

}  // namespace
}  // namespace ifood_test
