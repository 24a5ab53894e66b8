/*
 * Tests TBpoIntegrar, which reads the point-of-sale database and posts three JSON documents
 * (products, receipts and cash movements), each after its own GET /auth, and the BpoService that
 * runs it as a pass or through menu commands. The fixture switches the export on with
 * INTEGRACAO_BPO in configuracao.ini, answers /auth with a bearer token and each /pdv POST with
 * 201. Tests check the recorded requests, the posted bodies, the SINCRONIZACAO log and the
 * progress lines. DuasVendas builds the shared day of sales, and BpoServiceTest drives the same
 * work through the service, including stop requests and period options.
 */
#include "exports/TBpoIntegrar.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "SalesDatabaseTest.h"
#include "harness/Harness.h"
#include "platform/IniFile.h"
#include "text/Errors.h"

using harness::RecordedRequest;
using harness::StandInReply;

namespace {

// The last test checks that neither this password nor the token below ever appears in any log
// file.
constexpr const char* kSenha = "AbCdEfGhIjKlMnOpQrStUvWxYzAbCdEfGhIjKlMnOpQrStUvWx";
constexpr const char* kCliente = "3f2b8c1e-7a4d-4e9b-b1c2-9d8e7f6a5b4c";
constexpr const char* kToken = "eyJhbGciOiJIUzI1NiJ9.bpo-teste.assinatura";

class TBpoIntegrarTest : public SalesDatabaseTest {
 protected:
  // Runs from SalesDatabaseTest::SetUp before the data module opens, so the export reads these
  // values from the deployment settings.
  void Configure(DeploymentSettings& s) override {
    s.bpo.URL = web.Url();
    s.bpo.Senha = kSenha;
    s.bpo.Cliente = kCliente;
  }

  // Switches the export on and registers default answers. Tests that need another answer register
  // the same route again with web.On.
  void SetUp() override {
    SalesDatabaseTest::SetUp();
    Ligar("1");
    web.On("GET", "/auth",
           StandInReply{.Body = std::string(R"({"access_token":")") + kToken +
                                R"(","token_type":"bearer","expires_in":3600})",
                        .ContentType = "application/json"});
    // The default replies use 201 because a 200 is logged as not accepted, as
    // ARefusedPostIsLoggedWithItsStatus shows.
    for (const char* path : {"/pdv/produto", "/pdv/comprovante", "/pdv/movimento_caixa"}) {
      web.On("POST", path, StandInReply{.Status = 201, .Body = R"({"ok":true})"});
    }
  }

  // The switch test shows that 1 and 2 turn the export on while 0, the word true and a missing key
  // do not.
  void Ligar(const std::string& valor) const {
    IniFile(scratch / "configuracao.ini").WriteString("GERAL", "INTEGRACAO_BPO", valor);
  }

  // The body posted to /pdv/<documento>, without the CR LF that ends it.
  [[nodiscard]] std::string Documento(const std::string& documento) const {
    // Returns the first POST to that path, so a test that posts a document more than once reads
    // only the earliest body.
    for (const RecordedRequest& r : web.Requests()) {
      if (r.Method == "POST" && r.Path == "/pdv/" + documento) {
        EXPECT_TRUE(r.Body.ends_with("\r\n"));
        // Drops the two trailing bytes checked just above.
        return r.Body.substr(0, r.Body.size() - 2);
      }
    }
    // The test fails but goes on with an empty string, which DocumentoJson cannot parse, so
    // nlohmann::json::parse throws.
    ADD_FAILURE() << "nada enviado a /pdv/" << documento;
    return {};
  }
  [[nodiscard]] nlohmann::json DocumentoJson(const std::string& documento) const {
    return nlohmann::json::parse(Documento(documento));
  }

  // The operacaoId of every cash movement sent.
  [[nodiscard]] std::vector<std::int64_t> Operacoes() const {
    std::vector<std::int64_t> ids;
    // Each cash row's operacaoId is a JSON number and converts straight to int64. The result keeps
    // the order in which the rows were posted.
    for (const auto& row : DocumentoJson("movimento_caixa")) ids.push_back(row["operacaoId"]);
    return ids;
  }

  // Two products, a closed opening, a sale with two item lines and one without items.
  void DuasVendas() const {
    // Only product 7 gets category 1 and an NCM. Product 8 keeps both NULL, which the documents
    // show as empty strings.
    Exec("INSERT INTO CATEGORIA (CAT_001, EMP_001, CAT_002) VALUES (1, 1, 'PÃES')");
    InserirProduto(7, "PÃO DE QUEIJO", "1", "'19059090'");
    InserirProduto(8, "CAFÉ");
    InserirCaixa({});
    InserirVenda({.id = 101});
    // The first line totals 3 × 2.5 = 7.5 and the second 1 × 38 = 38, so together they give 45.5,
    // the sale total and its cash movement.
    InserirItem({.venda = 101, .sequencia = 1, .produto = 7, .quantidade = "3", .unitario = "2.5"});
    InserirItem(
        {.venda = 101, .sequencia = 2, .produto = 8, .unitario = "38", .acrescimo = "NULL"});
    InserirMovimento("101", "45.5");
    // Sale 102 has a movement with payment form 3 but no items, so it appears in the cash document
    // and not among the receipts.
    InserirVenda({.id = 102, .quando = "2026-03-10 13:00:00", .total = "12"});
    InserirMovimento("102", "12", 3, 10, "2026-03-10 13:00:00");
  }

  // Builds an exporter with no progress view and the fixture's fixed clock.
  TBpoIntegrar Bpo() { return TBpoIntegrar(*dm, nullptr, {}, &clock); }
};

