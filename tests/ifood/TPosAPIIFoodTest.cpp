// The POS API client against the iFood stand-in in its POS API mode: the password grant, the
// order endpoints, and an order document becoming one sale.
#include "ifood/TPosAPIIFood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "MerchantIfoodTest.h"
#include "ifood/TIFoodConfig.h"
#include "ifood/UPosAPIRetornoPedido.h"
#include "net/TAPI.h"
#include "platform/Paths.h"

using harness::IFoodEndpoint;
using harness::StandInReply;
using Json = nlohmann::json;

namespace ifood_test {
namespace {

// kLogin and kSenha are set both on ifood's password login and in the company row, so the grant
// the client builds matches what ifood accepts. kReferencia is the default order reference.
constexpr const char* kLogin = "padaria.saojoao";
constexpr const char* kSenha = "s3nh4-d0-p0rt4l-P0S-RTY";
constexpr const char* kReferencia = "1700000000123456";

// An order the store delivers: two breads paid by card at the door.
Json PedidoPos(const std::string& reference) {
  // Base order: 2 × 7.50 = 15.00 subtotal plus a 5.00 delivery fee gives 20.00. It is paid by one
  // 20.00 card payment whose code RAM has no row in PGTOS_IFOOD, and the store delivers it. Every
  // test changes its own copy.
  return Json::parse(R"({
    "id": "5b0e1c2d-0000-4000-8000-000000000001",
    "reference": ")" +
                     reference + R"(",
    "shortReference": "4321",
    "type": "DELIVERY",
    "createdAt": "2026-12-10T17:05:09.000Z",
    "scheduled": false,
    "deliveryDateTime": "2026-12-10T17:50:00.000Z",
    "merchant": {"id": "9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a", "name": "Padaria Sao Joao",
                 "address": {"postalCode": "01209000", "city": "Sao Paulo", "state": "SP"}},
    "customer": {"id": "98765", "name": "Ana Souza", "phone": "11 98888-7777",
                 "taxPayerIdentificationNumber": "39053344705", "ordersCountOnRestaurant": 3},
    "deliveryAddress": {"streetName": "Rua Aurora", "streetNumber": "45",
                        "neighborhood": "Centro", "complement": "Casa 2",
                        "reference": "Portao azul", "postalCode": "01209001",
                        "city": "Sao Paulo", "state": "SP", "country": "BR",
                        "coordinates": {"latitude": -23.54, "longitude": -46.64}},
    "deliveryMethod": {"id": "DEFAULT", "mode": "DELIVERY", "deliveredBy": "MERCHANT",
                       "value": 0, "minTime": 20, "maxTime": 40},
    "items": [{"id": "i-101", "name": "Pao de queijo", "externalCode": "101",
               "externalId": "e-101", "quantity": 2, "price": 7.50, "subItemsPrice": 0,
               "totalPrice": 15.00, "subItems": []}],
    "payments": [{"name": "CARTAO DE CREDITO", "code": "RAM", "value": 20.00,
                  "prepaid": false, "changeFor": 0}],
    "subTotal": 15.00,
    "deliveryFee": 5.00,
    "totalPrice": 20.00
  })");
}

// changeFor defaults to 0, which the cash cases treat as no change requested.
Json Pagamento(const std::string& name, const std::string& code, double value, bool prepaid,
               double changeFor = 0) {
  return {{"name", name},
          {"code", code},
          {"value", value},
          {"prepaid", prepaid},
          {"changeFor", changeFor}};
}

// The id is derived from the code, e.g. "s-301". The total is passed separately so that a case may
// set it apart from qty × price.
Json SubItem(const std::string& name, const std::string& code, double qty, double price,
             double total) {
  return {{"id", "s-" + code}, {"name", name},        {"externalCode", code},     {"quantity", qty},
          {"price", price},    {"totalPrice", total}, {"subItems", Json::array()}};
}

// Runs the base fixture with ifood in POS API mode. The client is built on demand and refers to
// the base fixture's dm, memo and clock.
class TPosAPIIFoodTest : public TMerchantIfoodTest {
 protected:
  TPosAPIIFoodTest() : TMerchantIfoodTest(harness::IFoodApi::Pos, "") {}

