/*
 * Tests the safety backup job TBackupSeguranca from start to finish, against a real Firebird
 * database (through the server or the embedded engine) and a local FTP server. Image7Click runs
 * the whole job: database backup, extra copy, ZIP archive, then upload. ConectarFTPBackup runs
 * only the upload step. The fixture builds a fresh seeded database and points the global
 * deployment settings at the harness FTP server. It then creates the local backup folder, the
 * extra folder and the remote root. Each test calls the job and checks the pane lines, message
 * boxes, title-bar lights, log files, local files and what the FTP server received.
 */
#include "backup/TBackupSeguranca.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <stop_token>

#include "common/DeploymentSettings.h"
#include "common/UserInterface.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "harness/ChildProcess.h"
#include "harness/Firebird.h"
#include "harness/FtpServer.h"
#include "harness/Harness.h"
#include "harness/RecordingUserInterface.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "corvatec.example";
constexpr const char* kRemoteRoot =
    "/domains/corvatec.example/public_html/financeiro/storage/app/public/backup";
constexpr const char* kCompanyFolder =
    "/domains/corvatec.example/public_html/financeiro/storage/app/public/backup/12.345.678/"
    "0001-90/";

// Remembers the last state of each title-bar light. A mutex guards the two flags because a job
// running on another thread (see the async test) may set them while the test reads them.
class RecordingLights final : public ConnectionIndicators {
 public:
  void SetGreenVisible(bool visible) override {
    std::lock_guard lock(FMutex);
    FGreen = visible;
  }
  void SetRedVisible(bool visible) override {
    std::lock_guard lock(FMutex);
    FRed = visible;
  }
  // "verde", "vermelho", "ambos" or "nenhum": what the title bar shows.
  std::string Shown() const {
    std::lock_guard lock(FMutex);
    if (FGreen && FRed) return "ambos";  // red lies on top of green
    if (FGreen) return "verde";
    return FRed ? "vermelho" : "nenhum";
  }

 private:
  mutable std::mutex FMutex;
  bool FGreen = false;
  bool FRed = false;
};

// Returns one entry's bytes from the archive, using `unzip -p` to write the entry to stdout. A
// nonzero exit code is recorded as a test failure, but the captured output is still returned.
std::string Unzipped(const fs::path& zip, const std::string& entry) {
  std::string out;
  EXPECT_EQ(harness::RunCommand({"/usr/bin/unzip", "-p", zip.string(), entry}, &out), 0);
  return out;
}

// `unzip -t` checks every entry of the archive, so a zero exit code means the archive is whole and
// readable.
bool UnzipAccepts(const fs::path& zip) {
  std::string out;
  return harness::RunCommand({"/usr/bin/unzip", "-t", zip.string()}, &out) == 0;
}

// Members are built in declaration order. `scratch` must come before `ftp` and `extra`, because
// both are built from its path.
class TBackupSegurancaTest : public ::testing::Test {
 public:  // the case tables' set-up functions reach in
  harness::ScratchDir scratch;
  // The fixed time gives every file name the hour "14" (for example Backup_Seguranca_14.fbk),
  // unless a test advances the clock or uses a clock of its own.
  harness::ManualClock clock{TDateTime::FromParts(2026, 3, 10, 14, 5, 0)};
  harness::FtpServer ftp{scratch.Path()};
  harness::RecordingUserInterface messages;
  RecordingLights lights;
  harness::ProgressRecorder pane;
  DeploymentSettings settings;
  std::unique_ptr<TDM> dm;
  fs::path extra = scratch / "Copia Extra";
  // Counts restores so that each call to RestoredGroups gets its own database file name.
  int restores = 0;

  void SetUp() override { Prepare(harness::DatabaseMode::Server); }
  // Resets the global deployment settings so the next test does not inherit this test's database
  // or FTP server.
  void TearDown() override { SetDeployment(DeploymentSettings{}); }

  // SetDeployment must run before the TDM is created, so that DataModuleCreate connects to the
  // fresh database. The two group rows are what RestoredGroups later expects to read back.
  // qryEmpresa is opened because the job takes the company's data from it.
  void Prepare(harness::DatabaseMode mode) {
    settings = harness::FreshDatabase(mode, /*seed=*/true);
    settings.ftpBackup.Host = "127.0.0.1";
    settings.ftpBackup.Porta = ftp.Port();
    settings.ftpBackup.Usuario = ftp.User();
    settings.ftpBackup.Senha = ftp.Password();
    settings.ftpBackup.Dominio = kDomain;
    settings.ftpBackup.TempoConexaoMs = 5000;
    SetDeployment(settings);
    dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    Execute("insert into grupo (codigo, descricao) values (1, 'Pães e Bolos')");
    Execute("insert into grupo (codigo, descricao) values (2, 'Bebidas')");
    dm->qryEmpresa.Open();
    // The BACKUP folder, the extra folder and the remote root exist before every run, but the
    // company folder under the remote root does not. That is why a first upload reports creating
    // it.
    fs::create_directories(settings.BackupFolder());
    fs::create_directories(extra);
    fs::create_directories(ftp.Root() / RemoteRoot());
  }

