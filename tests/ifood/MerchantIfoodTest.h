#pragma once
// A store set up for the Merchant API client: a fresh point-of-sale database (schema and demo
// rows) with the store's iFood settings in its company row, a data module of the test's own, the
// iFood stand-in as IFood/URL, a clock the test moves and a progress recorder. Every test ends
// by searching every log file for the tokens the stand-in handed out and the client's secrets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/IFoodStandIn.h"
#include "ifood/TMerchantIfood.h"
#include "platform/Paths.h"
#include "services/Service.h"
#include "text/SystemFormat.h"

namespace ifood_test {

namespace fs = std::filesystem;

inline constexpr const char* kClientId = "4f6c1e2a-9b3d-4c8e-a1f0-7d2b5e9c3a61";
inline constexpr const char* kClientSecret = "s3cr3tcl13nt0f1nt3gr4c40xq7w";
inline constexpr const char* kClientIdHomologacao = "0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0";
inline constexpr const char* kClientSecretHomologacao = "s3cr3th0m0l0g4c40zk2p";
inline constexpr const char* kAuthorizationCode = "c0d1g0-4ut0r1z4c40-KJH";
inline constexpr const char* kVerifier = "v3r1f1c4d0r-2b8d-LMN";
inline constexpr const char* kMerchantId = "9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a";
inline constexpr const char* kStoreToken = "at-da-loja-guardado-QWE";
inline constexpr const char* kOrderId = "3f2a1b0c-9d8e-4f7a-b6c5-d4e3f2a1b0c9";

// The start of every test: 10/12/2026 14:05:09, local time.
inline TDateTime Inicio() { return TDateTime::FromParts(2026, 12, 10, 14, 5, 9); }

// A small order document shaped like iFood's.
inline std::string OrderDocument(const std::string& id, const std::string& displayId) {
  return R"({"id":")" + id + R"(","displayId":")" + displayId +
         R"(","orderType":"DELIVERY","createdAt":"2026-12-10T17:05:09.000Z",)"
         R"("merchant":{"id":")" +
         std::string(kMerchantId) + R"(","name":"Padaria Sao Joao"},"items":[]})";
}

// One row of a mapping table: a change to the order document and what its sale must hold.
struct MappingCase {
  const char* name;
  std::function<void(nlohmann::json&)> change;
  std::map<std::string, std::string> venda;  // columns to check
  std::vector<std::string> itens;            // empty: not checked
  std::vector<std::string> pagamentos;       // empty: not checked
};

// A sale of today (the server's date) as the pushes and lookups see it; texts are SQL literals.
struct Venda {
  std::int64_t id = 0;
  std::string pedido{};
  int situacao = 6;
  std::string retorno = "NULL";  // retorno_despachar
  bool taxaEntrega = true;
  std::string motivo = "NULL";  // ven_027
};

class TMerchantIfoodTest : public ::testing::Test {
 protected:
  // The POS API's fixtures take its stand-in, whose log lines go to the log root.
  explicit TMerchantIfoodTest(harness::IFoodApi api = harness::IFoodApi::Merchant,
                              std::string pastaLog = "IFOOD")
      : ifood(harness::StandInTls::None, api), logFolder(std::move(pastaLog)) {}