  void SetUp() override {
    TMerchantIfoodTest::SetUp();
    // The server and the company row must hold the same login, or the grant is refused. The
    // refusal test changes only the server side.
    ifood.SetPasswordLogin(kLogin, kSenha);
    extraSecrets.emplace_back(kSenha);
    Exec("UPDATE EMPRESAS SET IFOOD_LOGIN = " + QuotedStr(kLogin) +
         ", IFOOD_SENHA = " + QuotedStr(kSenha) + " WHERE EMP_001 = 1");
    // The store's own codes of the POS API's payment forms.
    Exec(
        "INSERT INTO PGTOS_IFOOD (ID, CODE, DESCRICAO, ID_FORMA) VALUES (50, 'DIN', "
        "'Dinheiro', 1)");
    // DIN maps to form 1 and VIS to form 3; these numbers open the expected payment rows, as in "1
    // 20 +0 DIN" and "3 40 +0 VIS".
    Exec(
        "INSERT INTO PGTOS_IFOOD (ID, CODE, DESCRICAO, ID_FORMA) VALUES (51, 'VIS', "
        "'Visa', 3)");
  }
  void TearDown() override {
    // The client holds references into the base fixture, so it is destroyed before the base
    // teardown releases them.
    pos.reset();
    TMerchantIfoodTest::TearDown();
  }

  TPosAPIIFood& Pos() {
    // Built on first use, so a test that changes settings and calls pos.reset() gets a client
    // built from the new settings.
    if (!pos) pos = std::make_unique<TPosAPIIFood>(*dm, &memo, &clock);
    return *pos;
  }

  bool Importar(const Json& documento, bool aceitaAutomatico = false) {
    // The parsed document is kept in the member pedido because Pos().Pedido only receives a raw
    // pointer, and it must outlive Integrar and the later Resultado() reads.
    pedido = TPosAPIPedido::FromJsonString(documento.dump());
    Pos().Pedido = pedido.get();
    Pos().AceitaAutomatico = aceitaAutomatico;
    return Pos().Integrar();
  }

  std::unique_ptr<TPosAPIIFood> pos;
  std::unique_ptr<TPosAPIPedido> pedido;
};

// --- Token ---------------------------------------------------------------------------------------

TEST_F(TPosAPIIFoodTest, PasswordGrantSendsItsFiveFieldsAndTheTokenLivesTenMinutesLess) {
  // Clearing the stored validity makes the first Polling ask for a token before it polls.
  ifood.SetExpiresIn(3600);
  Exec("UPDATE EMPRESAS SET IFOOD_VALIDADE = NULL WHERE EMP_001 = 1");

  (void)Pos().Polling();

  const auto token = ifood.Requests(IFoodEndpoint::Token);
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0].RawPath, "/oauth/token");
  EXPECT_EQ(token[0].Body, std::string("client_id=") + kClientId +
                               "&client_secret=" + kClientSecret +
                               "&grant_type=password&username=" + kLogin + "&password=" + kSenha);
  EXPECT_EQ(token[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // expires_in 3600: used for 3000 s.
  const TDateTime validade = Inicio().AddMsecs(3000 * 1000LL);
  EXPECT_EQ(Pos().Configuracao().validade, validade);
  // The new token is stored in the company row and then sent as the bearer on polling.
  EXPECT_EQ(Value("SELECT IFOOD_TOKEN FROM EMPRESAS WHERE EMP_001 = 1"), ifood.LastAccessToken());
  EXPECT_TRUE(ProgressHas("Token gerado com sucesso, validade: 10/12/2026 14:55:09"));
  EXPECT_EQ(ifood.Requests(IFoodEndpoint::Polling).back().Header("Authorization"),
            "Bearer " + ifood.LastAccessToken());
  // The company row's other token columns are written back as they were read.
  EXPECT_EQ(Value("SELECT IFOOD_AUTHORIZATIONCODE FROM EMPRESAS WHERE EMP_001 = 1"),
            kAuthorizationCode);
}

// A refusal is an answer: its status and reason reach the technician. No answer at all is a
// log line too; neither throws, and the stored token stays.
TEST_F(TPosAPIIFoodTest, ARefusedOrUnreachableGrantIsLoggedAndTheOldTokenStays) {
  // 14:00 lies before the fixture's 14:05:09 start, so the stored token counts as expired and a
  // grant is attempted.
  Exec("UPDATE EMPRESAS SET IFOOD_VALIDADE = '2026-12-10 14:00:00' WHERE EMP_001 = 1");
  // The server now expects another password while the company row still holds kSenha, so the grant
  // is refused with invalid_grant.
  ifood.SetPasswordLogin(kLogin, "outra-senha");
  EXPECT_TRUE(Pos().Polling().empty());
  EXPECT_EQ(Pos().Configuracao().TOKEN, kStoreToken);
  const std::vector<std::string> linhas = Progress();
  EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [](const std::string& l) {
    return l.starts_with("Gerar Token: ") && l.find("invalid_grant") != std::string::npos;
  }));

  // The reset makes the next Pos() read the new URL. Nothing answers on a free loopback port, so
  // neither the grant nor the polling gets a reply.
  pos.reset();
  settings.ifoodPos.URL = "http://127.0.0.1:" + std::to_string(harness::FreeLoopbackPort());
  SetDeployment(settings);
  // Polling returns empty instead of throwing, and the grant failure and the polling failure are
  // logged separately.
  EXPECT_NO_THROW(EXPECT_TRUE(Pos().Polling().empty()));
  EXPECT_TRUE(LoggedStartingWith("TPosAPIIFood.GerarToken: "));
  EXPECT_TRUE(LoggedStartingWith("Falha ao buscar os eventos do IFOOD - sem resposta do IFOOD"));
  EXPECT_EQ(Value("SELECT IFOOD_TOKEN FROM EMPRESAS WHERE EMP_001 = 1"), kStoreToken);
}

