#pragma once
// A shop for the site client's tests: a fresh point-of-sale database (schema and demo rows) on
// the test Firebird server reached through a data module of the test's own (the way a pass gets
// one; DM() is never made, so a stray use of it fails), the site stand-in with the store's e-mail
// and token, deployment settings pointing at both, and the executable's folder in the scratch
// folder (configuracao.ini).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TConfigECommerce.h"
#include "database/TDM.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/SiteStandIn.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "text/SystemFormat.h"

class SiteTest : public ::testing::Test {
 protected:
  static constexpr const char* kEmail = "contato@padaria.example";  // the seed's emp_014
  static constexpr const char* kSalt = "s4lT0k3n!x";

  SiteTest() {
    settings.segredos.SaltToken = kSalt;
    SetDeployment(settings);
    token = TConfigECommerce::CalcularToken(kEmail);
    site = std::make_unique<harness::SiteStandIn>(kEmail, token);
    settings.site.URL = site->UrlSite();
    settings.site.URLDespacho = site->UrlDespacho();
    SetDeployment(settings);
    platform::OverrideExecutableDir(scratch.Path());
    dm.DataModuleCreate();
    Exec("update empresas set ecommerce_ativo = true, ecommerce_id1 = 1, ecommerce_id3 = 3");
  }

  ~SiteTest() override {
    platform::OverrideExecutableDir({});
    SetDeployment(DeploymentSettings{});
  }

  // --- The shop's database ----------------------------------------------------------------------
  void Exec(const std::string& sql) {
    Query q(dm.conexao);
    q.SetSQL(sql);
    q.ExecSQL();
  }
  // One column of every row of a select, as text.
  std::vector<std::string> Coluna(const std::string& sql, const std::string& campo = "") {
    Query q(dm.conexao);
    q.SetSQL(sql);
    q.Open();
    std::vector<std::string> valores;
    for (; !q.Eof(); q.Next()) {
      valores.push_back(campo.empty() ? q.Fields(0).AsString() : q.FieldByName(campo).AsString());
    }
    return valores;
  }
  std::int64_t Escalar(const std::string& sql) {
    Query q(dm.conexao);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsLargeInt();
  }
  void AceitarAutomaticamente() {
    IniFile(scratch / "configuracao.ini").WriteBool("GERAL", "INTEGRACAO_ACEITA_AUTOMATICO", true);
  }

  // --- The site's documents, our own examples
  // ------------------------------------------------------ An order of the list, with members
  // replaced or added by `mudancas`.
  static std::string Pedido(std::int64_t idPedido, const nlohmann::json& mudancas = {}) {
    nlohmann::json pedido = {{"taxa", "0.00"},       {"obs", "tocar o interfone"},
                             {"desconto", "5.00"},   {"troco", "10.00"},
                             {"canal", 1},           {"dataPedido", "2026-03-10 19:42:11"},
                             {"formaPagamento", 1},  {"valorPedido", "45.00"},
                             {"idEndereco", 88},     {"total", "40.00"},
                             {"situacao", 1},        {"valorPagamento", "40.00"},
                             {"idPedido", idPedido}, {"tipoRetirada", 0},
                             {"idCliente", 321},     {"frete", "6.00"},
                             {"idMotoqueiro", 0},    {"integrado", 0}};
    if (!mudancas.is_null()) pedido.merge_patch(mudancas);
    return pedido.dump();
  }
  static std::string Cliente(const nlohmann::json& mudancas = {}) {
    nlohmann::json cliente = {{"email", "ana@cliente.example"},
                              {"dataNascimento", "1990-05-01"},
                              {"status", 1},
                              {"senha", "segredo-da-cliente"},
                              {"idCliente", 321},
                              {"nome", "Ana Souza"},
                              {"telefone", "11988887777"},
                              {"numero", "120"},
                              {"telefone2", ""},
                              {"complemento", "apto 12"},
                              {"referencia", "perto da praca"},
                              {"cidade", "Sao Paulo"},
                              {"endereco", "Rua das Flores"},
                              {"estado", "SP"},
                              {"nomeBairro", "Centro"}};
    if (!mudancas.is_null()) cliente.merge_patch(mudancas);
    return cliente.dump();
  }
  static nlohmann::json Item(const std::string& nome, const std::string& codigo,
                             const std::string& valor, const std::string& qtde,
                             nlohmann::json complementos = nlohmann::json::array()) {
    return {{"valorExtra", "0.00"},
            {"observacao", ""},
            {"valor", valor},
            {"idPrato", 10},
            {"fotoPrato", ""},
            {"detalhes", ""},
            {"id", 1},
            {"qtde", qtde},
            {"nomePrato", nome},
            {"idPedido", 0},
            {"codigoPDV", codigo},
            {"complementos", std::move(complementos)}};
  }
  static nlohmann::json Complemento(const std::string& nome, const std::string& codigo,
                                    const std::string& valor, const std::string& qtde) {
    return {{"valor", valor}, {"codigoPDV", codigo}, {"qtde", qtde}, {"nome", nome}};
  }
  // A customer and an order with one item and one add-on, as the site would offer them.
  void OferecerPedido(std::int64_t idPedido, const nlohmann::json& mudancas = {}) {
    site->AdicionarCliente(321, Cliente());
    const nlohmann::json itens = {
        false, Item("X-Burguer", "1001", "25.00", "1", {Complemento("Bacon", "2001", "3.00", "1")}),
        false};
    site->AdicionarPedido({idPedido, Pedido(idPedido, mudancas), itens.dump()});
  }

  // --- What the user and the technician see
  // -------------------------------------------------------
  std::vector<std::string> LinhasDoLog() const {
    const auto file =
        scratch / "LOGS" / "SITE" / (FormatDateTime("yyyy-mm-dd", DefaultClock().Now()) + ".txt");
    return std::filesystem::exists(file) ? harness::ReadLines(file) : std::vector<std::string>{};
  }
  // True when some log line ends with `texto` (the time stamp before it varies).
  bool NoLog(const std::string& texto) const {
    for (const std::string& linha : LinhasDoLog()) {
      if (linha.size() >= texto.size() && linha.ends_with(texto)) return true;
    }
    return false;
  }
  // The memo's lines without their time stamps, top (newest) first.
  std::vector<std::string> LinhasDoMemo() const {
    std::vector<std::string> linhas;
    for (const std::string& linha : memo.Lines()) {
      const auto separador = linha.find(" : ");
      linhas.push_back(separador == std::string::npos ? linha : linha.substr(separador + 3));
    }
    return linhas;
  }

  harness::ScratchDir scratch;
  DeploymentSettings settings = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  std::string token;
  std::unique_ptr<harness::SiteStandIn> site;
  TDM dm;
  harness::ProgressRecorder memo;
};