  // Enough rows that the archive is written while the server is still writing the backup.
  void AddManyRows() {
    Execute(
        "execute block as declare i integer = 10; begin while (i < 60000) do begin "
        "insert into grupo (codigo, descricao) values (:i, 'grupo de produtos ' || :i); "
        "i = i + 1; end end");
  }

  void Execute(const std::string& sql) {
    Query q(dm->conexao);
    q.SetSQL(sql);
    q.ExecSQL();
  }

  // Builds a new job on each call, but every job shares the fixture's pane, lights, clock and data
  // module. Pane counts such as ClearCount therefore add up across jobs.
  TBackupSeguranca Job() { return TBackupSeguranca(&pane, &lights, &clock, dm.get()); }

  // The root log holds exactly the lines of two runs that were skipped.
  void ExpectTwoSkippedRunsLogged() const {
    std::vector<std::string> logged;
    // Reads every regular file in the LOGS folder, so lines count whichever day's file they were
    // written to.
    for (const auto& entry : fs::directory_iterator(scratch / "LOGS"))
      if (entry.is_regular_file())
        for (const std::string& line : harness::ReadLines(entry.path())) logged.push_back(line);
    ASSERT_EQ(logged.size(), 2u);
    for (const std::string& line : logged)
      EXPECT_NE(line.find(" - Backup anterior ainda em andamento; execução ignorada"),
                std::string::npos)
          << line;
  }

  // relative_path drops the leading "/". Without it, joining this path onto ftp.Root() with `/`
  // would replace the root instead of going under it.
  static fs::path RemoteRoot() { return fs::path(kRemoteRoot).relative_path(); }
  fs::path RemoteCompanyFolder() const { return ftp.Root() / RemoteRoot() / "12.345.678/0001-90"; }
  fs::path Backup(const std::string& name) const { return settings.BackupFolder() / name; }
  fs::path Extra(const std::string& name) const { return extra.string() + "/" + name; }

  // The lines of a run from the archive on, when nothing was there before and the upload goes
  // through, sending the given archives.
  std::vector<std::string> UploadLines(const std::vector<std::string>& sent,
                                       bool folderExisted) const {
    std::vector<std::string> lines{"Conectado ao FTP.", "Acessou o diretório com sucesso."};
    if (folderExisted) {
      lines.push_back(std::string("Diretório remoto acessado: ") + kCompanyFolder);
    } else {
      lines.push_back("Diretório não encontrado. Criando...");
      lines.push_back(std::string("Diretório criado: ") + kCompanyFolder);
    }
    for (const std::string& s : sent) lines.push_back(s);
    lines.push_back("Desconectado do FTP.");
    return lines;
  }
  // Gives the three pane lines from the end of the backup to the archive. For hour "14", the last
  // line names Backup_Seguranca_14.zip in the BACKUP folder.
  std::vector<std::string> ArchiveLines(const std::string& hour) const {
    return {"Backup concluído com sucesso!", "Compactando backup para ZIP...",
            "Arquivo ZIP criado: " + Backup("Backup_Seguranca_" + hour + ".zip").string()};
  }
  static std::vector<std::string> Joined(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // Restores a backup file into a new database and reads the groups back.
  std::vector<std::string> RestoredGroups(const fs::path& fbk) {
    // Gives each restore a new target file (restaurado-1.fdb, restaurado-2.fdb, ...), so several
    // restores in one test never point gbak at the same file.
    const fs::path restored = scratch / ("restaurado-" + std::to_string(++restores) + ".fdb");
    std::string out;
    EXPECT_EQ(
        harness::RunCommand(
            {"/usr/bin/gbak", "-c", "-user", "SYSDBA", fbk.string(), restored.string()}, &out),
        0)
        << out;
    ConnectionParams params;
    params.Database = restored.string();
    params.Host = "";  // embedded
    Connection connection(params);
    Query q(connection);
    // `codigo < 10` keeps only the two seeded groups and leaves out the rows AddManyRows inserts,
    // which start at 10.
    q.SetSQL("select codigo, descricao from grupo where codigo < 10 order by codigo");
    q.Open();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next())
      rows.push_back(q.FieldByName("CODIGO").AsString() + " " +
                     q.FieldByName("DESCRICAO").AsString());
    connection.Close();
    return rows;
  }
};

// The whole run against the real servers, through the server and through the embedded engine
// (the demo's setting).
class TBackupSegurancaModeTest : public TBackupSegurancaTest,
                                 public ::testing::WithParamInterface<harness::DatabaseMode> {
 protected:
  // Replaces the base SetUp, so each instance prepares the database in its own mode instead of
  // always using the server.
  void SetUp() override { Prepare(GetParam()); }
};