// --- Endpoints -----------------------------------------------------------------------------------

TEST_F(TPosAPIIFoodTest, PollingWithoutEventsIsNoNewOrders) {
  // With no events the result is the empty string, not an empty array, and no failure is logged.
  EXPECT_EQ(Pos().Polling(), "");
  EXPECT_EQ(Progress(), (std::vector<std::string>{"Buscando pedidos IFOOD", "sem pedidos novos"}));
  // The colon of events:polling is sent percent-encoded.
  EXPECT_EQ(ifood.Requests(IFoodEndpoint::Polling).back().RawPath, "/v3.0/events%3Apolling");
  EXPECT_FALSE(LoggedStartingWith("Falha ao buscar os eventos do IFOOD"));

  // PlaceOrder queues one PLACED event whose correlationId is the order reference.
  ifood.PlaceOrder(kReferencia, PedidoPos(kReferencia).dump());
  const Json eventos = Json::parse(Pos().Polling());
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0]["code"], "PLACED");
  EXPECT_EQ(eventos[0]["correlationId"], kReferencia);
}

TEST_F(TPosAPIIFoodTest, EachOrderOperationPostsItsStatusAndSaysSo) {
  ifood.AddOrder(kReferencia, PedidoPos(kReferencia).dump());
  // Each case gives an operation, the POST path and body it must send, and the progress line it
  // must write.
  struct Case {
    const char* name;
    std::function<bool(TPosAPIIFood&)> call;  // true when the operation reports success
    std::string path;
    std::string body;
    std::string progress;  // "" none
  };
  const std::string r = kReferencia;
  const Case cases[] = {
      {"integration", [&](TPosAPIIFood& c) { return c.ConfirmarIntegracao(r); },
       "/v1.0/orders/" + r + "/statuses/integration", "",
       "Pedido integrado no IFOOD referencia: " + r},
      {"confirmation", [&](TPosAPIIFood& c) { return c.ConfimarPedido(r); },
       "/v1.0/orders/" + r + "/statuses/confirmation", "",
       "Pedido Confirmado no IFOOD referencia: " + r},
      {"dispatch",
       [&](TPosAPIIFood& c) {
         (void)c.ConfirmarDispacho(r);
         // The return of ConfirmarDispacho is ignored; success is read from the last response code
         // held by the client's API.
         return IsAccepted(c.API().resposeCode);
       },
       "/v1.0/orders/" + r + "/statuses/dispatch", "",
       "Pedido dispachado no IFOOD referencia: " + r},
      {"ready to deliver",
       [&](TPosAPIIFood& c) { return IsAccepted(c.PedidoProntoParaRetirar(r)); },
       "/v2.0/orders/" + r + "/statuses/readyToDeliver", "", ""},
      {"cancellation request",
       [&](TPosAPIIFood& c) {
         // The quotes in the reason must reach the body escaped, and ifood must parse them back to
         // the original text.
         return IsAccepted(c.CancelarPedido(r, "503", "Acabou o \"pao\" de queijo"));
       },
       "/v2.0/orders/" + r + "/statuses/cancellationRequested",
       R"({"cancellationCode":"503", "details":"Acabou o \"pao\" de queijo"})",
       "Solicitação de cancelamento no IFOOD referencia: " + r},
      {"cancellation accepted", [&](TPosAPIIFood& c) { return c.ConfirmarCancelamento(r); },
       "/v2.0/orders/" + r + "/statuses/consumerCancellationAccepted", "",
       "Pedido cancelado Confirmado no IFOOD referencia: " + r},
      {"cancellation denied", [&](TPosAPIIFood& c) { return c.ConfirmarCancelamentoNegado(r); },
       "/v2.0/orders/" + r + "/statuses/consumerCancellationDenied", "",
       "cancelamento do pedido negado no IFOOD referencia: " + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing memo makes ProgressHas see only this operation's lines.
    memo.Clear();
    EXPECT_TRUE(c.call(Pos()));
    // Takes the last recorded request as the one this operation sent.
    const harness::RecordedRequest pedidoHttp = ifood.Requests().back();
    EXPECT_EQ(pedidoHttp.Method, "POST");
    EXPECT_EQ(pedidoHttp.RawPath, c.path);
    // The body goes as its lines, each ended by CR LF.
    EXPECT_EQ(pedidoHttp.Body, c.body.empty() ? "" : c.body + "\r\n");
    EXPECT_EQ(pedidoHttp.Header("Authorization"), std::string("Bearer ") + kStoreToken);
    if (!c.progress.empty()) {
      EXPECT_TRUE(ProgressHas(c.progress));
    }
  }
  // ifood decoded the escaped quotes back into the original reason.
  EXPECT_EQ(ifood.CancellationRequests().front().Reason, "Acabou o \"pao\" de queijo");

  // An answer that is not 2xx is no success, for every status.
  ifood.Script(IFoodEndpoint::Integration, StandInReply{.Status = 500});
  EXPECT_FALSE(Pos().ConfirmarIntegracao(r));
  EXPECT_TRUE(LoggedStartingWith("Falha ao informar o pedido integrado no IFOOD referencia: " + r +
                                 " - Response Code: 500"));
}

