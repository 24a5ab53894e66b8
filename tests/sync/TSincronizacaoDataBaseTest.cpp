/*
 * Exercises the two-store exchange end to end on the test's Firebird server. A store fills its
 * tables and destination rows, then a run of TSincronizacaoDataBase exports unsent rows as JSON
 * files into each destination's output folder and imports peers' files from input folders. The
 * tests then read rows, folders, progress lines and logs. Every run takes the fixture's manual
 * clock, so exported names, the last-sync column and the age check on incoming files all follow
 * it, and tests advance it between runs. Peer documents are written by hand or built from
 * TCategoria and TMateriais, named with the key and table suffix the importer recognizes.
 */
#include "sync/TSincronizacaoDataBase.h"

#include <gtest/gtest.h>

#include <stop_token>

#include "SyncTest.h"
#include "harness/Firebird.h"
#include "sync/TCategoria.h"
#include "sync/TMateriais.h"
#include "sync/TSincronizacaoCategoria.h"

namespace {

using synctest::Contem;
namespace fs = std::filesystem;

class TSincronizacaoDataBaseTest : public synctest::SyncTest {
 protected:
  // The clock's time as exported file names begin with it.
  [[nodiscard]] std::string Prefixo() const { return Agora("dd_mm_yyyy_hh_nn_ss_"); }

  // Each run builds a fresh synchronizer around the optional memo and the fixture clock, and runs
  // it on the given store's own data module. A default stop token never requests a stop.
  void Rodar(const synctest::Loja& loja, ProgressView* memo = nullptr, std::stop_token stop = {}) {
    TSincronizacaoDataBase(memo, &clock).Executar(*loja.dm, std::move(stop));
  }