TEST_P(TBackupSegurancaModeTest, BacksUpTwiceZipsAndUploadsIntoTheCompanyFolder) {
  AddManyRows();

  // No company folder exists yet, so the expected upload lines below include the "creating" pair
  // (folderExisted = false).
  EXPECT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::ArchiveMade);

  EXPECT_EQ(pane.Lines(),
            Joined(ArchiveLines("14"), UploadLines({"Enviado: Backup_Seguranca_14.zip"}, false)));
  // One clear per run: the job empties the pane once before writing its lines.
  EXPECT_EQ(pane.ClearCount(), 1);
  EXPECT_TRUE(messages.Errors().empty());
  EXPECT_EQ(lights.Shown(), "verde");

  const fs::path fbk = Backup("Backup_Seguranca_14.fbk");
  const fs::path zip = Backup("Backup_Seguranca_14.zip");
  const std::vector<std::string> groups{"1 Pães e Bolos", "2 Bebidas"};
  EXPECT_EQ(RestoredGroups(fbk), groups);
  // The extra copy is a separate backup file in the extra folder. It must restore to the same
  // groups as the one in the BACKUP folder.
  EXPECT_EQ(RestoredGroups(Extra("Backup_Seguranca_14.fbk")), groups);
  ASSERT_TRUE(UnzipAccepts(zip));
  EXPECT_TRUE(Unzipped(zip, "Backup_Seguranca_14.fbk") == harness::ReadFile(fbk))
      << "a entrada do ZIP difere do backup";
  // More than 1,000,000 bytes shows that the 60,000-odd rows from AddManyRows made it into the
  // backup, so the archive step really overlapped a large backup.
  EXPECT_GT(fs::file_size(fbk), 1000000u);
  // The archive is written under a ".tmp" name first; none may be left once the run is done.
  EXPECT_FALSE(fs::exists(zip.string() + ".tmp"));
  EXPECT_TRUE(harness::ReadFile(RemoteCompanyFolder() / "Backup_Seguranca_14.zip") ==
              harness::ReadFile(zip))
      << "o arquivo recebido pelo FTP difere do local";
}

// The database engine writes into folders of any name: accents, spaces and other scripts, in the
// extra folder and in the product folder, whatever the program's locale; and a relative extra
// folder is the working directory's, not the server's.
TEST_P(TBackupSegurancaModeTest, AccentedNonLatinAndRelativeFoldersAreWritten) {
  // Each name runs through the whole job, and its own backup must restore to the seeded groups.
  for (const char* name : {"Área de Trabalho", "extra-água", "日本"}) {
    SCOPED_TRACE(name);
    const fs::path folder = scratch / name;
    fs::create_directories(folder);
    ASSERT_EQ(Job().Image7Click(folder.string()), SafetyBackupResult::ArchiveMade)
        << (messages.Errors().empty() ? "" : messages.Errors().back());
    EXPECT_EQ(RestoredGroups(folder / "Backup_Seguranca_14.fbk"),
              (std::vector<std::string>{"1 Pães e Bolos", "2 Bebidas"}));
  }

  fs::create_directories(scratch / "relativa");
  // A relative folder name. The test expects the file under the scratch directory, so the name
  // resolves against the process's working directory.
  ASSERT_EQ(Job().Image7Click("relativa"), SafetyBackupResult::ArchiveMade);
  EXPECT_TRUE(fs::exists(scratch / "relativa" / "Backup_Seguranca_14.fbk"));

  // The product folder itself: database and BACKUP folder under an accented name.
  dm.reset();
  const fs::path accented = scratch / "Padaria São João";
  fs::rename(settings.produto.Pasta, accented);
  settings.produto.Pasta = accented;
  SetDeployment(settings);
  dm = std::make_unique<TDM>();
  dm->DataModuleCreate();
  dm->qryEmpresa.Open();
  ASSERT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::ArchiveMade)
      << (messages.Errors().empty() ? "" : messages.Errors().back());
  EXPECT_TRUE(UnzipAccepts(accented / "BACKUP" / "Backup_Seguranca_14.zip"));
  EXPECT_TRUE(messages.Errors().empty());
}

// Runs each parameterized test once per database mode, and names each instance with
// harness::ModeName.
INSTANTIATE_TEST_SUITE_P(Modos, TBackupSegurancaModeTest,
                         ::testing::Values(harness::DatabaseMode::Server,
                                           harness::DatabaseMode::Embedded),
                         [](const auto& info) { return harness::ModeName(info.param); });