// --- Integrar ------------------------------------------------------------------------------------

// Every mapping rule, one order document each, checked in the rows the point of sale reads.
TEST_F(TPosAPIIFoodTest, IntegrarMapsEveryKindOfOrderIntoItsSale) {
  // Each case names one mapping rule, changes the base document with its lambda, and lists
  // expected VENDA columns, item lines and payment rows.
  const MappingCase cases[] = {
      {"delivered by the store",
       [](Json&) {},
       {{"VEN_008", "5"},
        {"VEN_009", "20"},
        {"B_TAXA_ENTREGA", "True"},
        {"RETIRADA_BALCAO", "False"},
        {"SIT_001", "8"},
        {"CANAL", "1"},
        {"VEN_024", "D"},
        {"ID_IFOOD_NOVO", "4321"},
        {"CPF_CLIENTE", "39053344705"},
        {"OBSERVACAO_IFOOD", "11 98888-7777"},
        {"DESCONTO_IFOOD", "0"},
        {"TAXA_ADICIONAL_IFOOD", "0"},
        {"CONFIRMOU_IFOOD", "False"},
        {"PEDIDO_INTEGRACAO_FINALIZOU", "True"},
        {"DATA_AGENDAMENTO", ""},
        {"NOME_LOJA", ""}},
       {"PAO DE QUEIJO: 2 x 7.5 = 15"},
       // RAM is no code of the store's: "NAO IDENTIFICADA".
       {"2 20 +0 RAM"}},
      {"the store's, taken at the counter",
       [](Json& p) { p["deliveryMethod"]["mode"] = "TAKEOUT"; },
       {{"VEN_008", "5"},
        {"VEN_009", "20"},
        {"B_TAXA_ENTREGA", "False"},
        {"RETIRADA_BALCAO", "True"}},
       {},
       {}},
      {"delivered by iFood",
       [](Json& p) {
         // With ifood delivering, the sale carries no delivery fee and is flagged as taken at the
         // counter. 2 × 20 gives a subtotal of 40, and the 45 payment is recorded as 40, the same
         // as VEN_009.
         p["deliveryMethod"]["deliveredBy"] = "IFOOD";
         p["subTotal"] = 40.00;
         p["totalPrice"] = 45.00;
         p["items"][0]["price"] = 20.00;
         p["payments"] = Json::array({Pagamento("CARTAO", "VIS", 45.00, false)});
       },
       {{"VEN_008", "0"},
        {"VEN_009", "40"},
        {"B_TAXA_ENTREGA", "False"},
        {"RETIRADA_BALCAO", "True"}},
       {"PAO DE QUEIJO: 2 x 20 = 40"},
       {"3 40 +0 VIS"}},
      {"cash with change, in any case",
       [](Json& p) {
         // A mixed-case name still counts as cash, and with a change-for of 100 the row carries
         // 100 rather than the 50 value.
         p["payments"] = Json::array({Pagamento("dInHeIrO", "DIN", 50.00, false, 100.00)});
       },
       {},
       {},
       {"1 100 +0 DIN"}},
      {"cash with change, delivered by iFood",
       [](Json& p) {
         // The same cash-with-change under iFood delivery records 45, which is 5 below the
         // change-for of 50; 5 is the document's delivery fee.
         p["deliveryMethod"]["deliveredBy"] = "IFOOD";
         p["payments"] = Json::array({Pagamento("DINHEIRO", "DIN", 20.00, false, 50.00)});
       },
       {},
       {},
       {"1 45 +0 DIN"}},
      {"cash without a change request: its value",
       [](Json& p) { p["payments"] = Json::array({Pagamento("Dinheiro", "DIN", 20.00, false)}); },
       {},
       {},
       {"1 20 +0 DIN"}},
      {"prepaid, whatever its code",
       [](Json& p) { p["payments"] = Json::array({Pagamento("CREDITO", "DIN", 20.00, true)}); },
       {},
       {},
       {"7 20 +0 DIN"}},
      {"fractions and add-ons",
       [](Json& p) {
         // Each pizza half of quantity 1 becomes 0.5 at double price (20 to 40, 18 to 36) and
         // keeps its total. The café's sub-items scale by the parent's 2, so 1.5 becomes 2 × 1.5 =
         // 3. The codeless sub-item is also appended to the café line as its observation, and all
         // names are upper-cased.
         p["items"] = Json::array(
             {{{"id", "i-pz"},
               {"name", "Pizza grande"},
               {"externalCode", "300"},
               {"externalId", "e-300"},
               {"quantity", 2},
               {"price", 0},
               {"observations", "Bem assada"},
               {"subItems", Json::array({SubItem("1/2 Calabresa", "301", 1, 20.00, 20.00),
                                         SubItem("1/2 Mussarela", "302", 1, 18.00, 18.00)})}},
              {{"id", "i-cf"},
               {"name", "Cafe"},
               {"externalCode", "500"},
               {"externalId", "e-500"},
               {"quantity", 2},
               {"price", 4.00},
               {"subItems", Json::array({SubItem("Leite extra", "501", 1, 1.50, 1.50),
                                         SubItem("Sem acucar", "", 1, 0, 0)})}}});
       },
       {},
       {"PIZZA GRANDE: 2 x 0 = 0 (Bem assada)", "  1/2 CALABRESA: 0.5 x 40 = 20",
        "  1/2 MUSSARELA: 0.5 x 36 = 18", "CAFE: 2 x 4 = 8 (Sem acucar)",
        "  LEITE EXTRA: 2 x 1.5 = 3", "  SEM ACUCAR: 2 x 0 = 0"},
       {}},
      {"the store's discount",
       [](Json& p) {
         // The merchant-sponsored 5 lowers VEN_009 from 20 to 15 and leaves DESCONTO_IFOOD at 0.
         p["benefits"] = Json::array(
             {{{"value", 5.00}, {"sponsorshipValues", {{"IFOOD", 0}, {"MERCHANT", 5.00}}}}});
       },
       {{"DESCONTO_IFOOD", "0"}, {"TOTAL_DESCONTO_IFOOD", "0"}, {"VEN_009", "15"}},
       {},
       {}},
      {"iFood's discount",
       [](Json& p) {
         // The iFood-sponsored 3 leaves VEN_009 at 20, sets the flag and records a total discount
         // of 3.
         p["benefits"] = Json::array(
             {{{"value", 3.00}, {"sponsorshipValues", {{"IFOOD", 3.00}, {"MERCHANT", 0}}}}});
       },
       {{"DESCONTO_IFOOD", "1"}, {"TOTAL_DESCONTO_IFOOD", "3"}, {"VEN_009", "20"}},
       {},
       {}},
      {"a discount on an order without a subtotal",
       [](Json& p) {
         // With no subtotal and no benefit value, the merchant's 2 is taken from the sponsorship,
         // so 20 becomes 18 while the item line is unchanged.
         p["subTotal"] = 0;
         p["benefits"] = Json::array({{{"sponsorshipValues", {{"MERCHANT", 2.00}}}}});
       },
       {{"VEN_009", "18"}},
       {"PAO DE QUEIJO: 2 x 7.5 = 15"},
       {}},
      {"an additional fee over two payments",
       [](Json& p) {
         // The fee of 3 appears as +3 on the first payment only; the second carries +0.
         p["additionalFees"] = {{"total", 3.00},
                                {"values", Json::array({{{"type", "SMALL_ORDER"}, {"value", 3}}})}};
         p["payments"] = Json::array({Pagamento("CARTAO", "VIS", 13.00, false),
                                      Pagamento("DINHEIRO", "DIN", 10.00, false)});
       },
       {{"TAXA_ADICIONAL_IFOOD", "3"}},
       {},
       {"3 13 +3 VIS", "1 10 +0 DIN"}},
      {"scheduled: Brasília's date and time of the delivery",
       [](Json& p) {
         // 01:30:45.500 UTC is read as 22:30:45 of the previous day in Brasília, three hours
         // behind, and the fraction of a second is dropped.
         p["scheduled"] = true;
         p["deliveryDateTime"] = "2026-12-11T01:30:45.500Z";
       },
       {{"DATA_AGENDAMENTO", "10/12/2026"}, {"HORA_AGENDAMENTO", "22:30:45"}},
       {},
       {}},
      {"nothing optional",
       [](Json& p) {
         // Without deliveryMethod the order is a counter pickup with no fee, and without customer
         // the CPF and note are empty.
         for (const char* k : {"customer", "deliveryAddress", "merchant", "deliveryMethod"}) {
           p.erase(k);
         }
       },
       {{"CPF_CLIENTE", ""},
        {"OBSERVACAO_IFOOD", ""},
        {"B_TAXA_ENTREGA", "False"},
        {"RETIRADA_BALCAO", "True"},
        {"VEN_009", "20"}},
       {"PAO DE QUEIJO: 2 x 7.5 = 15"},
       {"2 20 +0 RAM"}},
  };
  int n = 0;
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own reference ("171", "172", …), so no case's sale is taken as already
    // imported.
    const std::string referencia = "17" + std::to_string(++n);
    Json documento = PedidoPos(referencia);
    c.change(documento);
    // Stops at the first case that fails and prints the client's Justificativa.
    ASSERT_TRUE(Importar(documento)) << Pos().Justificativa;
    EXPECT_EQ(Pos().Resultado().Importacao.Outcome, ImportOutcome::Imported);
    ExpectSale(referencia, c);
  }
}

