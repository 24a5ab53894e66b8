/*
 * Tests for TRetaguardaWeb, which sends pending PRODUTO rows to a back-office as JSON, marks the
 * ones the back-office reports as created, takes the store's product list back into PRODUTO and
 * looks up the company's client id by CNPJ. Each test sets up rows and replies through the
 * RetaguardaTest fixture, calls one TRetaguardaWeb method, then checks the recorded requests, the
 * PRODUTO table, the log files, Falhas and the progress lines. Product sends and company lookups
 * go to web.seguro, and the product list is read from web.simples.
 */
#include "exports/TRetaguardaWeb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "RetaguardaTest.h"

namespace {

using harness::StandInReply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Adds three helpers to RetaguardaTest: the exact JSON expected for a product, the reply for the
// list of store 25/3, and a row read from PRODUTO as text.
class TRetaguardaWebTest : public RetaguardaTest {
 protected:
  // The product object the back-office reads, for the test products of AddProduct.
  static std::string ProdutoEsperado(const std::string& nome, const std::string& barras,
                                     const std::string& referencia) {
    // The name goes into several text fields, so callers must pass it already in its JSON-escaped
    // form. Key order and the fixed values must match the sender's output exactly, because the
    // tests compare whole request bodies as strings.
    return R"({"empresa_id":"25","categoria_id":1,"sub_categoria_id":"","nome":")" + nome +
           R"(","referencia_balanca":0,"valor_unitario":"12.5","valor_compra":"7.25",)"
           R"("percentual_lucro":0,"NCM":"19059090","codigo_barras":")" +
           barras +
           R"(","unidade":"UN","composto":0,"perc_icms":"19","perc_pis":"0","perc_cofins":"0",)"
           R"("perc_ipi":"0","codigo_anp":"0","perc_glp":"0","perc_gnn":"0","perc_gni":"0",)"
           R"("valor_partida":"0","unidade_tributavel":"UN","quantidade_tributavel":"0",)"
           R"("imagem":"","gerenciar_estoque":0,"estoque_minimo":"2","referencia":")" +
           referencia + R"(","comprimento":"0","altura":"0","texto_ecommerce":")" + nome +
           R"(","texto_delivery":")" + nome + R"(","mercado_livre_descricao":")" + nome +
           R"(","mercado_livre_status":"N","woocommerce_descricao":")" + nome +
           R"(","categorias_woocommerce":"S","texto_nuvem_shop":")" + nome +
           R"(","cfop_outro_estado":0,"cfop_estadual":0})";
  }

  // The store's list as the back-office answers it.
  void Lista(StandInReply reply) { web.simples.On("GET", "/api/produtos/25/3", std::move(reply)); }

  // Every column of a product, as text.
  std::map<std::string, std::string> Row(const std::string& where) {
    // Only the first matching row is read. When nothing matches, an empty map is returned, which
    // lets callers assert that a row exists. Every value comes through AsString, so a price stored
    // as 13.90 reads back as "13.9".
    Query q(dm.conexao);
    q.SetSQL("SELECT * FROM PRODUTO WHERE " + where);
    q.Open();
    std::map<std::string, std::string> row;
    if (q.Eof()) return row;
    for (int i = 0; i < q.FieldCount(); ++i) row[q.Fields(i).FieldName()] = q.Fields(i).AsString();
    return row;
  }
};