// Returns empty when what is absent from text, otherwise a message naming it, so a failing
// EXPECT_EQ shows which string was found.
std::string Sem(const std::string& text, const std::string& what) {
  return text.find(what) == std::string::npos ? "" : "o log contém " + what;
}

TEST_F(TBpoIntegrarTest, ExportsProductsReceiptsAndCashEachAfterItsOwnAuthentication) {
  DuasVendas();
  harness::ProgressRecorder progress;
  TBpoIntegrar bpo(*dm, &progress, {}, &clock);

  bpo.Executar();

  const auto requests = web.Requests();
  // Three documents, each after its own authentication, give six requests, with /auth at every
  // even index.
  ASSERT_EQ(requests.size(), 6u);
  const std::vector<std::string> paths = {
      "/auth", "/pdv/produto", "/auth", "/pdv/comprovante", "/auth", "/pdv/movimento_caixa"};
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(requests[i].Path, paths[i]);
    if (i % 2 == 0) {
      EXPECT_EQ(requests[i].Method, "GET");
      // Authentication sends the password and client id in the query and no Authorization header.
      // The posts send the bearer token and the company's CNPJ, with its slash percent-encoded.
      EXPECT_EQ(requests[i].Query, std::string("password=") + kSenha + "&cliente=" + kCliente);
      EXPECT_FALSE(requests[i].HasHeader("Authorization"));
    } else {
      EXPECT_EQ(requests[i].Method, "POST");
      EXPECT_EQ(requests[i].Query, "cnpj=12.345.678%2F0001-90");
      EXPECT_EQ(requests[i].Header("Authorization"), std::string("Bearer ") + kToken);
      EXPECT_EQ(requests[i].Header("Content-Type"), "application/json; charset=UTF-8");
    }
  }

  EXPECT_EQ(
      Documento("produto"),
      R"([{"id":"7","sku":"7","name":"P\u00c3O DE QUEIJO","ncm":"19059090","unidade":"UN",)"
      R"("unitario":0,"imagem":"","codGrupo":"1","grupoNome":"P\u00c3ES",)"
      R"("loja":"Padaria S\u00e3o Jo\u00e3o Ltda"},)"
      R"({"id":"8","sku":"8","name":"CAF\u00c9","ncm":"","unidade":"UN","unitario":0,)"
      R"("imagem":"","codGrupo":"","grupoNome":"","loja":"Padaria S\u00e3o Jo\u00e3o Ltda"}])");

  // Sale 102 has no item rows: no receipt. The line total is unit price times quantity.
  const std::string tributos = R"("unitario":0,"quantidade":0,"servico":0,"baseIcms":0,)";
  const std::string fiscais =
      R"("prodOrigem":"","cfop":"","cstIcms":"","aliquotaIcmsIss":0,"cstPis":"","aliqPis":0,)"
      R"("cstCofins":"","aliquotaCofins":0,"reducaoBcIcms":0,"codigoBeneficioFiscal":"",)"
      R"("vlDesoneracaoIcms":0,"motivoDesoneracaoIcms":"",)";
  // Only sale 101 yields a receipt, and the first subitem's total of 7.5 is its quantity 3 times
  // the unit price 2.5.
  EXPECT_EQ(Documento("comprovante"),
            R"([{"id":"101","codigo":"","tipo":"","chaveacesso":"","protocolonfe":"",)"
            R"("datavenda":"2026-03-10","horavenda":"12:30:00","datacontabil":"2026-03-10",)"
            R"("dataemissao":"2026-03-10","pontoVendaId":"","pontoVendaNome":"","numeromesa":"",)"
            R"("quantidadepessoa":0,"loja":"","total":45.5,"servico":0,"codigo_atendente":"1",)"
            R"("nomeatendente":"ADMINISTRADOR","status":"","operacaoid":"101","modovenda":"PC",)"
            R"("turno":"1","canalvenda":{"id":"0","descricao":"PC"},)"
            R"("empresa":{"id":"1","razao_social":"Padaria S\u00e3o Jo\u00e3o Ltda",)"
            R"("cnpj":"12.345.678/0001-90","nomefantasia":"Padaria S\u00e3o Jo\u00e3o"},)"
            R"("produtos":[{"id":"7","sku":"7","descricao":"P\u00c3O DE QUEIJO",)" +
                tributos + R"("codNcm":"19059090",)" + fiscais +
                R"("cancelado":false,"imagem":"","observacao":"","grupoNome":"P\u00c3ES",)"
                R"("codigo_atendente":"1","nomeatendente":"ADMINISTRADOR","subitems":[{"id":"7",)"
                R"("sku":"","descricao":"P\u00c3O DE QUEIJO","quantidade":3,"unitario":2.5,)"
                R"("servico":0,"total":7.5,"cancelado":false,"imagem":""}]},)"
                R"({"id":"8","sku":"8","descricao":"CAF\u00c9",)" +
                tributos + R"("codNcm":"",)" + fiscais +
                R"("acrescimo":0,"imagem":"","observacao":"","codGrupo":0,"codigo_atendente":"1",)"
                R"("nomeatendente":"ADMINISTRADOR","subitems":[{"id":"8","sku":"",)"
                R"("descricao":"CAF\u00c9","quantidade":1,"unitario":38,"servico":0,"total":38,)"
                R"("cancelado":false,"imagem":""}]}],)"
                R"("pagamento":{"id":"1","total":45.5,"troco":0,"status":"","metodo":"",)"
                R"("autorizacao":"","nsu":"","credenciadora":"","bandeira":"","adquirente":""}}])");

  // Accents travel unescaped in the cash document; each row counts its own payment id.
  const std::string caixa =
      R"({"id":"10","redeId":"1","rede":"","lojaId":1,"loja":"Padaria São João Ltda",)"
      R"("hora":"12","idAtendente":1,"codAtendente":1,"nomeAtendente":"ADMINISTRADOR",)"
      R"("vlDesconto":0,"vlAcrescimo":0,"vlServicorecebido":0,"vlConsumacaorecebido":0,)"
      R"("vlTrococontravale":0,"vlTrocodinheiro":0,"vlTrocorepique":0,"vlTaxaentrega":0,)"
      R"("numPessoas":0,"operacaoId":OP,"maquinaId":0,"nomeMaquina":"teste",)"
      R"("caminhoMaquina":"teste","dataContabil":"2026-03-10","meiosPagamento":[{"id":"N",)"
      R"("codigo":"N","nome":"não informado","redeId":"1","bandeira":"","tipoCartao":"",)"
      R"("idAtendente":1,"codAtendente":"1","nomeAtendente":"ADMINISTRADOR","autorizacao":"",)"
      R"("nsu":"","credenciadora":""}],"consumidores":[{"id":"1","documento":"","tipo":""}],)"
      R"("statusComprovante":[{"id":"1","numero":"","chave":"","status":"","ressalva":""}]})";
  // Fills the template for one row. The operation id replaces OP, then the first two quoted N, the
  // payment means id and codigo, become the row's own counter: 1 for the first row and 2 for the
  // second.
  auto linha = [&](const std::string& op, const std::string& n) {
    std::string text = caixa;
    text.replace(text.find("OP"), 2, op);
    text.replace(text.find("\"N\""), 3, "\"" + n + "\"");
    text.replace(text.find("\"N\""), 3, "\"" + n + "\"");
    return text;
  };
  EXPECT_EQ(Documento("movimento_caixa"), "[" + linha("101", "1") + "," + linha("102", "2") + "]");

  const auto lines = progress.Lines();
  ASSERT_FALSE(lines.empty());
  // Progress lines are kept newest first, so the last element is the first step and the front is
  // the final Fim line carrying the cash document.
  EXPECT_TRUE(lines.back().ends_with(" : Iniciando Busca de Produtos"));
  EXPECT_TRUE(lines.front().starts_with("10/03/2026 15:00:00 : Fim[{\"id\":\"10\""));
  // The manual-period flag is still false after a run without a manual period.
  EXPECT_FALSE(bpo.PeriodoBPOManual);
}

