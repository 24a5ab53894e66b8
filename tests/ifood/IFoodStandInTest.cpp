// The iFood stand-in's own contract, which the order import and its service tests rely on.
#include "harness/IFoodStandIn.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "harness/Harness.h"
#include "net/TAPI.h"

namespace {

using harness::IFoodEndpoint;
using harness::IFoodStandIn;

class IFoodStandInTest : public ::testing::Test {
 protected:
  // The server accepts client cliente/segredo and the token tk, and every request from api carries
  // tk as its bearer token.
  void SetUp() override {
    ifood.SetClient("cliente", "segredo");
    ifood.AcceptAccessToken("tk");
    api.SetHeader("Authorization", "Bearer tk");
  }

  // The ids of the events one polling answer carries (none for 204).
  std::vector<std::string> Poll() {
    // Poll sends a GET to the polling path; a 204 yields no ids, any other answer must be 200 with
    // a JSON array whose elements' id fields are collected in order.
    api.Method = TMethod::GET;
    api.URL = ifood.BaseUrl() + "order/v1.0/events:polling";
    const std::string body = api.Consumir(0);
    std::vector<std::string> ids;
    if (api.resposeCode == 204) return ids;
    EXPECT_EQ(api.resposeCode, 200);
    for (const auto& event : nlohmann::json::parse(body)) ids.push_back(event.at("id"));
    return ids;
  }
  void Ack(const std::string& id) {
    api.Method = TMethod::POST;
    api.URL = ifood.BaseUrl() + "order/v1.0/events/acknowledgment";
    // The acknowledgment body is a JSON array holding one object with the event id; Params is
    // cleared afterwards so the next GET carries no body, and the server must answer 202.
    api.Params.SetText("[{\"id\":\"" + id + "\"}]");
    (void)api.Consumir(0);
    api.Params.Clear();
    EXPECT_EQ(api.resposeCode, 202);
  }

  harness::ScratchDir scratch;
  IFoodStandIn ifood;
  TAPI api{true};
};

TEST_F(IFoodStandInTest, EventsComeBackUntilAcknowledgedAndARepeatedOneOnceMore) {
  // Each poll returns at most two events; e1 carries the repeat count 1, e2 and e3 none.
  ifood.SetPollingLimit(2);
  ifood.AddEvent({.Id = "e1", .OrderId = "p1"}, 1);
  ifood.AddEvent({.Id = "e2", .OrderId = "p2"});
  ifood.AddEvent({.Id = "e3", .OrderId = "p3"});

  EXPECT_EQ(Poll(), (std::vector<std::string>{"e1", "e2"}));
  // Unacknowledged events come back unchanged; e3 stays held back by the limit of two.
  EXPECT_EQ(Poll(), (std::vector<std::string>{"e1", "e2"}));
  Ack("e1");
  Ack("e2");
  // After e1 and e2 are acknowledged, e1 returns once for its repeat together with e3, which the
  // limit had held back.
  EXPECT_EQ(Poll(), (std::vector<std::string>{"e1", "e3"}));
  Ack("e1");
  Ack("e3");
  EXPECT_EQ(Poll(), std::vector<std::string>{});
  // Acknowledged keeps every acknowledgment, duplicates included.
  EXPECT_EQ(ifood.Acknowledged(), (std::vector<std::string>{"e1", "e2", "e1", "e3"}));
}

TEST_F(IFoodStandInTest, OrderEndpointsWantATokenItIssued) {
  ifood.PlaceOrder("p1", R"({"id":"p1"})");
  api.Method = TMethod::GET;
  api.URL = ifood.BaseUrl() + "order/v1.0/orders/p1";
  EXPECT_EQ(api.Consumir(0), R"({"id":"p1"})");

  // Once the tokens expire, the order endpoint answers 401 with the invalid_token challenge.
  ifood.ExpireAccessTokens();
  (void)api.Consumir(0);
  EXPECT_EQ(api.ResponseCode(), 401);
  EXPECT_EQ(api.WWWAuthenticateText(), R"(Bearer error="invalid_token")");

  // A wrong secret gets no token; the right one does, and it opens the order endpoints again.
  ifood.SetAuthorizationCode("cod", "ver");
  const auto pedirToken = [&](const std::string& secret) {
    auto token = std::make_unique<TAPI>(true);
    // ErrorStatusIsResponse is set so the 401 for a wrong secret can be read through ResponseCode.
    token->Options.ErrorStatusIsResponse = true;
    token->URL = ifood.BaseUrl() + "authentication/v1.0/oauth/token";
    // An authorization_code grant with the code and verifier set by SetAuthorizationCode and an
    // empty refreshToken; only clientSecret differs between the two calls.
    token->Params = {"grantType=authorization_code",  "clientId=cliente",
                     "clientSecret=" + secret,        "authorizationCode=cod",
                     "authorizationCodeVerifier=ver", "refreshToken="};
    token->PostForm();
    return token;
  };
  EXPECT_EQ(pedirToken("errado")->ResponseCode(), 401);
  const auto token = pedirToken("segredo");
  ASSERT_EQ(token->ResponseCode(), 200);
  const auto answer = nlohmann::json::parse(token->Retorno);
  // The answer carries the access and refresh tokens the server issued last, and expiresIn 21600.
  EXPECT_EQ(answer.at("accessToken"), ifood.LastAccessToken());
  EXPECT_EQ(answer.at("refreshToken"), ifood.LastRefreshToken());
  EXPECT_EQ(answer.at("expiresIn"), 21600);

  // Putting the newly issued token in the header opens the order endpoint again.
  api.SetHeader("Authorization", "Bearer " + ifood.LastAccessToken());
  EXPECT_EQ(api.Consumir(0), R"({"id":"p1"})");
}

}  // namespace