TEST_F(TRetaguardaWebTest, SendsThePendingProductsAndMarksWhatTheBackOfficeCreated) {
  AddProduct(1, "7891000100103", "Pão de queijo");
  AddProduct(2, "7891000200207", "Café \"forte\" 250g");
  AddProduct(3, "7891000300301", "Suco\tlaranja ½");
  AddProduct(4, "7891000400405", "Já enviado", "S");
  web.Conhece("7891000100103");  // the back-office updates it rather than creating it

  auto w = Web();
  w->EnviarProdutoWeb(false);

  const auto envios = web.Envios();
  // Products 1 to 3 are pending and fit in one batch. Product 4 is already marked 'S', so it is
  // not sent.
  ASSERT_EQ(envios.size(), 1U);
  EXPECT_EQ(envios[0].Path, "/api/produtos/insert-or-update");
  EXPECT_EQ(envios[0].Header("Content-Type"), "application/json");
  // The back-office endpoint takes the batch without an Authorization header.
  EXPECT_FALSE(envios[0].HasHeader("Authorization"));
  const std::string pao = ProdutoEsperado(R"(P\u00e3o de queijo)", "7891000100103", "R1");
  const std::string cafe = ProdutoEsperado(R"(Caf\u00e9 \"forte\" 250g)", "7891000200207", "R2");
  const std::string suco = ProdutoEsperado(R"(Suco\u0009laranja \u00bd)", "7891000300301", "R3");
  EXPECT_EQ(envios[0].Body, "[" + pao + "," + cafe + "," + suco + "]");

  // Only what the back-office reports as created is marked; the updated one goes again.
  EXPECT_EQ(Scalar("SELECT ENVIADO_SYNC FROM PRODUTO WHERE CODIGO = 1"), "N");
  // Codes 2 and 3 come back in "created", which the root log line below shows starting with
  // barcode 789100020…, so only those two are marked.
  EXPECT_EQ(Scalar("SELECT ENVIADO_SYNC FROM PRODUTO WHERE CODIGO = 2"), "S");
  EXPECT_EQ(Scalar("SELECT ENVIADO_SYNC FROM PRODUTO WHERE CODIGO = 3"), "S");
  EXPECT_TRUE(w->Falhas().empty());

  // Each product's JSON is logged on its own line under SINCRONIZACAO, while the root log holds a
  // single line for the whole reply.
  EXPECT_THAT(LogMessages("SINCRONIZACAO\\"),
              ElementsAre("Dados Retaguarda WEB " + pao, "Dados Retaguarda WEB " + cafe,
                          "Dados Retaguarda WEB " + suco));
  const auto root = LogMessages();
  ASSERT_EQ(root.size(), 1U);
  EXPECT_THAT(root[0],
              StartsWith(R"(Requisição sucedida: {"created":[{"codigo_barras":"789100020)"));
  // The timestamp comes from the fixture's clock, so the progress lines can be compared exactly.
  EXPECT_THAT(
      progress.Lines(),
      ElementsAre("10/03/2026 14:30:15 : Fim", "10/03/2026 14:30:15 : Sincronização concluída",
                  "10/03/2026 14:30:15 : Buscando produtos [ ATUALIZADOS ] "));
}

// With 600 pending rows and batches of 500, the run makes two POSTs: 500 products, then 100. The
// second batch starts with product 501.
TEST_F(TRetaguardaWebTest, EveryPendingProductGoesInBatchesOfFiveHundredInOneRun) {
  AddPendingProducts(600);
  auto w = Web();
  w->EnviarProdutoWeb(false);

  auto envios = web.Envios();
  ASSERT_EQ(envios.size(), 2U);
  EXPECT_EQ(nlohmann::json::parse(envios[0].Body).size(), 500U);
  EXPECT_EQ(nlohmann::json::parse(envios[1].Body).size(), 100U);
  EXPECT_EQ(nlohmann::json::parse(envios[1].Body)[0]["codigo_barras"], Barras(501));
  // On the first run the back-office creates every product, so none stays pending.
  EXPECT_EQ(Count("ENVIADO_SYNC = 'N'"), 0);

  // Products the back-office only updates stay pending, yet never hold back the rest: the next
  // run sends each of them once more, and ends.
  Exec("UPDATE PRODUTO SET ENVIADO_SYNC = 'N'");
  // On this run the back-office already knows all 600 and only updates them. The run must still
  // stop after one pass, resending the same two batches in the same order instead of fetching the
  // still-pending rows again.
  Web()->EnviarProdutoWeb(false);
  envios = web.Envios();
  ASSERT_EQ(envios.size(), 4U);
  EXPECT_EQ(envios[2].Body, envios[0].Body);
  EXPECT_EQ(envios[3].Body, envios[1].Body);
  EXPECT_EQ(Count("ENVIADO_SYNC = 'N'"), 600);
}

// Store id -1 blocks the send step, yet Executar still asks for the list at /api/produtos/-1/-1.
TEST_F(TRetaguardaWebTest, WithoutStoreIdNothingIsSentAndTheListIsStillAsked) {
  AddPendingProducts(2);
  web.simples.On("GET", "/api/produtos/-1/-1", StandInReply{.Status = 201});
  auto w = Web({-1, -1});
  w->Executar();

  EXPECT_TRUE(web.Envios().empty());
  EXPECT_EQ(Count("ENVIADO_SYNC = 'N'"), 2);
  EXPECT_THAT(progress.Lines(),
              ElementsAre("Informe o Identificador", "Sincronização | Bloqueada |"));
  // The GET for the list is the only request, so nothing was posted through any path.
  ASSERT_EQ(web.simples.RequestCount(), 1U);
  EXPECT_EQ(web.simples.Requests()[0].Path, "/api/produtos/-1/-1");
  // A 201 reply is logged as "nothing pending" with the status appended directly to the text.
  EXPECT_TRUE(Logged("Nenhuma atualização pendente201"));
}

// Every case starts with 600 pending rows. A transport error or a non-2xx status stops the step
// after the failing batch, while a 200 without "created" moves on to the next batch but marks
// nothing.
TEST_F(TRetaguardaWebTest, AFailedSendEndsTheStepAndMarksNothing) {
  struct Case {
    const char* name;
    std::function<void(BackOfficeStandIn&, EnderecosRetaguarda&, DeploymentSettings&)> arrange;
    size_t posts;          // how many batches reached the back-office
    const char* logStart;  // the root log's line
    bool failure;          // listed in Falhas
  };
  // The posts column follows from the 500-row batches. A 500 reply stops after the first batch
  // (1). A 200 that is not usable lets both batches go (2). Connection and TLS failures never
  // reach the back-office (0). Clearing CertificadosCA leaves the server certificate unverifiable,
  // so the TLS handshake fails.
  const Case cases[] = {
      {"status 500",
       [](auto& w, auto&, auto&) {
         w.seguro.On("POST", BackOfficeStandIn::kEnvio, StandInReply{.Status = 500});
       },
       1, "Erro na requisição POST: 500 - Internal Server Error", true},
      {"200 sem created",
       [](auto& w, auto&, auto&) {
         w.seguro.On("POST", BackOfficeStandIn::kEnvio, StandInReply{.Body = R"({"ok":true})"});
       },
       2, R"(Requisição sucedida: {"ok":true})", false},
      {"200 que não é JSON",
       [](auto& w, auto&, auto&) {
         w.seguro.On("POST", BackOfficeStandIn::kEnvio, StandInReply{.Body = "<html>ok</html>"});
       },
       2, "Requisição sucedida: <html>ok</html>", false},
      {"ninguém escuta",
       [](auto&, auto& enderecos, auto&) {
         // A free loopback port has no listener, so the connection fails before any HTTP exchange.
         enderecos.Envio = "https://127.0.0.1:" + std::to_string(harness::FreeLoopbackPort()) +
                           BackOfficeStandIn::kEnvio;
       },
       0, "Erro ao executar requisição: Falha na requisição HTTP: ", true},
      {"certificado não confiável", [](auto&, auto&, auto& s) { s.http.CertificadosCA.clear(); }, 0,
       "Erro ao executar requisição: Falha na conexão segura (TLS): ", true},
  };
  AddPendingProducts(600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own back-office, its own addresses and its own settings, so one case's
    // replies cannot leak into the next.
    BackOfficeStandIn backOffice;
    EnderecosRetaguarda enderecos = backOffice.Enderecos();
    DeploymentSettings s = settings;
    s.http.CertificadosCA = backOffice.seguro.CaFile();
    c.arrange(backOffice, enderecos, s);
    SetDeployment(s);
    // The logs are cleared so that the first root line is the one written by this case.
    std::filesystem::remove_all(platform::InWorkingDir("LOGS"));
    {
      // The inner block ends w's lifetime before the request and log checks run.
      TRetaguardaWeb w(dm, {25, 3}, enderecos, &clock);
      w.EnviarProdutoWeb(false);
      EXPECT_EQ(w.Falhas().empty(), !c.failure);
    }
    EXPECT_EQ(backOffice.Envios().size(), c.posts);
    const auto root = LogMessages();
    ASSERT_FALSE(root.empty());
    EXPECT_THAT(root.front(), StartsWith(c.logStart));
    // No case marks anything: all 600 rows stay 'N'.
    EXPECT_EQ(Count("ENVIADO_SYNC = 'N'"), 600);
  }
}

// Product 4 is inserted with no barcode at all. Products 1 and 2 have an empty and a
// whitespace-only barcode.
TEST_F(TRetaguardaWebTest, BlankBarcodesMarkNothing) {
  AddProduct(1, "", "Sem código");
  AddProduct(2, "   ", "Código em branco");
  AddProduct(3, "7891000300301", "Com código");
  Exec("INSERT INTO PRODUTO (CODIGO, UNIDADE, ENVIADO_SYNC) VALUES (4, 'UN', 'N')");

  // The back-office reports every barcode it got as created, the blank ones too.
  auto w = Web();
  // The back-office reports every barcode as created, blank ones included, yet only product 3 gets
  // marked. The other three stay 'N'.
  w->EnviarProdutoWeb(false);
  ASSERT_EQ(web.Envios().size(), 1U);
  EXPECT_THAT(web.Envios()[0].Body, HasSubstr(R"("codigo_barras":"")"));
  EXPECT_EQ(Scalar("SELECT ENVIADO_SYNC FROM PRODUTO WHERE CODIGO = 3"), "S");
  EXPECT_EQ(Count("ENVIADO_SYNC = 'N'"), 3);

  // The same by barcode alone.
  Exec("UPDATE PRODUTO SET ENVIADO_SYNC = 'N'");
  // Marking by a blank or whitespace-only barcode changes no row, so all four rows stay pending.
  w->AtualizarRegistroProduto("");
  w->AtualizarRegistroProduto("  ");
  EXPECT_EQ(Count("ENVIADO_SYNC = 'N'"), 4);
  // The reply lists "" and " " as created beside a real barcode, to check that blank entries in
  // "created" are skipped.
  web.seguro.On("POST", BackOfficeStandIn::kEnvio,
                StandInReply{.Body = R"({"created":[{"codigo_barras":""},{"codigo_barras":" "},)"
                                     R"({"codigo_barras":"7891000300301"}]})"});
  // EnviarNovos returns the HTTP status. Only the row with a real barcode is marked, leaving 3
  // pending.
  EXPECT_EQ(w->EnviarNovos("[]", ""), 200);
  EXPECT_EQ(Count("ENVIADO_SYNC = 'N'"), 3);
  EXPECT_EQ(Scalar("SELECT ENVIADO_SYNC FROM PRODUTO WHERE CODIGO = 3"), "S");
}

// For a barcode already in PRODUTO, only PR_VENDA and DESCRICAO change. Extra members such as
// "categoria" are ignored.
TEST_F(TRetaguardaWebTest, AKnownBarcodeGetsOnlyTheNewPriceAndName) {
  AddProduct(7, "7891000100103", "Pão de queijo", "S");
  const auto before = Row("CODIGO = 7");
  Lista({.Body = R"([{"codigo_barras":"7891000100103","nome":"Pão de queijo 100g",)"
                 R"("valor_unitario":"13.90","categoria":"padaria"}])"});

  auto w = Web();
  w->ReceberProdutos();

  auto after = Row("CODIGO = 7");
  EXPECT_EQ(after["PR_VENDA"], "13.9");
  EXPECT_EQ(after["DESCRICAO"], "Pão de queijo 100g");
  // The two expected changes are copied back from the earlier row, so the comparison then proves
  // that no other column moved.
  after["PR_VENDA"] = before.at("PR_VENDA");
  after["DESCRICAO"] = before.at("DESCRICAO");
  EXPECT_EQ(after, before);
  // The update creates no new row.
  EXPECT_EQ(Count("1 = 1"), 1);
  EXPECT_TRUE(Logged("Produto atualizado: 7891000100103"));
  EXPECT_TRUE(w->Falhas().empty());
  EXPECT_THAT(progress.Lines(), ElementsAre("10/03/2026 14:30:15 : Sincronização concluída"));
}

// The new code is the highest existing code plus one: 41 + 1 = 42.
TEST_F(TRetaguardaWebTest, ANewBarcodeIsInsertedWithTheNextCode) {
  AddProduct(41, "7891000100103", "Pão de queijo", "S");
  Lista({.Body = R"([{"codigo_barras":"7892000000019","nome":"Bolo de fubá",)"
                 R"("valor_unitario":"10.50"}])"});

  Web()->ReceberProdutos();

  const auto row = Row("CODBARRA = '7892000000019'");
  ASSERT_FALSE(row.empty());
  // Every other column gets a fixed default. DATA_ULT_ALTERACAO comes from the fixture's clock.
  // ENVIADO_SYNC is left unset, so it reads as empty text rather than 'N'.
  const std::map<std::string, std::string> expected = {
      {"CODIGO", "42"},
      {"ATIVO", "S"},
      {"DESCRICAO", "Bolo de fubá"},
      {"PR_VENDA", "10.5"},
      {"REMEDIO", "N"},
      {"GRADE", "N"},
      {"COMBUSTIVEL", "N"},
      {"PRODUTO_PESADO", "N"},
      {"PRECO_VARIAVEL", "N"},
      {"PAGA_COMISSAO", "N"},
      {"SERVICO", "N"},
      {"COMPOSICAO", "N"},
      {"RESTAUTANTE", "N"},
      {"EFISCAL", "S"},
      {"UNIDADE", "UN"},
      {"UNIDADE_TRIBUTARIA", "UN"},
      {"APLICACAO", ""},
      {"PR_CUSTO", "0"},
      {"QTD_ATUAL", "0"},
      {"ESTOQUE_INICIAL", "0"},
      {"QTD_MIN", "1"},
      {"MVA_NORMAL", "0"},
      {"DESCONTO", "0"},
      {"ORIGEM", "0"},
      {"MOTIVO_DESONERACAO", "9"},
      {"EMPRESA", "1"},
      {"FK_MARCA", "1"},
      {"GRUPO", "1"},
      {"ALIQ_ICM", "18"},  // the company's rate
      {"NCM", "00000000"},
      {"CSTIPI", "0"},
      {"CFOP", "5405"},
      {"CSTICMS", "060"},
      {"CSOSN", "500"},
      {"CSTE", "49"},
      {"CSTS", "49"},
      {"TIPO", "00-MERCADORIA PARA REVENDA"},
      {"DATA_ULT_ALTERACAO", "10/03/2026 14:30:15"},
      {"ENVIADO_SYNC", ""},
  };
  for (const auto& [column, value] : expected) {
    SCOPED_TRACE(column);
    EXPECT_EQ(row.at(column), value);
  }
  EXPECT_TRUE(Logged("Produto inserido: 7892000000019"));
}

// In each case the table must end as it started. A 201 counts as nothing to do, not as a failure.
// A 500, a JSON object or a body that is not JSON is recorded in Falhas.
TEST_F(TRetaguardaWebTest, AListThatCannotBeTakenWritesNothing) {
  struct Case {
    const char* name;
    StandInReply reply;
    const char* line;
    bool failure;
  };
  const Case cases[] = {
      {"201", {.Status = 201, .Body = "[]"}, "Nenhuma atualização pendente201", false},
      {"500", {.Status = 500}, "Erro na requisição GET: 500 - Internal Server Error", true},
      {"objeto",
       {.Body = R"({"codigo_barras":"7892000000019"})"},
       "Erro ao executar requisição: a resposta da retaguarda não é uma lista JSON",
       true},
      {"não é JSON",
       {.Body = "<html>"},
       "Erro ao executar requisição: a resposta da retaguarda não é uma lista JSON",
       true},
  };
  AddProduct(7, "7891000100103", "Pão de queijo", "S");
  const auto before = Row("1 = 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The logs are cleared in each pass, so ElementsAre sees only this case's line.
    std::filesystem::remove_all(platform::InWorkingDir("LOGS"));
    Lista(c.reply);
    auto w = Web();
    w->ReceberProdutos();
    EXPECT_THAT(LogMessages(), ElementsAre(c.line));
    EXPECT_EQ(w->Falhas().empty(), !c.failure);
    EXPECT_EQ(Row("1 = 1"), before);
  }
}

// Items are numbered from 1 in the messages. Item 1 updates code 1. Items 2 to 5 are skipped for a
// missing nome, a blank barcode, a price that is not a number and a value that is not an object.
// Item 6 is accepted with a numeric barcode and a numeric price.
TEST_F(TRetaguardaWebTest, OneBadProductNeverBlocksTheRest) {
  AddProduct(1, "7891000100103", "Pão de queijo", "S");
  AddProduct(2, "", "Sem código", "S");
  Lista({.Body = R"([{"codigo_barras":"7891000100103","nome":"Pão","valor_unitario":"1.5"},)"
                 R"({"codigo_barras":"7892000000019","valor_unitario":"3"},)"
                 R"({"codigo_barras":" ","nome":"Em branco","valor_unitario":"9"},)"
                 R"({"codigo_barras":"7892000000026","nome":"Caro","valor_unitario":"abc"},)"
                 R"(["7892000000033"],)"
                 R"({"codigo_barras":7892000000040,"nome":"Broa","valor_unitario":4.25}])"});

  auto w = Web();
  w->ReceberProdutos();

  EXPECT_EQ(Scalar("SELECT PR_VENDA FROM PRODUTO WHERE CODIGO = 1"), "1.5");
  EXPECT_EQ(Scalar("SELECT PR_VENDA FROM PRODUTO WHERE CODBARRA = '7892000000040'"), "4.25");
  EXPECT_EQ(Scalar("SELECT DESCRICAO FROM PRODUTO WHERE CODIGO = 2"), "Sem código");
  // The three rows are the two existing products plus Broa. None of the skipped items was written.
  EXPECT_EQ(Count("1 = 1"), 3);
  const std::vector<std::string> skipped = {
      R"(Produto recebido ignorado (item 2): membro "nome" ausente)",
      "Produto recebido ignorado (item 3): código de barras em branco",
      "Produto recebido ignorado (item 4): valor_unitario inválido: abc",
      "Produto recebido ignorado (item 5): o item não é um objeto JSON",
  };
  for (const auto& line : skipped) EXPECT_TRUE(Logged(line)) << line;
  // Falhas holds exactly the skipped-item messages, in list order.
  EXPECT_EQ(w->Falhas(), skipped);
  EXPECT_THAT(progress.Lines(), ElementsAre("10/03/2026 14:30:15 : Sincronização concluída"));
}

// The trigger's autonomous transaction commits its row at once under the code the insert is about
// to use. Bolo tries 11, collides with PDV-A and goes in at 12. Torta tries 13 and then 14, and
// each try creates a PDV-B row, so Torta is given up. Broa still goes in at 15.
TEST_F(TRetaguardaWebTest, ACodeTakenByTheStoreMeanwhileGetsOneMoreTry) {
  // The point of sale, working at the same time, commits a product under the code just read:
  // once for one barcode, at every try for the other.
  Exec(
      "CREATE TRIGGER PDV_CONCORRENTE FOR PRODUTO ACTIVE BEFORE INSERT POSITION 0 AS "
      "BEGIN "
      "  IF (NEW.CODBARRA = '7892000000019' AND "
      "      NOT EXISTS (SELECT 1 FROM PRODUTO WHERE CODBARRA STARTING WITH 'PDV-A')) THEN "
      "    IN AUTONOMOUS TRANSACTION DO "
      "      INSERT INTO PRODUTO (CODIGO, UNIDADE, CODBARRA) VALUES (NEW.CODIGO, 'UN', 'PDV-A'); "
      "  IF (NEW.CODBARRA = '7892000000026') THEN "
      "    IN AUTONOMOUS TRANSACTION DO "
      "      INSERT INTO PRODUTO (CODIGO, UNIDADE, CODBARRA) "
      "      VALUES (NEW.CODIGO, 'UN', 'PDV-B' || NEW.CODIGO); "
      "END");
  AddProduct(10, "7891000100103", "Pão de queijo", "S");
  Lista({.Body = R"([{"codigo_barras":"7892000000019","nome":"Bolo","valor_unitario":"10"},)"
                 R"({"codigo_barras":"7892000000026","nome":"Torta","valor_unitario":"20"},)"
                 R"({"codigo_barras":"7892000000033","nome":"Broa","valor_unitario":"5"}])"});

  auto w = Web();
  w->ReceberProdutos();

  EXPECT_EQ(Scalar("SELECT CODIGO FROM PRODUTO WHERE CODBARRA = 'PDV-A'"), "11");
  EXPECT_EQ(Scalar("SELECT CODIGO FROM PRODUTO WHERE CODBARRA = '7892000000019'"), "12");
  EXPECT_TRUE(Logged("Produto inserido: 7892000000019"));
  // Two tries, two codes taken: the product is given up, the next one still goes in.
  EXPECT_EQ(Count("CODBARRA STARTING WITH 'PDV-B'"), 2);
  EXPECT_EQ(Count("CODBARRA = '7892000000026'"), 0);
  ASSERT_EQ(w->Falhas().size(), 1U);
  EXPECT_THAT(w->Falhas()[0], StartsWith("Produto recebido ignorado (item 2): "));
  // The message for the given-up item carries the database error for the duplicate key.
  EXPECT_THAT(w->Falhas()[0], HasSubstr("PRIMARY or UNIQUE KEY"));
  EXPECT_EQ(Count("CODBARRA = '7892000000033'"), 1);
}

// EnviarProduto("") looks up the company by the CNPJ from EMPRESA and returns cliente_id as text,
// whether the id arrives as a number or as a string. A 404, a list or a null id gives "-1".
TEST_F(TRetaguardaWebTest, CompanyLookupGivesTheClientIdOrMinusOne) {
  struct Case {
    const char* name;
    StandInReply reply;
    const char* result;
    std::string line;
  };
  const Case cases[] = {
      {"encontrada",
       {.Body = R"({"cliente_nome":"Padaria São João","cliente_id":25})"},
       "25",
       R"(Requisição sucedida: {"cliente_nome":"Padaria São João","cliente_id":25})"},
      {"id em texto",
       {.Body = R"({"cliente_id":"31"})"},
       "31",
       R"(Requisição sucedida: {"cliente_id":"31"})"},
      {"404", {.Status = 404, .Body = "{}"}, "-1", "Erro na requisição GET: 404 - Not Found"},
      {"não é JSON", {.Body = "<html>"}, "", "Requisição sucedida: <html>"},
      {"lista",
       {.Body = "[25]"},
       "-1",
       "Erro ao executar requisição: a resposta da retaguarda não é um objeto JSON"},
      {"sem cliente_id",
       {.Body = R"({"cliente_nome":"x","cliente_id":null})"},
       "-1",
       R"(Erro ao executar requisição: membro "cliente_id" sem valor)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web.seguro.On("GET", "/api/empresas/12.345.678/0001-90", c.reply);
    auto w = Web();
    EXPECT_EQ(w->EnviarProduto(""), c.result);
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  const auto requests = web.seguro.Requests();
  // Each case makes exactly one GET.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ(requests[0].Path, "/api/empresas/12.345.678/0001-90");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");

  // No CNPJ, no request.
  Exec("UPDATE EMPRESA SET CNPJ = ''");
  EXPECT_EQ(Web()->EnviarProduto(""), "-1");
  EXPECT_TRUE(Logged("Erro ao executar requisição: CNPJ da empresa não cadastrado"));
  EXPECT_EQ(web.seguro.RequestCount(), std::size(cases));
}

// The POST never gets an answer. Stopping the token after the request has arrived must end
// Executar within 20 seconds.
TEST_F(TRetaguardaWebTest, AStopEndsARequestInProgress) {
  AddPendingProducts(3);
  web.seguro.On("POST", BackOfficeStandIn::kEnvio, StandInReply{.NeverAnswer = true});
  std::stop_source stop;
  auto w = Web();
  w->Parar = stop.get_token();
  auto run = std::async(std::launch::async, [&] { w->Executar(); });
  ASSERT_TRUE(harness::WaitUntil([&] { return web.seguro.RequestCount() == 1; }));
  stop.request_stop();
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // The interruption is recorded as the only failure, nothing is marked, and the run ends before
  // it asks for the list.
  EXPECT_THAT(w->Falhas(), ElementsAre("Erro ao executar requisição: Requisição interrompida"));
  EXPECT_EQ(Count("ENVIADO_SYNC = 'N'"), 3);
  EXPECT_EQ(web.simples.RequestCount(), 0U);
}

// DoHost builds all three addresses from one host. Sending and company lookup use https, while the
// list is read over http.
TEST(EnderecosRetaguarda, AreMadeFromTheHost) {
  const auto e = EnderecosRetaguarda::DoHost("retaguarda.example.com.br");
  EXPECT_EQ(e.Envio, "https://retaguarda.example.com.br/api/produtos/insert-or-update");
  EXPECT_EQ(e.Recebimento, "http://retaguarda.example.com.br/api/produtos/");
  EXPECT_EQ(e.Empresas, "https://retaguarda.example.com.br/api/empresas/");
}

}  // namespace
