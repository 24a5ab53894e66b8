/*
 * Drives TIntegracaoPedido::GravarPedido end to end. Each test fills an order with Preencher (and
 * Linhas for item variations), imports it through the fixture's own data module FDm and manual
 * clock, then reads VENDA, VENDAITEM, MATERIAIS, VENDA_PAG_ANTECIPADO and CLIENTES through DM().
 * The cases cover header columns, register choice and sequence numbers, sale and customer ids past
 * 32 bits, customer matching by telephone, product matching by code or id, item totals and
 * rounding, payment methods, and the reuse of one record after Inicializar.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "OrderImportTest.h"
#include "database/Database.h"
#include "orders/TIntegracaoPedido.h"

namespace {

using TIntegracaoPedidoTest = OrderImportTest;

// Upper-cases ASCII letters only and leaves other bytes as they are, such as the UTF-8 bytes of
// "ã". This mirrors the 'JOãO' text the import itself stores.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// One complete order with discount, change and automatic printing, checked in every table the
// import writes and in the log.
TEST_F(TIntegracaoPedidoTest, WritesTheWholeOrderAsOneSale) {
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "4711");
  pedido.desconto = Money("2.5");
  pedido.desconto_total = Money("2.5");
  pedido.TrocoIfood = Money("42.5");
  pedido.TROCO_NOVO = Money("42.5");
  pedido.imprimir_automatico = true;
  // The import never reaches for the process's data module.
  DestroyDM();
  // The import runs while DM() is destroyed, so any use of the process's data module would fail
  // here. CreateDM right after restores it for the reads below.
  const OrderImportResult r = pedido.GravarPedido();
  CreateDM();

  ASSERT_EQ(r.Outcome, ImportOutcome::Imported) << r.Reason;
  EXPECT_EQ(r.SaleId, 1);
  EXPECT_EQ(pedido.id, 1);
  EXPECT_EQ(pedido.id_caixa_abertura, 2) << "the newest open register";
  // The first sale on the database gets sequence 1. HeaderColumns shows it rising by one per sale.
  EXPECT_EQ(pedido.sequencia, 1);

  const auto venda =
      Row("SELECT VEN_001, CLI_001, USU_001_1, VEN_008, VEN_009, VEN_007, DESCONTO_TOTAL, VEN_024, "
          "VEN_029, SIT_001, VEN_004, DAT_001_1, ID_CAIXA_ABERTURA, PEDIDO_IFOOD, ID_IFOOD_NOVO, "
          "CANAL, "
          "B_TAXA_ENTREGA, RETIRADA_BALCAO, TROCO_IFOOD, TROCO_NOVO, DATA_AGENDAMENTO, "
          "HORA_AGENDAMENTO, PEDIDO_INTEGRACAO_FINALIZOU, IMPRIMIR_AUTOMATICO, CONFIRMOU_IFOOD "
          "FROM VENDA");
  // VEN_009 is the total minus the discount (57.5 - 2.5 = 55), and VEN_008 is the delivery fee.
  // VEN_004 and DAT_001_1 keep the order's own 10:29 rather than the clock's 10:30. The schedule
  // columns are NULL because Preencher sets no schedule.
  const std::map<std::string, std::string> esperado = {
      {"VEN_001", "1"},
      {"CLI_001", "1"},
      {"USU_001_1", "3"},
      {"VEN_008", "5"},
      {"VEN_009", "55"},
      {"VEN_007", "2.5"},
      {"DESCONTO_TOTAL", "2.5"},
      {"VEN_024", "D"},
      {"VEN_029", "1"},
      {"SIT_001", "8"},
      {"VEN_004", "14/03/2026 10:29:00"},
      {"DAT_001_1", "14/03/2026 10:29:00"},
      {"ID_CAIXA_ABERTURA", "2"},
      {"PEDIDO_IFOOD", "4711"},
      {"ID_IFOOD_NOVO", "4711"},
      {"CANAL", "2"},
      {"B_TAXA_ENTREGA", "True"},
      {"RETIRADA_BALCAO", "False"},
      {"TROCO_IFOOD", "42.5"},
      {"TROCO_NOVO", "42.5"},
      {"DATA_AGENDAMENTO", "<NULL>"},
      {"HORA_AGENDAMENTO", "<NULL>"},
      {"PEDIDO_INTEGRACAO_FINALIZOU", "True"},
      {"IMPRIMIR_AUTOMATICO", "True"},
      {"CONFIRMOU_IFOOD", "True"},
  };
  EXPECT_EQ(venda, esperado);

  // Each item gets a new product numbered in item order. ITE_005 is quantity times unit value. The
  // add-on's cleared obs comes back empty through COALESCE, and its TIPO_PRODUTO 1 is kept.
  EXPECT_EQ(Column("SELECT ITE_001 || ':' || MAT_001 || ':' || ITE_002 || ':' || ITE_003 || ':' || "
                   "ITE_005 || ':' || COALESCE(ITE_006, '') || ':' || TIPO_PRODUTO || ':' || "
                   "ITEM_NAO_VINCULADO AS L FROM VENDAITEM WHERE VEN_001 = 1 ORDER BY ITE_001",
                   "L"),
            (std::vector<std::string>{"1:1:1.0000:45.0000:45.0000:sem cebola:0:TRUE",
                                      "2:2:1.0000:7.5000:7.5000::1:TRUE"}));
  // A product made by the import takes the description upper-cased as MAT_003, the external code
  // or id (equal here) as MAT_004, and the unit value as MAT_008.
  EXPECT_EQ(Column("SELECT MAT_001 || ':' || MAT_003 || ':' || MAT_004 || ':' || MAT_008 AS L FROM "
                   "MATERIAIS ORDER BY MAT_001",
                   "L"),
            (std::vector<std::string>{"1:PIZZA CALABRESA:PZ4711:45.0000",
                                      "2:BORDA CATUPIRY:BD4711:7.5000"}));
  EXPECT_EQ(
      Row("SELECT ID_VENDA, ID_FORMAPGTO, VALOR, ID_SITUACAO FROM VENDA_PAG_ANTECIPADO"),
      (std::map<std::string, std::string>{
          {"ID_VENDA", "1"}, {"ID_FORMAPGTO", "1"}, {"VALOR", "57.5"}, {"ID_SITUACAO", "4"}}));
  // The new customer's name, street and state are upper-cased. CID_001 is 0 although the channel
  // sent -1. QTDE_COMPRA is 2 after the first purchase, as a NULL count counts as one.
  EXPECT_EQ(
      Row("SELECT CLI_001, CLI_002, CLI_012, CEP_004, UF, CID_001, QTDE_COMPRA FROM CLIENTES"),
      (std::map<std::string, std::string>{{"CLI_001", "1"},
                                          {"CLI_002", "MARIA DA SILVA"},
                                          {"CLI_012", "11 98888-4711"},
                                          {"CEP_004", "RUA DAS FLORES"},
                                          {"UF", "SP"},
                                          {"CID_001", "0"},
                                          {"QTDE_COMPRA", "2"}}));

  const std::vector<std::string> log = LogLines();
  // Time stamps are stripped before the compare. The blank lines and the decimal comma in "7,5"
  // are part of the expected text, and the item lines carry the clock's 10:30:00.
  const std::vector<std::string> esperadoLog = {
      "TPedidoItem.ConsistirProdutos: Gravando 1 Pizza Calabresa",
      "",
      "TPedidoItem.ConsistirProdutos: Gravando 2 Borda Catupiry",
      "",
      "TPedidoItem.GravarPedidoItem: ITEM GRAVADO Pizza Calabresa 1 x 45 - 10:30:00",
      "",
      "TPedidoItem.GravarPedidoItem: ITEM GRAVADO Borda Catupiry 1 x 7,5 - 10:30:00",
      "",
      "TIntegracaoPedido.GravarPedido: pedido 4711 (canal 2) gravado na venda 1",
  };
  EXPECT_EQ(log, esperadoLog);
}

// One column of the header for one variation of the order.
struct HeaderCase {
  const char* name;
  // Applied to an order Preencher has already filled, before it is imported.
  std::function<void(TIntegracaoPedido&)> change;
  // An SQL expression selected as V from the sale's VENDA row. It may combine several columns with
  // ||.
  const char* column;
  // The expected text. nullptr stands for the cut observation, which is built inside the loop.
  const char* expected;
};

TEST_F(TIntegracaoPedidoTest, HeaderColumns) {
  // Long enough to force the cut: "joão " plus 250 x's, of which the five leading characters and
  // 195 x's make the 200 kept.
  const std::string longa(250, 'x');
  const HeaderCase cases[] = {
      {"VEN_009 é o total menos o desconto",
       [](TIntegracaoPedido& p) {
         // The net total uses desconto, not desconto_total: 100 - 10 = 90.
         p.total = Money("100");
         p.desconto = Money("10");
         p.desconto_total = Money("3");
       },
       "VEN_009", "90"},
      {"VEN_007 vem do desconto total",
       [](TIntegracaoPedido& p) {
         // VEN_007 takes desconto_total (3) even though desconto is 10.
         p.desconto = Money("10");
         p.desconto_total = Money("3");
       },
       "VEN_007", "3"},
      {"observação cortada em 200 caracteres, maiúsculas ASCII",
       [&](TIntegracaoPedido& p) { p.observacao_ifood = "joão " + longa; }, "OBSERVACAO_IFOOD",
       nullptr},
      {"agendado à meia-noite guarda a hora",
       [](TIntegracaoPedido& p) {
         p.agendado = true;
         // The date carries 17:45 and the time is midnight. The expected "2026-03-15
         // 00:00:00.0000" shows the date stored without its time and a midnight time kept rather
         // than dropped as NULL, since a NULL would make the whole concatenation NULL.
         p.data_agendamento = TDateTime::FromParts(2026, 3, 15, 17, 45);
         p.hora_agendamento = TDateTime::FromParts(2026, 3, 15);
       },
       "DATA_AGENDAMENTO || ' ' || HORA_AGENDAMENTO", "2026-03-15 00:00:00.0000"},
      {"sem agendamento: data nula", [](TIntegracaoPedido& p) { p.agendado = false; },
       "COALESCE(CAST(DATA_AGENDAMENTO AS VARCHAR(20)), 'nula')", "nula"},
      {"sem agendamento: hora nula, mesmo com valores",
       [](TIntegracaoPedido& p) {
         // With agendado false the time stays NULL even when a value is set.
         p.agendado = false;
         p.hora_agendamento = TDateTime::FromParts(2026, 3, 15, 12);
       },
       "COALESCE(CAST(HORA_AGENDAMENTO AS VARCHAR(20)), 'nula')", "nula"},
      {"retirada no balcão",
       [](TIntegracaoPedido& p) {
         // Counter pickup without a delivery fee. RETIRADA_BALCAO is written from the record,
         // where WritesTheWholeOrderAsOneSale saw False.
         p.b_taxa_entrega = false;
         p.RETIRADA_BALCAO = true;
       },
       "RETIRADA_BALCAO", "True"},
      {"troco exato em dinheiro", [](TIntegracaoPedido& p) { p.TROCO_NOVO = Money("0.1"); },
       "TROCO_NOVO", "0.1"},
      {"iFood: loja, descontos e taxa",
       [](TIntegracaoPedido& p) {
         // Channel 1 fills the iFood columns. Money columns cast to text show four decimals (0.99
         // -> 0.9900, 4 -> 4.0000), and text columns are stored as given.
         p.canal = 1;
         p.Nome_loja = "Pizzaria Boa";
         p.Merchant_id = "f0e1";
         p.DeliveryDateTime = "2026-03-14T14:10:00Z";
         p.TAXA_ADICIONAL_IFOOD = Money("0.99");
         p.total_desconto_ifood = Money("4");
         p.desconto_ifood = "1";
       },
       "CANAL || NOME_LOJA || MERCHANT_ID || DELIVERYDATETIME || TAXA_ADICIONAL_IFOOD || "
       "TOTAL_DESCONTO_IFOOD || DESCONTO_IFOOD",
       "1Pizzaria Boaf0e12026-03-14T14:10:00Z0.99004.00001"},
  };
  // n makes each order's number and telephone unique, so each case creates its own customer and
  // sale.
  int n = 0;
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TIntegracaoPedido pedido(FDm, &FClock);
    Preencher(pedido, "H" + std::to_string(++n));
    c.change(pedido);
    const OrderImportResult r = pedido.GravarPedido();
    ASSERT_EQ(r.Outcome, ImportOutcome::Imported) << r.Reason;
    const std::string value =
        Row(std::string("SELECT ") + c.column +
            " AS V FROM VENDA WHERE VEN_001 = " + std::to_string(r.SaleId))["V"];
    // nullptr expects the observation upper-cased for ASCII only, with "ã" kept, and cut to 200
    // characters.
    const std::string expected = c.expected ? c.expected : "JOãO " + std::string(195, 'X');
    EXPECT_EQ(value, expected);
    // GravarPedido clears the schedule fields after writing, whatever the case set, so a reused
    // record starts unscheduled.
    EXPECT_FALSE(pedido.agendado) << "the schedule does not reach the next order";
    EXPECT_EQ(pedido.data_agendamento, TDateTime());
    EXPECT_EQ(pedido.hora_agendamento, TDateTime());
  }
  // One sequence number per sale, in order.
  EXPECT_EQ(Column("SELECT VEN_029 FROM VENDA ORDER BY VEN_001", "VEN_029"),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST_F(TIntegracaoPedidoTest, WithNoOpenRegisterTheSaleGoesToRegisterOne) {
  // Setting every register's ID_SITUACAO to 5 leaves none open, so the sale goes to register 1.
  Exec("UPDATE CAIXA SET ID_SITUACAO = 5");
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);
  EXPECT_EQ(Scalar("SELECT ID_CAIXA_ABERTURA FROM VENDA"), 1);
}

TEST_F(TIntegracaoPedidoTest, NewIdsFollowTheLargestIdWhateverHappenedAboveIt) {
  auto importar = [&](const std::string& numero) {
    TIntegracaoPedido pedido(FDm, &FClock);
    Preencher(pedido, numero);
    const OrderImportResult r = pedido.GravarPedido();
    EXPECT_EQ(r.Outcome, ImportOutcome::Imported) << r.Reason;
    return r.SaleId;
  };
  // Each new sale id is the largest VEN_001 present at import time plus one. It is not a stored
  // counter.
  EXPECT_EQ(importar("1"), 1);
  // The point of sale numbers a sale far above.
  Exec("INSERT INTO VENDA (VEN_001, CANAL) VALUES (3000000000, 0)");
  // A sale at 3000000000 makes the next one 3000000001, past 2^31.
  EXPECT_EQ(importar("2"), 3000000001);
  // The top sales are removed again.
  Exec("DELETE FROM VENDA WHERE VEN_001 >= 3000000000");
  // Once the high sales are deleted, numbering drops back to the largest remaining id, 1, plus
  // one.
  EXPECT_EQ(importar("3"), 2);
  EXPECT_EQ(importar("4"), 3);
}

TEST_F(TIntegracaoPedidoTest, ACustomerFoundByTelephoneIsUpdatedNotDuplicated) {
  Exec(
      "INSERT INTO CLIENTES (CLI_001, EMP_001, CLI_002, CLI_004, CLI_012, QTDE_COMPRA) VALUES "
      "(3000000000, 1, 'MARIA', '123.456.789-00', '11 98888-1', 5)");
  // An id whose low 32 bits are 3000000000's would get the purchase by mistake.
  Exec(
      "INSERT INTO CLIENTES (CLI_001, CLI_002, CLI_012, QTDE_COMPRA) VALUES "
      "(-1294967296, 'OUTRO', 'x', 7)");
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  // A lower-case name with an accent, stored upper-cased for ASCII letters only.
  pedido.Cliente.nome_fantasia = "maria joão";
  ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);

  // The customer is found by telephone "11 98888-1", and its 64-bit id comes back into both
  // Cliente.id and id_cliente.
  EXPECT_EQ(pedido.Cliente.id, 3000000000);
  EXPECT_EQ(pedido.id_cliente, 3000000000);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CLIENTES"), 2);
  // The matched row is updated from the order: the name is overwritten, CLI_004 is emptied as the
  // order carries none, and QTDE_COMPRA goes from 5 to 6.
  EXPECT_EQ(Row("SELECT CLI_002, CLI_004, QTDE_COMPRA FROM CLIENTES WHERE CLI_001 = 3000000000"),
            (std::map<std::string, std::string>{
                {"CLI_002", "MARIA JOãO"}, {"CLI_004", ""}, {"QTDE_COMPRA", "6"}}));
  // The row with the same low 32 bits keeps its 7.
  EXPECT_EQ(Scalar("SELECT QTDE_COMPRA FROM CLIENTES WHERE CLI_001 = -1294967296"), 7);
  EXPECT_EQ(Scalar("SELECT CLI_001 FROM VENDA"), 3000000000);

  // A new customer is numbered after the largest id, above 2^31.
  TIntegracaoPedido outro(FDm, &FClock);
  Preencher(outro, "2");
  // An id_ifood above 2^32 must be stored intact.
  outro.Cliente.id_ifood = 5'000'000'000;
  ASSERT_EQ(outro.GravarPedido().Outcome, ImportOutcome::Imported);
  // A new customer is numbered after the largest id, 3000000000, whatever negative ids exist.
  EXPECT_EQ(outro.Cliente.id, 3000000001);
  EXPECT_EQ(Row("SELECT ID_IFOOD, QTDE_COMPRA FROM CLIENTES WHERE CLI_001 = 3000000001"),
            (std::map<std::string, std::string>{{"ID_IFOOD", "5000000000"}, {"QTDE_COMPRA", "2"}}));
}

TEST_F(TIntegracaoPedidoTest, AnEmptyTelephoneNeverTakesOverACustomerWithoutOne) {
  // A stored customer with an empty telephone that the phone-less orders below must not match.
  Exec("INSERT INTO CLIENTES (CLI_001, CLI_002, CLI_012, QTDE_COMPRA) VALUES (7, 'BALCAO', '', 1)");
  for (const char* numero : {"1", "2"}) {
    TIntegracaoPedido pedido(FDm, &FClock);
    Preencher(pedido, numero);
    pedido.Cliente.telefone.clear();
    // The same empty telephone twice: neither order may match the stored customer, nor the one the
    // first order created.
    ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);
  }
  EXPECT_EQ(Row("SELECT CLI_002, QTDE_COMPRA FROM CLIENTES WHERE CLI_001 = 7"),
            (std::map<std::string, std::string>{{"CLI_002", "BALCAO"}, {"QTDE_COMPRA", "1"}}));
  // Each phone-less order creates its own customer, numbered after 7.
  EXPECT_EQ(Column("SELECT CLI_001 FROM VENDA ORDER BY VEN_001", "CLI_001"),
            (std::vector<std::string>{"8", "9"}));
}

TEST_F(TIntegracaoPedidoTest, ItemsFindTheirProductByCodeOrIdAndNeverByAnEmptyCode) {
  // Product 10 has an empty code, so only the last case shows whether empty values can match it.
  Exec("INSERT INTO MATERIAIS (MAT_001, MAT_003, MAT_004) VALUES (10, 'SEM CODIGO', '')");
  Exec("INSERT INTO MATERIAIS (MAT_001, MAT_003, MAT_004) VALUES (11, 'COCA 2L', 'COCA2')");
  Exec("INSERT INTO MATERIAIS (MAT_001, MAT_003, MAT_004) VALUES (12, 'GUARANA', 'uuid-guarana')");
  struct Case {
    const char* name;
    const char* code;
    const char* id;
    std::int32_t product;  // 0: a product made by the import
    const char* madeWithCode;
  };
  // A product matches when MAT_004 equals the item's code or its id. When neither matches, a
  // product is made with the id as MAT_004, or with the code when the id is empty. A product made
  // earlier in the same order is found like any other.
  const Case cases[] = {
      {"pelo código", "COCA2", "uuid-coca", 11, nullptr},
      {"pelo id", "GUA", "uuid-guarana", 12, nullptr},
      {"só o id, código vazio", "", "uuid-guarana", 12, nullptr},
      {"nenhum: criado com o id", "AGUA", "uuid-agua", 0, "uuid-agua"},
      {"id vazio: criado com o código", "SUCO", "", 0, "SUCO"},
      {"o mesmo produto novo outra vez no pedido", "AGUA", "uuid-agua", 13, nullptr},
      {"código e id vazios não ligam ao produto sem código", "", "", 0, ""},
  };
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  Linhas(pedido, std::size(cases), [&](TPedidoItem& item, std::size_t i) {
    item.descricao = cases[i].name;
    item.ExternalCode = cases[i].code;
    item.ExternalId = cases[i].id;
  });
  ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);

  // Products made by the import are numbered from 13, after the rows 10 to 12 added above, in item
  // order. The sixth case finds 13 and does not advance next, so the made products are 13, 14 and
  // 15.
  std::int32_t next = 13;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const TPedidoItem& item = pedido.Itens[i];
    const std::int32_t expected = c.product != 0 ? c.product : next++;
    EXPECT_EQ(item.id_produto, expected);
    // item_nao_vinculado is set exactly when the import had to make the product.
    EXPECT_EQ(item.item_nao_vinculado, c.product == 0);
    EXPECT_EQ(Row("SELECT MAT_001, ITEM_NAO_VINCULADO FROM VENDAITEM WHERE ITE_001 = " +
                  std::to_string(i + 1)),
              (std::map<std::string, std::string>{
                  {"MAT_001", std::to_string(expected)},
                  {"ITEM_NAO_VINCULADO", c.product == 0 ? "True" : "False"}}));
    // Made products take the fixed values listed, the upper-cased description as MAT_003, and the
    // item's unit value 45 as MAT_008.
    if (c.madeWithCode) {
      EXPECT_EQ(Row("SELECT MAT_004, MAT_003, UNI_001, MTP_001, MAT_009, ID_SETOR, MAT_021, "
                    "EMP_001, MAT_008 FROM MATERIAIS WHERE MAT_001 = " +
                    std::to_string(expected)),
                (std::map<std::string, std::string>{{"MAT_004", c.madeWithCode},
                                                    {"MAT_003", Upper(c.name)},
                                                    {"UNI_001", "1"},
                                                    {"MTP_001", "1"},
                                                    {"MAT_009", "0"},
                                                    {"ID_SETOR", "2"},
                                                    {"MAT_021", "2"},
                                                    {"EMP_001", "1"},
                                                    {"MAT_008", "45"}}));
    }
  }
}

TEST_F(TIntegracaoPedidoTest, ItemRowsTakeTheirTotalsFromQuantityAndUnitValue) {
  struct Case {
    const char* name;
    const char* quantity;
    const char* unit;
    std::int32_t touchPai;
    std::int32_t fracionado;
    const char* row;  // ITE_002:ITE_003:ITE_005:TOUCH_PAI:ITEM_FRACIONADO
  };
  // ITE_005 is recomputed as quantity times unit, kept to four decimals with halves rounded to
  // even. For example 0.485 × 39.9 = 19.3515, 0.5 × 0.0005 = 0.00025 -> 0.0002, and 0.5 × 0.0015 =
  // 0.00075 -> 0.0008.
  const Case cases[] = {
      {"2 x 7,50 = 15,00 seja qual for o total do canal", "2", "7.5", 0, 0,
       "2.0000:7.5000:15.0000:nulo:0"},
      {"um terço de pizza de 90,00", "0.333", "90", 0, 0, "0.3330:90.0000:29.9700:nulo:0"},
      {"quilo fracionado", "0.485", "39.9", 0, 0, "0.4850:39.9000:19.3515:nulo:0"},
      {"meio centavo arredondado ao par", "0.5", "0.0005", 0, 0, "0.5000:0.0005:0.0002:nulo:0"},
      {"meio centavo ímpar arredondado ao par", "0.5", "0.0015", 0, 0,
       "0.5000:0.0015:0.0008:nulo:0"},
      {"grupo pai e fração", "1", "10", 7, 1, "1.0000:10.0000:10.0000:7:1"},
  };
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  Linhas(pedido, std::size(cases), [&](TPedidoItem& item, std::size_t i) {
    item.quantidade = Money(cases[i].quantity);
    item.valor_unitario = Money(cases[i].unit);
    // A total no case expects, so a row that copied valor_total would fail.
    item.valor_total = Money("999");
    // A touch_pai of 0 is stored as NULL, shown as "nulo"; 7 is stored as 7.
    item.touch_pai = cases[i].touchPai;
    item.item_fracionado = cases[i].fracionado;
  });
  ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);
  const std::vector<std::string> rows = Column(
      "SELECT ITE_002 || ':' || ITE_003 || ':' || ITE_005 || ':' || COALESCE(TOUCH_PAI, 'nulo') "
      "|| ':' || ITEM_FRACIONADO AS L FROM VENDAITEM ORDER BY ITE_001",
      "L");
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(rows[i], cases[i].row);
  }
}

TEST_F(TIntegracaoPedidoTest, APaymentWithoutMethodTakesTheUnidentifiedOne) {
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  TPedidoPagamento online = pedido.Pagamentos.front();
  // id_formapgto 0 makes the import pick the method with id 2 and write that id back into the
  // payment record.
  online.id_formapgto = 0;
  online.code = "ONLINE";
  online.FormaVinculada = true;
  online.valor = Money("10.01");
  online.valor_adicional = Money("0.99");
  pedido.Pagamentos.push_back(online);
  ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);
  EXPECT_EQ(pedido.Pagamentos[1].id_formapgto, 2);
  // Rows come back in ID order with four-decimal money. The cash payment has no code and
  // FORMA_VINCULADA FALSE, while the online one keeps its code, link and extra value.
  EXPECT_EQ(Column("SELECT ID_FORMAPGTO || ':' || VALOR || ':' || COALESCE(CODE_IFOOD, '') || ':' "
                   "|| FORMA_VINCULADA || ':' || VALOR_ADICIONAL AS L FROM VENDA_PAG_ANTECIPADO "
                   "ORDER BY ID",
                   "L"),
            (std::vector<std::string>{"1:57.5000::FALSE:0.0000", "2:10.0100:ONLINE:TRUE:0.9900"}));
}

TEST_F(TIntegracaoPedidoTest, AReusedRecordCarriesNothingIntoTheNextOrder) {
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  pedido.TrocoIfood = pedido.TROCO_NOVO = Money("42.5");
  pedido.desconto_total = Money("3");
  pedido.imprimir_automatico = true;
  ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);

  // Inicializar clears the items, payments and customer but keeps FDir.
  pedido.Inicializar();
  EXPECT_EQ(pedido.FDir, "SITE\\");
  EXPECT_TRUE(pedido.Itens.empty());
  EXPECT_TRUE(pedido.Pagamentos.empty());
  EXPECT_EQ(pedido.Cliente.telefone, "");
  pedido.pedido_ifood = "2";
  pedido.canal = 2;
  // Only the number and channel are set again. The second sale shows that change, discounts and
  // automatic printing from the first order are not carried over.
  ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);
  EXPECT_EQ(Row("SELECT TROCO_IFOOD, TROCO_NOVO, DESCONTO_TOTAL, VEN_007, IMPRIMIR_AUTOMATICO "
                "FROM VENDA WHERE PEDIDO_IFOOD = '2'"),
            (std::map<std::string, std::string>{{"TROCO_IFOOD", "0"},
                                                {"TROCO_NOVO", "0"},
                                                {"DESCONTO_TOTAL", "0"},
                                                {"VEN_007", "0"},
                                                {"IMPRIMIR_AUTOMATICO", "<NULL>"}}));
  // The emptied item list leaves the second sale with no item rows.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDAITEM WHERE VEN_001 = 2"), 0);
}

}  // namespace
