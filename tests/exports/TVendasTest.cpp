/*
 * Tests TVendas, which posts sales, their items and daily totals as JSON to three dashboard paths,
 * and the dashboard service that schedules those passes. The fixture points both configured
 * addresses at the test's local web server and answers every post with one status. It also seeds
 * two products and a cash register; each test then inserts rows, runs a pass and reads back the
 * recorded posts and the STATUS_INTEGRACAO columns. The helpers parse posted bodies, sort sale ids
 * so sending order does not matter, and render a sale's status with its items' as one string.
 */
#include "exports/TVendas.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "SalesDatabaseTest.h"
#include "database/TConfigECommerce.h"
#include "exports/TVendasThread.h"
#include "harness/Harness.h"
#include "text/Errors.h"

using harness::RecordedRequest;
using harness::StandInReply;

namespace {

// URLVendas and URLTotais both point at the same server root, so TVendas adds these paths and
// posts are told apart only by path.
constexpr const char* kVendas = "/dashboard/_capturaVendas.php";
constexpr const char* kItens = "/dashboard/_capturaVendasItensMulti.php";
constexpr const char* kTotais = "/dashboard/_capturaVendasSumarizadas.php";
// Expected verbatim as the token of the totals document, while sale and item documents carry a
// token computed from the company email; NoTokenReachesALog checks that neither is logged.
constexpr const char* kTokenTotais = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

class TVendasTest : public SalesDatabaseTest {
 protected:
  void Configure(DeploymentSettings& s) override {
    s.dashboard.URLVendas = web.Url();
    s.dashboard.URLTotais = web.Url();
    s.dashboard.TokenTotais = kTokenTotais;
    s.segredos.SaltToken = "sal0123456";
  }

  void SetUp() override {
    SalesDatabaseTest::SetUp();
    // Every path answers 200 unless a test calls Responder again; a later On for the same path
    // replaces the reply, which ARefusedSale relies on.
    Responder(200);
    InserirProduto(7, "PÃO DE QUEIJO");
    InserirProduto(8, "CAFÉ");
    InserirCaixa({});
  }

  // Only the status changes between success and failure; the body ("OK" or "erro") is not what
  // marks a sale.
  void Responder(int status) {
    for (const char* path : {kVendas, kItens, kTotais}) {
      web.On("POST", path, StandInReply{.Status = status, .Body = status == 200 ? "OK" : "erro"});
    }
  }

  // A run over the first ten days of March, as the window of a pass.
  void Executar(bool manual = false) {
    TVendas vendas(*dm, nullptr, {}, &clock);
    vendas.dataIni = "2026-03-01";
    vendas.dataFim = "2026-03-10";
    // Manual makes the pass resend sales already marked, as ManualSendsTheWholeWindowAgain shows.
    vendas.Manual = manual;
    vendas.Executar();
  }

  // Requests for one path, in the order they arrived, including refused ones.
  [[nodiscard]] std::vector<RecordedRequest> Posts(const std::string& path) const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& r : web.Requests()) {
      if (r.Path == path) found.push_back(r);
    }
    return found;
  }
  // The documents posted to a path, parsed (each body ends with CR LF).
  [[nodiscard]] std::vector<nlohmann::json> Documentos(const std::string& path) const {
    std::vector<nlohmann::json> docs;
    for (const RecordedRequest& r : Posts(path)) {
      // json::parse accepts the trailing CR LF as whitespace; a body that is not a single JSON
      // value makes parse throw and fails the test.
      EXPECT_TRUE(r.Body.ends_with("\r\n"));
      docs.push_back(nlohmann::json::parse(r.Body));
    }
    return docs;
  }
  // The sales posted, in id order (a run sends in the statement's order).
  [[nodiscard]] std::vector<std::int64_t> VendasEnviadas() const {
    std::vector<std::int64_t> ids;
    for (const auto& doc : Documentos(kVendas)) ids.push_back(doc["idVendaLocal"]);
    // Sorted so that comparisons do not depend on the order in which sales were sent.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // For example "venda 1, itens 1 1" for a marked sale with two items. A NULL item status shows as
  // "-", and a NULL sale status reads as empty ("venda , itens - -"). v.at(0) throws when the sale
  // does not exist.
  [[nodiscard]] std::string Status(std::int64_t venda) const {
    const auto v =
        Column("SELECT STATUS_INTEGRACAO FROM VENDA WHERE VEN_001 = " + std::to_string(venda));
    const auto i =
        Column("SELECT STATUS_INTEGRACAO FROM VENDAITEM WHERE VEN_001 = " + std::to_string(venda) +
               " ORDER BY ITE_001");
    std::string text = "venda " + v.at(0) + ", itens";
    for (const std::string& s : i) text += " " + (s.empty() ? "-" : s);
    return text;
  }

  // A finished sale with two valid items.
  void VendaComItens(std::int64_t id, const std::string& quando = "2026-03-10 12:30:00") const {
    // Total 12.5 = 3 x 2.5 for product 7 plus 1 x 5 for product 8 (default quantity 1, sent as
    // qtde 1.0), paid by one movement of kind 1 for the whole amount.
    InserirVenda({.id = id, .quando = quando, .total = "12.5"});
    InserirItem({.venda = id, .sequencia = 1, .produto = 7, .quantidade = "3", .unitario = "2.5"});
    InserirItem({.venda = id, .sequencia = 2, .produto = 8, .unitario = "5"});
    InserirMovimento(std::to_string(id), "12.5", 1, 10, quando);
  }
};

