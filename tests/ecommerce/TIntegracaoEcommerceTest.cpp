/*
 * Tests TIntegracaoEcommerce, the site client, against the fixture's recording site. The cases
 * cover each call's address, method, query and headers, and how query values and JSON bodies carry
 * the store's e-mail and token. They also cover when a status change counts as confirmed, how the
 * store's open state is read, how an unreadable order list becomes a pass failure, and which sales
 * the dispatch search reports and records. A last check keeps the token out of every log file.
 * Each test builds the client over the fixture's data module, sometimes with the memo, then
 * inspects site->Requests() or Chamadas, the database and the log lines.
 */
#include "ecommerce/TIntegracaoEcommerce.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SiteTest.h"
#include "common/TFuncoesIFood.h"

namespace {

using harness::RecordedRequest;
using harness::StandInReply;

class TIntegracaoEcommerceTest : public SiteTest {
 protected:
  // Every value of a header, in the order sent.
  static std::vector<std::string> Valores(const RecordedRequest& r, const std::string& nome) {
    std::vector<std::string> valores;
    for (const auto& [chave, valor] : r.Headers) {
      // Header names are compared ignoring case, so every copy of a header is collected whatever
      // its letter case.
      if (platform::SameNameIgnoringCase(chave, nome)) valores.push_back(valor);
    }
    return valores;
  }
  // The query prefix each call carries, e-mail first and then token; the seed e-mail has no
  // character that needs encoding.
  std::string Credenciais() const { return std::string("email=") + kEmail + "&token=" + token; }
};

TEST_F(TIntegracaoEcommerceTest, EachCallGoesToItsAddressWithTheStoresCredentialsAndHeaders) {
  // Only the order list call puts the disk serial in front of the credentials.
  const std::string serial = "serialHD=" + TFuncoesIFood::NumeroSerieHD("C") + "&";
  struct Caso {
    const char* nome;
    std::function<void(TIntegracaoEcommerce&)> chamar;
    std::string metodo, arquivo, query;
  };
  const std::vector<Caso> casos = {
      {"lista", [](auto& c) { c.Integrar(); }, "GET", "_pedidosNovos.php", serial + Credenciais()},
      {"integrado", [](auto& c) { c.StatusIntegrado(5000000001); }, "POST", "_integracaoPedido.php",
       Credenciais() + "&idPedido=5000000001&integrado=1"},
      {"cliente integrado", [](auto& c) { c.StatusClienteIntegrado(4711); }, "GET",
       "_clienteIntegrado.php", Credenciais() + "&idPedido=4711&canal=Site"},
      {"em preparo", [](auto& c) { c.StatusEmPreparo(4711); }, "GET", "_mudancaStatus.php",
       Credenciais() + "&idPedido=4711&situacao=2"},
      {"saiu para entrega", [](auto& c) { c.StatusEntrega(4711); }, "GET", "_mudancaStatus.php",
       Credenciais() + "&idPedido=4711&situacao=3"},
      {"entregue", [](auto& c) { c.StatusEntregue(4711); }, "GET", "_mudancaStatus.php",
       Credenciais() + "&idPedido=4711&situacao=4"},
      {"cancelado", [](auto& c) { c.StatusCancelado(4711); }, "GET", "_mudancaStatus.php",
       Credenciais() + "&idPedido=4711&situacao=5"},
      {"abrir", [](auto& c) { c.AbrirLoja(); }, "GET", "_abreLoja.php", Credenciais()},
      {"fechar", [](auto& c) { c.FecharLoja(); }, "GET", "_fechaLoja.php", Credenciais()},
      {"aberta?", [](auto& c) { (void)c.StatusLojaAberto(); }, "GET", "_testaLoja.php",
       Credenciais()},
  };
  TIntegracaoEcommerce cliente(dm, &memo);

  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Counting requests before and after each call proves that each call sends exactly one
    // request.
    const size_t antes = site->Requests().size();
    c.chamar(cliente);
    const auto requests = site->Requests();
    ASSERT_EQ(requests.size(), antes + 1);
    const RecordedRequest& r = requests.back();
    EXPECT_EQ(r.Method, c.metodo);
    EXPECT_EQ(r.Path, "/gerente1/" + c.arquivo);
    EXPECT_EQ(r.Query, c.query);
    EXPECT_EQ(r.Body, "");
    // Each call must send two Content-Type and two Accept headers, in this order and letter case.
    EXPECT_EQ(Valores(r, "Content-Type"),
              (std::vector<std::string>{"application/json; charset=UTF-8", "application/json"}));
    EXPECT_EQ(Valores(r, "Accept"),
              (std::vector<std::string>{"Application/json", "application/json"}));
    EXPECT_EQ(Valores(r, "cache-control"), std::vector<std::string>{"no-cache"});
  }
  // One connection for all of them.
  EXPECT_EQ(site->Conexoes(), 1u);
}

