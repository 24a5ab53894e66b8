// Integrar: an iFood order document becomes one sale with its customer, items and payments.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "MerchantIfoodTest.h"
#include "ifood/TMerchantIfood.h"
#include "ifood/UMerchantPedido.h"
#include "platform/Paths.h"

using harness::IFoodEndpoint;
using Json = nlohmann::json;

namespace ifood_test {
namespace {

// An order the store delivers: two breads paid online, shaped like iFood's published examples.
Json PedidoBase(const std::string& id) {
  // The store delivers this order: an item of 2 x 7.50 = 15.00 plus a 5.00 fee gives orderAmount
  // 20.00, paid by one online credit method with a card brand.
  return Json::parse(R"({
    "id": ")" + id + R"(",
    "displayId": "1001",
    "orderType": "DELIVERY",
    "orderTiming": "IMMEDIATE",
    "salesChannel": "IFOOD",
    "createdAt": "2026-12-10T17:05:09.000Z",
    "merchant": {"id": "9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a", "name": "Padaria Sao Joao"},
    "customer": {"id": "5e1c3a7b-2d4f-4e6a-8b9c-0d1e2f3a4b5c", "name": "Ana Souza",
                 "documentNumber": "39053344705",
                 "phone": {"number": "0800 700 1234", "localizer": "55667788",
                           "localizerExpiration": "2026-12-10T20:05:09.000Z"}},
    "items": [{"index": 1, "id": "7a6b5c4d-0000-4000-8000-000000000101", "name": "Pao de queijo",
               "externalCode": "101", "unit": "UN", "quantity": 2, "unitPrice": 7.50,
               "optionsPrice": 0, "totalPrice": 15.00, "price": 15.00, "options": []}],
    "delivery": {"mode": "DEFAULT", "deliveredBy": "MERCHANT",
                 "deliveryDateTime": "2026-12-10T17:50:00.000Z",
                 "deliveryAddress": {"streetName": "Rua Aurora", "streetNumber": "45",
                                     "neighborhood": "Centro", "complement": "Casa 2",
                                     "reference": "Portao azul", "postalCode": "01209001",
                                     "city": "Sao Paulo", "state": "SP", "country": "BR",
                                     "coordinates": {"latitude": -23.54, "longitude": -46.64}}},
    "total": {"subTotal": 15.00, "deliveryFee": 5.00, "benefits": 0, "orderAmount": 20.00,
              "additionalFees": 0},
    "payments": {"prepaid": 20.00, "pending": 0,
                 "methods": [{"value": 20.00, "currency": "BRL", "method": "CREDIT",
                              "type": "ONLINE", "prepaid": true, "card": {"brand": "MASTERCARD"}}]}
  })");
}

// prepaid is true only for type ONLINE.
Json Metodo(const std::string& method, const std::string& type, double value) {
  return {{"value", value},
          {"currency", "BRL"},
          {"method", method},
          {"type", type},
          {"prepaid", type == "ONLINE"}};
}

// price is unitPrice x qty, for example 2 x 7.50 = 15.00; options default to an empty array.
Json Item(const std::string& id, const std::string& name, const std::string& code, double qty,
          double unitPrice, Json options = Json::array()) {
  return {{"id", id},
          {"name", name},
          {"externalCode", code},
          {"quantity", qty},
          {"unitPrice", unitPrice},
          {"price", unitPrice * qty},
          {"unit", "UN"},
          {"options", std::move(options)}};
}

// price is (unitPrice + addition) x qty, for example (20.00 + 1.50) x 1 = 21.50.
Json Opcao(const std::string& id, const std::string& name, const std::string& code, double qty,
           double unitPrice, double addition) {
  return {{"id", id},
          {"name", name},
          {"externalCode", code},
          {"quantity", qty},
          {"unitPrice", unitPrice},
          {"addition", addition},
          {"price", (unitPrice + addition) * qty}};
}

// Switches the base order to delivery by iFood, with one 40.00 item, a 5.00 fee, a 45.00 total and
// one online payment that matches it.
void EntregaPeloIFood(Json& p) {
  p["delivery"]["deliveredBy"] = "IFOOD";
  p["total"] = {
      {"subTotal", 40.00}, {"deliveryFee", 5.00}, {"benefits", 0}, {"orderAmount", 45.00}};
  p["items"] = Json::array({Item("it-40", "Lasanha", "201", 1, 40.00)});
  p["payments"]["methods"] = Json::array({Metodo("CREDIT", "ONLINE", 45.00)});
}

class IntegrarTest : public TMerchantIfoodTest {
 protected:
  // Imports the document as the service does; the client's result.
  bool Importar(const Json& documento, bool aceitaAutomatico = false) {
    pedido = TMerchantPedido::FromJsonString(documento.dump());
    Client().Pedido = pedido.get();
    Client().AceitaAutomatico = aceitaAutomatico;
    return Client().Integrar();
  }