  void SetUp() override {
    settings.ifood.URL = ifood.BaseUrl();
    settings.ifood.ClientId = kClientId;
    settings.ifood.ClientSecret = kClientSecret;
    settings.ifood.ClientIdHomologacao = kClientIdHomologacao;
    settings.ifood.ClientSecretHomologacao = kClientSecretHomologacao;
    SetDeployment(settings);
    ifood.SetClient(kClientId, kClientSecret);
    ifood.SetAuthorizationCode(kAuthorizationCode, kVerifier);
    ifood.SetMerchant(kMerchantId, "[]");
    ifood.AcceptAccessToken(kStoreToken);
    dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    // The store authorized the integration an hour ago: a token valid for 50 more minutes, no
    // refresh token yet.
    Exec("UPDATE EMPRESAS SET IFOOD_MERCHANTID = " + QuotedStr(kMerchantId) +
         ", IFOOD_TOKEN = " + QuotedStr(kStoreToken) + ", IFOOD_VALIDADE = '2026-12-10 14:55:09'" +
         ", IFOOD_AUTHORIZATIONCODE = " + QuotedStr(kAuthorizationCode) +
         ", IFOOD_AUTHORIZATIONCODEVERIFIER = " + QuotedStr(kVerifier) +
         ", IFOOD_USERCODE = 'ABCD-EFGH' WHERE EMP_001 = 1");
  }

  void TearDown() override {
    client.reset();
    ExpectNoSecretInLogs();
    dm.reset();
    SetDeployment(DeploymentSettings{});
  }

  // The client, made on first use (after the test has set up the company row).
  TMerchantIfood& Client() {
    if (!client) client = std::make_unique<TMerchantIfood>(*dm, &memo, &clock);
    return *client;
  }

  void Exec(const std::string& sql) const {
    Query q(dm->conexao);
    q.SetSQL(sql);
    q.ExecSQL();
  }

  // The first column of the first row as text ("" for NULL or no row).
  [[nodiscard]] std::string Value(const std::string& sql) const {
    Query q(dm->conexao);
    q.SetSQL(sql);
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
  }

  [[nodiscard]] std::int64_t Count(const std::string& sql) const {
    Query q(dm->conexao);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsLargeInt();
  }

  void InserirVenda(const Venda& v) const {
    Exec(
        "INSERT INTO VENDA (VEN_001, EMP_001, VEN_004, SIT_001, CANAL, PEDIDO_IFOOD, "
        "RETORNO_DESPACHAR, B_TAXA_ENTREGA, IFOOD_STATUS, IFOOD_CANCELADO_AUTOMATICO, VEN_027, "
        "ID_CAIXA_ABERTURA) VALUES (" +
        std::to_string(v.id) + ", 1, CURRENT_TIMESTAMP, " + std::to_string(v.situacao) + ", 1, " +
        QuotedStr(v.pedido) + ", " + v.retorno + ", " + (v.taxaEntrega ? "TRUE" : "FALSE") +
        ", 0, FALSE, " + v.motivo + ", 2)");
  }
  // The sale with two items and one payment.
  void InserirVendaCompleta(std::int64_t id, const std::string& pedido) const {
    InserirVenda({.id = id, .pedido = pedido, .situacao = 8});
    for (int item = 1; item <= 2; ++item) {
      Exec(
          "INSERT INTO VENDAITEM (EMP_001, VEN_001, ITE_001, MAT_001, ITE_002, SIT_001) VALUES "
          "(1, " +
          std::to_string(id) + ", " + std::to_string(item) + ", 1, 1, 4)");
    }
    Exec("INSERT INTO VENDA_PAG_ANTECIPADO (ID_VENDA, ID_EMPRESA, ID_FORMAPGTO, VALOR) VALUES (" +
         std::to_string(id) + ", 1, 1, 10)");
  }
  // Rows of the sale, its items and its payments.
  [[nodiscard]] std::int64_t LinhasDaVenda(std::int64_t id) const {
    const std::string v = std::to_string(id);
    return Count("SELECT COUNT(*) FROM VENDA WHERE VEN_001 = " + v) +
           Count("SELECT COUNT(*) FROM VENDAITEM WHERE VEN_001 = " + v) +
           Count("SELECT COUNT(*) FROM VENDA_PAG_ANTECIPADO WHERE ID_VENDA = " + v);
  }