TEST_F(TVendasTest, AnAcceptedSaleAndItsItemsAreMarkedAndNotSentAgain) {
  VendaComItens(101);

  Executar();

  EXPECT_EQ(VendasEnviadas(), (std::vector<std::int64_t>{101}));
  EXPECT_EQ(Posts(kItens).size(), 1u);
  EXPECT_EQ(Status(101), "venda 1, itens 1 1");

  Executar();

  // The second pass finds sale and items marked and posts nothing, so the count stays at the sale
  // and items posts of the first pass.
  EXPECT_EQ(web.RequestCount(), 2u);
}

TEST_F(TVendasTest, ARefusedSaleKeepsStatusZeroAndGoesAgainAtTheNextPass) {
  VendaComItens(101);
  Responder(500);

  Executar();

  // A refused post leaves the sale and its items at 0, not 1, so the next pass selects them again.
  EXPECT_EQ(Status(101), "venda 0, itens 0 0");
  const std::string log = LogText("VENDAS");
  EXPECT_NE(log.find("Atualizando a venda na base de dados"), std::string::npos);

  Responder(200);
  Executar();

  // 101 appears twice because the refused post of the first pass is also recorded.
  EXPECT_EQ(VendasEnviadas(), (std::vector<std::int64_t>{101, 101}));
  EXPECT_EQ(Posts(kItens).size(), 2u);
  EXPECT_EQ(Status(101), "venda 1, itens 1 1");
}

TEST_F(TVendasTest, ManualSendsTheWholeWindowAgain) {
  VendaComItens(101);
  VendaComItens(102, "2026-03-02 10:00:00");
  InserirVenda({.id = 103, .quando = "2026-02-20 10:00:00"});  // outside the window
  Executar();

  // The manual pass resends 101 and 102 although both are marked; 103 is never sent, being outside
  // the window.
  Executar(true);

  EXPECT_EQ(VendasEnviadas(), (std::vector<std::int64_t>{101, 101, 102, 102}));
  EXPECT_EQ(Posts(kItens).size(), 4u);
}

TEST_F(TVendasTest, TheSaleDocumentKeepsItsMembersMoneyFormAndTheOperatorTwice) {
  InserirVenda({.id = 101, .total = "12.5"});
  InserirMovimento("101", "12", 1);
  // 12 in kind 1 plus 0.5 in kind 3 show up as valorDinheiro 12.0 and valorCredito 0.5, adding up
  // to the total of 12.5.
  InserirMovimento("101", "0.5", 3);
  // Cancelled by another user: the document still names the operator, both times.
  Exec(
      "INSERT INTO CANCELAMENTOS (ID_VENDA, JUSTIFICATIVA, ID_USUARIO) VALUES (101, "
      "'CLIENTE DESISTIU', 3)");

  Executar();

  const auto posts = Posts(kVendas);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Query.substr(0, 9), "serialHD=");
  EXPECT_FALSE(posts[0].HasHeader("Content-Type"));
  const std::string token = TConfigECommerce::CalcularToken("contato@padaria.example");
  // Compared as text, so member order, forms such as 0.0, and the repeated "operador" key all
  // count; parsing the body would collapse the duplicate key.
  EXPECT_EQ(posts[0].Body,
            R"({"email":"contato@padaria.example","token":")" + token +
                R"(","idVendaLocal":101,"dataHora":"2026-03-10 12:30:00","subtotal":12.5,)"
                R"("descontos":0.0,"acrescimos":0.0,"total":12.5,"valorCredito":0.5,)"
                R"("valorDebito":0.0,"valorDinheiro":12.0,"valorFiado":0.0,)"
                R"("valorTransferencia":0.0,"valorOnline":0.0,"valorOutros":0.0,)"
                R"("valorComissao":0.0,"canal":0,"operador":"ADMINISTRADOR",)"
                R"("tipoVenda":"BALCAO","idcaixa":10,"entregador":"","vendedor":"",)"
                R"("garcom":"ADMINISTRADOR","status":"1","dataCaixa":"2026-03-10","nMesa":"",)"
                R"("justificativa":"CLIENTE DESISTIU","operador":"ADMINISTRADOR"})"
                "\r\n");
}

