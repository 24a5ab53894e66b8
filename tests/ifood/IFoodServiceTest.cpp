// The iFood service's pass against the iFood stand-in: events in, sales written exactly once,
// confirmations after the commit, acknowledgments last.
#include "ifood/IFoodService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MerchantIfoodTest.h"
#include "common/DeploymentSettings.h"
#include "platform/Paths.h"

using harness::IFoodEndpoint;
using harness::IFoodEvent;
using harness::StandInReply;

namespace ifood_test {
namespace {

// Three order ids in UUID form; kC is only ever added as an order and never placed, so the
// cancellation test has an order that never got a sale.
const std::string kA = "a0000000-0000-4000-8000-00000000000a";
const std::string kB = "b0000000-0000-4000-8000-00000000000b";
const std::string kC = "c0000000-0000-4000-8000-00000000000c";

// A delivery order of one item paid online.
std::string Pedido(const std::string& id, const std::string& displayId) {
  // One item of 2 x 4.50 = 9.00 plus a 3.00 fee gives orderAmount 12.00, prepaid in full;
  // displayId also fills the phone localizer and the item id suffix.
  return R"({"id":")" + id + R"(","displayId":")" + displayId +
         R"(","orderType":"DELIVERY","orderTiming":"IMMEDIATE",)"
         R"("merchant":{"id":"9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a","name":"Padaria Sao Joao"},)"
         R"("customer":{"id":"77","name":"Bruno Lima","phone":{"number":"0800 700 1234",)"
         R"("localizer":")" +
         displayId +
         R"("}},)"
         R"("items":[{"id":"it-)" +
         displayId +
         R"(","name":"Cafe coado","externalCode":"501","quantity":2,)"
         R"("unitPrice":4.50,"price":9.00,"options":[]}],)"
         R"("delivery":{"deliveredBy":"MERCHANT","deliveryDateTime":"2026-12-10T17:40:00Z"},)"
         R"("total":{"subTotal":9.00,"deliveryFee":3.00,"benefits":0,"orderAmount":12.00},)"
         R"("payments":{"prepaid":12.00,"methods":[{"value":12.00,"method":"PIX","type":"ONLINE"}]}})";
}

class IFoodServiceTest : public IFoodServicePassTest {
 protected:
  // The base fixture gets only the service, so its other constructor arguments keep their
  // defaults.
  IFoodServiceTest() : IFoodServicePassTest(IFoodService()) {}
};

TEST_F(IFoodServiceTest, APlacedOrderIsImportedThenConfirmedThenAcknowledged) {
  // PlaceOrder adds the order and queues an event for it, returning that event's id, which the
  // acknowledgment check compares against.
  const std::string evento = ifood.PlaceOrder(kA, Pedido(kA, "2001"));

  EXPECT_EQ(Pass(), std::nullopt);

  // The Merchant API path has no Integration call: poll, fetch, confirm, and acknowledge last.
  EXPECT_EQ(Calls(),
            (std::vector<IFoodEndpoint>{IFoodEndpoint::Polling, IFoodEndpoint::OrderDetails,
                                        IFoodEndpoint::Confirm, IFoodEndpoint::Acknowledgment}));
  EXPECT_EQ(Vendas(kA), 1);
  // The item rows of the sale sum to 9, the 2 x 4.50 item price without the 3.00 fee.
  EXPECT_EQ(Value("SELECT SUM(ITE_005) FROM VENDAITEM I JOIN VENDA V ON V.VEN_001 = I.VEN_001 "
                  "WHERE V.PEDIDO_IFOOD = " +
                  QuotedStr(kA)),
            "9");
  EXPECT_EQ(ifood.Confirmed(), std::vector<std::string>{kA});
  EXPECT_EQ(ifood.Acknowledged(), std::vector<std::string>{evento});
  // The service keeps the real date.
  EXPECT_TRUE(fs::exists(scratch / "Pedidos" / FormatDateTime("dd-mm-yyyy", DefaultClock().Now()) /
                         "Integrados" / "2001.txt"));
  EXPECT_TRUE(balloons.empty());

  // Nothing new: the next pass only polls.
  EXPECT_EQ(Pass(), std::nullopt);
  // With nothing queued, the last call of the second pass is the poll itself.
  EXPECT_EQ(Calls().back(), IFoodEndpoint::Polling);
}