TEST_F(TPosAPIIFoodTest, TheStoresDiscountIsSharedAmongItsItems) {
  Json documento = PedidoPos(kReferencia);
  // A second item of 1 × 5.00 brings the subtotal to 20.
  documento["items"].push_back({{"id", "i-102"},
                                {"name", "Suco"},
                                {"externalCode", "102"},
                                {"quantity", 1},
                                {"price", 5.00},
                                {"subItems", Json::array()}});
  documento["subTotal"] = 20.00;
  // The 4.00 merchant discount is split by each item's share: 15/20 × 4 = 3 and 5/20 × 4 = 1,
  // listed in item order.
  documento["benefits"] =
      Json::array({{{"sponsorshipValues", {{"IFOOD", 0}, {"MERCHANT", 4.00}}}}});
  ASSERT_TRUE(Importar(documento));
  EXPECT_EQ(Value("SELECT LIST(I.DESCONTO, ';') FROM (SELECT I.DESCONTO FROM VENDAITEM I JOIN "
                  "VENDA V ON V.VEN_001 = I.VEN_001 WHERE V.PEDIDO_IFOOD = " +
                  QuotedStr(kReferencia) + " ORDER BY I.ITE_001) I"),
            "3.0000;1.0000");
}

TEST_F(TPosAPIIFoodTest, AScheduledOrderLeavesNoScheduleOnTheNextOne) {
  Json agendado = PedidoPos("1801");
  agendado["scheduled"] = true;
  // 21:00 UTC becomes 18:00 in Brasília on the same day.
  agendado["deliveryDateTime"] = "2026-12-10T21:00:00.000Z";
  ASSERT_TRUE(Importar(agendado));
  // The same client imports an unscheduled order next, which must come out with empty schedule
  // columns.
  ASSERT_TRUE(Importar(PedidoPos("1802")));
  EXPECT_EQ(ColunasDaVenda("1801", {"DATA_AGENDAMENTO", "HORA_AGENDAMENTO"}),
            (std::map<std::string, std::string>{{"DATA_AGENDAMENTO", "10/12/2026"},
                                                {"HORA_AGENDAMENTO", "18:00:00"}}));
  EXPECT_EQ(
      ColunasDaVenda("1802", {"DATA_AGENDAMENTO", "HORA_AGENDAMENTO"}),
      (std::map<std::string, std::string>{{"DATA_AGENDAMENTO", ""}, {"HORA_AGENDAMENTO", ""}}));
}

