// The one-shot command `Backup --backup-ftp`, run as the installed program would be, in the shop's
// working folder.
#include <gtest/gtest.h>

#include <memory>

#include "common/DeploymentSettings.h"
#include "harness/ChildProcess.h"
#include "harness/Firebird.h"
#include "harness/FtpServer.h"
#include "harness/Harness.h"
#include "harness/HttpStandIn.h"
#include "harness/PostgresServer.h"

namespace fs = std::filesystem;

namespace {

class RunBackupFtpTest : public ::testing::Test {
 protected:
  // One PostgreSQL server serves the whole suite; its password "321" is what WriteDeployment must
  // pass for the dump to succeed, and its product database holds one table with one row.
  static void SetUpTestSuite() {
    postgres = harness::PostgresServer::WithProductDatabase(
        "321", "create table t (id integer); insert into t values (1)");
  }
  static void TearDownTestSuite() { postgres.reset(); }

  void SetUp() override {
    // The manager server's report answers "ok"; the success test expects exactly one such request.
    web.On("POST", "/gestor/_ultimoBackup.php", harness::StandInReply{.Body = "ok"});
    // Both ini files are rewritten before each test; the archive step needs them in the working
    // folder.
    harness::WriteFile(scratch / "config.ini", "c");
    harness::WriteFile(scratch / "configuracao.ini", "[Settings]\n");
  }

  void WriteDeployment(const std::string& senhaPostgres, const std::string& banco = "") const {
    harness::WriteFile(ini,
                       "[Produto]\nPasta=" + settings.produto.Pasta.string() +
                           "\n[Firebird]\nServidor=\nBanco=" + banco +
                           "\n"
                           "[PostgreSQL]\nPorta=" +
                           std::to_string(postgres->Port()) + "\nSenha=" + senhaPostgres +
                           "\n[FTPGestor]\nHost=127.0.0.1\nPorta=" + std::to_string(ftp.Port()) +
                           "\nUsuario=" + ftp.User() + "\nSenha=" + ftp.Password() +
                           "\nTempoConexaoMs=10000\n"
                           "[Gestor]\nURL=" +
                           web.Url() + "\n");
  }

  int Run(std::string* output) const {
    const std::string suppressions = (harness::TestDataDir() / "backup" / "lsan.supp").string();
    // The program finds its settings through IMPLANTACAO_INI; LSAN_OPTIONS points the leak
    // sanitizer at the suppressions file under the test data.
    return harness::RunCommand(
        {(harness::BinaryDir() / "app" / "Backup").string(), "--backup-ftp"}, output,
        {{"IMPLANTACAO_INI", ini.string()}, {"LSAN_OPTIONS", "suppressions=" + suppressions}});
  }

  // Today's lines of the root log (the program runs on the real clock).
  [[nodiscard]] std::vector<std::string> RootLog() const {
    std::vector<std::string> lines;
    // Every regular file in LOGS is read; the failure test clears the folder before each case, so
    // only that run's lines are seen.
    for (const auto& entry : fs::directory_iterator(scratch / "LOGS")) {
      if (entry.is_regular_file()) {
        for (const std::string& l : harness::ReadLines(entry.path())) lines.push_back(l);
      }
    }
    return lines;
  }

  static std::unique_ptr<harness::PostgresServer> postgres;
  harness::ScratchDir scratch;
  DeploymentSettings settings = harness::FreshDatabase(harness::DatabaseMode::Embedded, true);
  harness::FtpServer ftp{scratch / "ftp"};
  harness::HttpStandIn web;
  fs::path ini = scratch / "implantacao.ini";
};

// Definition of the suite's shared server pointer, set in SetUpTestSuite and reset in
// TearDownTestSuite.
std::unique_ptr<harness::PostgresServer> RunBackupFtpTest::postgres;

TEST_F(RunBackupFtpTest, ExitsZeroOnceTheArchiveIsUploaded) {
  WriteDeployment("321");
  std::string out;
  ASSERT_EQ(Run(&out), 0) << out;
  EXPECT_NE(out.find(" : Envio do BKP para o FTP Concluido...\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" : BKP Finalizado\n"), std::string::npos) << out;
  ASSERT_EQ(ftp.Uploads().size(), 1U);
  // rfind at position 0 checks a prefix: the upload must be a STOR into the Padaria_Sao_Joao
  // folder of a name starting with Backup_.
  EXPECT_EQ(ftp.Uploads()[0].rfind("STOR Padaria_Sao_Joao/Backup_", 0), 0U) << ftp.Uploads()[0];
  EXPECT_EQ(web.RequestCount(), 1U);
}

// Every failure, the database's included, is one form of line: "Erro de integração: " and the
// message, in the root log and on stderr.
TEST_F(RunBackupFtpTest, ExitsNonZeroAndLogsEveryFailureWithOnePrefix) {
  struct Case {
    const char* name;
    std::string senha;
    std::string banco;
    const char* cause;
  } cases[] = {
      {"senha do PostgreSQL errada", "errada", "", "O pg_dump não gerou "},
      {"banco de dados do ponto de venda ausente", "321", (scratch / "nao-existe.fdb").string(),
       "nao-existe.fdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing LOGS keeps one case's lines out of the next case's check.
    fs::remove_all(scratch / "LOGS");
    WriteDeployment(c.senha, c.banco);
    std::string out;
    // Both causes must give exit code 1 and leave the FTP server without uploads.
    EXPECT_EQ(Run(&out), 1) << out;
    EXPECT_TRUE(ftp.Uploads().empty());

    const std::vector<std::string> lines = RootLog();
    ASSERT_FALSE(lines.empty());
    bool named = false;
    for (const std::string& line : lines) {
      // Every log line must carry this prefix. at + 3 skips " - ", so the text from "Erro de
      // integração: " onwards must also appear in the program's output.
      const size_t at = line.find(" - Erro de integração: ");
      ASSERT_NE(at, std::string::npos) << line;
      EXPECT_NE(out.find(line.substr(at + 3)), std::string::npos) << out;
      // At least one line must name the case's cause, for example "nao-existe.fdb" for the missing
      // database.
      named = named || line.find(c.cause) != std::string::npos;
    }
    EXPECT_TRUE(named) << c.cause;
  }
}

}  // namespace