TEST_F(TBpoIntegrarTest, SendsNothingUnlessTheSettingsFileSwitchesItOn) {
  DuasVendas();
  struct Case {
    const char* name;
    const char* valor;  // nullptr: no key at all
    bool envia;
  } cases[] = {
      {"sem a chave", nullptr, false},
      {"zero", "0", false},
      {"a palavra true", "true", false},
      {"um", "1", true},
      {"dois", "2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first keeps one case's value from carrying over into the next. The first
    // case then runs with no key at all.
    std::filesystem::remove(scratch / "configuracao.ini");
    if (c.valor) Ligar(c.valor);
    const size_t antes = web.RequestCount();

    Bpo().Executar();

    // When the export is on, a run makes six requests, three authentications and three posts; when
    // off it makes none. The service's Desligado agrees with the same file.
    EXPECT_EQ(web.RequestCount() - antes, c.envia ? 6u : 0u);
    EXPECT_EQ(BpoService().Desligado(*dm, settings).empty(), c.envia);
  }
}

TEST_F(TBpoIntegrarTest, ADayWithoutSalesSendsEmptyArrays) {
  // Even with no rows, each document is still posted, as an empty JSON array.
  Bpo().Executar();

  EXPECT_EQ(Documento("produto"), "[]");
  EXPECT_EQ(Documento("comprovante"), "[]");
  EXPECT_EQ(Documento("movimento_caixa"), "[]");
}

TEST_F(TBpoIntegrarTest, CashMovementsLeaveOutUnfinishedAndCancelledSales) {
  InserirCaixa({});
  struct Case {
    std::int64_t venda;
    int situacao;
    const char* finalizou;
    bool enviada;
  } cases[] = {
      {201, 1, "NULL", true},   {202, 2, "NULL", false},   {203, 6, "NULL", false},
      {204, 8, "NULL", false},  {205, 19, "FALSE", false}, {206, 19, "TRUE", true},
      {207, 21, "NULL", false}, {208, 5, "NULL", true},
  };
  std::vector<std::int64_t> esperadas;
  // Situations 1 and 5, and 19 with a finished order, are sent. Situations 2, 6, 8 and 21, and 19
  // with FALSE, are left out.
  for (const Case& c : cases) {
    InserirVenda({.id = c.venda, .situacao = c.situacao, .finalizouEncomenda = c.finalizou});
    InserirMovimento(std::to_string(c.venda), "10");
    if (c.enviada) esperadas.push_back(c.venda);
  }
  // A movement without a sale counts as a finished one but is no operation to send.
  InserirMovimento("NULL", "50");
  // Another day's opening is outside the period.
  InserirCaixa({.id = 11, .abertura = "2026-03-09 08:00:00"});
  // Opening 11 began the day before the clock's day, so its sale 209 falls outside the default
  // period.
  InserirVenda({.id = 209, .quando = "2026-03-09 10:00:00", .caixa = 11});
  InserirMovimento("209", "10", 1, 11, "2026-03-09 10:00:00");

  Bpo().Executar();

  // The expected ids follow the order in which the sales were inserted.
  EXPECT_EQ(Operacoes(), esperadas);
}

TEST_F(TBpoIntegrarTest, ThePeriodCoversReceiptsAndCashInOneRunAndEndsWithIt) {
  DuasVendas();
  InserirCaixa(
      {.id = 11, .abertura = "2026-03-02 08:00:00", .fechamento = "'2026-03-02 20:00:00'"});
  InserirVenda({.id = 301, .quando = "2026-03-02 09:15:00", .total = "10", .caixa = 11});
  InserirItem({.venda = 301, .produto = 8});
  InserirMovimento("301", "10", 1, 11, "2026-03-02 09:15:00");
  TBpoIntegrar bpo = Bpo();
  // With the flag set, DataInicialBPO and DataFinalBPO choose the days for both the receipts and
  // the cash in this run.
  bpo.PeriodoBPOManual = true;
  bpo.DataInicialBPO = TDateTime::FromParts(2026, 3, 1);
  bpo.DataFinalBPO = TDateTime::FromParts(2026, 3, 5);

  bpo.Executar();

  const auto comprovantes = DocumentoJson("comprovante");
  ASSERT_EQ(comprovantes.size(), 1u);
  EXPECT_EQ(comprovantes[0]["id"], "301");
  EXPECT_EQ(comprovantes[0]["datavenda"], "2026-03-02");
  // Only opening 11 falls in the chosen days, so today's sales 101 and 102 are absent from both
  // documents.
  EXPECT_EQ(Operacoes(), (std::vector<std::int64_t>{301}));
  EXPECT_EQ(DocumentoJson("movimento_caixa")[0]["dataContabil"], "2026-03-02");
  // The run clears the flag, so a later run falls back to the default period.
  EXPECT_FALSE(bpo.PeriodoBPOManual);
}

TEST_F(TBpoIntegrarTest, NullAndNonNumericValuesStillGiveValidJsonWithZero) {
  // An opening without a user, still open (no closing date), and a sale without surcharge.
  InserirProduto(8, "CAFÉ");
  // An opening with a NULL user and a NULL closing still yields numbers or empty strings in the
  // JSON, never null.
  InserirCaixa({.fechamento = "NULL", .usuario = "NULL"});
  InserirVenda({.id = 101, .acrescimo = "NULL"});
  InserirItem({.venda = 101, .produto = 8, .desconto = "NULL"});
  InserirMovimento("101", "10");

  Bpo().Executar();

  const auto caixa = DocumentoJson("movimento_caixa");
  ASSERT_EQ(caixa.size(), 1u);
  // The numeric attendant fields become 0, while codAtendente inside the payment means is text and
  // becomes empty.
  EXPECT_EQ(caixa[0]["idAtendente"], 0);
  EXPECT_EQ(caixa[0]["codAtendente"], 0);
  EXPECT_EQ(caixa[0]["meiosPagamento"][0]["idAtendente"], 0);
  EXPECT_EQ(caixa[0]["meiosPagamento"][0]["codAtendente"], "");
  // With no closing date the accounting date is an empty string.
  EXPECT_EQ(caixa[0]["dataContabil"], "");
  const auto comprovante = DocumentoJson("comprovante").at(0);
  EXPECT_EQ(comprovante["acrescimo"], 0);
  // In this case servico is missing from the receipt, cancelado from the product and total from
  // the subitem, although all three appear in the first test's document.
  EXPECT_FALSE(comprovante.contains("servico"));
  const auto produto = comprovante["produtos"].at(0);
  EXPECT_EQ(produto["desconto"], 0);
  EXPECT_FALSE(produto.contains("cancelado"));
  EXPECT_EQ(produto["subitems"][0]["desconto"], 0);
  EXPECT_FALSE(produto["subitems"][0].contains("total"));
  // The empty user is also logged together with the opening and the operation it belongs to.
  EXPECT_NE(
      LogText("SINCRONIZACAO").find("BPO: caixa 10, operação 101: id_usuario vazio; enviado 0"),
      std::string::npos);
}

TEST_F(TBpoIntegrarTest, AFailedAuthenticationPostsNothingAndSaysWhy) {
  InserirProduto(8, "CAFÉ");
  struct Case {
    const char* name;
    StandInReply reply;
  } cases[] = {
      {"erro 500", {.Status = 500, .Body = "falha interna"}},
      {"sem access_token", {.Body = R"({"erro":"senha inválida"})"}},
      {"access_token nulo", {.Body = R"({"access_token":null})"}},
      {"não é JSON", {.Body = "<html>manutenção</html>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(scratch / "LOGS");
    web.On("GET", "/auth", c.reply);
    const size_t antes = web.RequestCount();
    TBpoIntegrar bpo = Bpo();
    // Direct calls skip Executar, so the company data is loaded here by hand.
    bpo.buscarDadosEmpresa();

    // EnviarProduto returns false when authentication gives no token. ExportarProduto then tries
    // once more, which makes two /auth requests and no POST.
    EXPECT_FALSE(bpo.EnviarProduto("[]"));
    bpo.ExportarProduto(false);

    const auto requests = web.Requests();
    ASSERT_EQ(requests.size() - antes, 2u);
    EXPECT_EQ(requests[antes].Path, "/auth");
    EXPECT_EQ(requests[antes + 1].Path, "/auth");
    const auto log = LogLines("SINCRONIZACAO");
    // Each failed attempt logs the same line once, stamped with the fixed clock. This holds for
    // all four kinds of reply, including the 500.
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "2026-03-10 15:00:00 - BPO: produto não enviado: a autenticação não "
                         "devolveu um token de acesso"),
              2);
  }
}

TEST_F(TBpoIntegrarTest, AnAnswerThatIsJsonButNoObjectFailsTheRun) {
  web.On("GET", "/auth", StandInReply{.Body = R"(["tok"])"});

  // A reply that parses as JSON but is an array rather than an object raises EConvertError out of
  // Executar instead of being logged. Nothing is sent after that first /auth.
  EXPECT_THROW(Bpo().Executar(), EConvertError);
  EXPECT_EQ(web.RequestCount(), 1u);
}

TEST_F(TBpoIntegrarTest, ARefusedPostIsLoggedWithItsStatus) {
  web.On("POST", "/pdv/comprovante", StandInReply{.Status = 500, .Body = R"({"erro":"x"})"});
  // A 200 is not taken as accepted, so the cash post is logged as refused. The product post keeps
  // the default 201 and logs nothing.
  web.On("POST", "/pdv/movimento_caixa", StandInReply{.Status = 200});

  Bpo().Executar();

  const std::string log = LogText("SINCRONIZACAO");
  EXPECT_EQ(log.find("BPO: produto não aceito"), std::string::npos);
  EXPECT_NE(log.find("BPO: comprovante não aceito: HTTP 500"), std::string::npos);
  EXPECT_NE(log.find("BPO: movimento_caixa não aceito: HTTP 200"), std::string::npos);
  // The refused reply's body is logged together with its status.
  EXPECT_NE(log.find(R"({"erro":"x"})"), std::string::npos);
}

TEST_F(TBpoIntegrarTest, TheProductsOfOneSaleAreThoseOfItsReceipt) {
  DuasVendas();
  TBpoIntegrar bpo = Bpo();
  bpo.Executar();

  // Building the products of sale 101 on their own gives the same array that is embedded in its
  // posted receipt.
  EXPECT_EQ(nlohmann::json::parse(bpo.ExportarComprovanteProduto(101)),
            DocumentoJson("comprovante")[0]["produtos"]);
}

TEST_F(TBpoIntegrarTest, MarkingProductsAsSentTouchesEveryProduct) {
  InserirProduto(7, "PÃO");
  InserirProduto(8, "CAFÉ");
  // SINCRONIZADOBPO is set to 1 on every product, not only on products that belong to a sale.
  Bpo().AtualizarRegistroProduto();

  EXPECT_EQ(Column("SELECT SINCRONIZADOBPO FROM MATERIAIS ORDER BY MAT_001"),
            (std::vector<std::string>{"1", "1"}));
  // The query text takes an idvenda parameter. For sale 1, which has no items here, it returns no
  // rows.
  Query existe(dm->conexao);
  existe.SetSQL(Bpo().SQLExisteProdutoComprovante());
  existe.ParamByName("idvenda").SetLargeInt(1);
  existe.Open();
  EXPECT_TRUE(existe.Eof());
}

TEST_F(TBpoIntegrarTest, NoPasswordOrTokenReachesALog) {
  DuasVendas();
  Bpo().Executar();

  std::string logs;
  // Reads every file under LOGS, including subfolders, so a password or token written to any log
  // folder is caught.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch / "LOGS")) {
    if (entry.is_regular_file()) logs += harness::ReadFile(entry.path());
  }
  EXPECT_EQ(Sem(logs, kSenha), "");
  EXPECT_EQ(Sem(logs, kToken), "");
}