// Delivered twice, the order is one sale; iFood hears "integrated" and "confirmed" only after
// the commit, each time the sale is there; the caller's document is as it was.
TEST_F(TPosAPIIFoodTest, TheSameOrderTwiceIsOneSaleAndTheDocumentStaysAsItWas) {
  // Points the executable directory at scratch, so order files are looked up and moved there.
  platform::OverrideExecutableDir(scratch.Path());
  Json documento = PedidoPos(kReferencia);
  documento["additionalFees"] = {{"total", 1.49}, {"values", Json::array()}};
  ifood.AddOrder(kReferencia, documento.dump());
  // The order file is named by the short reference 4321 inside a folder for the day.
  harness::WriteFile(scratch / "Pedidos" / "10-12-2026" / "4321.txt", documento.dump());
  // What another connection sees at the moment iFood hears of the order.
  Connection outra(dm->conexao.Params());
  std::vector<std::string> vendasAoOuvir;
  ifood.Observe([&](const harness::RecordedRequest& r) {
    const IFoodEndpoint e = harness::IFoodStandIn::EndpointOf(r);
    // Only integration and confirmation requests are counted.
    if (e != IFoodEndpoint::Integration && e != IFoodEndpoint::Confirm) return;
    Query q(outra);
    q.SetSQL("SELECT COUNT(*) FROM VENDA WHERE PEDIDO_IFOOD = " + QuotedStr(kReferencia));
    q.Open();
    vendasAoOuvir.push_back(q.Fields(0).AsString());
  });

  pedido = TPosAPIPedido::FromJsonString(documento.dump());
  const std::string antes = pedido->ToJsonString();
  Pos().Pedido = pedido.get();
  // With automatic acceptance both integration and confirmation are sent, and the sale is marked
  // as confirmed.
  Pos().AceitaAutomatico = true;
  ASSERT_TRUE(Pos().Integrar());
  EXPECT_EQ(Pos().Resultado().Importacao.Outcome, ImportOutcome::Imported);
  EXPECT_FALSE(Pos().Resultado().ConfirmacaoPendente);
  // The second import finds the existing sale and reports AlreadyImported, yet it notifies iFood
  // again.
  ASSERT_TRUE(Pos().Integrar());
  EXPECT_EQ(Pos().Resultado().Importacao.Outcome, ImportOutcome::AlreadyImported);
  // Integrar leaves the caller's document unchanged, even though the 1.49 fee is applied to the
  // payment.
  EXPECT_EQ(pedido->ToJsonString(), antes);
  ifood.Observe(nullptr);

  EXPECT_EQ(Count("SELECT COUNT(*) FROM VENDA WHERE PEDIDO_IFOOD = " + QuotedStr(kReferencia)), 1);
  EXPECT_EQ(Pagamentos(kReferencia), std::vector<std::string>{"2 20 +1.49 RAM"});
  EXPECT_EQ(ColunasDaVenda(kReferencia, {"CONFIRMOU_IFOOD", "IMPRIMIR_AUTOMATICO"}),
            (std::map<std::string, std::string>{{"CONFIRMOU_IFOOD", "True"},
                                                {"IMPRIMIR_AUTOMATICO", "True"}}));
  EXPECT_EQ(ifood.Integrated(), (std::vector<std::string>{kReferencia, kReferencia}));
  EXPECT_EQ(ifood.Confirmed(), (std::vector<std::string>{kReferencia, kReferencia}));
  // Four notifications each saw exactly one committed sale: none was sent before the commit, and
  // the repeat added no sale.
  EXPECT_EQ(vendasAoOuvir, (std::vector<std::string>{"1", "1", "1", "1"}));
  // After import the order file is moved into Integrados.
  EXPECT_TRUE(fs::exists(scratch / "Pedidos" / "10-12-2026" / "Integrados" / "4321.txt"));
  EXPECT_EQ(harness::ReadFile(scratch / "Ifood.txt"), "Denvaris\r\n");
  // Restores the executable directory for later tests.
  platform::OverrideExecutableDir({});
}