TEST_F(TIntegracaoEcommerceTest, QueryValuesWithReservedOrForeignCharactersArePercentEncoded) {
  // The reserved characters and the ó in the e-mail are percent-encoded as UTF-8 bytes, while @
  // stays as it is. The token is computed from the raw e-mail.
  Exec("update empresas set emp_014 = 'lója+1 &x=y@exemplo.com' where emp_001 = 1");
  TIntegracaoEcommerce cliente(dm);

  cliente.StatusEmPreparo(4711);

  const auto chamadas = site->Chamadas("_mudancaStatus.php");
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(chamadas[0].Query, "email=l%C3%B3ja%2B1%20%26x%3Dy@exemplo.com&token=" +
                                   TConfigECommerce::CalcularToken("lója+1 &x=y@exemplo.com") +
                                   "&idPedido=4711&situacao=2");
  // Decoding the query gives back the e-mail exactly.
  EXPECT_EQ(harness::QueryValue(chamadas[0].Query, "email"), "lója+1 &x=y@exemplo.com");
}

TEST_F(TIntegracaoEcommerceTest, AStatusHoldsOnlyWhenTheSiteAnswersItsNumber) {
  struct Caso {
    const char* nome;
    StandInReply resposta;
    bool confirmado;
    std::int32_t numero;
  };
  // A status holds only for HTTP 200 with the body, trimmed, equal to the number asked for, which
  // is 2 for in preparation. RespostaStatus keeps any number read, such as 3, and gives -1 when no
  // number is read or the status is an error.
  const std::vector<Caso> casos = {
      {"o número pedido", {.Body = "2"}, true, 2},
      {"com quebra de linha", {.Body = " 2\r\n"}, true, 2},
      {"outro número", {.Body = "3"}, false, 3},
      {"texto", {.Body = "erro"}, false, -1},
      {"vazio", {.Body = ""}, false, -1},
      {"status de erro com o número", {.Status = 500, .Body = "2"}, false, -1},
  };
  OferecerPedido(4711);
  TIntegracaoEcommerce cliente(dm);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    site->Falhar("_mudancaStatus.php", c.resposta);
    EXPECT_EQ(cliente.StatusEmPreparo(4711), c.confirmado);
    EXPECT_EQ(cliente.RespostaStatus(), c.numero);
  }
  // The POST of "integrated" counts only a 200 answer.
  site->Falhar("_integracaoPedido.php", {.Status = 500, .Body = "1"});
  EXPECT_FALSE(cliente.StatusIntegrado(4711));
  EXPECT_EQ(cliente.RespostaStatus(), -1);
  // Answered normally on the next call, the POST succeeds and the site marks the order as
  // integrated.
  EXPECT_TRUE(cliente.StatusIntegrado(4711));
  EXPECT_EQ(cliente.RespostaStatus(), 1);
  EXPECT_TRUE(site->Integrado(4711));
}

TEST_F(TIntegracaoEcommerceTest, OpensAndClosesTheStoreAndReadsItsStateExactly) {
  TIntegracaoEcommerce cliente(dm);
  // The site starts with the store closed.
  EXPECT_FALSE(cliente.StatusLojaAberto());
  cliente.AbrirLoja();
  EXPECT_TRUE(site->LojaAberta());
  EXPECT_TRUE(cliente.StatusLojaAberto());
  cliente.FecharLoja();
  EXPECT_FALSE(site->LojaAberta());

  // Only the exact expected answer means open; a different letter case, empty text or a similar
  // word all read as closed.
  for (const char* resposta : {"ABERTO", "", "aberta"}) {
    SCOPED_TRACE(resposta);
    site->Falhar("_testaLoja.php", {.Body = resposta});
    EXPECT_FALSE(cliente.StatusLojaAberto());
  }
}

