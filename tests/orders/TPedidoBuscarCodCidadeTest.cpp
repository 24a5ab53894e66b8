#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrderImportTest.h"
#include "common/DeploymentSettings.h"
#include "harness/HttpStandIn.h"
#include "orders/TPedidoBuscarCodCidade.h"

namespace {

// Answers are kept per service address and postal code for the life of the process, and a
// stand-in's port may come back in a later test: every test uses postal codes of its own.
class TPedidoBuscarCodCidadeTest : public OrderImportTest {
 protected:
  void SetUp() override {
    OrderImportTest::SetUp();
    UsarServico(FWeb.Url("/ws"));
  }

  // Copies the process-wide deployment settings, changes the service address and time limit, and
  // stores them back, so lookups made after the call use them.
  static void UsarServico(const std::string& url, std::int32_t tempoMs = 10000) {
    DeploymentSettings s = Deployment();
    s.cep.URL = url;
    s.cep.TempoLimiteMs = tempoMs;
    SetDeployment(s);
  }

  void Endereco(const std::string& cep, const std::string& ibge) {
    FWeb.On("GET", "/ws/" + cep + "/json/",
            {.Body = R"({"cep": ")" + cep.substr(0, 5) + "-" + cep.substr(5) +
                     R"(", "logradouro": "Praça da Sé", "bairro": "Sé", "localidade": "Cidade",
                        "uf": "SP", "ibge": ")" +
                     ibge + R"(", "ddd": "11"})",
             .ContentType = "application/json"});
  }

  std::int32_t Buscar(const std::string& cep, bool ifood = false,
                      const std::string& cepRestaurante = "") {
    TPedidoBuscarCodCidade busca(FDm, &FClock);
    busca.Cep = cep;
    busca.Ifood = ifood;
    busca.Cep_Restaurante = cepRestaurante;
    // Id_Cidade is read after Executar and is 0 whenever no city was found.
    busca.Executar();
    return busca.Id_Cidade;
  }

  // The city lookup's lines of the root log.
  std::vector<std::string> Linhas() const {
    std::vector<std::string> lines;
    for (const std::string& l : LogLines("")) {
      // rfind at position 0 is a prefix test: only lines that start with the lookup's tag are
      // kept.
      if (l.rfind("TPedidoBuscarCodCidade.Executar(): ", 0) == 0) lines.push_back(l);
    }
    return lines;
  }

  harness::HttpStandIn FWeb;
};

TEST_F(TPedidoBuscarCodCidadeTest, FindsTheCityUnderEitherSpellingOfItsCode) {
  Endereco("01001000", "3550308");  // CIDADES keeps it plain
  Endereco("20010000", "3304557");  // and this one dotted: 33.045.57
  // Both codes resolve, 3550308 to city 1 and 3304557 to city 2, whose stored code has dots. Hits
  // write no log line.
  EXPECT_EQ(Buscar("01001-000"), 1);
  EXPECT_EQ(Buscar("20010-000"), 2);
  const std::vector<harness::RecordedRequest> requests = FWeb.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Method, "GET");
  // The dash is dropped before the request, leaving only the digits in the path.
  EXPECT_EQ(requests[0].Path, "/ws/01001000/json/");
  EXPECT_TRUE(Linhas().empty());
}

TEST_F(TPedidoBuscarCodCidadeTest, AnUnknownCodeGivesNoCityAndIsAskedOnce) {
  FWeb.On("GET", "/ws/99999001/json/", {.Body = R"({"erro": true})"});
  FWeb.On("GET", "/ws/99999002/json/", {.Body = R"({"erro": "true"})"});
  Endereco("99999003", "9999999");  // a code no row of CIDADES holds
  EXPECT_EQ(Buscar("99999-001"), 0);
  // The second lookup of 99999-001 is answered without a request but still logs "não encontrado".
  EXPECT_EQ(Buscar("99999-001"), 0);
  EXPECT_EQ(Buscar("99999002"), 0);
  // A known postal code whose IBGE code matches no CIDADES row gives 0, sends one request and
  // writes no line.
  EXPECT_EQ(Buscar("99999003"), 0);
  // Three requests for four lookups: only the repeated 99999-001 is not asked again.
  EXPECT_EQ(FWeb.RequestCount(), 3u);
  EXPECT_EQ(Linhas(), (std::vector<std::string>{
                          "TPedidoBuscarCodCidade.Executar(): CEP 99999-001 não encontrado",
                          "TPedidoBuscarCodCidade.Executar(): CEP 99999-001 não encontrado",
                          "TPedidoBuscarCodCidade.Executar(): CEP 99999002 não encontrado",
                      }));
}