// What cannot become a whole sale becomes nothing: not a sale, an item, a customer or a
// product, and iFood hears nothing.
TEST_F(TPosAPIIFoodTest, AnOrderThatCannotBeWrittenLeavesNoRowAndReportsFalse) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* trigger;  // SQL run before the import, "" none
    std::string justificativa;
  };
  const Case cases[] = {
      {"no items", [](Json& p) { p["items"] = Json::array(); }, "",
       "venda NÃO gerada: o pedido não traz itens"},
      {"no reference", [](Json& p) { p["reference"] = ""; }, "",
       "venda NÃO gerada: o pedido não traz sua referência"},
      {"the sale header refused by the database", [](Json&) {},
       "CREATE TRIGGER T_FALHA FOR VENDA BEFORE INSERT AS BEGIN EXCEPTION E_FALHA_POS; END",
       "venda NÃO gerada: "},
  };
  Exec("CREATE EXCEPTION E_FALHA_POS 'venda recusada'");
  // Joins the counts of sales, items, prepaid payments, customers and products into one string.
  // Equal before and after means no table gained a row.
  const auto pegada = [this] {
    return Value(
        "SELECT (SELECT COUNT(*) FROM VENDA) || '/' || (SELECT COUNT(*) FROM "
        "VENDAITEM) || '/' || (SELECT COUNT(*) FROM VENDA_PAG_ANTECIPADO) || '/' || "
        "(SELECT COUNT(*) FROM CLIENTES) || '/' || (SELECT COUNT(*) FROM MATERIAIS) "
        "FROM RDB$DATABASE");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The trigger is created only in the last case and stays until it is dropped after the loop.
    if (*c.trigger) Exec(c.trigger);
    Json documento = PedidoPos(kReferencia);
    // An unknown product code means a written order would also add a product row, which the
    // footprint would catch.
    documento["items"][0]["externalCode"] = "NOVO-999";
    c.change(documento);
    const std::string antes = pegada();
    EXPECT_FALSE(Importar(documento));
    EXPECT_EQ(Pos().Resultado().Importacao.Outcome, ImportOutcome::Failed);
    // Only the prefix is compared, so the database case accepts any text after it.
    EXPECT_TRUE(Pos().Justificativa.starts_with(c.justificativa)) << Pos().Justificativa;
    EXPECT_EQ(pegada(), antes);
  }
  // Across all three failures no integration notice was sent.
  EXPECT_TRUE(ifood.Integrated().empty());

  // An order iFood marks as carrying no items is handled without a sale.
  Exec("DROP TRIGGER T_FALHA");
  Json vazio = PedidoPos(kReferencia);
  // This item name marks an order without items: Integrar reports true, sets SemItens and writes
  // no sale.
  vazio["items"][0]["name"] = "Sem itens selecionados";
  EXPECT_TRUE(Importar(vazio));
  EXPECT_TRUE(Pos().Resultado().SemItens);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM VENDA"), 0);
}

