// `Backup --<service>`: the one-shot pass as a technician or a service manager runs it.
#include "ServiceCommand.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/ChildProcess.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "text/SystemFormat.h"

namespace {

using Options = std::map<std::string, std::string>;

// Each row pairs an argument list with the expected map, or with nullopt when the parser must
// refuse the list. A "--name" followed by another option or by nothing is a flag with an empty
// value. "--name=value" splits at the "=". A word without dashes, or a bare "--", invalidates the
// whole list.
TEST(ParseServiceOptions, ValuesFlagsAndWhatIsNotAnOption) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<Options> expected;
  } cases[] = {
      {"none", {}, Options{}},
      {"a value",
       {"--de", "2026-01-01", "--ate", "2026-01-31"},
       Options{{"de", "2026-01-01"}, {"ate", "2026-01-31"}}},
      {"a value after =", {"--de=2026-01-01"}, Options{{"de", "2026-01-01"}}},
      {"a flag, then an option", {"--manual", "--de", "x"}, Options{{"manual", ""}, {"de", "x"}}},
      {"a flag at the end", {"--manual"}, Options{{"manual", ""}}},
      {"a bare word", {"manual"}, std::nullopt},
      {"a bare --", {"--"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Tags any failure with the row's name so the failing case can be found in the table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseServiceOptions(c.args), c.expected);
  }
}

// Gives each test a fresh server-mode database and a deployment ini in a scratch folder; Run hands
// that file to the child process through IMPLANTACAO_INI.
class ServiceCommandTest : public ::testing::Test {
 protected:
  ServiceCommandTest() {
    // The file has only the product folder and the Firebird server and password, with no
    // Retaguarda section, which is what makes the first test's service report "Host não
    // configurado".
    harness::WriteFile(deploymentFile, "[Produto]\nPasta=" + settings.produto.Pasta.string() +
                                           "\n[Firebird]\nServidor=" + settings.firebird.Servidor +
                                           "\nSenha=" + settings.firebird.Senha + "\n");
  }

  // Runs the built executable as a separate process and returns its exit code; the tests expect 0
  // for help, 1 for a switched-off service and 2 for refused options.
  int Run(std::vector<std::string> args, std::string* output) {
    // The executable path goes first, so the caller's arguments follow it as the child's argv.
    args.insert(args.begin(), BACKUP_EXECUTABLE);
    return harness::RunCommand(args, output, {{"IMPLANTACAO_INI", deploymentFile.string()}});
  }

  harness::ScratchDir scratch;
  DeploymentSettings settings = harness::FreshDatabase(harness::DatabaseMode::Server);
  // Built from `scratch`, which is declared earlier and so is initialised first.
  std::filesystem::path deploymentFile = scratch / "implantacao.ini";
};

TEST_F(ServiceCommandTest, ASwitchedOffServiceFailsWithItsReasonAndAnInvalidOptionIsRefused) {
  std::string output;
  EXPECT_EQ(Run({"--retaguarda"}, &output), 1);
  EXPECT_NE(output.find("Retaguarda desligado: Retaguarda/Host não configurado"), std::string::npos)
      << output;
  // The sync service logs to one file per day under LOGS/SINCRONIZACAO, named by today's date, and
  // the reason must be its last line.
  const auto log =
      harness::ReadLines(scratch / "LOGS/SINCRONIZACAO" /
                         (FormatDateTime("yyyy-mm-dd", DefaultClock().Now()) + ".txt"));
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log.back().ends_with(" - Serviço desligado: Retaguarda/Host não configurado"));

  // The POS API's iFood service is off until the store says it uses it; its log is the root.
  EXPECT_EQ(Run({"--ifood-pos"}, &output), 1);
  EXPECT_NE(output.find("iFood (POS API) desligado: POS API do iFood não usada pela loja "
                        "(IFoodPOS/Ativo)"),
            std::string::npos)
      << output;
  const auto raiz = harness::ReadLines(
      scratch / "LOGS" / (FormatDateTime("yyyy-mm-dd", DefaultClock().Now()) + ".txt"));
  ASSERT_FALSE(raiz.empty());
  EXPECT_TRUE(raiz.back().ends_with(
      " - Serviço desligado: POS API do iFood não usada pela loja (IFoodPOS/Ativo)"));

  // A bare word after the service switch is refused with exit code 2, which is distinct from the 1
  // of a service that is switched off.
  EXPECT_EQ(Run({"--retaguarda", "agora"}, &output), 2);
  // --help succeeds and must name both service switches.
  EXPECT_EQ(Run({"--help"}, &output), 0);
  EXPECT_NE(output.find("--retaguarda"), std::string::npos) << output;
  EXPECT_NE(output.find("--ifood-pos"), std::string::npos) << output;
}

}  // namespace
