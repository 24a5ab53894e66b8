/*
 * Tests TIntegracaoEcommerce.Integrar against the SiteTest fixture's fake site, which offers
 * orders, serves their details and records every request. Each pass fetches the offered orders and
 * writes each one as a sale with its rows, payments, customer and products. It then tells the site
 * in order: integrated, customer, and sometimes a status. Failures are gathered per order in
 * Falhas(), and a failing order does not stop the rest of the pass. The helpers read the results
 * back as single lines of text, selecting sales by canal = 2 and the site's order number in
 * pedido_ifood.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SiteTest.h"
#include "ecommerce/TIntegracaoEcommerce.h"

namespace {

using harness::RecordedRequest;

class IntegrarTest : public SiteTest {
 protected:
  // The sale of a site order: header, rows and payments, each as one line of text.
  std::string Cabecalho(std::int64_t idPedido) {
    // Joins every header column into one line, so a single string comparison checks them all.
    const auto linhas = Coluna(
        "select 'entrega ' || ven_008 || ' total ' || ven_009 || ' desconto ' || ven_007 || "
        "' troco ' || troco_ifood || '/' || troco_novo || ' taxa ' || b_taxa_entrega || "
        "' balcao ' || retirada_balcao || ' tipo ' || ven_024 || ' sit ' || sit_001 || "
        "' confirmou ' || coalesce(confirmou_ifood, false) || ' imprimir ' || "
        "coalesce(imprimir_automatico, false) || ' finalizou ' || pedido_integracao_finalizou "
        "from venda where canal = 2 and pedido_ifood = '" +
        std::to_string(idPedido) + "'");
    // When there are zero or several sales it returns the count instead, so a missing or
    // duplicated sale shows up in the failing assertion.
    return linhas.size() == 1 ? linhas[0] : std::to_string(linhas.size()) + " vendas";
  }
  std::vector<std::string> Linhas(std::int64_t idPedido) {
    // Rows come back in ite_001 order. The " obs " part is added only when ite_006 is not empty,
    // because nullif turns '' into null and coalesce then drops the whole concatenation.
    return Coluna(
        "select m.mat_004 || ' ' || m.mat_003 || ': ' || i.ite_002 || ' x ' || i.ite_003 || "
        "' = ' || i.ite_005 || ' tipo ' || i.tipo_produto || coalesce(' obs ' || "
        "nullif(i.ite_006, ''), '') from vendaitem i join venda v on v.ven_001 = i.ven_001 "
        "join materiais m on m.mat_001 = i.mat_001 where v.canal = 2 and v.pedido_ifood = '" +
        std::to_string(idPedido) + "' order by i.ite_001");
  }
  std::vector<std::string> Pagamentos(std::int64_t idPedido) {
    return Coluna(
        "select f.for_002 || ' ' || p.valor from venda_pag_antecipado p join venda v on "
        "v.ven_001 = p.id_venda join formapgto f on f.for_001 = p.id_formapgto where v.canal = "
        "2 and v.pedido_ifood = '" +
        std::to_string(idPedido) + "'");
  }
  std::int64_t Vendas() { return Escalar("select count(*) from venda"); }
  // What the site was told, in order: "integrado 4711", "cliente 4711", "situacao 2 4711".
  std::vector<std::string> Avisos() {
    std::vector<std::string> avisos;
    // Requests to any other endpoint, such as the detail fetch, are not listed.
    for (const RecordedRequest& r : site->Requests()) {
      const std::string id = harness::QueryValue(r.Query, "idPedido");
      if (r.Path.ends_with("_integracaoPedido.php")) avisos.push_back("integrado " + id);
      if (r.Path.ends_with("_clienteIntegrado.php")) avisos.push_back("cliente " + id);
      if (r.Path.ends_with("_mudancaStatus.php")) {
        avisos.push_back("situacao " + harness::QueryValue(r.Query, "situacao") + " " + id);
      }
    }
    return avisos;
  }
};

TEST_F(IntegrarTest, AnOrderBecomesOneSaleAndThenTheSiteIsToldInOrder) {
  // Automatic acceptance is what makes the status notice "situacao 2" appear.
  AceitarAutomaticamente();
  OferecerPedido(5000000001);
  TIntegracaoEcommerce cliente(dm, &memo);

  cliente.Integrar();

  EXPECT_TRUE(cliente.Falhas().empty()) << cliente.Falhas().front();
  EXPECT_TRUE(cliente.temPedido);
  // The order's total is after its discount; the customer hands over the total and the change.
  EXPECT_EQ(Cabecalho(5000000001),
            "entrega 6.0000 total 40.0000 desconto 5.0000 troco 10.0000/10.0000 taxa TRUE "
            "balcao FALSE tipo D sit 8 confirmou TRUE imprimir TRUE finalizou TRUE");
  EXPECT_EQ(Linhas(5000000001),
            (std::vector<std::string>{"1001 X-BURGUER: 1.0000 x 25.0000 = 25.0000 tipo 0",
                                      "2001 BACON: 1.0000 x 3.0000 = 3.0000 tipo 1"}));
  EXPECT_EQ(Pagamentos(5000000001), std::vector<std::string>{"DINHEIRO 50.0000"});
  EXPECT_EQ(Coluna("select c.cli_002 || '|' || c.cli_012 || '|' || c.cep_004 || '|' || c.cli_008 "
                   "|| '|' || c.cep_003 || '|' || c.uf || '|' || c.cid_001 from clientes c join "
                   "venda v on v.cli_001 = c.cli_001"),
            std::vector<std::string>{"ANA SOUZA|11988887777|RUA DAS FLORES|120|CENTRO|SP|0"});
  EXPECT_EQ(Avisos(), (std::vector<std::string>{"integrado 5000000001", "cliente 5000000001",
                                                "situacao 2 5000000001"}));
  EXPECT_TRUE(site->Integrado(5000000001));
  const auto memoria = LinhasDoMemo();
  EXPECT_NE(std::find(memoria.begin(), memoria.end(), "Consistindo complemento Bacon código 2001"),
            memoria.end());
  EXPECT_NE(std::find(memoria.begin(), memoria.end(), "Gerando pagamento ID 1 valor 40"),
            memoria.end());

  // Offered no more, the order is not fetched again.
  cliente.Integrar();
  EXPECT_EQ(Vendas(), 1);
  // The details were fetched on the first pass only.
  EXPECT_EQ(site->Chamadas("_detalhesPedido.php").size(), 1u);
}

TEST_F(IntegrarTest, TheOrdersHeaderItemsAddOnsAndPaymentAreMappedIntoTheSale) {
  using nlohmann::json;
  // pedido overrides members of the fixture's order, cabecalho is compared only as a prefix of the
  // header line, and quantidadeNaDescricao is written into empresas before each run.
  struct Caso {
    const char* nome;
    json pedido;  // members changed in the order
    json itens;
    bool quantidadeNaDescricao;
    std::string cabecalho;  // the start of the header line
    std::vector<std::string> linhas;
    std::string pagamento;
  };
  // The header prefix shared by the cases that keep the fixture order's delivery values.
  const std::string entrega =
      "entrega 6.0000 total 40.0000 desconto 5.0000 troco 10.0000/10.0000 "
      "taxa TRUE balcao FALSE";
  // Worked numbers from the cases. Gelo's quantity 0.0003 times the item's 1.5 is 0.00045, kept as
  // 0.0004 (half to even), and 0.0004 × 0.10 rounds to 0.0000. A fractional flavour takes its
  // fraction as quantity and its price times the denominator, so 1/2 at 20 gives 0.5 × 40 = 20,
  // repeated once per whole pizza. A 1/3 flavour at 15 with quantity 2 gives 0.666 × 45 = 29.97.
  // With the description flag only the fraction stays (0.333), whatever the add-on's quantity.
  const std::vector<Caso> casos = {
      {"retirada no balcão sem troco nem desconto",
       {{"tipoRetirada", 1}, {"troco", "0"}, {"desconto", "0"}, {"frete", "0"}, {"total", "25"}},
       json::array({Item("X-Burguer", "1001", "25.00", "1")}),
       false,
       "entrega 0.0000 total 25.0000 desconto 0.0000 troco 0.0000/0.0000 taxa FALSE balcao TRUE",
       {"1001 X-BURGUER: 1.0000 x 25.0000 = 25.0000 tipo 0"},
       "DINHEIRO 25.0000"},
      {"complementos multiplicados pela quantidade do item, metades arredondadas ao par",
       {{"formaPagamento", 3}},
       json::array(
           {Item("Pastel", "1002", "8.00", "3", {Complemento("Queijo extra", "2002", "1.50", "2")}),
            Item("Suco", "1003", "6.00", "1.5", {Complemento("Gelo", "2003", "0.10", "0.0003")})}),
       false,
       entrega,
       {"1002 PASTEL: 3.0000 x 8.0000 = 24.0000 tipo 0",
        "2002 QUEIJO EXTRA: 6.0000 x 1.5000 = 9.0000 tipo 1",
        "1003 SUCO: 1.5000 x 6.0000 = 9.0000 tipo 0", "2003 GELO: 0.0004 x 0.1000 = 0.0000 tipo 1"},
       "CARTAO DE CREDITO 50.0000"},
      {"pizza: os sabores uma vez por pizza, a fração pelo preço inteiro",
       {},
       json::array({Item("Pizza Grande", "1010", "10.00", "2",
                         {Complemento("1/2 CALABRESA", "3001", "20.00", "1"),
                          Complemento("1/2 MUSSARELA", "3002", "18.00", "1")}),
                    Item("Pizza Broto", "1011", "5.00", "1",
                         {Complemento("1/3 ATUM", "3003", "15.00", "2"),
                          Complemento("Borda recheada", "3004", "4.00", "3")})}),
       false,
       entrega,
       {"1010 PIZZA GRANDE: 2.0000 x 10.0000 = 20.0000 tipo 0",
        "3001 1/2 CALABRESA: 0.5000 x 40.0000 = 20.0000 tipo 1",
        "3002 1/2 MUSSARELA: 0.5000 x 36.0000 = 18.0000 tipo 1",
        "3001 1/2 CALABRESA: 0.5000 x 40.0000 = 20.0000 tipo 1",
        "3002 1/2 MUSSARELA: 0.5000 x 36.0000 = 18.0000 tipo 1",
        "1011 PIZZA BROTO: 1.0000 x 5.0000 = 5.0000 tipo 0",
        "3003 1/3 ATUM: 0.6660 x 45.0000 = 29.9700 tipo 1",
        "3004 BORDA RECHEADA: 1.0000 x 4.0000 = 4.0000 tipo 1"},
       "DINHEIRO 50.0000"},
      {"meia pizza mantém seus sabores",
       {},
       json::array({Item("Pizza Media", "1012", "30.00", "0.5",
                         {Complemento("1/4 PORTUGUESA", "3005", "10.00", "1")})}),
       false,
       entrega,
       {"1012 PIZZA MEDIA: 0.5000 x 30.0000 = 15.0000 tipo 0",
        "3005 1/4 PORTUGUESA: 0.2500 x 40.0000 = 10.0000 tipo 1"},
       "DINHEIRO 50.0000"},
      {"quantidade na descrição: a fração sozinha, para qualquer prato",
       {{"formaPagamento", 2}},
       json::array({Item("Esfiha", "1020", "3.00", "2.5",
                         {Complemento("1/3 CARNE", "3010", "9.00", "4"),
                          Complemento("Limao", "3011", "0.50", "3")})}),
       true,
       entrega,
       {"1020 ESFIHA: 2.5000 x 3.0000 = 7.5000 tipo 0",
        "3010 1/3 CARNE: 0.3330 x 27.0000 = 8.9910 tipo 1",
        "3011 LIMAO: 1.0000 x 0.5000 = 0.5000 tipo 1",
        "3010 1/3 CARNE: 0.3330 x 27.0000 = 8.9910 tipo 1",
        "3011 LIMAO: 1.0000 x 0.5000 = 0.5000 tipo 1"},
       "NAO IDENTIFICADA 50.0000"},
      {"sem código no site: o número do pedido e a posição",
       {{"formaPagamento", 11}},
       json::array({Item("Lanche", "1030", "20.00", "1", {Complemento("Ovo", "", "2.00", "1")}),
                    Item("Refri", "0", "7.00", "1")}),
       false,
       entrega,
       {"1030 LANCHE: 1.0000 x 20.0000 = 20.0000 tipo 0",
        "{id}2 OVO: 1.0000 x 2.0000 = 2.0000 tipo 1",
        "{id}3 REFRI: 1.0000 x 7.0000 = 7.0000 tipo 0"},
       "NAO IDENTIFICADA 50.0000"},
  };
  site->AdicionarCliente(321, Cliente());
  std::int64_t idPedido = 700;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new order number per case keeps each sale and its rows apart from those of earlier cases.
    ++idPedido;
    Exec(std::string("update empresas set quantidadeNaDescricao = ") +
         (c.quantidadeNaDescricao ? "true" : "false"));
    site->AdicionarPedido({idPedido, Pedido(idPedido, c.pedido), c.itens.dump()});
    // A new client per case picks up the company setting written just above.
    TIntegracaoEcommerce cliente(dm);

    cliente.Integrar();

    EXPECT_TRUE(cliente.Falhas().empty()) << cliente.Falhas().front();
    EXPECT_TRUE(Cabecalho(idPedido).starts_with(c.cabecalho)) << Cabecalho(idPedido);
    std::vector<std::string> linhas = c.linhas;
    for (std::string& linha : linhas) {
      // The "{id}" placeholder stands for the order number, because rows without a code on the
      // site are coded as the order number followed by the row's position; order 706's rows become
      // 7062 and 7063.
      if (linha.starts_with("{id}")) linha.replace(0, 4, std::to_string(idPedido));
    }
    EXPECT_EQ(Linhas(idPedido), linhas);
    EXPECT_EQ(Pagamentos(idPedido), std::vector<std::string>{c.pagamento});
    EXPECT_TRUE(site->Integrado(idPedido));
  }
}

TEST_F(IntegrarTest, AnOrderDeliveredTwiceOrNotConfirmedIsOneSale) {
  OferecerPedido(4711);
  OferecerPedido(4711);  // the list carries it twice
  // The confirmation endpoint answers 500 for the next four calls, so the site never records the
  // order as integrated during this pass.
  site->Falhar("_integracaoPedido.php", {.Status = 500, .Body = "erro"}, 4);
  TIntegracaoEcommerce cliente(dm, &memo);

  cliente.Integrar();
  EXPECT_EQ(Vendas(), 1);
  // One failure for each of the two list entries, but the second entry finds the sale the first
  // one wrote and only tries the confirmation again.
  EXPECT_EQ(
      cliente.Falhas(),
      std::vector<std::string>(
          2, "PEDIDO 4711: o site não confirmou a integração; nova tentativa na próxima busca"));
  EXPECT_TRUE(
      NoLog("PEDIDO 4711 JÁ INTEGRADO na venda 1; confirmando novamente a integração ao "
            "site"));

  // Offered again because the site never heard "integrated": confirmed, not written.
  cliente.Integrar();
  // Later passes write nothing; only the confirmation is retried, and it gets through on the third
  // pass.
  EXPECT_EQ(Vendas(), 1);
  EXPECT_FALSE(cliente.temPedido);
  EXPECT_FALSE(site->Integrado(4711));
  cliente.Integrar();
  EXPECT_TRUE(cliente.Falhas().empty()) << cliente.Falhas().front();
  EXPECT_TRUE(site->Integrado(4711));
  EXPECT_EQ(Vendas(), 1);
  // Row and payment counts match a single import of the order.
  EXPECT_EQ(Escalar("select count(*) from vendaitem"), 2);
  EXPECT_EQ(Escalar("select count(*) from venda_pag_antecipado"), 1);
}

TEST_F(IntegrarTest, AnOrderOfferedAgainAfterItsDispatchIsNotMovedBackToPreparation) {
  AceitarAutomaticamente();
  OferecerPedido(4711);
  site->Falhar("_integracaoPedido.php", {.Status = 500, .Body = "erro"});
  TIntegracaoEcommerce cliente(dm);
  cliente.Integrar();
  // Marks the sale as dispatched, so that BuscarDespacho sends status 3 to the site.
  Exec("update venda set sit_001 = 6");
  cliente.BuscarDespacho();

  cliente.Integrar();

  // The second pass confirms the order and customer again but sends no "situacao 2", so the site
  // keeps status 3.
  EXPECT_EQ(Avisos(),
            (std::vector<std::string>{"integrado 4711", "cliente 4711", "situacao 2 4711",
                                      "situacao 3 4711", "integrado 4711", "cliente 4711"}));
  EXPECT_EQ(site->Situacao(4711), 3);
  EXPECT_EQ(Vendas(), 1);
}

TEST_F(IntegrarTest, ADatabaseFailureLeavesNothingTellsTheSiteNothingAndTheNextPassImports) {
  // The trigger makes the payment insert, one of the last steps of an import, fail inside the
  // database.
  Exec("CREATE EXCEPTION E_FALHA_TESTE 'falha injetada'");
  Exec(
      "CREATE TRIGGER T_FALHA FOR VENDA_PAG_ANTECIPADO BEFORE INSERT AS BEGIN EXCEPTION "
      "E_FALHA_TESTE; END");
  OferecerPedido(4711);
  {
    TIntegracaoEcommerce cliente(dm, &memo);

    cliente.Integrar();

    ASSERT_EQ(cliente.Falhas().size(), 1u);
    EXPECT_TRUE(cliente.Falhas()[0].starts_with(
        "TIntegracaoEcommerce.Integrar: Não foi possivel integerar o pedido 4711: pagamento: "))
        << cliente.Falhas()[0];
    EXPECT_NE(cliente.Falhas()[0].find("falha injetada"), std::string::npos);
    EXPECT_FALSE(cliente.temPedido);
  }
  // Products and customer are gone as well, so they are written in the same transaction as the
  // sale and rolled back with it.
  for (const char* tabela : {"venda", "vendaitem", "venda_pag_antecipado", "materiais", "clientes",
                             "integracao_pedido_importado"}) {
    EXPECT_EQ(Escalar(std::string("select count(*) from ") + tabela), 0) << tabela;
  }
  EXPECT_TRUE(Avisos().empty());

  Exec("DROP TRIGGER T_FALHA");
  TIntegracaoEcommerce cliente(dm, &memo);
  // The first of these passes imports the order; the second has nothing new to write or announce.
  cliente.Integrar();
  cliente.Integrar();
  EXPECT_TRUE(cliente.Falhas().empty());
  EXPECT_EQ(Vendas(), 1);
  EXPECT_EQ(Avisos(), (std::vector<std::string>{"integrado 4711", "cliente 4711"}));
}

TEST_F(IntegrarTest, OneBadOrderNeverBlocksTheOthers) {
  OferecerPedido(4711);
  // An order number that is not a number fails while the list is read, so the failure comes from
  // BuscarPedidos.
  site->AdicionarPedido({4712, R"({"idPedido":"quatro mil","total":1})", "[]"});
  OferecerPedido(4713, {{"idCliente", 999}});  // the site has no such customer
  OferecerPedido(4714, {{"integrado", 1}});    // integrated already
  // Quantities past reason: millions of pizza rows, an amount money cannot hold.
  site->AdicionarPedido({4715, Pedido(4715),
                         nlohmann::json::array({Item("Pizza", "1", "10", "5000000",
                                                     {Complemento("1/2 ATUM", "2", "20", "1")})})
                             .dump()});
  site->AdicionarPedido({4716, Pedido(4716),
                         nlohmann::json::array({Item("Lanche", "1", "10", "900000000000",
                                                     {Complemento("Ovo", "2", "1", "5000")})})
                             .dump()});
  site->AdicionarPedido({4717, Pedido(4717), "[]"});
  OferecerPedido(4718);
  TIntegracaoEcommerce cliente(dm, &memo);

  cliente.Integrar();

  // Only the two good orders become sales, in list order, despite the failures between them.
  EXPECT_EQ(Coluna("select pedido_ifood from venda order by ven_001"),
            (std::vector<std::string>{"4711", "4718"}));
  // Failures follow list order; the order marked as already integrated produces no failure.
  ASSERT_EQ(cliente.Falhas().size(), 5u);
  EXPECT_TRUE(
      cliente.Falhas()[0].starts_with("TIntegracaoEcommerce.BuscarPedidos : pedido 2 da lista"));
  EXPECT_EQ(cliente.Falhas()[1], "PEDIDO 4713 NÃO INTEGRADO, CLIENTE NÃO IDENTIFICADO");
  EXPECT_EQ(cliente.Falhas()[2],
            "TIntegracaoEcommerce.Integrar: Não foi possivel integerar o pedido 4715: quantidade "
            "5000000 do item Pizza fora do limite de 1000");
  EXPECT_TRUE(cliente.Falhas()[3].starts_with(
      "TIntegracaoEcommerce.Integrar: Não foi possivel integerar o pedido 4716: "))
      << cliente.Falhas()[3];
  EXPECT_EQ(cliente.Falhas()[4], "PEDIDO 4717 NÃO INTEGRADO, PRODUTOS NÃO IDENTIFICADO");
  // The site is never told that a failed order was integrated, so it will offer it again.
  for (std::int64_t id : {4713, 4715, 4716, 4717}) EXPECT_FALSE(site->Integrado(id)) << id;
  EXPECT_EQ(site->Chamadas("_detalhesPedido.php").size(), 5u);
}

}  // namespace