  // Owns the parsed order that Client().Pedido points at; each Importar replaces it and points the
  // client at the new one.
  std::unique_ptr<TMerchantPedido> pedido;
};

// Every mapping rule, one order document each, checked in the rows the point of sale reads.
TEST_F(IntegrarTest, MapsEveryKindOfOrderIntoItsSale) {
  // Each case pairs a change to the base order with the sale columns, item lines and payment lines
  // it must produce.
  const MappingCase cases[] = {
      {"delivered by the store",
       [](Json&) {},
       {{"VEN_008", "5"},
        {"VEN_009", "20"},
        {"B_TAXA_ENTREGA", "True"},
        {"RETIRADA_BALCAO", "False"},
        {"DELIVERYDATETIME", "2026-12-10T17:50:00.000Z"},
        {"SIT_001", "8"},
        {"CANAL", "1"},
        {"IFOOD_STATUS", "0"},
        {"ID_IFOOD_NOVO", "1001"},
        {"VEN_024", "D"},
        {"CPF_CLIENTE", "39053344705"},
        {"NOME_LOJA", "Padaria Sao Joao"},
        {"MERCHANT_ID", kMerchantId},
        {"OBSERVACAO_IFOOD", "0800 700 1234, PGTO BANDEIRA: MASTERCARD ONLINE "},
        {"DESCONTO_IFOOD", "0"},
        {"CONFIRMOU_IFOOD", "False"},
        {"PEDIDO_INTEGRACAO_FINALIZOU", "True"},
        {"DATA_AGENDAMENTO", ""}},
       {"PAO DE QUEIJO: 2 x 7.5 = 15"},
       {"7 20 +0 ONLINE"}},
      {"delivered by iFood",
       EntregaPeloIFood,
       {{"VEN_008", "0"},
        {"VEN_009", "40"},
        {"B_TAXA_ENTREGA", "False"},
        {"RETIRADA_BALCAO", "True"}},
       {"LASANHA: 1 x 40 = 40"},
       {"7 40 +0 ONLINE"}},
      {"takeout",
       [](Json& p) {
         // With delivery removed, DELIVERYDATETIME stays empty and RETIRADA_BALCAO is True.
         p["orderType"] = "TAKEOUT";
         p.erase("delivery");
         p["takeout"] = {{"mode", "DEFAULT"}, {"takeoutDateTime", "2026-12-10T17:30:00.000Z"}};
         p["total"] = {{"subTotal", 15.00}, {"deliveryFee", 0}, {"orderAmount", 15.00}};
       },
       {{"VEN_008", "0"},
        {"VEN_009", "15"},
        {"B_TAXA_ENTREGA", "False"},
        {"RETIRADA_BALCAO", "True"},
        {"DELIVERYDATETIME", ""}},
       {},
       {}},
      {"indoor, at a table",
       [](Json& p) {
         // extraInfo reaches OBSERVACAO_IFOOD upper-cased, after the phone number.
         p["orderType"] = "INDOOR";
         p.erase("delivery");
         p["extraInfo"] = "Mesa 7";
         p["indoor"] = {{"mode", "TABLE"}, {"table", "7"}};
         p["total"] = {{"subTotal", 15.00}, {"deliveryFee", 0}, {"orderAmount", 15.00}};
         p["payments"]["methods"] = Json::array({Metodo("PIX", "OFFLINE", 15.00)});
       },
       {{"VEN_009", "15"},
        {"RETIRADA_BALCAO", "True"},
        {"OBSERVACAO_IFOOD", "0800 700 1234  ,MESA 7"}},
       {},
       {"6 15 +0 OFFLINE"}},
      {"scheduled for midnight",
       [](Json& p) {
         // A schedule start of 03:00 UTC is stored as 00:00:00 of the same day, three hours
         // earlier.
         p["orderTiming"] = "SCHEDULED";
         p["schedule"] = {{"deliveryDateTimeStart", "2026-12-11T03:00:00.000Z"},
                          {"deliveryDateTimeEnd", "2026-12-11T03:30:00.000Z"}};
       },
       {{"DATA_AGENDAMENTO", "11/12/2026"}, {"HORA_AGENDAMENTO", "00:00:00"}},
       {},
       {}},
      {"scheduled across midnight, back to the day before",
       [](Json& p) {
         // A start of 02:00 UTC moves back three hours to 23:00:00, so DATA_AGENDAMENTO falls on
         // the previous day.
         p["orderTiming"] = "SCHEDULED";
         p["schedule"] = {{"deliveryDateTimeStart", "2024-05-01T02:00:00Z"}};
       },
       {{"DATA_AGENDAMENTO", "30/04/2024"}, {"HORA_AGENDAMENTO", "23:00:00"}},
       {},
       {}},
      {"cash with change, delivered by the store",
       [](Json& p) {
         // Cash of 50.00 with changeFor 100.00 gives change of 100 - 50 = 50, and the payment line
         // shows the 100 handed over.
         Json dinheiro = Metodo("CASH", "OFFLINE", 50.00);
         dinheiro["cash"] = {{"changeFor", 100.00}};
         p["payments"]["methods"] = Json::array({dinheiro});
       },
       {{"TROCO_IFOOD", "50"}, {"TROCO_NOVO", "50"}},
       {},
       {"1 100 +0 OFFLINE"}},
      {"cash with change, delivered by iFood",
       [](Json& p) {
         // When iFood delivers, changeFor 50.00 against 45.00 gives TROCO_IFOOD 5.
         EntregaPeloIFood(p);
         Json dinheiro = Metodo("CASH", "OFFLINE", 45.00);
         dinheiro["cash"] = {{"changeFor", 50.00}};
         p["payments"]["methods"] = Json::array({dinheiro});
       },
       {{"TROCO_IFOOD", "5"}},
       {},
       {"1 45 +0 OFFLINE"}},
      {"cash without change, a debit card, and an additional fee",
       [](Json& p) {
         // The 2.00 service fee appears in TAXA_ADICIONAL_IFOOD and as +2 on the first payment
         // line; no changeFor means TROCO_IFOOD 0; the debit's card brand reaches the note.
         p["additionalFees"] = Json::array({{{"type", "SERVICE_FEE"}, {"value", 2.00}}});
         p["payments"]["methods"] =
             Json::array({Metodo("CASH", "OFFLINE", 12.00), Metodo("DEBIT", "OFFLINE", 10.00)});
         p["payments"]["methods"][1]["card"] = {{"brand", "ELO"}};
       },
       {{"TAXA_ADICIONAL_IFOOD", "2"},
        {"TROCO_IFOOD", "0"},
        {"OBSERVACAO_IFOOD", "0800 700 1234, PGTO BANDEIRA: ELO OFFLINE "}},
       {},
       {"1 12 +2 OFFLINE", "4 10 +0 OFFLINE"}},
      {"discounts shared by iFood and the store, delivered by the store",
       [](Json& p) {
         // A 10.00 cart benefit split among IFOOD, MERCHANT and OTHER and a 5.00 fee benefit paid
         // by MERCHANT: TOTAL_DESCONTO_IFOOD is the IFOOD 6, the note lists only the IFOOD and
         // MERCHANT shares, and VEN_009 stays 20 although orderAmount is 5.00.
         p["benefits"] = Json::array(
             {{{"value", 10.00},
               {"target", "CART"},
               {"sponsorshipValues", Json::array({{{"name", "IFOOD"}, {"value", 6.00}},
                                                  {{"name", "MERCHANT"}, {"value", 4.00}},
                                                  {{"name", "OTHER"}, {"value", 9.00}}})}},
              {{"value", 5.00},
               {"target", "DELIVERY_FEE"},
               {"sponsorshipValues", Json::array({{{"name", "MERCHANT"}, {"value", 5.00}}})}}});
         p["total"]["benefits"] = 15.00;
         p["total"]["orderAmount"] = 5.00;
       },
       {{"DESCONTO_IFOOD", "1"},
        {"TOTAL_DESCONTO_IFOOD", "6"},
        {"DESCONTO_TOTAL", "9"},
        {"VEN_007", "9"},
        {"VEN_009", "20"},
        {"OBSERVACAO_IFOOD",
         "0800 700 1234, PGTO BANDEIRA: MASTERCARD ONLINE  DESCONTO: IFOOD 6,00, MERCHANT 4,00, "
         "MERCHANT 5,00, "}},
       {},
       {}},
      {"the store pays the delivery fee of an order iFood delivers",
       [](Json& p) {
         // The store pays the 5.00 fee of an order iFood delivers: the discount flag is set, but
         // both discount totals stay 0.
         EntregaPeloIFood(p);
         p["benefits"] = Json::array(
             {{{"value", 5.00},
               {"target", "DELIVERY_FEE"},
               {"sponsorshipValues", Json::array({{{"name", "IFOOD"}, {"value", 0}},
                                                  {{"name", "MERCHANT"}, {"value", 5.00}}})}}});
         p["payments"]["methods"] = Json::array({Metodo("CREDIT", "ONLINE", 40.00)});
       },
       {{"DESCONTO_IFOOD", "1"}, {"TOTAL_DESCONTO_IFOOD", "0"}, {"DESCONTO_TOTAL", "0"}},
       {},
       {"7 40 +0 ONLINE"}},
      {"flavours by halves and thirds, a complement and an instruction",
       [](Json& p) {
         // Two pizzas priced 0 carry their options: half of (20.00 + 1.50) x 2 shows as 0.5 x 86 =
         // 43, a third of 30.00 x 2 as 0.333 x 180 = 59.94, the border as 2 x 2 = 4 at 5 + 1 = 6,
         // and the option without a code joins the observation.
         Json pizza = Item("it-pz", "Pizza grande", "300", 2, 0,
                           Json::array({Opcao("op-1", "1/2 Marguerita", "301", 1, 20.00, 1.50),
                                        Opcao("op-2", "1/3 Calabresa", "302", 1, 30.00, 0),
                                        Opcao("op-3", "Borda recheada", "303", 2, 5.00, 1.00),
                                        Opcao("op-4", "Sem cebola", "", 1, 0, 0)}));
         pizza["observations"] = "Bem assada";
         p["items"] = Json::array({pizza});
       },
       {},
       {"PIZZA GRANDE: 2 x 0 = 0 (Bem assada,Sem cebola)", "  1/2 MARGUERITA: 0.5 x 86 = 43",
        "  1/3 CALABRESA: 0.333 x 180 = 59.94", "  BORDA RECHEADA: 4 x 6 = 24",
        "  SEM CEBOLA: 2 x 0 = 0"},
       {}},
      {"a third of 30.00 is 29.97",
       [](Json& p) {
         // A third carries three decimals: 0.333 x (30.00 x 3) = 0.333 x 90 = 29.97, not 30.
         p["items"] =
             Json::array({Item("it-3", "Pizza media", "310", 1, 0,
                               Json::array({Opcao("op-31", "1/3 Atum", "311", 1, 30.00, 0)}))});
       },
       {},
       {"PIZZA MEDIA: 1 x 0 = 0", "  1/3 ATUM: 0.333 x 90 = 29.97"},
       {}},
      {"a weighed item of 0.485 KG",
       [](Json& p) {
         // The weighed item keeps its fractional quantity and unrounded total: 0.485 x 59.9 =
         // 29.0515.
         Json salada = Item("it-kg", "Salada por quilo", "420", 0.485, 59.90);
         salada["unit"] = "KG";
         p["items"] = Json::array({salada});
       },
       {},
       {"SALADA POR QUILO: 0.485 x 59.9 = 29.0515"},
       {}},
      {"a payment code the store did not map",
       [](Json& p) {
         // The voucher has a wallet name instead of a card, and that name shows in the note where
         // a card brand would be.
         p["payments"]["methods"] = Json::array(
             {Metodo("MEAL_VOUCHER", "OFFLINE", 10.00), Metodo("PIX", "OFFLINE", 10.00)});
         p["payments"]["methods"][0]["wallet"] = {{"name", "VR"}};
       },
       {{"OBSERVACAO_IFOOD", "0800 700 1234, PGTO BANDEIRA: VR OFFLINE "}},
       {},
       {"2 10 +0 OFFLINE", "6 10 +0 OFFLINE"}},
  };
  int n = 0;
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 100000000000 + n keeps the last group at twelve digits, for example n = 1 gives
    // ...100000000001, so every case has its own UUID-shaped id.
    const std::string id = "c0ffee00-0000-4000-8000-" + std::to_string(100000000000 + ++n);
    Json documento = PedidoBase(id);
    c.change(documento);
    // If the import is refused, the client's Justificativa is printed.
    ASSERT_TRUE(Importar(documento)) << Client().Justificativa;
    EXPECT_EQ(Client().Resultado().Importacao.Outcome, ImportOutcome::Imported);
    ExpectSale(id, c);
  }
}

