// The iFood service over the POS API against the stand-in in its POS API mode: events in, sales
// written exactly once, the statuses after the commit, acknowledgments last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MerchantIfoodTest.h"
#include "common/DeploymentSettings.h"
#include "ifood/IFoodService.h"

using harness::IFoodEndpoint;
using harness::IFoodEvent;
using harness::StandInReply;

namespace ifood_test {
namespace {

// kLogin and kSenha go both onto the test iFood server's password login and into the EMPRESAS row
// of company 1 in SetUp, so the service's login finds the same pair on each side.
constexpr const char* kLogin = "padaria.saojoao";
constexpr const char* kSenha = "s3nh4-d0-p0rt4l-P0S-UIO";
// Two POS order references; each test pairs one with a shortReference, 2001 or 2002, and it is the
// shortReference that names the integrated order file checked below.
const std::string kPosA = "1700000000000001";
const std::string kPosB = "1700000000000002";

// A delivery order of one item paid online.
std::string PedidoPos(const std::string& reference, const std::string& shortReference) {
  // One item of 2 x 4.50 = 9.00, plus a 3.00 delivery fee, gives 12.00, which one prepaid payment
  // covers in full; the item id is built from shortReference, so two orders never share an item
  // id.
  return R"({"reference":")" + reference + R"(","shortReference":")" + shortReference +
         R"(","type":"DELIVERY","customer":{"id":"77","name":"Bruno Lima","phone":"0800 700 1234"},)"
         R"("deliveryMethod":{"mode":"DELIVERY","deliveredBy":"MERCHANT"},)"
         R"("items":[{"id":"it-)" +
         shortReference +
         R"(","name":"Cafe coado","externalCode":"501","quantity":2,"price":4.50,"subItems":[]}],)"
         R"("subTotal":9.00,"deliveryFee":3.00,"totalPrice":12.00,)"
         R"("payments":[{"name":"PIX","code":"PIX","value":12.00,"prepaid":true}]})";
}

// Code and FullCode both receive the same code, for example "PLACED" or "CANCELLED".
IFoodEvent Evento(const std::string& id, const std::string& code, const std::string& pedido) {
  return IFoodEvent{.Id = id, .Code = code, .FullCode = code, .OrderId = pedido};
}

class IFoodPosServiceTest : public IFoodServicePassTest {
 protected:
  // The base fixture runs the POS service against the server in its harness::IFoodApi::Pos mode.
  IFoodPosServiceTest() : IFoodServicePassTest(IFoodPosService(), harness::IFoodApi::Pos, "") {}

  // The base SetUp runs first, then the credentials are written to the server and to company 1,
  // and ifoodPos.Ativo is switched on and applied only after that, so every test starts with the
  // POS API active for the store.
  void SetUp() override {
    IFoodServicePassTest::SetUp();
    ifood.SetPasswordLogin(kLogin, kSenha);
    // The password is added to extraSecrets as well as to the server and the company row.
    extraSecrets.emplace_back(kSenha);
    Exec("UPDATE EMPRESAS SET IFOOD_LOGIN = " + QuotedStr(kLogin) +
         ", IFOOD_SENHA = " + QuotedStr(kSenha) + " WHERE EMP_001 = 1");
    settings.ifoodPos.Ativo = true;
    SetDeployment(settings);
  }
};

// Delivered twice, the order is one sale; each delivery is acknowledged only after iFood took
// "integrated" and "confirmed", and a pass without events is no failure.
TEST_F(IFoodPosServiceTest, AnOrderDeliveredTwiceIsOneSaleAcknowledgedAfterItsStatuses) {
  ifood.AddOrder(kPosA, PedidoPos(kPosA, "2001"));
  // The trailing 1 makes the server hand ev-a out once more after it is acknowledged, as the
  // server's own test shows for e1, so the second pass sees the same order again.
  ifood.AddEvent(Evento("ev-a", "PLACED", kPosA), 1);

  EXPECT_EQ(Pass(), std::nullopt);
  // The first pass calls in this order: poll, fetch the order, report integration, confirm, and
  // acknowledge last, so the event is only acknowledged after iFood took both statuses.
  EXPECT_EQ(Calls(),
            (std::vector<IFoodEndpoint>{IFoodEndpoint::Polling, IFoodEndpoint::OrderDetails,
                                        IFoodEndpoint::Integration, IFoodEndpoint::Confirm,
                                        IFoodEndpoint::Acknowledgment}));
  EXPECT_EQ(Vendas(kPosA), 1);

  // The repeated ev-a finds the sale already written; the count stays 1, but integration is
  // reported again and the event is acknowledged a second time.
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(Vendas(kPosA), 1);
  EXPECT_EQ(ifood.Acknowledged(), (std::vector<std::string>{"ev-a", "ev-a"}));
  EXPECT_EQ(ifood.Integrated(), (std::vector<std::string>{kPosA, kPosA}));

  // Nothing new: 404, which is no failure.
  const size_t antes = Calls().size();
  // Once both deliveries are acknowledged, polling answers 404, so the pass adds exactly one call
  // and still returns nullopt, with no balloon.
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(Calls().size(), antes + 1);
  EXPECT_TRUE(balloons.empty());
  // The integrated order is filed under today's date in dd-mm-yyyy form, named after
  // shortReference 2001.
  EXPECT_TRUE(fs::exists(scratch / "Pedidos" / FormatDateTime("dd-mm-yyyy", DefaultClock().Now()) /
                         "Integrados" / "2001.txt"));
}

