/*
 * Checks TIntegracaoPedido::GravarPedido against a real database through the OrderImportTest
 * fixture, whose helpers run SQL, read rows and snapshots, and read the day's log files. Each test
 * fills an order with Preencher under a given id and then imports it, sometimes after changing a
 * field or after adding triggers that make the engine refuse a step. The tests cover several
 * cases: a failure at any step must leave the database as it was, and a rerun must write the order
 * once. An order is matched on its id and channel, so a repeat is reported as already imported. A
 * sale id taken by another writer is retried a bounded number of times, two connections import at
 * once, and values are fitted to their columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "OrderImportTest.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "orders/TIntegracaoPedido.h"

namespace {

class GravarPedidoTest : public OrderImportTest {
 protected:
  // The point of sale takes the sale id between the import's read and its insert, `collisions`
  // times.
  static void CollideOnSaleIds(int collisions) {
    // The sequence counts the inserts of orders with id 'colide'. For the first `collisions` of
    // them, the trigger commits a sale row with the same VEN_001 in an autonomous transaction, so
    // the import's own insert then fails on the key. That row has CANAL 0 and no PEDIDO_IFOOD,
    // which is why it later reads as "pdv".
    Exec("CREATE SEQUENCE G_COLISOES");
    Exec(
        "CREATE TRIGGER T_COLISAO FOR VENDA BEFORE INSERT AS BEGIN "
        "IF (NEW.PEDIDO_IFOOD = 'colide' AND GEN_ID(G_COLISOES, 1) <= " +
        std::to_string(collisions) +
        ") THEN IN AUTONOMOUS TRANSACTION DO "
        "INSERT INTO VENDA (VEN_001, CANAL) VALUES (NEW.VEN_001, 0); END");
  }
};

// A failure injected at one step of the order, and how to take it away again.
struct Failure {
  // Shown by SCOPED_TRACE, so a failed expectation names its case.
  const char* name;
  const char* inject;  // a statement run before the import, or nullptr
  // Applied to the filled order before GravarPedido; empty when the failure comes only from
  // `inject`.
  std::function<void(TIntegracaoPedido&)> change;
  // Run after the failed import has been checked, so that the rerun of the same order can succeed;
  // nullptr when nothing was injected.
  const char* undo;
  std::string reason;  // the failed import's reason; empty: the injected engine error
  // The step's own log line: its folder and how it begins (none when the step writes none).
  const char* stepDir = nullptr;
  // Matched as a prefix of a line in that folder; an empty stepDir means the main LOGS folder.
  const char* stepLine = nullptr;
};

TEST_F(GravarPedidoTest, AFailureAtAnyStepLeavesNothingOfTheOrderAndARerunWritesItOnce) {
  // An empty `reason` expects this message inside the failed import's reason.
  Exec("CREATE EXCEPTION E_FALHA_TESTE 'falha injetada'");
  // The order's customer exists, so a leaked purchase count would show.
  Exec(
      "INSERT INTO CLIENTES (CLI_001, CLI_002, CLI_012, QTDE_COMPRA) VALUES "
      "(1, 'MARIA', '11 98888-1', 5)");
  // One character past the 100 that the expected reasons give as the column's maximum.
  const std::string longa(101, 'a');
  // The expected excerpts are the first 40 characters upper-cased and then "...", while the
  // product's own name stays as sent. 2147483648 is one past the largest 32-bit value, as the
  // reason states.
  const Failure failures[] = {
      {"produto", nullptr, [&](TIntegracaoPedido& p) { p.Itens[1].descricao = longa; }, nullptr,
       "produto " + longa + ": MATERIAIS.MAT_003: texto de 101 caracteres, o máximo é 100 (\"" +
           std::string(40, 'A') + "...\")",
       "SITE", "TPedidoItem.ConsistirProdutos: MATERIAIS.MAT_003: texto de 101"},
      {"cliente", nullptr, [&](TIntegracaoPedido& p) { p.Cliente.nome_fantasia = longa; }, nullptr,
       "cliente: CLIENTES.CLI_002: texto de 101 caracteres, o máximo é 100 (\"" +
           std::string(40, 'A') + "...\")",
       "", "TPedidoCliente.BuscarCliente: CLIENTES.CLI_002: texto de 101"},
      {"cabeçalho",
       "CREATE TRIGGER T_FALHA FOR VENDA BEFORE INSERT AS BEGIN EXCEPTION E_FALHA_TESTE; END",
       nullptr, "DROP TRIGGER T_FALHA", ""},
      {"segundo item",
       "CREATE TRIGGER T_FALHA FOR VENDAITEM BEFORE INSERT AS BEGIN IF (NEW.ITE_001 = 2) THEN "
       "EXCEPTION E_FALHA_TESTE; END",
       nullptr, "DROP TRIGGER T_FALHA", "", "SITE", "TPedidoItem.GravarPedidoItem: "},
      {"pagamento", nullptr,
       [](TIntegracaoPedido& p) { p.Pagamentos[0].code = std::string(61, 'c'); }, nullptr,
       "pagamento ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc: "
       "VENDA_PAG_ANTECIPADO.CODE_IFOOD: texto de 61 caracteres, o máximo é 60 "
       "(\"cccccccccccccccccccccccccccccccccccccccc...\")"},
      {"forma de pagamento fora da coluna", nullptr,
       [](TIntegracaoPedido& p) { p.Pagamentos[0].id_formapgto = 2147483648; }, nullptr,
       "pagamento: VENDA_PAG_ANTECIPADO.ID_FORMAPGTO: o valor 2147483648 não cabe na coluna (de "
       "-2147483648 a 2147483647)"},
      {"finalização",
       "CREATE TRIGGER T_FALHA FOR VENDA BEFORE UPDATE AS BEGIN IF "
       "(NEW.PEDIDO_INTEGRACAO_FINALIZOU) THEN EXCEPTION E_FALHA_TESTE; END",
       nullptr, "DROP TRIGGER T_FALHA", ""},
      {"impressão automática",
       "CREATE TRIGGER T_FALHA FOR VENDA BEFORE UPDATE AS BEGIN IF (NEW.IMPRIMIR_AUTOMATICO) "
       "THEN EXCEPTION E_FALHA_TESTE; END",
       nullptr, "DROP TRIGGER T_FALHA", ""},
  };
  // Numbers the orders F1, F2, …, so each case imports a new order and its rerun reuses the same
  // id.
  int n = 0;
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // The snapshot is taken before the trigger is created. Comparing it after the failure checks
    // the sales, items, payments, customers, products and the registry of imported orders.
    const std::string before = Footprint();
    if (f.inject) Exec(f.inject);
    {
      // The failed order lives in an inner scope, so it is gone before the footprint is compared.
      TIntegracaoPedido pedido(FDm, &FClock);
      Preencher(pedido, "1");
      pedido.pedido_ifood = "F" + std::to_string(++n);
      // Set so that the automatic-print update runs and the "impressão automática" trigger can
      // fire.
      pedido.imprimir_automatico = true;
      if (f.change) f.change(pedido);
      const OrderImportResult r = pedido.GravarPedido();
      EXPECT_EQ(r.Outcome, ImportOutcome::Failed);
      EXPECT_EQ(r.SaleId, 0);
      // Both the result and the order object must report no sale.
      EXPECT_EQ(pedido.id, 0);
      if (!f.reason.empty()) {
        EXPECT_EQ(r.Reason, f.reason);
      } else {
        EXPECT_NE(r.Reason.find("falha injetada"), std::string::npos) << r.Reason;
      }
      if (f.stepLine) {
        const std::vector<std::string> step = LogLines(f.stepDir);
        EXPECT_TRUE(std::any_of(step.begin(), step.end(), [&](const std::string& l) {
          // rfind at position 0 succeeds only when the line begins with stepLine.
          return l.rfind(f.stepLine, 0) == 0;
        })) << f.stepLine;
      }
      // The main log's last line must summarize the failure, ending with the same reason the
      // result carries.
      EXPECT_EQ(LogLines().back(), "TIntegracaoPedido.GravarPedido: pedido " + pedido.pedido_ifood +
                                       " (canal 2) não importado, nada "
                                       "foi gravado: " +
                                       r.Reason);
    }
    EXPECT_EQ(Footprint(), before);
    // Taken away only after the footprint check, so the rerun below meets no injected failure.
    if (f.undo) Exec(f.undo);

    // A fresh order with the same id and none of the injected changes must now import.
    TIntegracaoPedido pedido(FDm, &FClock);
    Preencher(pedido, "1");
    pedido.pedido_ifood = "F" + std::to_string(n);
    ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);
    // A second call on the same object must find the order already written.
    ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::AlreadyImported);
    EXPECT_EQ(
        Scalar("SELECT COUNT(*) FROM VENDA WHERE PEDIDO_IFOOD = '" + pedido.pedido_ifood + "'"), 1);
    // Preencher fills two items, and both must be written exactly once.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDAITEM WHERE VEN_001 = " + std::to_string(pedido.id)),
              2);
  }
  // Each order counted once on the customer.
  EXPECT_EQ(Scalar("SELECT QTDE_COMPRA FROM CLIENTES WHERE CLI_001 = 1"),
            5 + static_cast<std::int64_t>(std::size(failures)));
}

TEST_F(GravarPedidoTest, AHeaderTheDatabaseRefusesLeavesTheEnginesMessageInTheLog) {
  Exec("CREATE EXCEPTION E_FALHA_TESTE 'cabeçalho recusado'");
  Exec("CREATE TRIGGER T_FALHA FOR VENDA BEFORE INSERT AS BEGIN EXCEPTION E_FALHA_TESTE; END");
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  const OrderImportResult r = pedido.GravarPedido();
  ASSERT_EQ(r.Outcome, ImportOutcome::Failed);
  // A refused header gives a reason of "venda: " followed by the engine's text, which is 7
  // characters of prefix.
  ASSERT_EQ(r.Reason.rfind("venda: ", 0), 0u) << r.Reason;
  const std::string engine = r.Reason.substr(7);
  EXPECT_NE(engine.find("cabeçalho recusado"), std::string::npos) << engine;
  const std::vector<std::string> log = LogLines();
  // The engine's message must appear in the log as a whole line of its own.
  EXPECT_NE(std::find(log.begin(), log.end(), engine), log.end());
}

TEST_F(GravarPedidoTest, TheSameOrderTwiceIsOneSale) {
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  const OrderImportResult first = pedido.GravarPedido();
  ASSERT_EQ(first.Outcome, ImportOutcome::Imported);
  // Snapshot after the first import; the repeat must leave it unchanged.
  const std::string after = Footprint();

  TIntegracaoPedido again(FDm, &FClock);
  Preencher(again, "1");
  // Only the lines written by the repeat are compared below.
  const std::size_t linesBefore = LogLines().size();
  const OrderImportResult second = again.GravarPedido();
  EXPECT_EQ(second.Outcome, ImportOutcome::AlreadyImported);
  EXPECT_TRUE(second.Succeeded());
  EXPECT_EQ(second.SaleId, first.SaleId);
  EXPECT_EQ(Footprint(), after);
  const std::vector<std::string> log = LogLines();
  // The empty database gives the first sale id 1, and Preencher's order uses channel 2.
  EXPECT_EQ(
      std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(linesBefore), log.end()),
      (std::vector<std::string>{"TIntegracaoPedido.GravarPedido: pedido 1 (canal 2) já "
                                "importado na venda 1; nada foi gravado"}));

  // The same id on another channel is another order.
  TIntegracaoPedido ifood(FDm, &FClock);
  Preencher(ifood, "1");
  // The match covers the channel as well as the id, so channel 1 counts as a new order.
  ifood.canal = 1;
  EXPECT_EQ(ifood.GravarPedido().Outcome, ImportOutcome::Imported);
}

TEST_F(GravarPedidoTest, AnOrderAlreadyInTheSalesOrRemovedByItsCancellationIsNotWrittenAgain) {
  // A sale written before the agent kept its own record of imported orders.
  Exec("INSERT INTO VENDA (VEN_001, PEDIDO_IFOOD, CANAL) VALUES (50, 'antigo', 1)");
  TIntegracaoPedido antigo(FDm, &FClock);
  Preencher(antigo, "antigo");
  antigo.canal = 1;
  const OrderImportResult r = antigo.GravarPedido();
  EXPECT_EQ(r.Outcome, ImportOutcome::AlreadyImported);
  EXPECT_EQ(r.SaleId, 50);

  TIntegracaoPedido cancelado(FDm, &FClock);
  Preencher(cancelado, "cancelado");
  cancelado.canal = 1;
  ASSERT_EQ(cancelado.GravarPedido().Outcome, ImportOutcome::Imported);
  const std::string id = std::to_string(cancelado.id);
  // The payments, items and sale are removed with the children before the sale row. The registry
  // entry stays, and it must keep the redelivered order from being written again.
  Exec("DELETE FROM VENDA_PAG_ANTECIPADO WHERE ID_VENDA = " + id);
  Exec("DELETE FROM VENDAITEM WHERE VEN_001 = " + id);
  Exec("DELETE FROM VENDA WHERE VEN_001 = " + id);
  TIntegracaoPedido entregueDeNovo(FDm, &FClock);
  Preencher(entregueDeNovo, "cancelado");
  entregueDeNovo.canal = 1;
  EXPECT_EQ(entregueDeNovo.GravarPedido().Outcome, ImportOutcome::AlreadyImported);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDA WHERE PEDIDO_IFOOD = 'cancelado'"), 0);
}

TEST_F(GravarPedidoTest, AnOrderWithoutItsChannelIdIsRefused) {
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  // An empty channel id must be refused before anything is written.
  pedido.pedido_ifood.clear();
  const OrderImportResult r = pedido.GravarPedido();
  EXPECT_EQ(r.Outcome, ImportOutcome::Failed);
  EXPECT_EQ(r.Reason, "o pedido não traz sua identificação no canal");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDA"), 0);
}

TEST_F(GravarPedidoTest, AnIdTakenByAnotherWriterIsTriedAgainInAFreshTransaction) {
  // One collision: the first attempt's id 1 is taken by the point-of-sale row, and a fresh
  // transaction takes id 2.
  CollideOnSaleIds(1);
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "colide");
  const OrderImportResult r = pedido.GravarPedido();
  ASSERT_EQ(r.Outcome, ImportOutcome::Imported) << r.Reason;
  EXPECT_EQ(r.SaleId, 2);
  EXPECT_EQ(Column("SELECT VEN_001 || ':' || COALESCE(PEDIDO_IFOOD, 'pdv') AS L FROM VENDA ORDER "
                   "BY VEN_001",
                   "L"),
            (std::vector<std::string>{"1:pdv", "2:colide"}));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDAITEM WHERE VEN_001 = 2"), 2);
  // The value here is whatever the import writes for Preencher's customer on a single successful
  // attempt.
  EXPECT_EQ(Scalar("SELECT QTDE_COMPRA FROM CLIENTES"), 2);
  const std::vector<std::string> log = LogLines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) {
                            // The retry log names the attempt number and the five allowed
                            // attempts.
                            return l.find("nova tentativa 2 de 5") != std::string::npos;
                          }),
            1);
}

TEST_F(GravarPedidoTest, RetriesAreBoundedAndThenTheOrderFails) {
  // Far more collisions than the five attempts allowed.
  CollideOnSaleIds(1000);
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "colide");
  const OrderImportResult r = pedido.GravarPedido();
  ASSERT_EQ(r.Outcome, ImportOutcome::Failed);
  EXPECT_NE(r.Reason.find("PRIMARY or UNIQUE KEY"), std::string::npos) << r.Reason;
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDA WHERE PEDIDO_IFOOD = 'colide'"), 0);
  // Each attempt's colliding row is committed in its own autonomous transaction, so the five
  // survive the order's rollback.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDA"), 5) << "one id taken per attempt";
  // The items and the customer are rolled back with each attempt.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDAITEM"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CLIENTES"), 0);
}

TEST_F(GravarPedidoTest, TwoConnectionsImportingAtOnceWriteEveryOrderOnce) {
  // A second data module with its own connection, so the two threads write through separate
  // connections.
  TDM outro;
  outro.DataModuleCreate();
  constexpr int kPorLado = 12;
  // Both threads wait here so that their imports overlap.
  std::latch largada(2);
  // Slots lado*kPorLado+i hold the ordinary orders; the last two slots hold each side's copy of
  // "mesmo".
  std::vector<OrderImportResult> resultados(2 * kPorLado + 2);
  auto importar = [&](TDM& dm, int lado) {
    largada.arrive_and_wait();
    for (int i = 0; i < kPorLado; ++i) {
      TIntegracaoPedido pedido(dm, &FClock);
      // Ids 0–11 and 100–111, so the two sides never send the same ordinary order.
      Preencher(pedido, std::to_string(lado * 100 + i));
      // Both sides sell the same new products.
      pedido.Itens[0].ExternalCode = pedido.Itens[0].ExternalId = "PZ-COMUM";
      // The same i gives the same BD- code on both sides.
      pedido.Itens[1].ExternalCode = pedido.Itens[1].ExternalId = "BD-" + std::to_string(i);
      resultados[static_cast<std::size_t>(lado * kPorLado + i)] = pedido.GravarPedido();
    }
    // And the same order at the same moment.
    TIntegracaoPedido mesmo(dm, &FClock);
    Preencher(mesmo, "mesmo");
    resultados[static_cast<std::size_t>(2 * kPorLado + lado)] = mesmo.GravarPedido();
  };
  std::thread a(importar, std::ref(FDm), 0);
  std::thread b(importar, std::ref(outro), 1);
  a.join();
  b.join();

  int imported = 0;
  int already = 0;
  for (const OrderImportResult& r : resultados) {
    EXPECT_TRUE(r.Succeeded()) << r.Reason;
    imported += r.Outcome == ImportOutcome::Imported;
    already += r.Outcome == ImportOutcome::AlreadyImported;
  }
  // 24 ordinary orders plus one copy of "mesmo" are imported, and the other copy must find it
  // already written.
  EXPECT_EQ(imported, 2 * kPorLado + 1);
  EXPECT_EQ(already, 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDA"), 2 * kPorLado + 1);
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT PEDIDO_IFOOD) FROM VENDA"), 2 * kPorLado + 1);
  // Two items for each of the 25 sales.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VENDAITEM"), 2 * (2 * kPorLado + 1));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CLIENTES"), 2 * kPorLado + 1);
  // PZ-COMUM, BD-0... and the two of the order sent by both sides: each made once.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MATERIAIS"), 3 + kPorLado);
  // Equal to the row count, so no product code was created twice under the race.
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT MAT_004) FROM MATERIAIS"), 3 + kPorLado);
}

TEST_F(GravarPedidoTest, ValuesAreFittedToTheirColumnsOrFailTheOrder) {
  // A shop whose delivery fee keeps two decimals: halves go to the even cent, where the engine
  // would round them away from zero.
  Exec("ALTER TABLE VENDA DROP VEN_008");
  // The column is recreated with two decimals, so the rounding rule below is the import's own.
  Exec("ALTER TABLE VENDA ADD VEN_008 NUMERIC(18,2)");
  struct Case {
    const char* entrega;
    const char* stored;
  };
  const Case cases[] = {
      {"0.125", "0.12"}, {"0.135", "0.14"}, {"2.5050", "2.5"}, {"-0.125", "-0.12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entrega);
    TIntegracaoPedido pedido(FDm, &FClock);
    // The fee becomes part of the id, so each case is a separate order.
    Preencher(pedido, std::string("E") + c.entrega);
    pedido.entrega = Money(c.entrega);
    ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);
    EXPECT_EQ(
        Row("SELECT VEN_008 FROM VENDA WHERE VEN_001 = " + std::to_string(pedido.id))["VEN_008"],
        c.stored);
  }

  // A character the shop's code page lacks does not cost the order.
  TIntegracaoPedido emoji(FDm, &FClock);
  Preencher(emoji, "emoji");
  // Characters the code page cannot hold become '?', and the text is upper-cased. The expected
  // name shows the accented letter kept as sent, not upper-cased.
  emoji.observacao_ifood = "sem cebola \xF0\x9F\x98\x8A por favor";
  emoji.Cliente.nome_fantasia = "Jos\xC3\xA9 \xF0\x9F\x8D\x95";
  ASSERT_EQ(emoji.GravarPedido().Outcome, ImportOutcome::Imported);
  EXPECT_EQ(
      Row("SELECT OBSERVACAO_IFOOD FROM VENDA WHERE PEDIDO_IFOOD = 'emoji'")["OBSERVACAO_IFOOD"],
      "SEM CEBOLA ? POR FAVOR");
  EXPECT_EQ(Row("SELECT CLI_002 FROM CLIENTES WHERE CLI_001 = " +
                std::to_string(emoji.id_cliente))["CLI_002"],
            "JOSé ?");

  // A text exactly as long as its column fits.
  TIntegracaoPedido justo(FDm, &FClock);
  Preencher(justo, "justo");
  // Thirty characters, the whole width of the phone column.
  justo.Cliente.telefone = std::string(30, '9');
  EXPECT_EQ(justo.GravarPedido().Outcome, ImportOutcome::Imported);
}

}  // namespace
