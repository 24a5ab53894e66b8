#pragma once
// The web back-office for the product sync's tests, and a fixture with a fresh point-of-sale
// database, the back-office stand-in and a data module of the test's own.
//
// The stand-in answers the product send as the back-office does: a barcode it already has is
// updated, any other is created (and known from then on), and the answer lists both. The send
// and the company lookup are HTTPS, the store's list plain HTTP, so they are two servers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "exports/TRetaguardaWeb.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/HttpStandIn.h"
#include "platform/Paths.h"

class BackOfficeStandIn {
 public:
  static constexpr const char* kEnvio = "/api/produtos/insert-or-update";

  BackOfficeStandIn() {
    seguro.On("POST", kEnvio, [state = FState](const harness::RecordedRequest& request) {
      return Answer(*state, request);
    });
  }

  // The addresses of both servers.
  [[nodiscard]] EnderecosRetaguarda Enderecos() const {
    return {seguro.Url(kEnvio), simples.Url("/api/produtos/"), seguro.Url("/api/empresas/")};
  }

  // A product the back-office already has: sending it is an update, not a creation.
  void Conhece(const std::string& barras) {
    std::lock_guard lock(FState->mutex);
    FState->conhecidos.insert(barras);
  }

  // The product sends received, in order.
  [[nodiscard]] std::vector<harness::RecordedRequest> Envios() const {
    std::vector<harness::RecordedRequest> posts;
    for (auto& r : seguro.Requests()) {
      if (r.Method == "POST") posts.push_back(r);
    }
    return posts;
  }

  harness::HttpStandIn seguro{harness::StandInTls::Modern};
  harness::HttpStandIn simples;

 private:
  struct State {
    std::mutex mutex;
    std::set<std::string> conhecidos;
  };

  static harness::StandInReply Answer(State& state, const harness::RecordedRequest& request) {
    const nlohmann::json produtos = nlohmann::json::parse(request.Body, nullptr, false);
    if (!produtos.is_array()) return {.Status = 422, .Body = R"({"message":"invalid"})"};
    nlohmann::json created = nlohmann::json::array();
    nlohmann::json updated = nlohmann::json::array();
    std::lock_guard lock(state.mutex);
    for (const auto& p : produtos) {
      const std::string barras = p.value("codigo_barras", "");
      auto& list = state.conhecidos.insert(barras).second ? created : updated;
      list.push_back({{"codigo_barras", barras}});
    }
    return {.Body = nlohmann::json{{"created", created}, {"updated", updated}}.dump(),
            .ContentType = "application/json"};
  }

  std::shared_ptr<State> FState = std::make_shared<State>();
};

class RetaguardaTest : public ::testing::Test {
 protected:
  RetaguardaTest() {
    settings.http.CertificadosCA = web.seguro.CaFile();
    SetDeployment(settings);
    dm.DataModuleCreate();
  }
  ~RetaguardaTest() override { SetDeployment(DeploymentSettings{}); }

  [[nodiscard]] std::unique_ptr<TRetaguardaWeb> Web(LojaRetaguarda loja = {25, 3}) {
    auto w = std::make_unique<TRetaguardaWeb>(dm, loja, web.Enderecos(), &clock);
    w->Memo = &progress;
    return w;
  }

  void Exec(const std::string& sql) {
    Query q(dm.conexao);
    q.SetSQL(sql);
    q.ExecSQL();
  }

  // A product as the point of sale keeps it; ENVIADO_SYNC 'N' means not sent yet.
  void AddProduct(int codigo, const std::string& barras, const std::string& descricao,
                  const std::string& enviado = "N") {
    Query q(dm.conexao);
    q.SetSQL(
        "INSERT INTO PRODUTO (CODIGO, CODBARRA, DESCRICAO, UNIDADE, PR_VENDA, PR_CUSTO, NCM, "
        "UNIDADE_TRIBUTARIA, QTD_MIN, REFERENCIA, ENVIADO_SYNC) VALUES (:CODIGO, :BARRAS, "
        ":DESCRICAO, 'UN', 12.50, 7.25, '19059090', 'UN', 2, :REF, :ENVIADO)");
    q.ParamByName("CODIGO").SetInteger(codigo);
    q.ParamByName("BARRAS").SetString(barras);
    q.ParamByName("DESCRICAO").SetString(descricao);
    q.ParamByName("REF").SetString("R" + std::to_string(codigo));
    q.ParamByName("ENVIADO").SetString(enviado);
    q.ExecSQL();
  }

  // Products 1..n pending, with barcodes "789000000001"...
  void AddPendingProducts(int n) {
    Transaction t(dm.conexao);
    for (int i = 1; i <= n; ++i) AddProduct(i, Barras(i), "Produto " + std::to_string(i));
    t.Commit();
  }
  static std::string Barras(int i) {
    std::string n = std::to_string(i);
    return "789" + std::string(9 - n.size(), '0') + n;
  }

  // The first column of the first row as text.
  std::string Scalar(const std::string& sql) {
    Query q(dm.conexao);
    q.SetSQL(sql);
    q.Open();
    return q.Eof() ? std::string("(nenhuma linha)") : q.Fields(0).AsString();
  }
  std::int64_t Count(const std::string& where) {
    return std::stoll(Scalar("SELECT COUNT(*) FROM PRODUTO WHERE " + where));
  }

  // Messages of the log folder ("" the root), without their time stamps.
  static std::vector<std::string> LogMessages(const std::string& dir = "") {
    std::vector<std::string> messages;
    const auto folder = platform::InWorkingDir("LOGS\\" + dir);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
      for (const std::string& line : harness::ReadLines(entry.path())) {
        messages.push_back(line.size() >= 22 ? line.substr(22) : line);
      }
    }
    return messages;
  }
  static bool Logged(const std::string& message, const std::string& dir = "") {
    for (const auto& m : LogMessages(dir)) {
      if (m == message) return true;
    }
    return false;
  }

  harness::ScratchDir scratch;
  DeploymentSettings settings =
      harness::FreshDatabase(harness::DatabaseMode::Server, /*seed=*/true);
  BackOfficeStandIn web;
  harness::ManualClock clock{TDateTime::FromParts(2026, 3, 10, 14, 30, 15)};
  harness::ProgressRecorder progress;
  TDM dm;
};