  // A peer's document in an input folder, as the peer writes it: the document and a line break.
  static void Documento(const fs::path& pasta, const std::string& nome, const std::string& json) {
    // The trailing CRLF matches what an export ends with (checked in the first test), so imports
    // are tried on files of the same shape.
    harness::WriteFile(pasta / nome, json + "\r\n");
  }
  // The fixed 250 ms in dat_001_1 lets the import test show that milliseconds survive the trip:
  // store B must read back "2030-12-01 09:30:00.250".
  static std::string Categoria(int chave, const std::string& nome) {
    TCategoria c;
    c.cat_001 = chave;
    c.cat_002 = nome;
    c.emp_001 = 1;
    c.dat_001_1 = TDateTime::FromParts(2030, 12, 1, 9, 30, 0, 250);
    return c.ToJsonString();
  }
  // Mat_004 holds the code an importing store uses to match a material to one of its own. Mat_008
  // of 7.25 is read back as "7.25".
  static std::string Material(int chave, const std::string& codigo, const std::string& nome) {
    TMateriais m;
    m.Mat_001 = chave;
    m.Mat_004 = codigo;
    m.Mat_003 = nome;
    m.Mat_008 = Currency::Parse("7.25");
    return m.ToJsonString();
  }
  // Counts store-log messages that start with "Importando ", one per imported row. Comparing the
  // count before and after a second run shows whether that run imported anything.
  [[nodiscard]] int Importando() const {
    int n = 0;
    for (const std::string& m : Log()) n += m.rfind("Importando ", 0) == 0 ? 1 : 0;
    return n;
  }
};

// Rows 4 and 12 are already marked sincronizado = 1 and are skipped. Each destination therefore
// gets three categories and two materials, named "k_CAT.json" and "kMAT.json" after the clock
// prefix.
TEST_F(TSincronizacaoDataBaseTest, ExportsEachRowToEveryDestinationAndMarksItOnce) {
  for (int k : {1, 2, 3}) A.IncluirCategoria(k, "Categoria " + std::to_string(k));
  A.IncluirCategoria(4, "Já enviada", /*sincronizado=*/1);
  A.IncluirMaterial(10, "111", "Pão", 1);
  A.IncluirMaterial(11, "222", "Bolo", 2);
  A.IncluirMaterial(12, "333", "Já enviado", 3, /*sincronizado=*/1);
  A.IncluirDestino("Loja B", Pasta("paraB").string(), "");
  A.IncluirDestino("Loja C", Pasta("paraC").string(), "");
  A.LigarSincronizacao();

  harness::ProgressRecorder memo;
  Rodar(A, &memo);

  std::vector<std::string> esperados;
  for (const char* resto : {"1_CAT.json", "2_CAT.json", "3_CAT.json", "10MAT.json", "11MAT.json"}) {
    esperados.push_back(Prefixo() + resto);
  }
  // Arquivos returns names sorted, so the expectation is sorted too. "10MAT" sorts before "1_CAT"
  // because '0' comes before '_'.
  std::sort(esperados.begin(), esperados.end());
  for (const char* pasta : {"paraB", "paraC"}) {
    SCOPED_TRACE(pasta);
    EXPECT_EQ(Arquivos(Pasta(pasta)), esperados);
    const std::string texto = harness::ReadFile(Pasta(pasta) / (Prefixo() + "2_CAT.json"));
    ASSERT_GE(texto.size(), 2u);
    // The exported document ends with its closing brace and a CRLF.
    EXPECT_EQ(texto.substr(texto.size() - 3), "}\r\n");
    const auto categoria = TCategoria::FromJsonString(texto);
    ASSERT_NE(categoria, nullptr);
    EXPECT_EQ(categoria->cat_002, "Categoria 2");
    // The exported document still carries sincronizado 0, though the row in A ends up marked 1
    // below.
    EXPECT_EQ(categoria->sincronizado, 0);
    const auto material =
        TMateriais::FromJsonString(harness::ReadFile(Pasta(pasta) / (Prefixo() + "11MAT.json")));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->Mat_004, "222");
  }
  // Both destinations received every unsent row, so none is left unmarked in either table.
  EXPECT_EQ(A.Inteiro("SELECT COUNT(*) FROM CATEGORIA WHERE SINCRONIZADO <> 1"), 0);
  EXPECT_EQ(A.Inteiro("SELECT COUNT(*) FROM MATERIAIS WHERE SINCRONIZADO <> 1"), 0);
  for (const auto& linha : A.Linhas("SELECT DATAHORAULTIMASINC FROM EMPRESA_SINCRONIZACAO")) {
    // Each destination row records the run's time. The clock starts at a whole minute, so the
    // milliseconds are .000.
    EXPECT_EQ(linha.at("DATAHORAULTIMASINC"), Agora("yyyy-mm-dd hh:nn:ss.000"));
  }

