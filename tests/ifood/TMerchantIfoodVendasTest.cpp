// The client over the point-of-sale database: status pushes, rejections, iFood's cancellation
// requests and the sales of iFood orders.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "MerchantIfoodTest.h"
#include "ifood/OrderFiles.h"
#include "ifood/TMerchantIfood.h"
#include "ifood/UMerchantPedido.h"
#include "text/Errors.h"

using harness::IFoodEndpoint;
using harness::StandInReply;

namespace ifood_test {
namespace {

// Three order ids; the pushes select sales by id, so the recorded requests come back in this
// order.
const std::string kVendaA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kVendaB = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string kC = "cccccccc-0000-4000-8000-000000000003";

// A push over three of today's sales where iFood takes only the second.
struct Push {
  const char* name;
  IFoodEndpoint endpoint;
  // Pointer to the push under test, called on the current client as (Client().*run)().
  void (TMerchantIfood::*run)();
  // Template copied for each of the three orders, then given its own id and order.
  Venda venda;            // the shape of the selected sales
  std::string column;     // what records the answer on the sale
  std::string recorded;   // its value once iFood took it
  std::string untouched;  // its value otherwise
};

// gtest prints a parameter through this, so a failure names the push instead of dumping its bytes.
void PrintTo(const Push& push, std::ostream* os) { *os << push.name; }

class TMerchantIfoodPushTest : public TMerchantIfoodTest,
                               public ::testing::WithParamInterface<Push> {};

TEST_P(TMerchantIfoodPushTest, EverySelectedSaleIsPushedAndOnlyWhatIFoodTookIsRecorded) {
  const Push& p = GetParam();
  // Ids 1 to 3 follow the order list, and each order is added to the server with a document built
  // from its sale id.
  std::int64_t id = 1;
  for (const std::string& pedido : {kVendaA, kVendaB, kC}) {
    Venda venda = p.venda;
    venda.id = id++;
    venda.pedido = pedido;
    InserirVenda(venda);
    ifood.AddOrder(pedido, OrderDocument(pedido, std::to_string(venda.id)));
  }
  // Sales the push leaves alone: another channel's, and one already reported.
  Exec(
      "INSERT INTO VENDA (VEN_001, VEN_004, SIT_001, CANAL, PEDIDO_IFOOD, B_TAXA_ENTREGA, "
      "IFOOD_STATUS) VALUES (10, CURRENT_TIMESTAMP, 6, 2, 'site-10', FALSE, 0)");
  // kVendaA's request is scripted to fail with 500 and kC's with 400; kVendaB gets the server's
  // default answer.
  ifood.Script(p.endpoint, {.Status = 500, .Body = "erro"}, 1, kVendaA);
  ifood.Script(p.endpoint, {.Status = 400, .Body = R"({"message":"invalid"})"}, 1, kC);

  (Client().*p.run)();

  const auto requests = ifood.Requests(p.endpoint);
  // Three requests in sale-id order; sale 10, of another channel, is not pushed.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(harness::IFoodStandIn::OrderIdOf(requests[0]), kVendaA);
  EXPECT_EQ(harness::IFoodStandIn::OrderIdOf(requests[1]), kVendaB);
  EXPECT_EQ(harness::IFoodStandIn::OrderIdOf(requests[2]), kC);
  const auto column = [&](const std::string& pedido) {
    return Value("SELECT " + p.column + " FROM VENDA WHERE PEDIDO_IFOOD = " + QuotedStr(pedido));
  };
  // A refusal leaves the column at its untouched value whether the status was 500 or 400.
  EXPECT_EQ(column(kVendaA), p.untouched);
  EXPECT_EQ(column(kVendaB), p.recorded);
  EXPECT_EQ(column(kC), p.untouched);

  // The refused ones are pushed again by the next run; the recorded one is not.
  ifood.ClearScripts();
  // A new client reads the sales again, so only what the database still marks as pending is
  // pushed.
  client.reset();
  (Client().*p.run)();
  const auto again = ifood.Requests(p.endpoint);
  // Worked: the 3 earlier requests plus 2 new ones for kVendaA and kC; kVendaB, already recorded,
  // is skipped.
  ASSERT_EQ(again.size(), 5u);
  EXPECT_EQ(harness::IFoodStandIn::OrderIdOf(again[3]), kVendaA);
  EXPECT_EQ(harness::IFoodStandIn::OrderIdOf(again[4]), kC);
}

// Dispatch and ready-to-pickup record iFood's status line in RETORNO_DESPACHAR, the cancellation
// push turns IFOOD_STATUS from 0 to 1, and the last argument names each instance after its push.
INSTANTIATE_TEST_SUITE_P(
    TMerchantIfood, TMerchantIfoodPushTest,
    ::testing::Values(Push{"BuscarDespacho",
                           IFoodEndpoint::Dispatch,
                           &TMerchantIfood::BuscarDespacho,
                           {.id = 0, .pedido = ""},
                           "RETORNO_DESPACHAR",
                           "HTTP/1.1 202 Accepted",
                           ""},
                      Push{"BuscarProntoPraRetirar",
                           IFoodEndpoint::ReadyToPickup,
                           &TMerchantIfood::BuscarProntoPraRetirar,
                           {.id = 0, .pedido = "", .retorno = "''", .taxaEntrega = false},
                           "RETORNO_DESPACHAR",
                           "HTTP/1.1 202 Accepted",
                           ""},
                      Push{"BuscarVendasCanceladas",
                           IFoodEndpoint::RequestCancellation,
                           &TMerchantIfood::BuscarVendasCanceladas,
                           {.id = 0, .pedido = "", .situacao = 2, .motivo = "'Cliente desistiu'"},
                           "IFOOD_STATUS",
                           "1",
                           "0"}),
    [](const ::testing::TestParamInfo<Push>& info) { return std::string(info.param.name); });

// The outer single quotes belong to the SQL literal InserirVenda writes; the reason reaches iFood
// without them and with its double quotes kept.
TEST_F(TMerchantIfoodTest, OperatorCancellationIsRequestedWithCode501AndTheSalesReason) {
  InserirVenda(
      {.id = 1, .pedido = kVendaA, .situacao = 2, .motivo = "'Cliente desistiu do \"X\"'"});
  ifood.AddOrder(kVendaA, OrderDocument(kVendaA, "1"));

  Client().BuscarVendasCanceladas();

  ASSERT_EQ(ifood.CancellationRequests().size(), 1u);
  EXPECT_EQ(ifood.CancellationRequests()[0].Code, "501");
  EXPECT_EQ(ifood.CancellationRequests()[0].Reason, "Cliente desistiu do \"X\"");
}

// With the stop already requested before the run, the check before the first sale ends it, so not
// one request is sent.
TEST_F(TMerchantIfoodTest, PushStopsBeforeTheNextSaleWhenAskedTo) {
  InserirVenda({.id = 1, .pedido = kVendaA});
  InserirVenda({.id = 2, .pedido = kVendaB});
  std::stop_source stop;
  stop.request_stop();
  Client().StopToken = stop.get_token();

  Client().BuscarDespacho();

  EXPECT_TRUE(ifood.Requests(IFoodEndpoint::Dispatch).empty());
}

// Order files live under scratch/Pedidos in a folder named for the day as day-month-year.
class TMerchantIfoodPedidoTest : public TMerchantIfoodTest {
 protected:
  // Today's order file, as the caller writes it.
  fs::path ArquivoDoPedido(const std::string& nome) {
    const fs::path dia = scratch / "Pedidos" / "10-12-2026";
    fs::create_directories(dia);
    harness::WriteFile(dia / (nome + ".txt"), "{}\r\n");
    return dia / (nome + ".txt");
  }
  // Where a cancelled order's file is moved: a Canceledos folder inside the same day folder.
  [[nodiscard]] fs::path Cancelado(const std::string& nome) const {
    return scratch / "Pedidos" / "10-12-2026" / "Canceledos" / (nome + ".txt");
  }
};

// The scripted 500 covers only the first request, as the second call's success shows; only the
// accepted cancellation is listed.
TEST_F(TMerchantIfoodPedidoTest, RejeitarFilesTheOrderOnlyWhenIFoodTookTheCancellation) {
  ifood.AddOrder(kVendaA, OrderDocument(kVendaA, "4321"));
  auto pedido = TMerchantPedido::FromJsonString(OrderDocument(kVendaA, "4321"));
  const fs::path arquivo = ArquivoDoPedido("4321");
  Client().Pedido = pedido.get();

  ifood.Script(IFoodEndpoint::RequestCancellation, {.Status = 500, .Body = "erro"});
  EXPECT_FALSE(Client().Rejeitar("503", "ITEM INDISPONÍVEL"));
  // A refused cancellation leaves the order file where it was.
  EXPECT_TRUE(fs::exists(arquivo));
  EXPECT_FALSE(fs::exists(Cancelado("4321")));

  EXPECT_TRUE(Client().Rejeitar("503", "ITEM INDISPONÍVEL"));
  EXPECT_FALSE(fs::exists(arquivo));
  // The file is moved with its content unchanged.
  EXPECT_EQ(harness::ReadFile(Cancelado("4321")), "{}\r\n");
  ASSERT_EQ(ifood.CancellationRequests().size(), 1u);
  EXPECT_EQ(ifood.CancellationRequests()[0].Reason, "ITEM INDISPONÍVEL");

  // With no current order Rejeitar sends nothing, returns false and logs why.
  Client().Pedido = nullptr;
  EXPECT_FALSE(Client().Rejeitar("503", "ITEM INDISPONÍVEL"));
  EXPECT_TRUE(Logged("Rejeitar: nenhum pedido informado"));
}

// While the order's file is still present the file alone decides: it is moved, nothing is sent to
// iFood and the sale's 4 rows stay.
TEST_F(TMerchantIfoodPedidoTest, CancellationRequestOfAnOrderNotImportedOnlyFilesIt) {
  const fs::path arquivo = ArquivoDoPedido("4321");
  InserirVendaCompleta(1, kVendaA);  // were it imported too, the file still decides

  EXPECT_TRUE(Client().VerificarSolicitacaoCancelamento(kVendaA, "4321"));

  EXPECT_FALSE(fs::exists(arquivo));
  EXPECT_TRUE(fs::exists(Cancelado("4321")));
  EXPECT_TRUE(ifood.Requests().empty());
  EXPECT_EQ(LinhasDaVenda(1), 4);
}

TEST_F(TMerchantIfoodPedidoTest, CancellationRequestOfAnImportedOrderRemovesItsSaleOnceAccepted) {
  InserirVendaCompleta(1, kVendaA);
  InserirVendaCompleta(2, kVendaB);
  ifood.AddOrder(kVendaA, OrderDocument(kVendaA, "1"));

  // iFood does not take the acceptance: the sale stays and the caller learns it.
  ifood.Script(IFoodEndpoint::AcceptCancellation, {.Status = 503, .Body = "indisponivel"});
  EXPECT_FALSE(Client().VerificarSolicitacaoCancelamento(kVendaA, "1"));
  EXPECT_EQ(LinhasDaVenda(1), 4);

  // The failure was scripted once, so the retry is accepted; only sale 1's rows go and sale 2
  // keeps its 4.
  EXPECT_TRUE(Client().VerificarSolicitacaoCancelamento(kVendaA, "1"));
  EXPECT_EQ(ifood.AcceptedCancellations(), std::vector<std::string>{kVendaA});
  EXPECT_EQ(LinhasDaVenda(1), 0);
  EXPECT_EQ(LinhasDaVenda(2), 4);

  // An order this store never had: nothing to do, nothing sent.
  const size_t before = ifood.Requests().size();
  EXPECT_TRUE(Client().VerificarSolicitacaoCancelamento(kC, "9999"));
  EXPECT_EQ(ifood.Requests().size(), before);
}

// An unknown order returns false and deletes nothing; the quote in the second id is taken as part
// of the id, so it matches no sale either and all 8 rows stay.
TEST_F(TMerchantIfoodTest, ExcluirVendaRemovesTheSaleItsItemsAndPaymentsOrNothing) {
  InserirVendaCompleta(1, kVendaA);
  InserirVendaCompleta(2, kVendaB);

  EXPECT_FALSE(Client().ExcluirVenda("nenhum-pedido"));
  EXPECT_FALSE(Client().ExcluirVenda("x' OR '1'='1"));
  EXPECT_EQ(LinhasDaVenda(1) + LinhasDaVenda(2), 8);

  // Sale 1's own delete fails after its payments and items went: all of it stays.
  Exec("CREATE EXCEPTION VENDA_PRESA 'venda presa'");
  Exec(
      "CREATE TRIGGER VENDA_NAO_SAI FOR VENDA BEFORE DELETE AS BEGIN IF (OLD.VEN_001 = 1) THEN "
      "EXCEPTION VENDA_PRESA; END");
  // The trigger's exception surfaces as EDatabaseError; the rollback brings back sale 1's payments
  // and items, and no transaction is left open.
  EXPECT_THROW(Client().ExcluirVenda(kVendaA), EDatabaseError);
  EXPECT_EQ(LinhasDaVenda(1), 4);
  EXPECT_FALSE(dm->conexao.InTransaction());

  EXPECT_TRUE(Client().ExcluirVenda(kVendaB));
  EXPECT_EQ(LinhasDaVenda(2), 0);
  EXPECT_EQ(LinhasDaVenda(1), 4);
}

// The order id holds a single quote, which each lookup must carry through to find sale 1.
TEST_F(TMerchantIfoodTest, SaleMarksFindTheSaleByItsOrder) {
  InserirVenda({.id = 1, .pedido = "O'Hara-1", .situacao = 8});
  // Reads a column of sale 1 as text: empty for NULL, "True" or "False" for a flag.
  const auto flags = [&](const char* column) {
    return Value(std::string("SELECT ") + column + " FROM VENDA WHERE VEN_001 = 1");
  };

  EXPECT_TRUE(Client().VerificarPedidoIntegrado("O'Hara-1"));
  EXPECT_FALSE(Client().VerificarPedidoIntegrado("O'Hara-2"));

  // An unknown order returns false and changes nothing.
  EXPECT_FALSE(Client().ConfirmarNaBase("O'Hara-2"));
  EXPECT_EQ(flags("CONFIRMOU_IFOOD"), "");
  EXPECT_TRUE(Client().ConfirmarNaBase("O'Hara-1"));
  EXPECT_EQ(flags("CONFIRMOU_IFOOD"), "True");

  EXPECT_FALSE(Client().CancelarPedidoNoBanco("O'Hara-2"));
  EXPECT_TRUE(Client().CancelarPedidoNoBanco("O'Hara-1"));
  // Cancelling in the database sets CANCELOU_SISTEMA to False and IFOOD_CANCELADO_AUTOMATICO to
  // True.
  EXPECT_EQ(flags("CANCELOU_SISTEMA"), "False");
  EXPECT_EQ(flags("IFOOD_CANCELADO_AUTOMATICO"), "True");

  // ConfirmarPedidoIntegrado takes a sale id; 0 matches no sale, so the flag stays NULL.
  Client().ConfirmarPedidoIntegrado(0);
  EXPECT_EQ(flags("PEDIDO_INTEGRACAO_FINALIZOU"), "");
  Client().ConfirmarPedidoIntegrado(1);
  EXPECT_EQ(flags("PEDIDO_INTEGRACAO_FINALIZOU"), "True");
}

}  // namespace
}  // namespace ifood_test