TEST_F(TBackupSegurancaTest, ASecondRunInTheHourReplacesItsFilesAndLeavesOtherHoursAlone) {
  // Another hour's files, one archive of them from days before.
  harness::WriteFile(Backup("Backup_Seguranca_03.fbk"), "backup das 3h");
  harness::WriteFile(Backup("Backup_Seguranca_03.zip"), "arquivo das 3h");
  harness::WriteFile(Extra("Backup_Seguranca_03.fbk"), "copia das 3h");

  ASSERT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::ArchiveMade);
  EXPECT_EQ(pane.Lines(),
            Joined(ArchiveLines("14"), UploadLines({"Enviado: Backup_Seguranca_03.zip",
                                                    "Enviado: Backup_Seguranca_14.zip"},
                                                   false)));

  // 14:05 plus 40 minutes is 14:45, still hour 14. The second run therefore reuses the same names:
  // it deletes the extra copy, the backup and the old archive, then writes them again.
  clock.Advance(std::chrono::minutes(40));
  ASSERT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::ArchiveMade);
  EXPECT_EQ(
      pane.Lines(),
      Joined(Joined({"Arquivo deletado: " + Extra("Backup_Seguranca_14.fbk").string(),
                     "Arquivo deletado: " + Backup("Backup_Seguranca_14.fbk").string(),
                     "Arquivo zip antigo deletado: " + Backup("Backup_Seguranca_14.zip").string()},
                    ArchiveLines("14")),
             UploadLines({"Arquivo já enviado, sem alterações: Backup_Seguranca_03.zip",
                          "Enviado: Backup_Seguranca_14.zip"},
                         true)));
  // Two runs, one clear each.
  EXPECT_EQ(pane.ClearCount(), 2);
  // Files of another hour are never touched by a run of hour 14.
  EXPECT_EQ(harness::ReadFile(Backup("Backup_Seguranca_03.fbk")), "backup das 3h");
  EXPECT_EQ(harness::ReadFile(Extra("Backup_Seguranca_03.fbk")), "copia das 3h");
  EXPECT_EQ(harness::ReadFile(RemoteCompanyFolder() / "Backup_Seguranca_03.zip"), "arquivo das 3h");
  EXPECT_TRUE(harness::ReadFile(RemoteCompanyFolder() / "Backup_Seguranca_14.zip") ==
              harness::ReadFile(Backup("Backup_Seguranca_14.zip")));
  EXPECT_TRUE(messages.Errors().empty());
}

// The names are formed at their own moments: a run that starts just before the full hour writes
// the next hour's extra copy, and leaves the extra copy of the hour before as it was.
TEST_F(TBackupSegurancaTest, ARunAcrossTheFullHourLeavesTheOtherHoursExtraCopyAlone) {
  // Answers 14:59:59 to the first read and 15:00:00 to every later read. The backup and archive
  // are named for hour 14, while the extra copy, named at a later read, gets hour 15.
  struct TickingClock final : public Clock {
    mutable std::mutex Mutex;
    mutable int Reads = 0;
    TDateTime Now() const override {
      std::lock_guard lock(Mutex);
      // The second read, when the extra backup starts, is past the hour.
      return ++Reads < 2 ? TDateTime::FromParts(2026, 3, 10, 14, 59, 59)
                         : TDateTime::FromParts(2026, 3, 10, 15, 0, 0);
    }
  } ticking;
  harness::WriteFile(Extra("Backup_Seguranca_14.fbk"), "antigo das 14h");
  TBackupSeguranca job(&pane, &lights, &ticking, dm.get());
  ASSERT_EQ(job.Image7Click(extra.string()), SafetyBackupResult::ArchiveMade);
  // The existing extra copy for hour 14 is left alone, because this run's extra copy carries hour
  // 15.
  EXPECT_EQ(harness::ReadFile(Extra("Backup_Seguranca_14.fbk")), "antigo das 14h");
  EXPECT_TRUE(fs::exists(Extra("Backup_Seguranca_15.fbk")));
  EXPECT_TRUE(fs::exists(Backup("Backup_Seguranca_14.zip")));
}

// A shop that never chose an extra folder still gets its backup, archive and upload; only the
// extra copy is skipped, and the pane and the log say so.
TEST_F(TBackupSegurancaTest, WithoutAnExtraFolderTheRunSkipsOnlyTheExtraCopy) {
  const std::string skipped = "Pasta extra de backup não configurada: a cópia extra não foi gerada";
  // An empty string and a string of spaces both count as "no extra folder".
  for (const char* folder : {"", "   "}) {
    SCOPED_TRACE(std::string("\"") + folder + "\"");
    EXPECT_EQ(Job().Image7Click(folder), SafetyBackupResult::ArchiveMade);
    const std::vector<std::string> lines = pane.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), skipped);
    EXPECT_EQ(lines.back(), "Desconectado do FTP.");
    EXPECT_TRUE(messages.Errors().empty());
    EXPECT_TRUE(UnzipAccepts(Backup("Backup_Seguranca_14.zip")));
    EXPECT_TRUE(harness::ReadFile(RemoteCompanyFolder() / "Backup_Seguranca_14.zip") ==
                harness::ReadFile(Backup("Backup_Seguranca_14.zip")));
  }
  // The log file is named for the clock's day. It holds one line per loop pass, stamped with the
  // fixed time 14:05:00.
  const std::vector<std::string> logged = harness::ReadLines(scratch / "LOGS" / "2026-03-10.txt");
  EXPECT_EQ(logged, std::vector<std::string>(2, "2026-03-10 14:05:00 - " + skipped));
  // Nothing was written into the extra folder in either pass.
  EXPECT_EQ(std::distance(fs::directory_iterator(extra), fs::directory_iterator()), 0);
}