TEST_F(IntegrarTest, TheCustomerIsFoundByTelephoneAndLocalizerWithTheDeliveryAddress) {
  const std::string id = "c0ffee00-0000-4000-8000-0000000000c1";
  ASSERT_TRUE(Importar(PedidoBase(id)));
  // The customer's columns, joined with '|', hold the upper-cased name, the phone number and
  // localizer joined by a space, the document number, and the delivery address parts.
  EXPECT_EQ(Value("SELECT C.CLI_002 || '|' || C.CLI_012 || '|' || C.CLI_004 || '|' || C.CEP_004 "
                  "|| '|' || C.CLI_008 || '|' || C.CEP_003 || '|' || C.CLI_009 || '|' || "
                  "C.CLI_007 || '|' || C.CEP_002 FROM CLIENTES C JOIN VENDA V ON V.CLI_001 = "
                  "C.CLI_001 WHERE V.PEDIDO_IFOOD = " +
                  QuotedStr(id)),
            "ANA SOUZA|0800 700 1234 55667788|39053344705|RUA AURORA|45|CENTRO|CASA 2|PORTAO "
            "AZUL|01209001");
  // A takeout order of the same customer updates the customer and keeps one row of it.
  Json retirada = PedidoBase("c0ffee00-0000-4000-8000-0000000000c2");
  // The same phone and localizer find the existing customer, so the name is updated and no second
  // row is added.
  retirada["orderType"] = "TAKEOUT";
  retirada.erase("delivery");
  retirada["customer"]["name"] = "Ana Souza Lima";
  ASSERT_TRUE(Importar(retirada));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CLIENTES WHERE CLI_012 = '0800 700 1234 55667788'"), 1);
  EXPECT_EQ(Value("SELECT CLI_002 FROM CLIENTES WHERE CLI_012 = '0800 700 1234 55667788'"),
            "ANA SOUZA LIMA");
}