TEST_F(TVendasTest, ItemsGoForFinishedSalesAndValidItemsOnly) {
  // Finished, with one cancelled item line: it is not listed, but every line gets the status.
  VendaComItens(101);
  // Situation 2 keeps this line out of the item list, but it still gets status 1 (the third "1"
  // below).
  InserirItem({.venda = 101, .sequencia = 3, .produto = 8, .situacao = 2});
  // Ready but not finished, whose items wait for it to finish.
  InserirVenda({.id = 102, .situacao = 6});
  InserirItem({.venda = 102, .produto = 8});
  // Finished, items already integrated.
  InserirVenda({.id = 103});
  InserirItem({.venda = 103, .produto = 8, .status = "1"});
  // Finished, without items.
  InserirVenda({.id = 104});

  Executar();

  const auto itens = Posts(kItens);
  // One items post only: 102 is not finished, 103's items are already integrated, and 104 has
  // none.
  ASSERT_EQ(itens.size(), 1u);
  EXPECT_EQ(itens[0].Body,
            R"({"email":"contato@padaria.example","token":")" +
                TConfigECommerce::CalcularToken("contato@padaria.example") +
                R"(","list":[{"idVendaLocal":101,"idItemLocal":7,"valorItem":2.5,"qtde":3.0},)"
                R"({"idVendaLocal":101,"idItemLocal":8,"valorItem":5.0,"qtde":1.0}]})"
                "\r\n");
  EXPECT_EQ(Status(101), "venda 1, itens 1 1 1");
  // The unfinished sale itself is marked while its item keeps NULL, waiting for the sale to
  // finish.
  EXPECT_EQ(Status(102), "venda 1, itens -");
  // Every sale is posted, including 104 without items and 103 whose items were already sent.
  EXPECT_EQ(VendasEnviadas(), (std::vector<std::int64_t>{101, 102, 103, 104}));

  // Manual sends the items of every sale of the window that has valid ones.
  Executar(true);
  std::vector<std::int64_t> comItens;
  for (const auto& doc : Documentos(kItens)) comItens.push_back(doc["list"][0]["idVendaLocal"]);
  std::sort(comItens.begin(), comItens.end());
  // 101 twice (the first pass and the manual one), 102 and 103 once each, and 104 never, since it
  // has no valid item.
  EXPECT_EQ(comItens, (std::vector<std::int64_t>{101, 101, 102, 103}));
}

TEST_F(TVendasTest, ClosedSalesOfOpeningsNotYetSynchronizedAreSentWithoutAStatus) {
  InserirCaixa({.id = 11, .abertura = "2026-03-09 08:00:00"});
  // Register 11 flagged as synchronized, so sale 102 in it is skipped even though it is closed;
  // 103 has no ENCERRAVENDA row.
  Exec("UPDATE CAIXA SET SINCRONIZADOINTEGRACAO = 1 WHERE ID_CAIXA = 11");
  VendaComItens(101);
  InserirVenda({.id = 102, .caixa = 11});
  InserirVenda({.id = 103});  // not closed
  Exec("INSERT INTO ENCERRAVENDA (VEN_001) VALUES (101)");
  Exec("INSERT INTO ENCERRAVENDA (VEN_001) VALUES (102)");

  TVendas(*dm, nullptr, {}, &clock).GetVendasEncerradas();

  EXPECT_EQ(VendasEnviadas(), (std::vector<std::int64_t>{101}));
  // The closed-sales path sends without writing any status, so the sale and items keep their
  // NULLs.
  EXPECT_EQ(Status(101), "venda , itens - -");
}

