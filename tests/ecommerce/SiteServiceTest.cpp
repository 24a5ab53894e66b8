/*
 * Tests the two site services on the shared shop fixture: when each one says it is switched off,
 * how a pass of SiteService ends against the site's answers, what its store commands show the
 * user, and how the dispatch pass and the text-driven import behave. Each test builds a new
 * ServiceContext with Contexto, which sends progress to the fixture's memo and collects every
 * notify message in avisos. Passes and commands run through Falha, which turns a thrown exception
 * into its message. Comando finds a command by its caption.
 */
#include "ecommerce/SiteService.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "SiteTest.h"

namespace {

class SiteServiceTest : public SiteTest {
 protected:
  // Each call makes a new context over the same data module, with stop and options empty; tests
  // that need options set them on the returned copy.
  ServiceContext Contexto() {
    return {.dm = dm,
            .progress = &memo,
            .stop = {},
            .options = {},
            .notify = [this](const std::string& aviso) { avisos.push_back(aviso); }};
  }
  static const ServiceCommand& Comando(const ServiceDefinition& servico,
                                       const std::string& legenda) {
    for (const ServiceCommand& comando : servico.Comandos) {
      if (comando.Caption == legenda) return comando;
    }
    // A caption that matches no command throws, so the test fails and names the missing caption.
    throw std::logic_error("sem o comando " + legenda);
  }
  // The message a pass failed with; empty when it ended well.
  static std::string Falha(const std::function<void(ServiceContext&)>& passo, ServiceContext ctx) {
    // ctx arrives by value, so whatever the pass changes in it is dropped. Only exceptions derived
    // from std::exception become text.
    try {
      passo(ctx);
      return {};
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // Every message given to notify, in the order sent, across the whole test.
  std::vector<std::string> avisos;
};

TEST_F(SiteServiceTest, RunsWhileTheCompanySwitchIsOnAndTheSiteHasAnAddress) {
  struct Caso {
    const char* nome;
    bool ativo;
    std::string url, gerente, motivo;
  };
  const std::vector<Caso> casos = {
      {"ligado com Site/URL", true, "http://127.0.0.1:1/gerente1", "", ""},
      {"ligado com o domínio", true, "", "loja-exemplo", ""},
      {"desligado na empresa", false, "http://127.0.0.1:1/gerente1", "",
       "Integração com o site desligada na empresa (ecommerce_ativo)"},
      {"sem endereço", true, "", "",
       "Endereço do site não configurado (Site/URL ou Dominios/Gerente)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The company row's switch is set for each case, while the copy s changes only the two address
    // settings and leaves the fixture's settings as they were.
    Exec(std::string("update empresas set ecommerce_ativo = ") + (c.ativo ? "true" : "false"));
    DeploymentSettings s = settings;
    s.site.URL = c.url;
    s.dominios.Gerente = c.gerente;
    for (const ServiceDefinition& servico : {SiteService(), SiteDespachoService()}) {
      // Both services must give the same reason, and an empty reason means they may run; the
      // second case shows that Dominios/Gerente alone is enough.
      EXPECT_EQ(servico.Desligado(dm, s), c.motivo) << servico.Name;
    }
  }
}

TEST_F(SiteServiceTest, APassFailsWhenTheSiteRefusesTheStoreAndNotWhenNothingIsNew) {
  const ServiceDefinition servico = SiteService();
  // With no orders offered, a pass that finds nothing new is not a failure.
  EXPECT_EQ(Falha(servico.Executar, Contexto()), "");

  site->Falhar("_pedidosNovos.php", {.Body = "nao autorizado"});
  EXPECT_EQ(Falha(servico.Executar, Contexto()),
            "O site recusou o e-mail e o token da loja: nao autorizado");
  // The refusal covered one request only: the next pass, with the list answering normally, ends
  // well.
  EXPECT_EQ(Falha(servico.Executar, Contexto()), "");
}

TEST_F(SiteServiceTest, OpeningAndClosingTheStoreShowItsStateAtTheSite) {
  const ServiceDefinition servico = SiteService();

  EXPECT_EQ(Falha(Comando(servico, "Abrir loja no site").Run, Contexto()), "");
  EXPECT_TRUE(site->LojaAberta());
  EXPECT_EQ(Falha(Comando(servico, "Fechar loja no site").Run, Contexto()), "");
  EXPECT_FALSE(site->LojaAberta());
  // When the site does not open the store, the command fails with the state it reads back, and it
  // also notifies that state, which gives the third notice.
  site->Falhar("_abreLoja.php", {.Status = 500, .Body = "erro"});
  EXPECT_EQ(Falha(Comando(servico, "Abrir loja no site").Run, Contexto()),
            "O site não abriu a loja (Loja no site: fechada)");

  EXPECT_EQ(avisos, (std::vector<std::string>{"Loja no site: aberta", "Loja no site: fechada",
                                              "Loja no site: fechada"}));
  // The memo lists its newest line first, so its front is the last notice.
  EXPECT_EQ(LinhasDoMemo().front(), "Loja no site: fechada");
}

TEST_F(SiteServiceTest, TheDispatchPassReportsReadyOrdersAndFailsForAnUnconfirmedOne) {
  OferecerPedido(4711);
  // A channel 2 sale in situation 6 that carries the site's order number in pedido_ifood. The
  // dispatch pass picks it up, fails while the status change gets HTTP 500, and confirms it on the
  // retry.
  Exec(
      "insert into venda (ven_001, emp_001, ven_004, sit_001, canal, pedido_ifood)"
      " values (1, 1, current_timestamp, 6, 2, '4711')");
  const ServiceDefinition servico = SiteDespachoService();

  site->Falhar("_mudancaStatus.php", {.Status = 500});
  EXPECT_EQ(Falha(servico.Executar, Contexto()),
            "TIntegracaoEcommerce.BuscarDespacho: o site não confirmou a saída para entrega do "
            "pedido 4711");
  EXPECT_EQ(Falha(servico.Executar, Contexto()), "");
  EXPECT_EQ(site->Situacao(4711), 3);
}

TEST_F(SiteServiceTest, TesteSiteImportsTheOrderOfItsTextsAsASale) {
  const ServiceDefinition servico = SiteService();
  ServiceContext ctx = Contexto();
  // The TESTE SITE command reads the order list, the customer and the items from these options.
  // The single order is wrapped in brackets so that it forms a list.
  ctx.options = {
      {"pedido", "[" + Pedido(9001) + "]"},
      {"cliente", Cliente()},
      {"itens", nlohmann::json::array({Item("Pizza Grande", "0", "10.00", "1",
                                            {Complemento("1/2 ATUM", "3001", "20.00", "1")})})
                    .dump()}};

  EXPECT_EQ(Falha(Comando(servico, "TESTE SITE").Run, ctx), "");

  // The customer is linked to the sale, and the name is stored in upper case.
  EXPECT_EQ(Coluna("select v.pedido_ifood || ' ' || c.cli_002 from venda v join clientes c on "
                   "c.cli_001 = v.cli_001 where v.canal = 2"),
            std::vector<std::string>{"9001 ANA SOUZA"});
  // The add-on becomes its own line at half a unit of 40.0000, which totals the 20.00 sent. The
  // item sent with code "0" is stored under material code 90011.
  EXPECT_EQ(Coluna("select m.mat_004 || ' ' || i.ite_002 || ' x ' || i.ite_003 from vendaitem i "
                   "join materiais m on m.mat_001 = i.mat_001 order by i.ite_001"),
            (std::vector<std::string>{"90011 1.0000 x 10.0000", "3001 0.5000 x 40.0000"}));
  // A second run of the same texts finds the order in the shop.
  EXPECT_EQ(Falha(Comando(servico, "TESTE SITE").Run, ctx), "");
  // Only one sale exists after the second run.
  EXPECT_EQ(Escalar("select count(*) from venda"), 1);
}

}  // namespace