TEST_F(TIntegracaoEcommerceTest, NoNewOrdersIsShownAndLoggedAndWritesNothing) {
  TIntegracaoEcommerce cliente(dm, &memo);

  cliente.Integrar();

  // The memo lists newest first: the empty result, and below it the search notice.
  EXPECT_EQ(LinhasDoMemo(),
            (std::vector<std::string>{"sem pedidos novos", "Buscando pedidos no ECOMMERCE"}));
  EXPECT_TRUE(NoLog(" - sem pedidos novos"));
  EXPECT_TRUE(cliente.Falhas().empty());
  EXPECT_FALSE(cliente.temPedido);
  // An empty list leads to no further request.
  EXPECT_EQ(site->Requests().size(), 1u);
  EXPECT_EQ(Escalar("select count(*) from venda"), 0);
}

TEST_F(TIntegracaoEcommerceTest, AListThatCannotBeReadIsAFailureOfThePass) {
  struct Caso {
    const char* nome;
    StandInReply resposta;
    std::string falha;
  };
  // Each kind of unusable list gives exactly one failure text that names the step. The cut body
  // reports position 27, just past the 26 characters sent.
  const std::vector<Caso> casos = {
      {"nao autorizado",
       {.Status = 401, .Body = "nao autorizado"},
       "O site recusou o e-mail e o token da loja: nao autorizado"},
      {"erro do site",
       {.Status = 500, .Body = "<html>Internal Server Error</html>"},
       "TIntegracaoEcommerce.BuscarPedidos : o site respondeu HTTP 500"},
      {"resposta cortada",
       {.Body = R"([{"idPedido":4711,"total":)"},
       "TIntegracaoEcommerce.BuscarPedidos : a resposta do site não é JSON válido (posição 27)"},
      {"um objeto",
       {.Body = R"({"idPedido":4711})"},
       "TIntegracaoEcommerce.BuscarPedidos : a resposta do site não é uma lista de pedidos"},
  };
  OferecerPedido(4711);
  TIntegracaoEcommerce cliente(dm, &memo);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    site->Falhar("_pedidosNovos.php", c.resposta);
    cliente.Integrar();
    EXPECT_EQ(cliente.Falhas(), std::vector<std::string>{c.falha});
  }
  // Without a readable list, no customer data is requested and no sale is written.
  EXPECT_TRUE(site->Chamadas("_dadosCliente.php").empty());
  EXPECT_EQ(Escalar("select count(*) from venda"), 0);
}

class BuscarDespachoTest : public TIntegracaoEcommerceTest {
 protected:
  void Venda(int id, int canal, const std::string& pedido, int situacao, int dias = 0) {
    // Inserts a sale of company 1 dated dias days before now, with the site's order number in
    // pedido_ifood.
    Exec("insert into venda (ven_001, emp_001, ven_004, sit_001, canal, pedido_ifood) values (" +
         std::to_string(id) + ", 1, dateadd(" + std::to_string(-dias) +
         " day to current_timestamp), " + std::to_string(situacao) + ", " + std::to_string(canal) +
         ", '" + pedido + "')");
  }
  std::vector<std::string> Despachados() {
    std::vector<std::string> pedidos;
    // Each status change sent, written as order:situation, in call order.
    for (const RecordedRequest& r : site->Chamadas("_mudancaStatus.php")) {
      pedidos.push_back(harness::QueryValue(r.Query, "idPedido") + ":" +
                        harness::QueryValue(r.Query, "situacao"));
    }
    return pedidos;
  }
};

TEST_F(BuscarDespachoTest, ReportsEachReadySiteOrderOfTodayOnceAndRecordsIt) {
  for (std::int64_t id : {4711, 4712, 4713, 4714}) OferecerPedido(id);
  // Only channel 2 sales in situation 6 dated today are reported. Searching twice sends each one
  // just once, because a confirmed dispatch stores 3 in retorno_despachar.
  Venda(1, 2, "4711", 6);
  Venda(2, 2, "4712", 8);     // not ready yet
  Venda(3, 1, "4711", 6);     // an iFood sale with the same reference
  Venda(4, 2, "4713", 6, 1);  // yesterday's
  Venda(5, 2, "4714", 6);

  TIntegracaoEcommerce cliente(dm);
  cliente.BuscarDespacho();
  cliente.BuscarDespacho();

  EXPECT_EQ(Despachados(), (std::vector<std::string>{"4711:3", "4714:3"}));
  EXPECT_EQ(site->Situacao(4711), 3);
  EXPECT_TRUE(cliente.Falhas().empty());
  // A null retorno_despachar shows as '-'.
  EXPECT_EQ(Coluna("select coalesce(retorno_despachar, '-') from venda order by ven_001"),
            (std::vector<std::string>{"3", "-", "-", "-", "3"}));
}