TEST_F(IFoodServiceTest, AnOrderDeliveredTwiceOrAgainAfterItsAckIsOneSale) {
  ifood.AddOrder(kA, Pedido(kA, "2001"));
  ifood.AddOrder(kB, Pedido(kB, "2002"));
  ifood.AddEvent(IFoodEvent{.Id = "ev-a1", .OrderId = kA});
  ifood.AddEvent(IFoodEvent{.Id = "ev-a2", .OrderId = kA});
  // ev-a1 and ev-a2 both point at order kA; ev-b, with the trailing 1, comes back once after its
  // acknowledgment, so the second pass sees order kB again.
  ifood.AddEvent(IFoodEvent{.Id = "ev-b", .OrderId = kB}, 1);

  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(Pass(), std::nullopt);  // ev-b comes back once more

  EXPECT_EQ(Vendas(kA), 1);
  EXPECT_EQ(Vendas(kB), 1);
  // Three deliveries of kA and kB across two passes leave exactly two VENDA rows.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM VENDA"), 2);
  // Every delivery is acknowledged, including those whose sale already existed, so ev-b appears
  // twice.
  EXPECT_EQ(ifood.Acknowledged(), (std::vector<std::string>{"ev-a1", "ev-a2", "ev-b", "ev-b"}));
}

TEST_F(IFoodServiceTest, AnOrderTheDatabaseRefusesIsNotAcknowledgedAndTheNextPassImportsIt) {
  const std::string evento = ifood.PlaceOrder(kA, Pedido(kA, "2001"));
  Exec("CREATE EXCEPTION E_DISCO_CHEIO 'disco cheio'");
  // A BEFORE INSERT trigger that raises E_DISCO_CHEIO makes every VENDA insert fail with that
  // message.
  Exec(
      "CREATE TRIGGER T_DISCO_CHEIO FOR VENDA BEFORE INSERT AS BEGIN EXCEPTION E_DISCO_CHEIO; "
      "END");

  const auto falha = Pass();
  ASSERT_TRUE(falha.has_value());
  // The failure text is the fixed prefix with displayId 2001, followed by the database's message;
  // the same text is the only balloon and is also logged.
  EXPECT_TRUE(falha->starts_with("Pedido iFood 2001 não importado: ")) << *falha;
  EXPECT_NE(falha->find("disco cheio"), std::string::npos) << *falha;
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0], *falha);
  EXPECT_TRUE(Logged(*falha));
  // Nothing was written, so there is no confirm and no acknowledgment, and the event stays on the
  // server for the next pass.
  EXPECT_EQ(Vendas(kA), 0);
  EXPECT_TRUE(ifood.Confirmed().empty());
  EXPECT_TRUE(ifood.Acknowledged().empty());

  // With the trigger dropped, the next pass imports from the same event and only then confirms and
  // acknowledges.
  Exec("DROP TRIGGER T_DISCO_CHEIO");
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(Vendas(kA), 1);
  EXPECT_EQ(ifood.Confirmed(), std::vector<std::string>{kA});
  EXPECT_EQ(ifood.Acknowledged(), std::vector<std::string>{evento});
}

TEST_F(IFoodServiceTest, AConfirmIFoodAnsweredWith500IsRetriedAndOnlyThenAcknowledged) {
  const std::string evento = ifood.PlaceOrder(kA, Pedido(kA, "2001"));
  // Only the first Confirm answers 500, with body "erro"; the retry is not scripted.
  ifood.Script(IFoodEndpoint::Confirm, {.Status = 500, .Body = "erro"}, 1);

  const auto falha = Pass();
  ASSERT_TRUE(falha.has_value());
  // The sale is committed before the confirm, so the message reports the order as imported but
  // unconfirmed and promises a retry.
  EXPECT_EQ(*falha,
            "Pedido iFood 2001 importado, mas o IFOOD não recebeu a confirmação; nova tentativa "
            "na próxima passagem");
  EXPECT_EQ(Vendas(kA), 1);
  EXPECT_TRUE(ifood.Acknowledged().empty());

  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(Vendas(kA), 1);
  // Two confirms in total, the failed one and the retry, and still one sale.
  EXPECT_EQ(ifood.Requests(IFoodEndpoint::Confirm).size(), 2u);
  EXPECT_EQ(ifood.Confirmed(), std::vector<std::string>{kA});
  EXPECT_EQ(ifood.Acknowledged(), std::vector<std::string>{evento});
}

TEST_F(IFoodServiceTest, CancellationsMarkOrRemoveTheSaleAndWaitForAnOrderHeldBack) {
  // The first pass imports A and B, so both have sales before their cancellation events arrive.
  ifood.PlaceOrder(kA, Pedido(kA, "2001"));
  ifood.PlaceOrder(kB, Pedido(kB, "2002"));
  ASSERT_EQ(Pass(), std::nullopt);
  ifood.AddOrder(kC, Pedido(kC, "2003"));
  ifood.AddEvent(
      IFoodEvent{.Id = "ev-can-a", .Code = "CAN", .FullCode = "CANCELLED", .OrderId = kA});
  ifood.AddEvent(IFoodEvent{
      .Id = "ev-car-b", .Code = "CAR", .FullCode = "CANCELLATION_REQUESTED", .OrderId = kB});
  ifood.AddEvent(IFoodEvent{
      .Id = "ev-car-c", .Code = "CAR", .FullCode = "CANCELLATION_REQUESTED", .OrderId = kC});

  // One pass applies all three cancellation events.
  EXPECT_EQ(Pass(), std::nullopt);

  // Cancelled by iFood: the sale stays, marked.
  EXPECT_EQ(
      Value("SELECT IFOOD_CANCELADO_AUTOMATICO FROM VENDA WHERE PEDIDO_IFOOD = " + QuotedStr(kA)),
      "True");
  // The customer asked: accepted at iFood and the sale removed; an order the shop never had
  // needs nothing.
  EXPECT_EQ(ifood.AcceptedCancellations(), std::vector<std::string>{kB});
  EXPECT_EQ(Vendas(kB), 0);
  const auto acks = ifood.Acknowledged();
  // Only the last three acknowledgments are checked, because the first pass already acknowledged
  // the placement events of A and B.
  EXPECT_EQ(std::vector<std::string>(acks.end() - 3, acks.end()),
            (std::vector<std::string>{"ev-can-a", "ev-car-b", "ev-car-c"}));
}

