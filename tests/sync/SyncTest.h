#pragma once
// Two stores on the test's Firebird server: store A (the product folder's database, also the
// deployment's) and store B (a second database), each with a data module of its own, a manual
// clock far from the real one (so files written by the test are never "just written"), and
// readers for rows, the exchange folders and the logs.
//
// The clock starts a few minutes after the real time: files the test writes are then old enough
// to be imported, and the log files (written now) are young enough to be kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"

namespace synctest {

namespace fs = std::filesystem;

// One store: its database and its own data module.
struct Loja {
  ConnectionParams Params;
  std::unique_ptr<TDM> dm = std::make_unique<TDM>();

  explicit Loja(ConnectionParams params) : Params(std::move(params)) {
    dm->conexao.SetParams(Params);
  }

  void Exec(const std::string& sql) const {
    Query q(dm->conexao);
    q.SetSQL(sql);
    q.ExecSQL();
  }
  [[nodiscard]] std::int64_t Inteiro(const std::string& sql) const {
    Query q(dm->conexao);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsLargeInt();
  }
  // Every column of each row, as text (dates to the millisecond; NULL as "<null>").
  [[nodiscard]] std::vector<std::map<std::string, std::string>> Linhas(
      const std::string& sql) const;
  [[nodiscard]] std::map<std::string, std::string> Linha(const std::string& sql) const {
    auto linhas = Linhas(sql);
    return linhas.empty() ? std::map<std::string, std::string>{} : linhas.front();
  }

  void LigarSincronizacao(bool ligada = true) const {
    Exec(std::string("UPDATE EMPRESAS SET SICRONIZACAO_DADOS = ") + (ligada ? "TRUE" : "FALSE") +
         " WHERE EMP_001 = 1");
  }
  void IncluirDestino(const std::string& descricao, const std::string& saida,
                      const std::string& entrada) const;
  // A category with every column filled (name and dates from the key).
  void IncluirCategoria(int chave, const std::string& nome, int sincronizado = 0) const;
  // A material with every column filled with values derived from seed; Mat_004 is codigo.
  void IncluirMaterial(int chave, const std::string& codigo, const std::string& nome, int seed,
                       int sincronizado = 0) const;
};

class SyncTest : public ::testing::Test {
 protected:
  // Store A's deployment: the product folder in the scratch folder, the test server.
  static DeploymentSettings Implantacao();
  // Five minutes after the real time, at a whole minute.
  static TDateTime Inicio();
  // The clock's time in a pattern ("dd_mm_yyyy_hh_nn_ss_" starts an exported file's name).
  [[nodiscard]] std::string Agora(std::string_view padrao) const;

  SyncTest();
  ~SyncTest() override;

  // Messages of the logs of a folder ("SINCRONIZACAO", "" for the root), oldest day first,
  // without their time stamps.
  [[nodiscard]] std::vector<std::string> Log(const std::string& pasta = "SINCRONIZACAO") const;
  // Files of a folder, by name.
  [[nodiscard]] static std::vector<std::string> Arquivos(const fs::path& pasta);
  [[nodiscard]] fs::path Pasta(const std::string& nome) const { return scratch / nome; }
  // The progress lines in the order they were written, without their time stamps.
  [[nodiscard]] static std::vector<std::string> EmOrdem(const harness::ProgressRecorder& memo);

  harness::ScratchDir scratch;
  harness::ManualClock clock{Inicio()};
  DeploymentSettings settings = Implantacao();
  Loja A;
  Loja B;
};

// True when any message contains the text.
bool Contem(const std::vector<std::string>& mensagens, const std::string& texto);

}  // namespace synctest