TEST_F(BuscarDespachoTest, ADispatchTheSiteDidNotConfirmIsReportedAgainNextTime) {
  OferecerPedido(4711);
  Venda(1, 2, "4711", 6);
  site->Falhar("_mudancaStatus.php", {.Status = 503, .Body = "manutencao"});
  TIntegracaoEcommerce cliente(dm);

  cliente.BuscarDespacho();
  EXPECT_EQ(cliente.Falhas().size(), 1u);
  // The refused dispatch leaves retorno_despachar null, so the next search sends it again and
  // records 3.
  EXPECT_EQ(Coluna("select coalesce(retorno_despachar, '-') from venda"),
            std::vector<std::string>{"-"});

  cliente.BuscarDespacho();
  EXPECT_TRUE(cliente.Falhas().empty());
  EXPECT_EQ(Despachados(), (std::vector<std::string>{"4711:3", "4711:3"}));
  EXPECT_EQ(Coluna("select retorno_despachar from venda"), std::vector<std::string>{"3"});
}

TEST_F(TIntegracaoEcommerceTest, MotoboyDispatchCarriesTheCredentialsAsJsonValues) {
  // The e-mail contains a quote and a backslash, which must be escaped when the e-mail is put into
  // the JSON body.
  Exec(R"(update empresas set emp_014 = 'loja"1\@exemplo.com' where emp_001 = 1)");
  const std::string email = R"(loja"1\@exemplo.com)";
  TIntegracaoEcommerce cliente(dm);

  // The [TOKEN] and [Email] markers in the caller's body are replaced by the store's token and
  // e-mail as JSON strings, and the other members pass through unchanged.
  EXPECT_TRUE(cliente.MotoboyAppDespachar(
      R"({"token":"[TOKEN]","email":"[Email]","idPedido":4711,"motoboy":"Zé"})"));

  // Resposta gives the site's answer in upper case. An answer other than the success text makes
  // the call return false.
  EXPECT_EQ(cliente.Resposta(), "INSERIDO COM SUCESSO");
  const auto chamadas = site->Chamadas("_capturaRastreamento.php");
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(chamadas[0].Method, "POST");
  const auto corpo = nlohmann::json::parse(chamadas[0].Body);
  EXPECT_EQ(corpo["token"], TConfigECommerce::CalcularToken(email));
  EXPECT_EQ(corpo["email"], email);
  EXPECT_EQ(corpo["idPedido"], 4711);
  // The log keeps the body as written by the caller, markers in place of the credentials (and
  // the log writer masks the token member besides).
  EXPECT_TRUE(NoLog(R"( - {"token":"***","email":"[Email]","idPedido":4711,"motoboy":"Zé"})"));

  site->DefinirRespostaDespacho("pedido nao encontrado");
  EXPECT_FALSE(cliente.MotoboyAppDespachar("{}"));
  EXPECT_EQ(cliente.Resposta(), "PEDIDO NAO ENCONTRADO");
}

TEST_F(TIntegracaoEcommerceTest, TheTokenNeverReachesALog) {
  OferecerPedido(4711);
  TIntegracaoEcommerce cliente(dm, &memo);
  cliente.Integrar();
  cliente.StatusEntrega(4711);
  cliente.AbrirLoja();
  // Markers in different letter cases are used here. The failing store check logs its URL, and the
  // token in that URL must appear masked.
  cliente.MotoboyAppDespachar(R"({"token":"[TOKEN]","chave":"[token]","email":"[EMAIL]"})");
  site->Falhar("_testaLoja.php", {.Status = 500, .Body = "erro"});
  (void)cliente.StatusLojaAberto();

  size_t arquivos = 0;
  // Every file under LOGS is searched for the raw token, and at least one file must exist so that
  // the check means something.
  for (const auto& entrada : std::filesystem::recursive_directory_iterator(scratch / "LOGS")) {
    if (!entrada.is_regular_file()) continue;
    ++arquivos;
    EXPECT_EQ(harness::ReadFile(entrada.path()).find(token), std::string::npos) << entrada.path();
  }
  EXPECT_GT(arquivos, 0u);
  EXPECT_TRUE(NoLog(" - URL: " + site->UrlSite() + "/_testaLoja.php?email=" + kEmail +
                    "&token=*** - Response Code: 500"));
}

}  // namespace