TEST_F(IFoodServiceTest, TheCancellationOfAnOrderNotImportedWaitsForIt) {
  ifood.AddOrder(kA, Pedido(kA, "2001"));
  ifood.AddEvent(IFoodEvent{.Id = "ev-plc", .OrderId = kA});
  ifood.AddEvent(IFoodEvent{.Id = "ev-can", .Code = "CAN", .FullCode = "CANCELLED", .OrderId = kA});
  // The first details fetch answers 503, so ev-plc fails; ev-can for the same order is held back
  // and not acknowledged either.
  ifood.Script(IFoodEndpoint::OrderDetails, {.Status = 503, .Body = "indisponivel"}, 1);

  const auto falha = Pass();
  ASSERT_TRUE(falha.has_value());
  EXPECT_EQ(*falha,
            "Pedido iFood " + kA + " não importado: não foi possível buscar o pedido no IFOOD");
  EXPECT_TRUE(ifood.Acknowledged().empty());

  // On the second pass the order is imported first and then the cancellation is applied to it,
  // marking the sale.
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(ifood.Acknowledged(), (std::vector<std::string>{"ev-plc", "ev-can"}));
  EXPECT_EQ(
      Value("SELECT IFOOD_CANCELADO_AUTOMATICO FROM VENDA WHERE PEDIDO_IFOOD = " + QuotedStr(kA)),
      "True");
}

TEST_F(IFoodServiceTest, OtherAndUnknownCodesAreLoggedAndAcknowledged) {
  ifood.AddOrder(kA, Pedido(kA, "2001"));
  ifood.AddEvent(IFoodEvent{.Id = "ev-cfm", .Code = "CFM", .FullCode = "CONFIRMED", .OrderId = kA});
  ifood.AddEvent(
      IFoodEvent{.Id = "ev-new", .Code = "XYZ", .FullCode = "SOMETHING_NEW", .OrderId = kA});

  EXPECT_EQ(Pass(), std::nullopt);

  EXPECT_EQ(ifood.Acknowledged(), (std::vector<std::string>{"ev-cfm", "ev-new"}));
  EXPECT_TRUE(Logged("Evento CFM (CONFIRMED) do pedido " + kA));
  // CFM is logged with its code and full code; an unknown code is logged as desconhecido; neither
  // fetches the order or writes a sale.
  EXPECT_TRUE(Logged("Evento desconhecido XYZ (SOMETHING_NEW) do pedido " + kA));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM VENDA"), 0);
  EXPECT_TRUE(ifood.Requests(IFoodEndpoint::OrderDetails).empty());
}

TEST_F(IFoodServiceTest, RunsOnlyWithTheCompanySwitchAndTheAddress) {
  EXPECT_EQ(service.Desligado(*dm, settings), "");
  DeploymentSettings semEndereco = settings;
  semEndereco.ifood.URL.clear();
  // Without IFood/URL this service has no address and stays off.
  EXPECT_EQ(service.Desligado(*dm, semEndereco), "Endereço do iFood não configurado (IFood/URL)");
  Exec("UPDATE EMPRESAS SET IFOOD_ATIVO = FALSE WHERE EMP_001 = 1");
  EXPECT_EQ(service.Desligado(*dm, settings),
            "Integração com o iFood desligada na empresa (ifood_ativo)");
  // A store on the POS API takes its orders there: the two would renew over each other's token.
  DeploymentSettings pos = settings;
  pos.ifoodPos.Ativo = true;
  Exec("UPDATE EMPRESAS SET IFOOD_ATIVO = TRUE WHERE EMP_001 = 1");
  // With ifoodPos.Ativo set, the Merchant API service stands down even after IFOOD_ATIVO is turned
  // back on.
  EXPECT_EQ(service.Desligado(*dm, pos), "A loja usa a POS API do iFood (IFoodPOS/Ativo)");
  EXPECT_EQ(service.Exclusivo, "PEDIDOS");
}

}  // namespace
}  // namespace ifood_test