TEST_F(IntegrarTest, AnOrderWithoutItemsWritesNothingNotEvenItsProducts) {
  // *caso is false only for the empty name, which selects an empty items array; the other case is
  // a single 0-priced item named "Sem itens selecionados".
  for (const char* caso : {"Sem itens selecionados", ""}) {
    SCOPED_TRACE(caso);
    Json documento = PedidoBase("c0ffee00-0000-4000-8000-0000000000e1");
    if (*caso) {
      documento["items"] = Json::array({Item("it-0", caso, "999", 1, 0)});
    } else {
      documento["items"] = Json::array();
    }
    // The product count is taken before the import, so an equal count afterwards proves no
    // MATERIAIS row was added.
    const std::int64_t produtos = Count("SELECT COUNT(*) FROM MATERIAIS");
    EXPECT_TRUE(Importar(documento));
    EXPECT_TRUE(Client().Resultado().SemItens);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VENDA"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM MATERIAIS"), produtos);
  }
}

TEST_F(IntegrarTest, AnOrderWithoutItsIdIsRefusedWithItsReason) {
  // An empty id is refused as Failed with its reason, and the log line names displayId 1001
  // followed by the empty id in parentheses.
  Json documento = PedidoBase("");
  EXPECT_FALSE(Importar(documento));
  EXPECT_EQ(Client().Resultado().Importacao.Outcome, ImportOutcome::Failed);
  EXPECT_EQ(Client().Justificativa,
            "venda NÃO gerada: o pedido não traz sua identificação no canal");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM VENDA"), 0);
  EXPECT_TRUE(LoggedStartingWith("Pedido 1001 () venda NÃO gerada: "));
}

