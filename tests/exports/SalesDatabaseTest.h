#pragma once
// A fresh point-of-sale database (schema and demo rows) on the test Firebird server, a data
// module of the test's own on it (as a service pass has), a stand-in web service, a scratch folder
// that is also the executable's folder (configuracao.ini) and a clock fixed at 10/03/2026 15:00.
// Helpers write the sales, items, cash openings and movements the exports read.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/HttpStandIn.h"
#include "platform/Paths.h"
#include "services/Service.h"
#include "text/SystemFormat.h"

class SalesDatabaseTest : public ::testing::Test {
 protected:
  harness::ScratchDir scratch;
  harness::ManualClock clock{TDateTime::FromParts(2026, 3, 10, 15, 0, 0)};
  harness::HttpStandIn web;
  DeploymentSettings settings = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  std::unique_ptr<TDM> dm;

  // Settings of the test before the data module opens (addresses of the stand-in...).
  virtual void Configure(DeploymentSettings& /*s*/) {}

  void SetUp() override {
    Configure(settings);
    SetDeployment(settings);
    platform::OverrideExecutableDir(scratch.Path());
    dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
  }

  void TearDown() override {
    dm.reset();
    platform::OverrideExecutableDir({});
    SetDeployment(DeploymentSettings{});
  }

  void Exec(const std::string& sql) const {
    Query q(dm->conexao);
    q.SetSQL(sql);
    q.ExecSQL();
  }

  // One column of every row of a select, as text.
  [[nodiscard]] std::vector<std::string> Column(const std::string& sql) const {
    Query q(dm->conexao);
    q.SetSQL(sql);
    q.Open();
    std::vector<std::string> values;
    for (; !q.Eof(); q.Next()) values.push_back(q.Fields(0).AsString());
    return values;
  }

  // Lines of a log folder's file of the clock's day (empty when there is none).
  [[nodiscard]] std::vector<std::string> LogLines(const std::string& folder) const {
    const auto file = scratch / ("LOGS/" + folder + "/2026-03-10.txt");
    return std::filesystem::exists(file) ? harness::ReadLines(file) : std::vector<std::string>{};
  }
  [[nodiscard]] std::string LogText(const std::string& folder) const {
    std::string text;
    for (const std::string& line : LogLines(folder)) text += line + "\n";
    return text;
  }

  // Runs a service's pass (caption empty) or one of its menu commands, with the given options.
  void RunService(const ServiceDefinition& d, const std::string& caption,
                  std::map<std::string, std::string> options = {}) {
    ServiceContext ctx{*dm, nullptr, {}, std::move(options), {}};
    if (caption.empty()) return d.Executar(ctx);
    for (const ServiceCommand& c : d.Comandos) {
      if (c.Caption == caption) return c.Run(ctx);
    }
    FAIL() << "sem o comando " << caption;
  }

  // --- Rows
  // ---------------------------------------------------------------------------------------

  struct Caixa {
    std::int64_t id = 10;
    std::string abertura = "2026-03-10 08:00:00";
    std::string fechamento = "'2026-03-10 22:00:00'";  // an SQL value: NULL while open
    std::string usuario = "1";                         // an SQL value
  };
  void InserirCaixa(const Caixa& c) const {
    Exec(
        "INSERT INTO CAIXA (ID_CAIXA, ID_EMPRESA, ID_USUARIO, DATA_ABERTURA, DATA_FECHAMENTO, "
        "HORA_ABERTURA, ID_SITUACAO, TURNO, SINCRONIZADOINTEGRACAO, VALOR_INICIAL, "
        "TOTAL_DESCONTO) VALUES (" +
        std::to_string(c.id) + ", 1, " + c.usuario + ", '" + c.abertura + "', " + c.fechamento +
        ", '08:00', 5, 1, 0, 100, 0)");
  }

  struct Venda {
    std::int64_t id;
    std::string quando = "2026-03-10 12:30:00";
    std::string total = "45.5";
    int situacao = 1;
    int canal = 0;
    std::string tipo = "B";
    std::int64_t caixa = 10;
    std::string acrescimo = "0";  // an SQL value (VEN_008)
    std::string finalizouEncomenda = "NULL";
    std::string status = "NULL";  // STATUS_INTEGRACAO
  };
  void InserirVenda(const Venda& v) const {
    Exec(
        "INSERT INTO VENDA (VEN_001, EMP_001, USU_001_1, VEN_004, VEN_007, VEN_008, VEN_009, "
        "VEN_024, SIT_001, CANAL, ID_CAIXA_ABERTURA, DESCONTO_TOTAL, VLR_COMISSAO_VENDEDOR, "
        "FINALIZOU_ENCOMENDA, STATUS_INTEGRACAO) VALUES (" +
        std::to_string(v.id) + ", 1, 1, '" + v.quando + "', 0, " + v.acrescimo + ", " + v.total +
        ", " + QuotedStr(v.tipo) + ", " + std::to_string(v.situacao) + ", " +
        std::to_string(v.canal) + ", " + std::to_string(v.caixa) + ", 0, 0, " +
        v.finalizouEncomenda + ", " + v.status + ")");
  }

  void InserirProduto(int id, const std::string& nome, const std::string& categoria = "NULL",
                      const std::string& ncm = "NULL") const {
    Exec(
        "INSERT INTO MATERIAIS (MAT_001, EMP_001, MAT_003, MAT_004, UNI_001, CAT_001, NCM) "
        "VALUES (" +
        std::to_string(id) + ", 1, " + QuotedStr(nome) + ", '" + std::to_string(id) + "', 1, " +
        categoria + ", " + ncm + ")");
  }

  struct Item {
    std::int64_t venda;
    int sequencia = 1;
    int produto = 7;
    std::string quantidade = "1";
    std::string unitario = "10";
    int situacao = 4;
    std::string acrescimo = "0";  // SQL values
    std::string desconto = "0";
    std::string status = "NULL";
  };
  void InserirItem(const Item& i) const {
    Exec(
        "INSERT INTO VENDAITEM (EMP_001, VEN_001, ITE_001, MAT_001, ITE_002, ITE_003, ITE_005, "
        "SIT_001, ACRESCIMO, DESCONTO, STATUS_INTEGRACAO) VALUES (1, " +
        std::to_string(i.venda) + ", " + std::to_string(i.sequencia) + ", " +
        std::to_string(i.produto) + ", " + i.quantidade + ", " + i.unitario + ", " + i.quantidade +
        " * " + i.unitario + ", " + std::to_string(i.situacao) + ", " + i.acrescimo + ", " +
        i.desconto + ", " + i.status + ")");
  }

  // A cash movement of an opening; venda "NULL" for one without a sale.
  void InserirMovimento(const std::string& venda, const std::string& valor, int forma = 1,
                        std::int64_t caixa = 10, const std::string& quando = "2026-03-10 12:30:00",
                        const std::string& classificacao = "V") const {
    Exec(
        "INSERT INTO CAIXAITEM (ID_CAIXA, ID_VENDA, ID_FORMAPGTO, VALOR, DATA, TIPO_MOVIMENTO, "
        "CLASSIFICACAO) VALUES (" +
        std::to_string(caixa) + ", " + venda + ", " + std::to_string(forma) + ", " + valor + ", '" +
        quando + "', 'E', " + QuotedStr(classificacao) + ")");
  }
};