  // The columns of the order's sale as text ("" for NULL).
  std::map<std::string, std::string> ColunasDaVenda(const std::string& id,
                                                    const std::vector<std::string>& colunas) const {
    std::map<std::string, std::string> valores;
    for (const std::string& c : colunas) {
      valores[c] = Value("SELECT " + c + " FROM VENDA WHERE PEDIDO_IFOOD = " + QuotedStr(id));
    }
    return valores;
  }
  // Each item row as "descricao: quantity x unit = total", in sequence.
  std::vector<std::string> Itens(const std::string& id) const {
    return Rows(
        "SELECT I.ITE_006, I.TIPO_PRODUTO, M.MAT_003, I.ITE_002, I.ITE_003, I.ITE_005 FROM "
        "VENDAITEM I JOIN VENDA V ON V.VEN_001 = I.VEN_001 LEFT JOIN MATERIAIS M ON M.MAT_001 = "
        "I.MAT_001 WHERE V.PEDIDO_IFOOD = " +
            QuotedStr(id) + " ORDER BY I.ITE_001",
        [](Query& q) {
          std::string linha = q.Fields(2).AsString() + ": " + q.Fields(3).AsString() + " x " +
                              q.Fields(4).AsString() + " = " + q.Fields(5).AsString();
          if (q.Fields(1).AsInteger() == 1) linha = "  " + linha;
          if (!q.Fields(0).AsString().empty()) linha += " (" + q.Fields(0).AsString() + ")";
          return linha;
        });
  }
  // Each payment row as "form valor +additional code".
  std::vector<std::string> Pagamentos(const std::string& id) const {
    return Rows(
        "SELECT P.ID_FORMAPGTO, P.VALOR, P.VALOR_ADICIONAL, P.CODE_IFOOD FROM "
        "VENDA_PAG_ANTECIPADO P JOIN VENDA V ON V.VEN_001 = P.ID_VENDA WHERE V.PEDIDO_IFOOD = " +
            QuotedStr(id) + " ORDER BY P.ID",
        [](Query& q) {
          return q.Fields(0).AsString() + " " + q.Fields(1).AsString() + " +" +
                 q.Fields(2).AsString() + " " + q.Fields(3).AsString();
        });
  }

  std::vector<std::string> Rows(const std::string& sql,
                                const std::function<std::string(Query&)>& linha) const {
    std::vector<std::string> linhas;
    Query q(dm->conexao);
    q.SetSQL(sql);
    q.Open();
    for (; !q.Eof(); q.Next()) linhas.push_back(linha(q));
    return linhas;
  }