// The extra folder may be the BACKUP folder itself: the file is written once, not by two
// backups at the same time, and the archive holds it whole.
TEST_F(TBackupSegurancaTest, AnExtraFolderThatIsTheBackupFolderGetsOneBackup) {
  // The trailing "/" makes the text differ from BackupFolder() while it still names the same
  // folder. The job must still see the two as one folder and write a single backup there.
  ASSERT_EQ(Job().Image7Click(settings.BackupFolder().string() + "/"),
            SafetyBackupResult::ArchiveMade);
  const fs::path fbk = Backup("Backup_Seguranca_14.fbk");
  const fs::path zip = Backup("Backup_Seguranca_14.zip");
  EXPECT_EQ(RestoredGroups(fbk), (std::vector<std::string>{"1 Pães e Bolos", "2 Bebidas"}));
  ASSERT_TRUE(UnzipAccepts(zip));
  EXPECT_TRUE(Unzipped(zip, "Backup_Seguranca_14.fbk") == harness::ReadFile(fbk));
}

// A failure before the upload: one message box naming what failed, nothing uploaded, and the
// hour's earlier backups and archive exactly as they were.
TEST_F(TBackupSegurancaTest, AFailedRunShowsTheMessageAndKeepsTheHoursBackups) {
  std::string longFolder = scratch.Path().string();
  // Adds five segments of 199 characters each, so the extra folder path is about 1,000 characters
  // longer than the scratch path.
  for (int i = 0; i < 5; ++i) longFolder += "/" + std::string(199, 'p');
  struct Case {
    const char* name;
    // Set-up functions that change the global deployment settings rely on the loop to restore them
    // after each case.
    std::function<std::string(TBackupSegurancaTest&)> setup;  // returns the extra folder
    std::string messageHas;
  } cases[] = {
      {"pasta extra que o servidor não grava",
       [](TBackupSegurancaTest& t) { return (t.scratch / "nao-existe").string(); },
       "nao-existe/Backup_Seguranca_14.fbk"},
      // The engine's message for a path this long must come back whole, without stray bytes.
      {"pasta extra de mil caracteres", [&](TBackupSegurancaTest&) { return longFolder; },
       longFolder.substr(longFolder.size() - 40)},
      {"senha errada",
       [](TBackupSegurancaTest& t) {
         DeploymentSettings s = t.settings;
         s.firebird.Senha = "errada1";
         SetDeployment(s);
         return t.extra.string();
       },
       "password"},
      {"banco inexistente",
       [](TBackupSegurancaTest& t) {
         DeploymentSettings s = t.settings;
         s.firebird.Banco = (t.scratch / "nao-existe.fdb").string();
         SetDeployment(s);
         return t.extra.string();
       },
       "nao-existe.fdb"},
      {"servidor de banco parado",
       [](TBackupSegurancaTest& t) {
         harness::FirebirdServer::Instance().Stop();
         return t.extra.string();
       },
       "127.0.0.1"},
  };
  // "Good" files for hour 14 that a failed run must leave unchanged. The map has no file for the
  // extra copy's hour other than 14.
  const std::map<fs::path, std::string> before{
      {Backup("Backup_Seguranca_14.fbk"), "backup bom das 14h"},
      {Backup("Backup_Seguranca_14.zip"), "arquivo bom das 14h"},
      {Extra("Backup_Seguranca_14.fbk"), "cópia boa das 14h"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites the good files before every case, so one case's outcome cannot hide the next case's
    // damage.
    for (const auto& [file, content] : before) harness::WriteFile(file, content);
    // Clears earlier message boxes so the check below counts only this case's box.
    messages.Clear();
    const std::string extraFolder = c.setup(*this);

    EXPECT_EQ(Job().Image7Click(extraFolder), SafetyBackupResult::Failed);

    const std::vector<std::string> errors = messages.Errors();
    ASSERT_EQ(errors.size(), 1u);
    // `rfind(prefix, 0) == 0` is a prefix test: the message must start with the fixed heading and
    // its CR LF.
    EXPECT_EQ(errors[0].rfind("Erro ao gerar backup\r\n", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.messageHas), std::string::npos) << errors[0];
    // Every byte must be printable text or CR/LF. This catches stray control bytes copied from the
    // engine's message buffer.
    for (const unsigned char ch : errors[0]) EXPECT_TRUE(ch >= 0x20 || ch == '\r' || ch == '\n');
    for (const auto& [file, content] : before) EXPECT_EQ(harness::ReadFile(file), content);
    // No half-written archive may be left behind in the BACKUP folder.
    for (const auto& entry : fs::directory_iterator(settings.BackupFolder()))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    EXPECT_TRUE(pane.Lines().empty());
    EXPECT_TRUE(ftp.Uploads().empty());
    EXPECT_EQ(lights.Shown(), "nenhum");

    // Restores the fixture's settings, because set-up functions such as "senha errada" changed the
    // global deployment.
    SetDeployment(settings);
    harness::FirebirdServer::Instance();  // up again after the stopped-server case
  }
}

// Asked to stop (the program is ending), the run ends without a message box and leaves the
// hour's files as they were; its temporary files are gone.
TEST_F(TBackupSegurancaTest, AStoppedRunKeepsTheHoursBackups) {
  harness::WriteFile(Backup("Backup_Seguranca_14.zip"), "arquivo bom das 14h");
  harness::WriteFile(Extra("Backup_Seguranca_14.fbk"), "cópia boa das 14h");
  // The stop is requested before the call, so the job sees it at its first check, before it writes
  // anything.
  std::stop_source stop;
  stop.request_stop();

  EXPECT_EQ(Job().Image7Click(extra.string(), stop.get_token()), SafetyBackupResult::Stopped);

  EXPECT_TRUE(messages.Errors().empty());
  EXPECT_EQ(pane.Lines(), std::vector<std::string>{
                              "Backup de segurança interrompido: o programa está sendo encerrado; "
                              "os arquivos anteriores foram mantidos"});
  EXPECT_EQ(harness::ReadFile(Backup("Backup_Seguranca_14.zip")), "arquivo bom das 14h");
  EXPECT_EQ(harness::ReadFile(Extra("Backup_Seguranca_14.fbk")), "cópia boa das 14h");
  // No hour-14 backup existed before the call, and the stopped run leaves none behind.
  EXPECT_FALSE(fs::exists(Backup("Backup_Seguranca_14.fbk")));
  EXPECT_TRUE(ftp.Uploads().empty());
}

// Upload failures are pane lines and root-log lines: the archive stays, no message box, red when
// the connection failed.
TEST_F(TBackupSegurancaTest, UploadFailuresAreLoggedInThePaneAndTheLog) {
  struct Case {
    const char* name;
    std::function<void(TBackupSegurancaTest&)> setup;
    std::string lastLine;  // beginning of the pane's last line
    // The light expected afterwards: "verde" when the connection itself worked and a later step
    // failed, "vermelho" when connecting failed.
    std::string shown;
  } cases[] = {
      {"pasta da empresa impossível de criar",
       [](TBackupSegurancaTest& t) {
         // Puts a plain file where the first segment of the company folder should be, so creating
         // the company folder on the server fails.
         harness::WriteFile(t.ftp.Root() / RemoteRoot() / "12.345.678", "um arquivo no caminho");
       },
       "Erro ao criar diretório remoto: ", "verde"},
      {"raiz de backup inexistente",
       [](TBackupSegurancaTest& t) { fs::remove_all(t.ftp.Root() / "domains"); },
       "Erro ao acessar diretório remoto: ", "verde"},
      {"login recusado",
       [](TBackupSegurancaTest& t) {
         DeploymentSettings s = t.settings;
         s.ftpBackup.Senha = "senha-errada";
         SetDeployment(s);
       },
       "Erro ao conectar: ", "vermelho"},
      {"servidor FTP fora do ar", [](TBackupSegurancaTest& t) { t.ftp.Stop(); },
       "Erro ao conectar: ", "vermelho"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup(*this);
    // Turns both lights off before each run, so the color left by the previous case cannot count
    // as this run's result.
    lights.SetGreenVisible(false);
    lights.SetRedVisible(false);

    EXPECT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::ArchiveMade);

    const std::vector<std::string> lines = pane.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(c.lastLine, 0), 0u) << lines.back();
    // A failed upload step does not reach the disconnect line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Desconectado do FTP."), 0);
    const std::vector<std::string> logged = harness::ReadLines(scratch / "LOGS" / "2026-03-10.txt");
    ASSERT_FALSE(logged.empty());
    // The log line is the pane's last line prefixed with the clock's time and "Backup de
    // segurança: ".
    EXPECT_EQ(logged.back(), "2026-03-10 14:05:00 - Backup de segurança: " + lines.back());
    EXPECT_TRUE(messages.Errors().empty());
    EXPECT_EQ(lights.Shown(), c.shown);
    EXPECT_TRUE(UnzipAccepts(Backup("Backup_Seguranca_14.zip")));
    SetDeployment(settings);
  }
  // None of the four cases got a file onto the server.
  EXPECT_TRUE(ftp.Uploads().empty());
}