// --- The service ---------------------------------------------------------------------------------

class BpoServiceTest : public TBpoIntegrarTest {
 protected:
  void Run(const std::string& caption, std::map<std::string, std::string> options = {}) {
    // Passes the fixture's clock so that the default period is fixed.
    RunService(BpoService(&clock), caption, std::move(options));
  }
  // Paths of the POSTs only, in order, leaving out /auth.
  [[nodiscard]] std::vector<std::string> Posts() const {
    std::vector<std::string> paths;
    for (const auto& r : web.Requests()) {
      if (r.Method == "POST") paths.push_back(r.Path);
    }
    return paths;
  }
};

TEST_F(BpoServiceTest, DescribesItselfForTheRunner) {
  const ServiceDefinition d = BpoService();
  EXPECT_EQ(d.Comando, "bpo");
  EXPECT_EQ(d.ChaveIntervalo, "BPO");
  // The interval is 86400 seconds, one pass a day.
  EXPECT_EQ(d.IntervaloPadrao, 86400);
  EXPECT_EQ(d.Grupo, "Funções BPO");
  std::vector<std::string> captions;
  for (const auto& c : d.Comandos) captions.push_back(c.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Enviar TUDO", "Enviar Período", "Enviar Produtos",
                                                "Enviar Comprovantes", "Enviar Movimento CAIXA"}));
  DeploymentSettings semEndereco = settings;
  // Without a URL the service reports itself off, whatever configuracao.ini says.
  semEndereco.bpo.URL.clear();
  EXPECT_NE(d.Desligado(*dm, semEndereco), "");
}