TEST_F(TVendasTest, DailyTotalsAddUpEachDayThatSold) {
  InserirCaixa({.id = 11, .abertura = "2026-03-09 08:00:00"});
  for (int i = 1; i <= 25; ++i) {
    const std::string id = std::to_string(200 + i);
    InserirVenda({.id = 200 + i, .quando = "2026-03-09 11:00:00", .total = "30", .caixa = 11});
    InserirItem({.venda = 200 + i, .produto = 8, .quantidade = "2", .unitario = "15"});
    InserirMovimento(id, "30", 1, 11, "2026-03-09 11:00:00");
  }
  // A movement of kind 8 without a sale counts as courtesy (totalCortesia 5.0) and not in the
  // day's value.
  InserirMovimento("NULL", "5", 8, 11, "2026-03-09 12:00:00");  // a courtesy
  // A day whose sales add up to zero is left out.
  InserirVenda({.id = 301, .quando = "2026-03-08 11:00:00", .total = "0", .caixa = 11});
  TVendas vendas(*dm, nullptr, {}, &clock);
  vendas.dataIni = "2026-03-07";
  vendas.dataFim = "2026-03-10";

  vendas.IntegarTotalizarVendas();

  const auto posts = Posts(kTotais);
  ASSERT_EQ(posts.size(), 1u);
  // 25 sales x 30 = 750 in kind 1 gives totalValorDia, totalBalcao and totalDinheiro; 25 x
  // quantity 2 = 50 items; ticket 750 / 25 = 30. Dates go out as dd/mm/yyyy, and 8 March, adding
  // up to 0, is left out.
  EXPECT_EQ(posts[0].Body,
            R"({"email":"contato@padaria.example","token":")" + std::string(kTokenTotais) +
                R"(","list":[{"dataVenda":"09/03/2026","dataAberturaCaixa":"09/03/2026",)"
                R"("totalCortesia":5.0,"totalValorDia":750.0,"totalBalcao":750.0,)"
                R"("totalMesa":0.0,"totalDelivery":0.0,"totalDinheiro":750.0,)"
                R"("totalCredito":0.0,"totalDebito":0.0,"totalTransferencia":0.0,)"
                R"("totalOnline":0.0,"totalOutras":0.0,"qtdevendas":25,"qtdeItens":50.0,)"
                R"("ticketmedio":30.0}]})"
                "\r\n");
  // The text window is parsed into these dates as a side effect of the run.
  EXPECT_EQ(vendas.Fdatai, TDateTime::FromParts(2026, 3, 7));
  EXPECT_EQ(vendas.Fdataf, TDateTime::FromParts(2026, 3, 10));
}

TEST_F(TVendasTest, TheTotalsWindowIsReadAsIsoDatesAndAnEmptyOneIsToday) {
  struct Case {
    const char* name;
    const char* ini;
    const char* fim;
    bool aceito;
  } cases[] = {
      {"vazia", "", "", true},
      {"um dia sem vendas", "2026-03-05", "2026-03-05", true},
      {"data curta", "05/03/2026", "2026-03-05", false},
      {"dia inexistente", "2026-02-30", "2026-03-05", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t antes = Posts(kTotais).size();
    TVendas vendas(*dm, nullptr, {}, &clock);
    vendas.dataIni = c.ini;
    vendas.dataFim = c.fim;
    if (!c.aceito) {
      // Short dates and impossible days throw EConvertError before anything is posted, as the
      // unchanged count shows.
      EXPECT_THROW(vendas.IntegarTotalizarVendas(), EConvertError);
      EXPECT_EQ(Posts(kTotais).size(), antes);
      continue;
    }
    vendas.IntegarTotalizarVendas();
    const auto docs = Documentos(kTotais);
    ASSERT_EQ(docs.size(), antes + 1);
    // An accepted window with no sales still posts a document, with an empty list.
    EXPECT_EQ(docs.back()["list"], nlohmann::json::array());
  }
}

TEST_F(TVendasTest, AnEmailWithAccentsStillGivesValidJson) {
  // The quote and the backslash must be escaped in every document; each body must parse back to
  // the same email.
  Exec("UPDATE EMPRESAS SET EMP_014 = 'joão\"\\@padaria.example' WHERE EMP_001 = 1");
  VendaComItens(101);

  Executar();
  TVendas(*dm, nullptr, {}, &clock).IntegarTotalizarVendas();

  for (const char* path : {kVendas, kItens, kTotais}) {
    SCOPED_TRACE(path);
    const auto docs = Documentos(path);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]["email"], "joão\"\\@padaria.example");
  }
  EXPECT_NE(Posts(kVendas)[0].Body.find(R"("jo\u00e3o\"\\@)"), std::string::npos);
}