TEST_F(TPedidoBuscarCodCidadeTest, AServiceThatFailsGivesNoCityAndIsAskedAgainNextTime) {
  FWeb.On("GET", "/ws/88888001/json/", {.Status = 503, .Body = "fora do ar"});
  FWeb.On("GET", "/ws/88888002/json/", {.Body = "<html>manutenção</html>"});
  EXPECT_EQ(Buscar("88888-001"), 0);
  // A 503 reply and a non-JSON body are not remembered, so the same code is asked again.
  EXPECT_EQ(Buscar("88888-001"), 0);
  EXPECT_EQ(Buscar("88888-002"), 0);
  EXPECT_EQ(FWeb.RequestCount(), 3u);
  EXPECT_EQ(Buscar("123"), 0) << "not a postal code: nothing is asked";
  EXPECT_EQ(FWeb.RequestCount(), 3u);
  // The three failed lookups and the rejected "123" give four lines.
  EXPECT_EQ(Linhas().size(), 4u);

  // Nobody listening at all.
  UsarServico("http://127.0.0.1:" + std::to_string(harness::FreeLoopbackPort()) + "/ws");
  // A free loopback port with nothing listening: the failed connection gives 0 and one more line.
  EXPECT_EQ(Buscar("88888-003"), 0);
  EXPECT_EQ(Linhas().size(), 5u);
}

TEST_F(TPedidoBuscarCodCidadeTest, ASilentServiceIsGivenUpAfterTheTimeOut) {
  // A 300 ms limit against a reply that never comes. The lookup must give up after one request and
  // log it.
  UsarServico(FWeb.Url("/ws"), 300);
  FWeb.On("GET", "/ws/77777001/json/", {.NeverAnswer = true});
  EXPECT_EQ(Buscar("77777-001"), 0);
  EXPECT_EQ(FWeb.RequestCount(), 1u);
  ASSERT_EQ(Linhas().size(), 1u);
}

TEST_F(TPedidoBuscarCodCidadeTest, AnIFoodOrderFallsBackToTheStoresPostalCode) {
  FWeb.On("GET", "/ws/66666001/json/", {.Body = R"({"erro": true})"});
  Endereco("66666002", "3550308");
  // With Ifood set, the customer's unknown code falls back to the store's, giving city 1. Without
  // it the result stays 0.
  EXPECT_EQ(Buscar("66666-001", true, "66666-002"), 1);
  EXPECT_EQ(Buscar("66666-001", false, "66666-002"), 0);
}

TEST_F(TPedidoBuscarCodCidadeTest, WithoutAServiceAddressNothingIsAsked) {
  // An empty service address skips the request entirely.
  UsarServico("");
  EXPECT_EQ(Buscar("55555-001"), 0);
  EXPECT_EQ(FWeb.RequestCount(), 0u);
}

TEST_F(TPedidoBuscarCodCidadeTest, TheImportStoresTheCustomersCityAndGoesOnWithoutIt) {
  Endereco("44444001", "3304557");
  TIntegracaoPedido pedido(FDm, &FClock);
  Preencher(pedido, "1");
  // The customer's postal code makes the import look up the city, and 3304557 is stored as CID_001
  // 2.
  pedido.Cliente.cep = "44444-001";
  ASSERT_EQ(pedido.GravarPedido().Outcome, ImportOutcome::Imported);
  EXPECT_EQ(
      Scalar("SELECT CID_001 FROM CLIENTES WHERE CLI_001 = " + std::to_string(pedido.id_cliente)),
      2);

  // A failing service leaves CID_001 at 0, but the import still succeeds.
  FWeb.On("GET", "/ws/44444002/json/", {.Status = 500});
  TIntegracaoPedido semCidade(FDm, &FClock);
  Preencher(semCidade, "2");
  semCidade.Cliente.cep = "44444-002";
  ASSERT_EQ(semCidade.GravarPedido().Outcome, ImportOutcome::Imported);
  EXPECT_EQ(Scalar("SELECT CID_001 FROM CLIENTES WHERE CLI_001 = " +
                   std::to_string(semCidade.id_cliente)),
            0);

  // A city the channel already knows is not looked up.
  TIntegracaoPedido comCidade(FDm, &FClock);
  Preencher(comCidade, "3");
  comCidade.Cliente.cep = "44444-003";
  // An id_cidade already set skips the lookup, so the request count stays the same.
  comCidade.Cliente.id_cidade = 1;
  const std::size_t antes = FWeb.RequestCount();
  ASSERT_EQ(comCidade.GravarPedido().Outcome, ImportOutcome::Imported);
  EXPECT_EQ(FWeb.RequestCount(), antes);
}

}  // namespace