TEST_F(TBackupSegurancaTest, AnArchiveThatFailsToStoreDoesNotStopTheNextOne) {
  harness::WriteFile(Backup("Backup_Seguranca_03.zip"), "arquivo das 3h");
  harness::WriteFile(Backup("Backup_Seguranca_09.zip"), "arquivo das 9h");
  // The server can't store over a folder of that name.
  fs::create_directories(RemoteCompanyFolder() / "Backup_Seguranca_03.zip");

  ASSERT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::ArchiveMade);

  std::vector<std::string> lines = pane.Lines();
  // 3 archive lines + 3 connection lines (the company folder already exists) + 3 sent lines + 1
  // disconnect line = 10. Index 6 is the first sent line, the one for hour 03.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[6].rfind("Erro ao enviar Backup_Seguranca_03.zip: ", 0), 0u) << lines[6];
  // Cuts the error down to its fixed prefix, because the server's own error text after the colon
  // varies.
  lines[6] = "Erro ao enviar Backup_Seguranca_03.zip: ";
  EXPECT_EQ(lines,
            Joined(ArchiveLines("14"), UploadLines({"Erro ao enviar Backup_Seguranca_03.zip: ",
                                                    "Enviado: Backup_Seguranca_09.zip",
                                                    "Enviado: Backup_Seguranca_14.zip"},
                                                   true)));
  EXPECT_EQ(harness::ReadFile(RemoteCompanyFolder() / "Backup_Seguranca_09.zip"), "arquivo das 9h");
  EXPECT_TRUE(messages.Errors().empty());
  EXPECT_EQ(lights.Shown(), "verde");

  // The failed one is tried again next time; the one that went through is not.
  fs::remove(RemoteCompanyFolder() / "Backup_Seguranca_03.zip");
  pane.Clear();
  // Runs only the upload, with no new backup. Only the archive that failed is sent again.
  Job().ConectarFTPBackup();
  EXPECT_EQ(pane.Lines(),
            UploadLines({"Enviado: Backup_Seguranca_03.zip",
                         "Arquivo já enviado, sem alterações: Backup_Seguranca_09.zip",
                         "Arquivo já enviado, sem alterações: Backup_Seguranca_14.zip"},
                        true));
  EXPECT_EQ(harness::ReadFile(RemoteCompanyFolder() / "Backup_Seguranca_03.zip"), "arquivo das 3h");
}