TEST_F(IFoodPosServiceTest, AnIntegrationIFoodDidNotTakeKeepsTheEventForTheNextPass) {
  ifood.AddOrder(kPosA, PedidoPos(kPosA, "2001"));
  ifood.AddEvent(Evento("ev-a", "PLACED", kPosA));
  // Only the first Integration call for kPosA answers 503; later calls go through.
  ifood.Script(IFoodEndpoint::Integration, StandInReply{.Status = 503}, 1, kPosA);

  // The sale is already written when the integration fails, so the failure text names order 2001,
  // nothing is acknowledged, and Vendas is already 1.
  const auto falha = Pass();
  ASSERT_TRUE(falha.has_value());
  EXPECT_NE(falha->find("2001"), std::string::npos) << *falha;
  EXPECT_TRUE(ifood.Acknowledged().empty());
  EXPECT_EQ(Vendas(kPosA), 1);

  // The next pass gets ev-a again, reuses the existing sale, reports integration successfully and
  // only then acknowledges, still with one sale.
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(ifood.Acknowledged(), std::vector<std::string>{"ev-a"});
  EXPECT_EQ(Vendas(kPosA), 1);
}

TEST_F(IFoodPosServiceTest, CancellationsMarkOrRemoveTheSaleAndDispatchesArePushed) {
  ifood.AddOrder(kPosA, PedidoPos(kPosA, "2001"));
  ifood.AddOrder(kPosB, PedidoPos(kPosB, "2002"));
  ifood.AddEvent(Evento("ev-a", "PLACED", kPosA));
  ifood.AddEvent(Evento("ev-b", "PLACED", kPosB));
  // CANCELLED keeps A's sale and marks IFOOD_CANCELADO_AUTOMATICO; a consumer cancellation request
  // for B is accepted at iFood and its sale removed; CONCLUDED is only logged.
  ifood.AddEvent(Evento("ev-a-can", "CANCELLED", kPosA));
  ifood.AddEvent(Evento("ev-b-car", "CONSUMER_CANCELLATION_REQUESTED", kPosB));
  ifood.AddEvent(Evento("ev-x", "CONCLUDED", kPosB));
  // Dispatched by the point of sale today: pushed to iFood at the end of the pass.
  InserirVenda({.id = 900, .pedido = "1700000000000900"});
  ifood.AddOrder("1700000000000900", PedidoPos("1700000000000900", "2900"));

  EXPECT_EQ(Pass(), std::nullopt);

  EXPECT_EQ(Value("SELECT IFOOD_CANCELADO_AUTOMATICO FROM VENDA WHERE PEDIDO_IFOOD = " +
                  QuotedStr(kPosA)),
            "True");
  EXPECT_EQ(Vendas(kPosB), 0);
  EXPECT_EQ(ifood.AcceptedCancellations(), std::vector<std::string>{kPosB});
  EXPECT_EQ(ifood.Dispatched(), std::vector<std::string>{"1700000000000900"});
  // Every event is acknowledged, in the order it was queued, including the one that only gets
  // logged.
  EXPECT_EQ(ifood.Acknowledged(),
            (std::vector<std::string>{"ev-a", "ev-b", "ev-a-can", "ev-b-car", "ev-x"}));
  EXPECT_TRUE(Logged("Evento CONCLUDED do pedido " + kPosB));
}

TEST_F(IFoodPosServiceTest, RunsOnlyWhenTheStoreUsesThePosApi) {
  // The POS service shares Exclusivo "PEDIDOS" with the Merchant API service, as the other
  // service's test shows.
  EXPECT_EQ(service.Comando, "ifood-pos");
  EXPECT_EQ(service.Exclusivo, "PEDIDOS");
  // Desligado returns an empty string when the service may run and the reason when it may not.
  EXPECT_EQ(service.Desligado(*dm, settings), "");
  // Its own address when set, the Merchant API's otherwise.
  DeploymentSettings semEndereco = settings;
  // With the Merchant API address cleared and no ifoodPos.URL set, no address remains; setting
  // ifoodPos.URL enables the service again.
  semEndereco.ifood.URL.clear();
  EXPECT_EQ(service.Desligado(*dm, semEndereco),
            "Endereço da POS API do iFood não configurado (IFoodPOS/URL)");
  semEndereco.ifoodPos.URL = ifood.BaseUrl();
  EXPECT_EQ(service.Desligado(*dm, semEndereco), "");

  DeploymentSettings merchant = settings;
  merchant.ifoodPos.Ativo = false;
  // Turning ifoodPos.Ativo off means the store takes its orders through the Merchant API, so this
  // service stands down.
  EXPECT_EQ(service.Desligado(*dm, merchant),
            "POS API do iFood não usada pela loja (IFoodPOS/Ativo)");
  // Switching IFOOD_ATIVO off for company 1 disables the service even when ifoodPos is active in
  // the settings.
  Exec("UPDATE EMPRESAS SET IFOOD_ATIVO = FALSE WHERE EMP_001 = 1");
  EXPECT_EQ(service.Desligado(*dm, settings),
            "Integração com o iFood desligada na empresa (ifood_ativo)");
}

}  // namespace
}  // namespace ifood_test