// Delivered twice, the order is one sale, confirmed at iFood after its commit; the caller's
// document is the same after both imports (the fees are not used up by the first).
TEST_F(IntegrarTest, TheSameOrderTwiceIsOneSaleAndTheDocumentStaysAsItWas) {
  // Order files and Ifood.txt are resolved under the scratch directory until the override is reset
  // at the end.
  platform::OverrideExecutableDir(scratch.Path());
  const std::string id = "c0ffee00-0000-4000-8000-0000000000d1";
  Json documento = PedidoBase(id);
  // A 1.49 service fee has to show up after two imports exactly as it would after one, as +1.49 on
  // the single payment line.
  documento["additionalFees"] = Json::array({{{"type", "SERVICE_FEE"}, {"value", 1.49}}});
  ifood.AddOrder(id, documento.dump());
  // The order file is written under its dated folder beforehand; after the import a copy exists
  // under Integrados.
  harness::WriteFile(scratch / "Pedidos" / "10-12-2026" / "1001.txt", documento.dump());

  pedido = TMerchantPedido::FromJsonString(documento.dump());
  // A snapshot of the parsed order, to show that neither Integrar call changes it.
  const std::string antes = pedido->ToJsonString();
  Client().Pedido = pedido.get();
  Client().AceitaAutomatico = true;
  ASSERT_TRUE(Client().Integrar());
  EXPECT_EQ(Client().Resultado().Importacao.Outcome, ImportOutcome::Imported);
  EXPECT_FALSE(Client().Resultado().ConfirmacaoPendente);
  // Integrating the same order again reports AlreadyImported and writes no second sale.
  ASSERT_TRUE(Client().Integrar());
  EXPECT_EQ(Client().Resultado().Importacao.Outcome, ImportOutcome::AlreadyImported);
  EXPECT_EQ(pedido->ToJsonString(), antes);

  EXPECT_EQ(Count("SELECT COUNT(*) FROM VENDA WHERE PEDIDO_IFOOD = " + QuotedStr(id)), 1);
  EXPECT_EQ(Pagamentos(id), std::vector<std::string>{"7 20 +1.49 ONLINE"});
  EXPECT_EQ(ColunasDaVenda(id, {"TAXA_ADICIONAL_IFOOD", "CONFIRMOU_IFOOD", "IMPRIMIR_AUTOMATICO"}),
            (std::map<std::string, std::string>{{"TAXA_ADICIONAL_IFOOD", "1.49"},
                                                {"CONFIRMOU_IFOOD", "True"},
                                                {"IMPRIMIR_AUTOMATICO", "True"}}));
  // Confirmed each time its sale was there; the first confirm came after the sale was written.
  EXPECT_EQ(ifood.Confirmed(), (std::vector<std::string>{id, id}));
  EXPECT_TRUE(fs::exists(scratch / "Pedidos" / "10-12-2026" / "Integrados" / "1001.txt"));
  EXPECT_EQ(harness::ReadFile(scratch / "Ifood.txt"), "Denvaris\r\n");
  // Resetting the override keeps later tests on the default executable directory.
  platform::OverrideExecutableDir({});
}

