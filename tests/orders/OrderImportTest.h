#pragma once
// Imports of whole orders into a fresh point-of-sale database: the import works through a data
// module of its own (as a service pass does), and the checks read through DM().

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PointOfSaleTest.h"
#include "database/TDM.h"
#include "harness/Harness.h"
#include "orders/TIntegracaoPedido.h"
#include "text/Currency.h"

class OrderImportTest : public PointOfSaleTest {
 protected:
  void SetUp() override {
    PointOfSaleTest::SetUp();
    FDm.DataModuleCreate();
  }

  static Currency Money(const char* text) { return Currency::Parse(text); }

  // A site order as a channel fills it: a customer known by telephone, a pizza (code
  // "PZ" + number) with one add-on ("BD" + number), and one cash payment.
  static void Preencher(TIntegracaoPedido& p, const std::string& numero) {
    p.FDir = "SITE\\";
    p.pedido_ifood = numero;
    p.id_ifood_novo = numero;
    p.canal = 2;
    p.id_empresa = 1;
    p.id_usuario = 3;
    p.tipo = "D";
    p.ven_023 = "N";
    p.status = 8;
    p.data_hora = TDateTime::FromParts(2026, 3, 14, 10, 29, 0);
    p.data_hora2 = p.data_hora;
    p.entrega = Money("5");
    p.total = Money("57.5");
    p.b_taxa_entrega = true;

    p.Cliente.id_empresa = 1;
    p.Cliente.nome_fantasia = "Maria da Silva";
    p.Cliente.razao = "Maria da Silva";
    p.Cliente.telefone = "11 98888-" + numero;
    p.Cliente.logradouro = "Rua das Flores";
    p.Cliente.numero = "10";
    p.Cliente.bairro = "Centro";
    p.Cliente.id_bairro = -1;
    p.Cliente.id_cidade = -1;
    p.Cliente.uf = "sp";

    TPedidoItem pizza;
    pizza.id_empresa = 1;
    pizza.quantidade = Money("1");
    pizza.valor_unitario = Money("45");
    pizza.descricao = "Pizza Calabresa";
    pizza.ExternalCode = "PZ" + numero;
    pizza.ExternalId = "PZ" + numero;
    pizza.ite_008 = pizza.ite_011 = pizza.ite_012 = "N";
    pizza.sit_001 = 4;
    pizza.obs = "sem cebola";
    TPedidoItem borda = pizza;
    borda.valor_unitario = Money("7.5");
    borda.descricao = "Borda Catupiry";
    borda.ExternalCode = borda.ExternalId = "BD" + numero;
    borda.obs.clear();
    borda.Tipo_produto = 1;
    p.Itens = {pizza, borda};

    TPedidoPagamento dinheiro;
    dinheiro.id_empresa = 1;
    dinheiro.id_formapgto = 1;
    dinheiro.valor = Money("57.5");
    dinheiro.data_hora = p.data_hora;
    dinheiro.id_situacao = 4;
    p.Pagamentos = {dinheiro};
  }

  // Replaces the items by `count` copies of the first one, each changed by `change`.
  static void Linhas(TIntegracaoPedido& p, std::size_t count,
                     const std::function<void(TPedidoItem&, std::size_t)>& change) {
    const TPedidoItem modelo = p.Itens.front();
    p.Itens.assign(count, modelo);
    for (std::size_t i = 0; i < count; ++i) change(p.Itens[i], i);
  }

  // The first row of a select, column by column, as text (NULL as "<NULL>").
  static std::map<std::string, std::string> Row(const std::string& sql);
  // Rows of the order's tables and the products, customers and purchase counts the order may
  // touch, as one text, to compare before and after a failed import.
  static std::string Footprint();
  // The messages of a log file of the test's day (time stamps left out).
  [[nodiscard]] std::vector<std::string> LogLines(const std::string& dir = "SITE") const;

  harness::ManualClock FClock{TDateTime::FromParts(2026, 3, 14, 10, 30, 0)};
  TDM FDm;
};