TEST_F(BpoServiceTest, EachMenuCommandSendsItsOwnDocument) {
  struct Case {
    const char* caption;
    std::vector<std::string> posts;
  } cases[] = {
      {"Enviar Produtos", {"/pdv/produto"}},
      {"Enviar Comprovantes", {"/pdv/comprovante"}},
      {"Enviar Movimento CAIXA", {"/pdv/movimento_caixa"}},
      {"Enviar TUDO", {"/pdv/produto", "/pdv/comprovante", "/pdv/movimento_caixa"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The web server keeps requests across cases, so counting first lets each case compare only
    // its own posts.
    const size_t antes = Posts().size();
    Run(c.caption);
    const auto posts = Posts();
    EXPECT_EQ(std::vector<std::string>(posts.begin() + static_cast<long>(antes), posts.end()),
              c.posts);
  }
}

TEST_F(BpoServiceTest, APassWithoutOptionsCoversTheDayBeforeAndToday) {
  DuasVendas();  // today
  InserirCaixa({.id = 11, .abertura = "2026-03-09 08:00:00"});
  InserirCaixa({.id = 12, .abertura = "2026-03-08 08:00:00"});
  for (const auto& [venda, dia, caixa] : {std::tuple{301, "2026-03-09", 11},
                                          std::tuple{401, "2026-03-08", 12}}) {
    const std::string quando = std::string(dia) + " 21:30:00";
    InserirVenda({.id = venda, .quando = quando, .caixa = caixa});
    InserirItem({.venda = venda, .produto = 8});
    InserirMovimento(std::to_string(venda), "10", 1, caixa, quando);
  }

  Run("");

  std::vector<std::string> recibos;
  for (const auto& r : DocumentoJson("comprovante")) recibos.push_back(r["id"]);
  EXPECT_EQ(recibos, (std::vector<std::string>{"101", "301"}));
  // Receipts cover the day before and today but not two days back (401). Among the cash rows,
  // operation 301 from the day before comes ahead of today's 101 and 102.
  EXPECT_EQ(Operacoes(), (std::vector<std::int64_t>{301, 101, 102}));
}

TEST_F(BpoServiceTest, ThePeriodOptionsChooseTheDaysAndBadOnesAreRefused) {
  DuasVendas();
  InserirVenda({.id = 301, .quando = "2026-03-02 09:15:00", .total = "10"});
  InserirItem({.venda = 301, .produto = 8});

  // The de and ate options take ISO dates, and only sale 301 falls in the chosen days.
  Run("Enviar Período", {{"de", "2026-03-01"}, {"ate", "2026-03-05"}});
  const auto comprovantes = DocumentoJson("comprovante");
  ASSERT_EQ(comprovantes.size(), 1u);
  EXPECT_EQ(comprovantes[0]["id"], "301");

  const size_t antes = web.RequestCount();
  // A non-ISO date, an ate without a de, and a de after the ate are each refused with
  // EConvertError.
  EXPECT_THROW(Run("", {{"de", "01/03/2026"}}), EConvertError);
  EXPECT_THROW(Run("", {{"ate", "2026-03-05"}}), EConvertError);
  EXPECT_THROW(Run("", {{"de", "2026-03-05"}, {"ate", "2026-03-01"}}), EConvertError);
  // None of the three refused runs made any request.
  EXPECT_EQ(web.RequestCount(), antes);
}

// Asks the run to stop when a progress line says so.
class StopAt final : public ProgressView {
 public:
  // Keeps a reference to the stop source, which must outlive this view.
  StopAt(std::stop_source& stop, std::string text) : FStop(stop), FText(std::move(text)) {}
  void InsertLine(const std::string& line) override {
    // Matches on the end of the line because each progress line starts with a time stamp.
    if (line.ends_with(FText)) FStop.request_stop();
  }
  // Only InsertLine can trigger the stop; the other view calls are ignored.
  void AppendLine(const std::string&) override {}
  void Clear() override {}

 private:
  std::stop_source& FStop;
  std::string FText;
};

// The documents still waiting in the temporary folder from this process.
size_t DocumentosTemporarios() {
  // The file names carry this process's id, so documents left by other processes in the shared
  // temp folder are not counted.
  const std::string prefix = "brisane-documento-" + std::to_string(::getpid()) + "-";
  size_t n = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    n += e.path().filename().string().starts_with(prefix) ? 1 : 0;
  }
  return n;
}

TEST_F(BpoServiceTest, AStopEndsTheRunBeforeTheNextDocumentIsPosted) {
  DuasVendas();
  struct Case {
    const char* name;
    const char* linha;  // the progress line that asks for the stop; empty: before the run
    std::vector<std::string> posts;
  } cases[] = {
      {"antes do passe", "", {}},
      {"lendo os comprovantes", "Iniciando Busca dos comprovantes vendas", {"/pdv/produto"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t antes = Posts().size();
    std::stop_source stop;
    StopAt progress(stop, c.linha);
    // With an empty line the stop is requested before the pass, so nothing is posted. Otherwise
    // the stop comes when reading the receipts starts, after the products were already posted.
    if (std::string(c.linha).empty()) stop.request_stop();
    ServiceContext ctx{*dm, &progress, stop.get_token(), {}, {}};

    BpoService().Executar(ctx);

    const auto posts = Posts();
    EXPECT_EQ(std::vector<std::string>(posts.begin() + static_cast<long>(antes), posts.end()),
              c.posts);
    // Either way, no temporary document file is left behind after the stop.
    EXPECT_EQ(DocumentosTemporarios(), 0u);
  }
}

TEST_F(TBpoIntegrarTest, ALargeDocumentShowsItsStartAndSizeInsteadOfAllOfIt) {
  // Inserts 200 products with long names so the product document grows past 16 KiB.
  Exec(
      "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 200) DO BEGIN "
      "INSERT INTO MATERIAIS (MAT_001, EMP_001, MAT_003, UNI_001) VALUES (:i, 1, "
      "'PRODUTO DE NOME COMPRIDO ' || :i, 1); i = i + 1; END END");
  harness::ProgressRecorder progress;
  TBpoIntegrar bpo(*dm, &progress, {}, &clock);
  bpo.buscarDadosEmpresa();

  bpo.ExportarProduto(false);

  const std::string enviado = Documento("produto");
  ASSERT_GT(enviado.size(), 16u * 1024);
  // The front progress line is the newest one, the Fim line.
  const std::string fim = progress.Lines().at(0);
  const std::string prefixo = "10/03/2026 15:00:00 : Fim";
  ASSERT_TRUE(fim.starts_with(prefixo));
  // Instead of the whole document, the progress line shows its first 16 × 1024 bytes followed by
  // its total size in bytes.
  EXPECT_EQ(fim.substr(prefixo.size()),
            enviado.substr(0, 16 * 1024) + "... (" + std::to_string(enviado.size()) + " bytes)");
}

}  // namespace