// Without a run: which archives go up again.
TEST_F(TBackupSegurancaTest, AnArchiveIsSentAgainOnlyWhenTheServerLacksItOrItChanged) {
  // Four archives are sent. The ".tmp" file and the text file are not archives to upload, so the
  // count is 4.
  for (const char* hour : {"01", "02", "03", "04"})
    harness::WriteFile(Backup(std::string("Backup_Seguranca_") + hour + ".zip"),
                       std::string("conteudo ") + hour);
  harness::WriteFile(Backup("Backup_Seguranca_05.zip.tmp"), "arquivo incompleto");
  harness::WriteFile(Backup("outro.txt"), "não é arquivo zip");
  Job().ConectarFTPBackup();
  ASSERT_EQ(ftp.Uploads().size(), 4u);

  // Three ways to make an archive go up again: the server lacks it, the server's copy has another
  // size, or the local file's write time changed. Hour 04 is left as it was.
  fs::remove(RemoteCompanyFolder() / "Backup_Seguranca_01.zip");               // gone
  harness::WriteFile(RemoteCompanyFolder() / "Backup_Seguranca_02.zip", "x");  // other size
  harness::SetLastWrite(Backup("Backup_Seguranca_03.zip"),                     // touched
                        TDateTime::FromParts(2026, 3, 10, 3, 0, 0));
  pane.Clear();
  Job().ConectarFTPBackup();
  EXPECT_EQ(pane.Lines(),
            UploadLines({"Enviado: Backup_Seguranca_01.zip", "Enviado: Backup_Seguranca_02.zip",
                         "Enviado: Backup_Seguranca_03.zip",
                         "Arquivo já enviado, sem alterações: Backup_Seguranca_04.zip"},
                        true));
  for (const char* hour : {"01", "02", "03", "04"}) {
    SCOPED_TRACE(hour);
    EXPECT_EQ(harness::ReadFile(RemoteCompanyFolder() /
                                (std::string("Backup_Seguranca_") + hour + ".zip")),
              std::string("conteudo ") + hour);
  }
  // 4 uploads from the first pass + 3 resends (01, 02, 03) = 7.
  EXPECT_EQ(ftp.Uploads().size(), 7u);
  EXPECT_FALSE(fs::exists(RemoteCompanyFolder() / "Backup_Seguranca_05.zip.tmp"));
}