  // The messages of the client's log (the text after "yyyy-mm-dd hh:mm:ss - "), of every day.
  [[nodiscard]] std::vector<std::string> LogMessages() const {
    std::vector<std::string> messages;
    const fs::path folder = scratch / "LOGS" / logFolder;
    if (!fs::exists(folder)) return messages;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      for (const std::string& line : harness::ReadLines(entry.path())) {
        if (line.size() > 22 && line.compare(19, 3, " - ") == 0)
          messages.push_back(line.substr(22));
      }
    }
    return messages;
  }
  [[nodiscard]] bool Logged(const std::string& message) const {
    for (const std::string& m : LogMessages()) {
      if (m == message) return true;
    }
    return false;
  }
  [[nodiscard]] bool LoggedStartingWith(const std::string& prefix) const {
    for (const std::string& m : LogMessages()) {
      if (m.starts_with(prefix)) return true;
    }
    return false;
  }
  // The progress lines without their time stamps ("dd/mm/yyyy hh:mm:ss : "), oldest first.
  [[nodiscard]] std::vector<std::string> Progress() const {
    std::vector<std::string> lines;
    for (const std::string& line : memo.Lines()) lines.insert(lines.begin(), line.substr(22));
    return lines;
  }
  [[nodiscard]] bool ProgressHas(const std::string& line) const {
    const std::vector<std::string> lines = Progress();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The order's sale holds these column values, and these item and payment rows (as Itens and
  // Pagamentos give them; an empty list is not checked).
  void ExpectSale(const std::string& id, const MappingCase& c) const {
    std::vector<std::string> colunas;
    for (const auto& [coluna, valor] : c.venda) colunas.push_back(coluna);
    EXPECT_EQ(ColunasDaVenda(id, colunas), c.venda);
    if (!c.itens.empty()) {
      EXPECT_EQ(Itens(id), c.itens);
    }
    if (!c.pagamentos.empty()) {
      EXPECT_EQ(Pagamentos(id), c.pagamentos);
    }
  }

  harness::ScratchDir scratch;
  harness::ManualClock clock{Inicio()};
  harness::ProgressRecorder memo;
  harness::IFoodStandIn ifood;  // outlives the client, whose connection it must see closed
  DeploymentSettings settings = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TMerchantIfood> client;
  const std::string logFolder;  // under LOGS; empty for the root
  // Secrets of the test's own that no log may hold either.
  std::vector<std::string> extraSecrets;

 private:
  // No log line may hold a token or a secret of the integration, whatever the test did.
  void ExpectNoSecretInLogs() const {
    std::vector<std::string> secrets = ifood.Tokens();
    secrets.insert(secrets.end(),
                   {kClientSecret, kClientSecretHomologacao, kAuthorizationCode, kVerifier});
    secrets.insert(secrets.end(), extraSecrets.begin(), extraSecrets.end());
    const fs::path logs = scratch / "LOGS";
    if (!fs::exists(logs)) return;
    for (const auto& entry : fs::recursive_directory_iterator(logs)) {
      if (!entry.is_regular_file()) continue;
      const std::string content = harness::ReadFile(entry.path());
      for (const std::string& secret : secrets) {
        EXPECT_EQ(content.find(secret), std::string::npos) << entry.path() << " holds " << secret;
      }
    }
  }
};

// A pass of an iFood service as the runner makes it, with the store switched on and accepting
// orders automatically.
class IFoodServicePassTest : public TMerchantIfoodTest {
 protected:
  explicit IFoodServicePassTest(ServiceDefinition definicao,
                                harness::IFoodApi api = harness::IFoodApi::Merchant,
                                std::string pastaLog = "IFOOD")
      : TMerchantIfoodTest(api, std::move(pastaLog)), service(std::move(definicao)) {}

  void SetUp() override {
    TMerchantIfoodTest::SetUp();
    Exec("UPDATE EMPRESAS SET IFOOD_ATIVO = TRUE WHERE EMP_001 = 1");
    platform::OverrideExecutableDir(scratch.Path());
    harness::WriteFile(scratch / "configuracao.ini", "[GERAL]\nINTEGRACAO_ACEITA_AUTOMATICO=1\n");
  }
  void TearDown() override {
    platform::OverrideExecutableDir({});
    TMerchantIfoodTest::TearDown();
  }

  // One pass as the runner makes it; the failure it reports, if any.
  std::optional<std::string> Pass() {
    ServiceContext ctx{.dm = *dm,
                       .progress = &memo,
                       .stop = {},
                       .options = {},
                       .notify = [this](const std::string& t) { balloons.push_back(t); }};
    try {
      service.Executar(ctx);
    } catch (const std::exception& e) {
      return e.what();
    }
    return std::nullopt;
  }

  // The endpoints called, in order, without the token calls.
  std::vector<harness::IFoodEndpoint> Calls() const {
    std::vector<harness::IFoodEndpoint> calls;
    for (const auto& r : ifood.Requests()) {
      const harness::IFoodEndpoint e = harness::IFoodStandIn::EndpointOf(r);
      if (e != harness::IFoodEndpoint::Token) calls.push_back(e);
    }
    return calls;
  }

  std::int64_t Vendas(const std::string& pedido) const {
    return Count("SELECT COUNT(*) FROM VENDA WHERE PEDIDO_IFOOD = " + QuotedStr(pedido));
  }

  ServiceDefinition service;
  std::vector<std::string> balloons;
};

}  // namespace ifood_test