TEST_F(TPosAPIIFoodTest, AStatusIFoodDidNotTakeIsPendingUnlessItCanNeverBeTaken) {
  struct Case {
    const char* name;
    IFoodEndpoint endpoint;
    int status;
    bool pendente;
  } cases[] = {{"integration: server error", IFoodEndpoint::Integration, 500, true},
               {"confirmation: too many requests", IFoodEndpoint::Confirm, 429, true},
               {"integration: order already cancelled", IFoodEndpoint::Integration, 409, false},
               {"both taken", IFoodEndpoint::Other, 202, false}};
  // Distinct references ("191", …) tie each scripted reply to one order.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string referencia = "19" + std::to_string(++n);
    ifood.AddOrder(referencia, PedidoPos(referencia).dump());
    if (c.endpoint != IFoodEndpoint::Other) {
      // One scripted reply for this reference only. The case with Other scripts nothing, so both
      // requests are accepted.
      ifood.Script(c.endpoint, StandInReply{.Status = c.status}, 1, referencia);
    }
    // Automatic acceptance also sends the confirmation. A 500 or 429 leaves it pending, while a
    // 409 and full acceptance do not.
    ASSERT_TRUE(Importar(PedidoPos(referencia), true));
    EXPECT_EQ(Pos().Resultado().ConfirmacaoPendente, c.pendente);
  }
}

TEST_F(TPosAPIIFoodTest, RejeitarMarksTheOrderIntegratedThenAsksToCancelIt) {
  platform::OverrideExecutableDir(scratch.Path());
  ifood.AddOrder(kReferencia, PedidoPos(kReferencia).dump());
  // Only the file's presence and move matter here, not its contents.
  harness::WriteFile(scratch / "Pedidos" / "10-12-2026" / "4321.txt", "{}");
  pedido = TPosAPIPedido::FromJsonString(PedidoPos(kReferencia).dump());
  Pos().Pedido = pedido.get();

  EXPECT_TRUE(Pos().Rejeitar("506", "Fora da área"));

  std::vector<IFoodEndpoint> chamadas;
  for (const auto& r : ifood.Requests()) chamadas.push_back(harness::IFoodStandIn::EndpointOf(r));
  // Integration comes first, then the cancellation request, and nothing else is sent.
  EXPECT_EQ(chamadas, (std::vector<IFoodEndpoint>{IFoodEndpoint::Integration,
                                                  IFoodEndpoint::RequestCancellation}));
  EXPECT_EQ(ifood.CancellationRequests().at(0).Code, "506");
  // The order file is moved into Canceledos.
  EXPECT_TRUE(fs::exists(scratch / "Pedidos" / "10-12-2026" / "Canceledos" / "4321.txt"));
  platform::OverrideExecutableDir({});
}

}  // namespace
}  // namespace ifood_test