TEST_F(TBackupSegurancaTest, TheCompanyFolderIsTheCnpjUnlessItNamesNoFolderOfItsOwn) {
  harness::WriteFile(Backup("Backup_Seguranca_01.zip"), "conteudo");
  struct Case {
    const char* cnpj;
    const char* remoteFolder;  // empty: refused, nothing sent
  } cases[] = {
      {"12345678000190", "12345678000190"},
      {"", ""},
      {"   ", ""},
      {"12.345.678/   ", ""},
      {"../../../outra", ""},
      {"12.345.678/../../x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cnpj);
    // The CNPJ is pasted straight into the SQL. It works here only because no case contains a
    // quote.
    Execute("update empresa set cnpj = '" + std::string(c.cnpj) + "'");
    // Reopens the query so the next job reads the updated CNPJ.
    dm->qryEmpresa.Close();
    dm->qryEmpresa.Open();
    pane.Clear();
    const size_t before = ftp.Uploads().size();
    // An empty remoteFolder marks a CNPJ the job must refuse: blank, blank after the slash, or one
    // that climbs out of the remote root with "..".
    if (*c.remoteFolder) {
      Job().ConectarFTPBackup();
      EXPECT_EQ(
          harness::ReadFile(ftp.Root() / RemoteRoot() / c.remoteFolder / "Backup_Seguranca_01.zip"),
          "conteudo");
    } else {
      // A refused CNPJ throws before any pane line is written or any file is sent.
      EXPECT_THROW(Job().ConectarFTPBackup(), std::runtime_error);
      EXPECT_TRUE(pane.Lines().empty());
      EXPECT_EQ(ftp.Uploads().size(), before);
    }
  }
  // In a run, the refusal is the run's message box.
  Execute("delete from empresa");
  dm->qryEmpresa.Close();
  dm->qryEmpresa.Open();
  EXPECT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::Failed);
  EXPECT_EQ(messages.Errors(),
            std::vector<std::string>{"Erro ao gerar backup\r\nCNPJ da empresa não informado"});
  // The archive made by this run stays on disk even though the run reports failure.
  EXPECT_TRUE(fs::exists(Backup("Backup_Seguranca_14.zip")));
}

// A pane that holds the run at one line until the test lets it go.
class HoldingPane final : public ProgressView {
 public:
  explicit HoldingPane(std::string holdAt) : FHoldAt(std::move(holdAt)) {}
  void InsertLine(const std::string&) override {}
  // Blocks the job's thread on the one line it was told to hold at, until Release. wait gives up
  // the mutex while it sleeps, so Held and Release can still get in. Other lines return at once.
  void AppendLine(const std::string& line) override {
    std::unique_lock lock(FMutex);
    if (line != FHoldAt) return;
    FHeld = true;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FReleased; });
  }
  // Clearing is ignored; only the hold point matters to this pane.
  void Clear() override {}
  bool Held() {
    std::lock_guard lock(FMutex);
    return FHeld;
  }
  void Release() {
    std::lock_guard lock(FMutex);
    FReleased = true;
    FChanged.notify_all();
  }

 private:
  std::string FHoldAt;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FHeld = false;
  bool FReleased = false;
};

TEST_F(TBackupSegurancaTest, ACallDuringARunIsSkippedAndLogged) {
  // The first run is held just after the backup finishes, while it is still inside its run.
  HoldingPane holding("Compactando backup para ZIP...");
  TBackupSeguranca running(&holding, &lights, &clock, dm.get());
  auto first = std::async(std::launch::async, [&] { return running.Image7Click(extra.string()); });
  ASSERT_TRUE(harness::WaitUntil([&] { return holding.Held(); }));

  // A second full run and an upload-only call, both made while the first run is held, are skipped.
  EXPECT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::Skipped);
  Job().ConectarFTPBackup();
  holding.Release();
  // Once released, the held run goes on and makes its archive.
  EXPECT_EQ(first.get(), SafetyBackupResult::ArchiveMade);

  // The skipped calls did not clear or write the fixture's pane; they only wrote the two log
  // lines.
  EXPECT_EQ(pane.ClearCount(), 0);
  EXPECT_TRUE(pane.Lines().empty());
  ExpectTwoSkippedRunsLogged();
  // Only the held run's archive was sent.
  EXPECT_EQ(ftp.Uploads().size(), 1u);
}

// Another program's run (a `Backup --backup-now` beside the agent) holds the backup folder: this
// one touches none of its files, sends nothing and says why in the log.
TEST_F(TBackupSegurancaTest, ARunOfAnotherProgramIsLeftAloneAndLogged) {
  harness::WriteFile(Backup("Backup_Seguranca_14.fbk"), "backup de outro programa");
  // Holds the backup folder's lock the way another program's run would, until Release.
  harness::LockHolder other(settings.BackupFolder());

  EXPECT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::Skipped);
  Job().ConectarFTPBackup();

  // The other program's hour-14 backup is not overwritten or deleted.
  EXPECT_EQ(harness::ReadFile(Backup("Backup_Seguranca_14.fbk")), "backup de outro programa");
  EXPECT_TRUE(ftp.Uploads().empty());
  EXPECT_TRUE(pane.Lines().empty());
  ExpectTwoSkippedRunsLogged();

  // Once that program ended, the next run goes through.
  other.Release();
  // With the lock released, the same hour's run makes its archive normally.
  EXPECT_EQ(Job().Image7Click(extra.string()), SafetyBackupResult::ArchiveMade);
  EXPECT_TRUE(UnzipAccepts(Backup("Backup_Seguranca_14.zip")));
}

}  // namespace