  // Progress lines, stamps removed: for each destination a header, one line per category and
  // material with its position and total, and an empty line after each table. The import phase is
  // still announced and closed, though no destination has an input folder.
  std::vector<std::string> linhas = {"Iniciado a Sincronização de dados entre bases",
                                     "Iniciado a Exportação de dados"};
  for (const char* loja : {"Loja B", "Loja C"}) {
    linhas.push_back(std::string("Exportação para ") + loja);
    for (const char* i : {"1", "2", "3"})
      linhas.push_back(std::string("Exportando categoria ") + i + " de 3");
    linhas.push_back("");
    for (const char* i : {"1", "2"})
      linhas.push_back(std::string("Exportando Materiais ") + i + " de 2");
    linhas.push_back("");
  }
  for (const char* fim :
       {"Exportação de dados Concluido", "Iniciado a Importação de dados",
        "Importação de dados concluida.", "Sincronização de dados entre bases concluido"}) {
    linhas.push_back(fim);
  }
  EXPECT_EQ(EmOrdem(memo), linhas);
  // Each memo line starts with a 22-character stamp: 10 for the date, a space, 8 for the time, and
  // 3 for " : ".
  EXPECT_EQ(memo.Lines().front().substr(0, 22), Agora("dd/mm/yyyy hh:nn:ss : "));
  const auto log = Log();
  EXPECT_TRUE(Contem(log, "Exportação para Loja C"));
  EXPECT_TRUE(Contem(log, "Exportando Materiais 2 de 2"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Sucesso"), 6);
}

// A row is marked only when every destination with an output folder has received it.
TEST_F(TSincronizacaoDataBaseTest, OnlyRowsThatEveryDestinationReceivedAreMarked) {
  A.IncluirCategoria(1, "Bebidas");
  A.IncluirDestino("X", Pasta("paraX").string(), "");
  A.IncluirDestino("Sem saída", "   ", "");
  A.LigarSincronizacao();
  // A blank output folder receives nothing and holds nothing back.
  Rodar(A);
  EXPECT_EQ(Arquivos(Pasta("paraX")), std::vector<std::string>{Prefixo() + "1_CAT.json"});
  EXPECT_EQ(A.Inteiro("SELECT SINCRONIZADO FROM CATEGORIA WHERE CAT_001 = 1"), 1);

  // A destination that cannot be written keeps the row for the next run; the others get it.
  A.IncluirCategoria(2, "Doces");
  // A regular file named "arquivo" makes "arquivo/z" impossible to create, so exporting to Z
  // fails.
  harness::WriteFile(Pasta("arquivo"), "não é uma pasta");
  A.IncluirDestino("Z", (Pasta("arquivo") / "z").string(), "");
  harness::ProgressRecorder memo;
  Rodar(A, &memo);
  EXPECT_TRUE(Contem(EmOrdem(memo), "Erro na exportação para Z: "));
  EXPECT_TRUE(fs::exists(Pasta("paraX") / (Prefixo() + "2_CAT.json")));
  // Row 2 reached X but not Z, so it stays unmarked and is exported again on the next run.
  EXPECT_EQ(A.Inteiro("SELECT SINCRONIZADO FROM CATEGORIA WHERE CAT_001 = 2"), 0);

  A.Exec("DELETE FROM EMPRESA_SINCRONIZACAO WHERE DESCRICAO = 'Z'");
  // Advancing a minute changes the prefix. The check below therefore looks for a newly written
  // file for row 2 in X, not the one from the run before.
  clock.Advance(std::chrono::minutes(1));
  Rodar(A);
  EXPECT_TRUE(fs::exists(Pasta("paraX") / (Prefixo() + "2_CAT.json")));
  // With Z gone, X alone must receive row 2, and the row is then marked.
  EXPECT_EQ(A.Inteiro("SELECT SINCRONIZADO FROM CATEGORIA WHERE CAT_001 = 2"), 1);
}

// With SICRONIZACAO_DADOS false, the run writes only its opening and closing lines. No output
// folder is created, the input file stays, and no row is imported.
TEST_F(TSincronizacaoDataBaseTest, WithTheSwitchOffARunOnlyStartsAndEnds) {
  A.IncluirCategoria(1, "Bebidas");
  A.IncluirDestino("X", Pasta("paraX").string(), Pasta("deX").string());
  Documento(Pasta("deX"), "01_12_2030_10_00_00_5_CAT.json", Categoria(5, "Doces"));
  A.LigarSincronizacao(false);
  harness::ProgressRecorder memo;
  Rodar(A, &memo);
  EXPECT_EQ(EmOrdem(memo),
            (std::vector<std::string>{"Iniciado a Sincronização de dados entre bases",
                                      "Sincronização de dados entre bases concluido"}));
  EXPECT_FALSE(fs::exists(Pasta("paraX")));
  EXPECT_EQ(Arquivos(Pasta("deX")).size(), 1u);
  EXPECT_EQ(A.Inteiro("SELECT COUNT(*) FROM CATEGORIA"), 1);
}

// Store B already holds category 5 and materials 31 (code 999), 40 (code 789) and 45 (no code).
// Incoming categories keep their keys, while materials are matched by code.
TEST_F(TSincronizacaoDataBaseTest, ImportsNewAndExistingRowsUnderTheirLocalKeys) {
  B.IncluirCategoria(5, "Antiga");
  B.IncluirMaterial(31, "999", "Outro material desta loja", 1);
  B.IncluirMaterial(40, "789", "Pão velho", 2);
  B.IncluirMaterial(45, "", "Sem código desta loja", 3);
  B.IncluirDestino("Loja A", "", Pasta("deA").string());
  B.LigarSincronizacao();
  const fs::path deA = Pasta("deA");
  Documento(deA, "01_12_2030_10_00_00_5_CAT.json", Categoria(5, "Bebidas"));
  Documento(deA, "01_12_2030_10_00_00_9_CAT.json", Categoria(9, "Doces"));
  // The sender's key 31 names another material here: the code decides.
  Documento(deA, "01_12_2030_10_00_00_31MAT.json", Material(31, "789", "Pão"));
  Documento(deA, "01_12_2030_10_00_00_32MAT.json", Material(32, "555", "Bolo"));
  Documento(deA, "01_12_2030_10_00_00_33MAT.json", Material(33, " ", "Sem código"));

  harness::ProgressRecorder memo;
  Rodar(B, &memo);

  const auto linhas = EmOrdem(memo);
  // Worked through: material 31 with code 789 matches B's 40 and updates it. Codes 555 and " "
  // match nothing, so they are inserted after B's largest key 45, as 46 and 47. Category 5 exists
  // and is updated; 9 is new.
  for (const char* linha : {"Importando categoria:  (Atualização : 5) Bebidas",
                            "Importando categoria:  (Cadastro : 9) Doces",
                            "Importando Material:  (Atualização : 40) Pão",
                            "Importando Material:  (Cadastro : 46) Bolo",
                            "Importando Material:  (Cadastro : 47) Sem código"}) {
    SCOPED_TRACE(linha);
    EXPECT_EQ(std::count(linhas.begin(), linhas.end(), linha), 1);
    EXPECT_TRUE(Contem(Log(), linha));
  }
  EXPECT_EQ(B.Linha("SELECT CAT_002, SINCRONIZADO, DAT_001_1 FROM CATEGORIA WHERE CAT_001 = 5"),
            (std::map<std::string, std::string>{{"CAT_002", "Bebidas"},
                                                {"SINCRONIZADO", "1"},
                                                {"DAT_001_1", "2030-12-01 09:30:00.250"}}));
  EXPECT_EQ(B.Linha("SELECT CAT_002 FROM CATEGORIA WHERE CAT_001 = 9").at("CAT_002"), "Doces");
  EXPECT_EQ(B.Linha("SELECT MAT_003, MAT_008, SINCRONIZADO FROM MATERIAIS WHERE MAT_001 = 40"),
            (std::map<std::string, std::string>{
                {"MAT_003", "Pão"}, {"MAT_008", "7.25"}, {"SINCRONIZADO", "1"}}));
  EXPECT_EQ(B.Linha("SELECT MAT_003 FROM MATERIAIS WHERE MAT_001 = 31").at("MAT_003"),
            "Outro material desta loja");
  EXPECT_EQ(B.Linha("SELECT MAT_003 FROM MATERIAIS WHERE MAT_001 = 45").at("MAT_003"),
            "Sem código desta loja");
  // Three materials before plus two inserted makes five. B's own 31 and 45 are left as they were.
  EXPECT_EQ(B.Inteiro("SELECT COUNT(*) FROM MATERIAIS"), 5);

  EXPECT_EQ(Arquivos(deA), std::vector<std::string>{});
  // Each imported file is moved from the input folder into its "Importados" subfolder. No "Erro"
  // subfolder appears when nothing is refused.
  EXPECT_EQ(Arquivos(deA / "Importados").size(), 5u);
  EXPECT_FALSE(fs::exists(deA / "Erro"));
  EXPECT_EQ(
      B.Linha("SELECT DATAHORAULTIMASINC FROM EMPRESA_SINCRONIZACAO").at("DATAHORAULTIMASINC"),
      Agora("yyyy-mm-dd hh:nn:ss.000"));
}

// Five category files and one material file are refused, each for its own reason: bad JSON, empty,
// null, an array, a name too long for the column, and a non-numeric price. Each goes to "Erro",
// and the two valid files are still imported.
TEST_F(TSincronizacaoDataBaseTest, RefusedFilesGoToErroAndTheRunGoesOn) {
  B.IncluirDestino("Loja A", "", Pasta("deA").string());
  B.LigarSincronizacao();
  const fs::path deA = Pasta("deA");
  struct Recusado {
    const char* nome;
    std::string conteudo;
  };
  const Recusado recusados[] = {
      {"01_12_2030_10_00_00_1_CAT.json", "{não é json"},
      {"01_12_2030_10_00_00_2_CAT.json", ""},
      {"01_12_2030_10_00_00_3_CAT.json", "null"},
      {"01_12_2030_10_00_00_4_CAT.json", "[1,2]"},
      {"01_12_2030_10_00_00_5_CAT.json", Categoria(5, std::string(100, 'x'))},  // too long
      {"01_12_2030_10_00_00_7MAT.json", R"({"mat_001":7,"mat_008":"muito"})"},
  };
  for (const Recusado& r : recusados) harness::WriteFile(deA / r.nome, r.conteudo);
  Documento(deA, "01_12_2030_10_00_00_6_CAT.json", Categoria(6, "Válida"));
  Documento(deA, "01_12_2030_10_00_00_8MAT.json", Material(8, "888", "Válido"));

  Rodar(B);

  std::vector<std::string> erro;
  for (const Recusado& r : recusados) erro.emplace_back(r.nome);
  std::sort(erro.begin(), erro.end());
  EXPECT_EQ(Arquivos(deA / "Erro"), erro);
  EXPECT_EQ(Arquivos(deA / "Importados"),
            (std::vector<std::string>{"01_12_2030_10_00_00_6_CAT.json",
                                      "01_12_2030_10_00_00_8MAT.json"}));
  EXPECT_EQ(B.Inteiro("SELECT COUNT(*) FROM CATEGORIA"), 1);
  EXPECT_EQ(B.Inteiro("SELECT COUNT(*) FROM MATERIAIS WHERE MAT_004 = '888'"), 1);
  const auto log = Log();
  // The store log holds one message per refused file, naming the importer of its table.
  EXPECT_EQ(std::count(log.begin(), log.end(), "TSincronizacaoCategoria.Importar: "), 5);
  EXPECT_EQ(std::count(log.begin(), log.end(), "TSincronizacaoMateriais.Importar: "), 1);
  EXPECT_TRUE(Contem(log, "The input value is not a valid Object"));
  // The too-long name passes parsing and fails only at the INSERT, which TTabela reports in the
  // root log.
  EXPECT_TRUE(Contem(Log(""), "TTabela.ExecutarSQL: INSERT INTO categoria ("));

  // Nothing is left to stop or repeat the next run.
  const int importados = Importando();
  Rodar(B);
  EXPECT_EQ(Importando(), importados);
}

TEST_F(TSincronizacaoDataBaseTest, AFileChangedInTheLastMinuteWaitsForTheNextRun) {
  B.IncluirDestino("Loja A", "", Pasta("deA").string());
  B.LigarSincronizacao();
  const fs::path arquivo = Pasta("deA") / "01_12_2030_10_00_00_6_CAT.json";
  Documento(Pasta("deA"), arquivo.filename().string(), Categoria(6, "Recente"));
  // The file is 30 s old, too young for this run. After advancing 31 s it is 61 s old, and it is
  // imported and moved.
  harness::SetLastWrite(arquivo, clock.Now().AddMsecs(-30'000));
  Rodar(B);
  EXPECT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(B.Inteiro("SELECT COUNT(*) FROM CATEGORIA"), 0);

  clock.Advance(std::chrono::seconds(31));
  Rodar(B);
  EXPECT_FALSE(fs::exists(arquivo));
  EXPECT_EQ(B.Inteiro("SELECT COUNT(*) FROM CATEGORIA WHERE CAT_002 = 'Recente'"), 1);
}

// The two documents encode their non-ASCII names differently, and their extensions vary in letter
// case. Both must be imported with the expected text. notas.txt is no such document and stays
// where it is.
TEST_F(TSincronizacaoDataBaseTest, PeerFilesAreReadAsUtf8OrWindows1252InAnyLetterCase) {
  B.IncluirDestino("Loja A", "", Pasta("deA").string());
  B.LigarSincronizacao();
  const fs::path deA = Pasta("deA");
  harness::WriteFile(deA / "01_12_2030_10_00_00_7_cat.JSON",
                     "{\"cat_001\":7,\"cat_002\":\"P\xE3o de a\xE7\xFA"
                     "car\"}\r\n");
  harness::WriteFile(deA / "01_12_2030_10_00_00_8_Cat.Json",
                     "{\"cat_001\":8,\"cat_002\":\"A\xC3\xA7"
                     "a\xC3\xAD\"}\r\n");
  harness::WriteFile(deA / "notas.txt", "não é um documento");
  Rodar(B);
  EXPECT_EQ(B.Linha("SELECT CAT_002 FROM CATEGORIA WHERE CAT_001 = 7").at("CAT_002"),
            "Pão de açúcar");
  EXPECT_EQ(B.Linha("SELECT CAT_002 FROM CATEGORIA WHERE CAT_001 = 8").at("CAT_002"), "Açaí");
  EXPECT_EQ(Arquivos(deA), std::vector<std::string>{"notas.txt"});
}

// Each store's output folder is the other store's input folder.
TEST_F(TSincronizacaoDataBaseTest, RoundTripStoreBReceivesEqualRowsAndDoesNotSendThemBack) {
  for (int k : {3, 7, 8}) A.IncluirCategoria(k, "Categoria d'A " + std::to_string(k));
  A.IncluirMaterial(31, "789", "Pão d'água", 1);
  A.IncluirMaterial(32, "790", "Açúcar", 2);
  A.IncluirDestino("Loja B", Pasta("AparaB").string(), Pasta("BparaA").string());
  B.IncluirDestino("Loja A", Pasta("BparaA").string(), Pasta("AparaB").string());
  A.LigarSincronizacao();
  B.LigarSincronizacao();

  // Store A through the entry that opens and releases a connection of its own, without a memo.
  TSincronizacaoDataBase(nullptr, &clock).Sincronizar();
  // No user attachment remains other than this query's own, so the connection opened by
  // Sincronizar was released.
  EXPECT_EQ(A.Inteiro("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                      "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"),
            0);
  // Three categories and two materials.
  EXPECT_EQ(Arquivos(Pasta("AparaB")).size(), 5u);
  clock.Advance(std::chrono::minutes(5));
  // B imports A's five files and stores the rows marked as synchronized. B's export therefore has
  // nothing to send, and A's second run finds BparaA empty.
  Rodar(B);
  clock.Advance(std::chrono::minutes(5));
  TSincronizacaoDataBase(nullptr, &clock).Sincronizar();

  const std::string categorias = "SELECT * FROM CATEGORIA ORDER BY CAT_001";
  EXPECT_EQ(B.Linhas(categorias), A.Linhas(categorias));
  // Each store numbers its own materials; they are the same material by their code.
  const std::string materiais = "SELECT * FROM MATERIAIS ORDER BY MAT_004";
  auto deA = A.Linhas(materiais);
  auto deB = B.Linhas(materiais);
  ASSERT_EQ(deB.size(), 2u);
  for (auto* linhas : {&deA, &deB}) {
    // B numbered the materials itself, so keys are dropped and the rows are compared in code
    // order.
    for (auto& linha : *linhas) linha.erase("MAT_001");
  }
  EXPECT_EQ(deB, deA);
  EXPECT_EQ(A.Inteiro("SELECT COUNT(*) FROM CATEGORIA WHERE SINCRONIZADO <> 1"), 0);

  EXPECT_EQ(Arquivos(Pasta("BparaA")), std::vector<std::string>{});
  // No Importados folder is made when nothing was imported.
  EXPECT_FALSE(fs::exists(Pasta("BparaA") / "Importados"));
  EXPECT_EQ(Arquivos(Pasta("AparaB") / "Importados").size(), 5u);
}

TEST_F(TSincronizacaoDataBaseTest, AFailedRunOfItsOwnConnectionIsLoggedNotRaised) {
  // The deployment points at a database file that does not exist, so Sincronizar cannot connect.
  // The error is logged under "Erro de integração: " and does not escape.
  DeploymentSettings semBanco = settings;
  semBanco.firebird.Banco = (scratch / "nao-existe.fdb").string();
  SetDeployment(semBanco);
  TSincronizacaoDataBase(nullptr, &clock).Sincronizar();
  EXPECT_TRUE(Contem(Log(), "Erro de integração: "));
}

// A connection lost during an import raises. The file stays in the input folder, not in Erro, so a
// later call can import it.
TEST_F(TSincronizacaoDataBaseTest, ALostDatabaseLeavesThePeerFileForTheNextRun) {
  const fs::path deA = Pasta("deA");
  const std::string nome = "01_12_2030_10_00_00_6_CAT.json";
  Documento(deA, nome, Categoria(6, "Bebidas"));
  TSincronizacaoCategoria categorias(*B.dm, nullptr, &clock);
  ASSERT_EQ(B.Inteiro("SELECT COUNT(*) FROM CATEGORIA"), 0);  // connected
  // Stopping the server drops B's connection. The COUNT just before shows that connection was
  // open.
  harness::FirebirdServer::Instance().Stop();
  EXPECT_THROW(categorias.Importar(deA.string(), nome), std::exception);
  harness::FirebirdServer::Instance().Start();
  EXPECT_EQ(Arquivos(deA), std::vector<std::string>{nome});
  EXPECT_FALSE(fs::exists(deA / "Erro"));
  // After the restart, the same importer object imports the file.
  EXPECT_EQ(categorias.Importar(deA.string(), nome), SyncTable::ImportResult::Imported);
}

// Asks the run to stop after a number of imports.
class ParadaAposImportar final : public ProgressView {
 public:
  // Holds the stop source by reference, so the source must outlive the run it stops.
  ParadaAposImportar(std::stop_source& fonte, int limite) : FFonte(fonte), FLimite(limite) {}
  void InsertLine(const std::string& line) override {
    // && skips the increment on lines other than category imports, so FVistas counts only those.
    // On the limit-th one, a stop is requested.
    if (line.find("Importando categoria") != std::string::npos && ++FVistas == FLimite) {
      FFonte.request_stop();
    }
  }
  void AppendLine(const std::string&) override {}
  void Clear() override {}

 private:
  std::stop_source& FFonte;
  int FLimite;
  int FVistas = 0;
};

// There are 250 files and a stop is asked after the 210th import. That file is finished and the
// run stops before the next one, leaving 40 in place and never logging the import's closing line.
TEST_F(TSincronizacaoDataBaseTest, AStopEndsTheRunBetweenFilesAndKeepsWhatWasNotImported) {
  B.IncluirDestino("Loja A", "", Pasta("deA").string());
  B.LigarSincronizacao();
  for (int k = 1; k <= 250; ++k) {
    Documento(Pasta("deA"), "01_12_2030_10_00_00_" + std::to_string(k) + "_CAT.json",
              Categoria(k, "C" + std::to_string(k)));
  }
  std::stop_source fonte;
  ParadaAposImportar memo(fonte, 210);
  Rodar(B, &memo, fonte.get_token());

  const size_t importados = Arquivos(Pasta("deA") / "Importados").size();
  EXPECT_EQ(importados, 210u);
  EXPECT_EQ(Arquivos(Pasta("deA")).size(), 40u);
  EXPECT_EQ(B.Inteiro("SELECT COUNT(*) FROM CATEGORIA"), 210);
  EXPECT_FALSE(Contem(Log(), "Importação de dados concluida."));
}

}  // namespace