TEST_F(IntegrarTest, AConfirmIFoodDidNotTakeIsPendingUnlessTheOrderCanNoLongerBeConfirmed) {
  // A 500 or 429 leaves the confirmation pending for a retry; a 409 (already cancelled) or a plain
  // 202 does not.
  struct Case {
    const char* name;
    int status;
    bool pendente;
  } cases[] = {{"server error", 500, true},
               {"too many requests", 429, true},
               {"order already cancelled", 409, false},
               {"accepted", 202, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets id ...f01 to ...f04 in order, so the 409 case is f03, as the log check
    // expects.
    const std::string id = "c0ffee00-0000-4000-8000-00000000f0" + std::to_string(++n);
    ifood.AddOrder(id, PedidoBase(id).dump());
    // For 202 nothing is scripted; any other status answers only the first Confirm for that id.
    if (c.status != 202) ifood.Script(IFoodEndpoint::Confirm, {.Status = c.status}, 1, id);
    ASSERT_TRUE(Importar(PedidoBase(id), true));
    EXPECT_EQ(Client().Resultado().ConfirmacaoPendente, c.pendente);
  }
  // The 409 case is logged as an order that can no longer be confirmed, with its response code.
  EXPECT_TRUE(
      Logged("Pedido c0ffee00-0000-4000-8000-00000000f03 não pode mais ser confirmado no "
             "IFOOD (Response Code: 409)"));
}

}  // namespace
}  // namespace ifood_test