TEST_F(TVendasTest, TheUploadRunsWhileTheWindowsThreadQueriesTheDatabase) {
  // Forty sales, so that the pass lasts long enough to overlap the queries below.
  for (int i = 1; i <= 40; ++i) VendaComItens(100 + i);
  CreateDM();  // the window's data module, on a connection of its own
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread pass([&] {
    try {
      ServiceContext ctx{*dm, nullptr, {}, {}, {}};
      TVendasThread(ctx, &clock).Execute();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  int consultas = 0;
  try {
    // At least 20 counts, and more until the pass ends; each must see 40, so the pass must not
    // change which rows other connections count.
    while (!done || consultas < 20) {
      Query q(DM().conexao);
      q.SetSQL("SELECT COUNT(*) FROM VENDA WHERE SIT_001 > 0");
      q.Open();
      EXPECT_EQ(q.Fields(0).AsInteger(), 40);
      ++consultas;
    }
  } catch (...) {
    // Joined before rethrowing, because destroying a joinable std::thread calls std::terminate;
    // the join also makes failure readable here.
    pass.join();
    DestroyDM();
    throw;
  }
  pass.join();
  DestroyDM();

  EXPECT_FALSE(failure);
  EXPECT_EQ(VendasEnviadas().size(), 40u);
  EXPECT_EQ(Column("SELECT COUNT(*) FROM VENDA WHERE STATUS_INTEGRACAO = 1"),
            (std::vector<std::string>{"40"}));
}

TEST_F(TVendasTest, NoTokenReachesALog) {
  VendaComItens(101);
  Executar();
  TVendas(*dm, nullptr, {}, &clock).IntegarTotalizarVendas();

  const std::string log = LogText("VENDAS");
  // Requests are logged, but without the token of either kind of document.
  EXPECT_NE(log.find("Request: "), std::string::npos);
  EXPECT_EQ(log.find(TConfigECommerce::CalcularToken("contato@padaria.example")),
            std::string::npos);
  EXPECT_EQ(log.find(kTokenTotais), std::string::npos);
}

// --- The service ---------------------------------------------------------------------------------

class DashboardServiceTest : public TVendasTest {
 protected:
  void Run(const std::string& caption, std::map<std::string, std::string> options = {}) {
    RunService(DashboardService(&clock), caption, std::move(options));
  }
};

TEST_F(DashboardServiceTest, IsOnWhileTheCompanySwitchIsOnAndAnAddressIsSet) {
  const ServiceDefinition d = DashboardService();
  EXPECT_EQ(d.Comando, "dashboard");
  EXPECT_EQ(d.ChaveIntervalo, "Dashboard");
  EXPECT_EQ(d.IntervaloPadrao, 600);
  EXPECT_EQ(d.DirLog, "VENDAS\\");
  // Off unless the company switch is on and an address is configured or derived.
  EXPECT_NE(d.Desligado(*dm, settings), "");
  Exec("UPDATE EMPRESAS SET INTEGRACAO_ATIVO = TRUE WHERE EMP_001 = 1");
  EXPECT_EQ(d.Desligado(*dm, settings), "");
  DeploymentSettings semEndereco = settings;
  semEndereco.dashboard.URLVendas.clear();
  EXPECT_NE(d.Desligado(*dm, semEndereco), "");
  semEndereco.dominios.Delivery = "painel.example";
  EXPECT_EQ(d.Desligado(*dm, semEndereco), "");
  // With URLVendas empty, the address comes from the Delivery domain, over https.
  EXPECT_EQ(EnderecoDashboardVendas(semEndereco), "https://painel.example");
}

TEST_F(DashboardServiceTest, ThePassCoversTheLastTenDaysAndManualSendsThemAgain) {
  // The clock's day must be 10 March: 28 February is ten days back in 2026, and 27 February falls
  // outside.
  VendaComItens(101, "2026-02-28 10:00:00");  // ten days before the day of the clock
  VendaComItens(102, "2026-02-27 10:00:00");  // eleven: outside

  Run("");
  EXPECT_EQ(VendasEnviadas(), (std::vector<std::int64_t>{101}));

  Run("Integrar Vendas");
  Run("", {{"manual", ""}});
  Run("Atualizar Rel. de Vendas");

  // Three posts of 101: the first pass and two of the three later runs; the remaining run finds it
  // already marked.
  EXPECT_EQ(VendasEnviadas(), (std::vector<std::int64_t>{101, 101, 101}));
}

TEST_F(DashboardServiceTest, TheTotalsCommandPostsTheDailyTotals) {
  Run("Integrar Total Diário de Vendas", {{"de", "2026-03-01"}, {"ate", "2026-03-10"}});

  ASSERT_EQ(Documentos(kTotais).size(), 1u);
  // The totals command takes the window from the "de" and "ate" options and sends the configured
  // totals token.
  EXPECT_EQ(Documentos(kTotais)[0]["token"], kTokenTotais);
}

}  // namespace
