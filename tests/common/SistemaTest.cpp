// Programs, restart, identity, connectivity, launcher and dialogs of TFuncoesIFood.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "ZipTestSupport.h"
#include "common/DeploymentSettings.h"
#include "common/FileVersion.h"
#include "common/TFuncoesIFood.h"
#include "harness/Harness.h"
#include "harness/RecordingUserInterface.h"
#include "platform/Network.h"
#include "platform/Shortcut.h"

using harness::ReadFile;
using harness::ScratchDir;
using harness::WaitUntil;
using harness::WriteFile;
namespace fs = std::filesystem;

namespace {

// For as long as the fixture lives, the recording interface counts the event pumping and quit
// requests that the code under test sends it.
class ExecutarEEsperarTest : public ::testing::Test {
 protected:
  ScratchDir scratch;
  harness::RecordingUserInterface ui;
  TFuncoesIFood funcoes;
};

TEST_F(ExecutarEEsperarTest, RunsAShellScriptAndReturnsOnlyWhenItHasEnded) {
  // The backslash in "BKP_FTP\\bkp.sh" is taken as a folder separator. Since fim.txt is written
  // only after a 0.3 s sleep, reading it right after the call proves the call waited for the
  // script to end.
  WriteFile(scratch / "BKP_FTP/bkp.sh", "sleep 0.3\necho fim > fim.txt\n");
  EXPECT_TRUE(funcoes.ExecutarEEsperar("BKP_FTP\\bkp.sh"));
  EXPECT_EQ(ReadFile(scratch / "fim.txt"), "fim\n");
}

TEST_F(ExecutarEEsperarTest, KeepsTheInterfaceAliveWhileWaiting) {
  // The script ends only after the interface was given events three times during the wait.
  ui.onEvents = [&](int n) {
    // onEvents gets the running count of event calls. On the third call it creates the file that
    // the script polls for.
    if (n == 3) WriteFile(scratch / "liberar", "");
  };
  // The script polls every 0.05 s up to 400 times (about 20 s) and records whether it was released
  // or gave up. A wait that stopped pumping events therefore ends with "esgotado" instead of
  // hanging the test.
  WriteFile(scratch / "espera.sh",
            "i=0\n"
            "while [ ! -f liberar ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
            "if [ -f liberar ]; then echo liberado; else echo esgotado; fi > resultado.txt\n");
  EXPECT_TRUE(funcoes.ExecutarEEsperar("espera.sh"));
  EXPECT_EQ(ReadFile(scratch / "resultado.txt"), "liberado\n");
  EXPECT_GE(ui.events.load(), 3);
}

TEST_F(ExecutarEEsperarTest, RunsProgramsDirectlyOrFromPath) {
  WriteFile(scratch / "programa", "#!/bin/sh\necho direto > direto.txt\n");
  fs::permissions(scratch / "programa", fs::perms(0755));
  // An absolute path to an executable file is run directly. "true" has no folder part, so it is
  // found through PATH.
  EXPECT_TRUE(funcoes.ExecutarEEsperar(scratch / "programa"));
  EXPECT_EQ(ReadFile(scratch / "direto.txt"), "direto\n");
  EXPECT_TRUE(funcoes.ExecutarEEsperar("true"));
}

TEST_F(ExecutarEEsperarTest, FalseWhenTheProgramCannotBeStarted) {
  WriteFile(scratch / "dados.txt", "não é programa");
  fs::create_directory(scratch / "pasta");
  // Missing scripts and programs, a data file with no execute bit, a folder and an empty name must
  // each give false.
  for (const char* name :
       {"nao_existe.sh", "nao_existe", "pasta/nao_existe", "dados.txt", "pasta", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(funcoes.ExecutarEEsperar(name));
  }
}

TEST_F(ExecutarEEsperarTest, TheProgramGetsNoTerminalAndNoneOfOurDescriptors) {
  // A descriptor we hold without close-on-exec, like a lock file, must not reach the program.
  const int fd = ::open(scratch.Path().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // dup2 makes a copy at 57 without close-on-exec. 57 is a fixed number the script can look for
  // under /proc/$$/fd.
  ASSERT_EQ(::dup2(fd, 57), 57);
  WriteFile(scratch / "ver.sh",
            "{ if [ -e /proc/$$/fd/57 ]; then echo vazou; else echo limpo; fi\n"
            "  if [ -t 0 ]; then echo terminal; else echo sem-terminal; fi\n"
            "  ps -o tty= -p $$ | tr -d ' '; } > ver.txt\n");
  EXPECT_TRUE(funcoes.ExecutarEEsperar("ver.sh"));
  ::close(57);
  ::close(fd);
  // ps prints "?" as the tty when the process has no controlling terminal, and the stdin test adds
  // "sem-terminal".
  EXPECT_EQ(ReadFile(scratch / "ver.txt"), "limpo\nsem-terminal\n?\n");
}

TEST(ReiniciarAplicacao, StartsThisProgramToldToWaitForUsThenAsksToQuit) {
  ScratchDir scratch;
  harness::RecordingUserInterface ui;
  // main() of this test program reports how such a copy was started and ends at once.
  const fs::path report = scratch / "reinicio.txt";
  ::setenv("BRISANE_TESTE_REINICIO", report.c_str(), 1);
  // The new copy of this executable is started with the variable set, so its main writes the
  // report and ends. The report must name our pid as the process to wait for and show no extra
  // arguments, and exactly one quit request must reach the interface.
  TFuncoesIFood::ReiniciarAplicacao();
  ::unsetenv("BRISANE_TESTE_REINICIO");
  EXPECT_EQ(ui.quits.load(), 1);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(report); }));
  EXPECT_EQ(ReadFile(report), "pid=" + std::to_string(::getpid()) + "\nargs=\n");
}

TEST(NumeroSerieHD, EightHexDigitsOfTheRootFileSystemStableAcrossCalls) {
  // "C" and "/" both name the root file system and give the same serial. A path that does not
  // exist gives "".
  const std::string serial = TFuncoesIFood::NumeroSerieHD("C");
  EXPECT_TRUE(std::regex_match(serial, std::regex("[0-9A-F]{8}"))) << serial;
  EXPECT_EQ(TFuncoesIFood::NumeroSerieHD("C"), serial);
  EXPECT_EQ(TFuncoesIFood::NumeroSerieHD("/"), serial);
  // The same number as the file-system id that coreutils reports, folded to 32 bits.
  const std::string fsid = ziptest::Run("stat -f -c %i /").output;
  // stat prints the id in hex. The two 32-bit halves are XORed, so an id of 0x0000000100000002
  // folds to "00000003".
  const unsigned long long id = std::stoull(fsid, nullptr, 16);
  char expected[9];
  std::snprintf(expected, sizeof(expected), "%08X",
                static_cast<unsigned>((id >> 32) ^ (id & 0xFFFFFFFFu)));
  EXPECT_EQ(serial, expected);
  EXPECT_EQ(TFuncoesIFood::NumeroSerieHD("/nao/existe"), "");
}

TEST(GetBuildInfo, SumsTheFourVersionPartsOrGivesZero) {
  ScratchDir scratch;
  const TFuncoesIFood funcoes;
  const FileVersion v = CompiledVersion();
  // For the running test binary the result is the sum of the four parts of CompiledVersion. A text
  // file, a missing file and an empty name each give 0.
  EXPECT_EQ(funcoes.GetBuildInfo(fs::read_symlink("/proc/self/exe")), v[0] + v[1] + v[2] + v[3]);
  WriteFile(scratch / "texto.exe", "sem versão");
  for (const char* file : {"texto.exe", "nao_existe.exe", ""}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(funcoes.GetBuildInfo(file), 0);
  }
}

// A listening socket on 127.0.0.1 (connections complete in its backlog without accept()).
class Listener {
 public:
  // SOCK_CLOEXEC keeps programs started by the tests from inheriting the socket. The zeroed
  // sin_port lets the kernel pick a free port, which getsockname then reads back.
  Listener() : FFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(FFd, 8) != 0 ||
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("não foi possível escutar em 127.0.0.1");
    }
    FPort = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(FFd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  [[nodiscard]] int Port() const { return FPort; }

 private:
  int FFd;
  int FPort = 0;
};

TEST(ChecarConexao, TrueOnlyWhenAConnectionOpens) {
  const Listener listener;
  // The connection completes in the backlog without accept. Nothing listening on the free port, an
  // empty host, a name under the reserved .invalid domain and port 0 must each give false.
  EXPECT_TRUE(platform::CanConnect("127.0.0.1", listener.Port(), std::chrono::seconds(3)));
  EXPECT_TRUE(platform::CanConnect("localhost", listener.Port(), std::chrono::seconds(3)));
  EXPECT_FALSE(
      platform::CanConnect("127.0.0.1", harness::FreeLoopbackPort(), std::chrono::seconds(3)));
  EXPECT_FALSE(platform::CanConnect("", listener.Port(), std::chrono::seconds(3)));
  EXPECT_FALSE(
      platform::CanConnect("nao-existe.invalid", listener.Port(), std::chrono::seconds(3)));
  EXPECT_FALSE(platform::CanConnect("127.0.0.1", 0, std::chrono::seconds(3)));
}

TEST(ChecarConexao, AnUnsetDeliveryDomainMeansNoConnection) {
  // A copy: the settings the reference names are replaced below.
  const DeploymentSettings before = DeploymentSettings(Deployment());
  DeploymentSettings settings = before;
  settings.dominios.Delivery.clear();
  SetDeployment(settings);
  // With the delivery domain cleared, the Gestor check also reports no connection.
  EXPECT_FALSE(TFuncoesIFood::ChecarConexaoDelivery());
  EXPECT_FALSE(TFuncoesIFood::ChecarConexaoGestor());
  SetDeployment(before);
}

TEST(CreateShortcut, WritesADesktopEntryBesideTheProgram) {
  ScratchDir scratch;
  const TFuncoesIFood funcoes;
  const fs::path folder = scratch / "app dir";
  fs::create_directories(folder);
  // The entry is named after the target's file name and placed beside it, with a quoted Exec and
  // Path set to the folder. None of the other four arguments appear: the Comment line is fixed
  // text.
  funcoes.CreateShortcut((folder / "Backup").string(), "2 opção", "/outra", "Backup | Corvatec",
                         " 5 opção");
  EXPECT_EQ(ReadFile(folder / "Backup.desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Backup\n"
            "Comment=DESCRIÇÃO DO ATALHO\n"
            "Exec=\"" +
                folder.string() +
                "/Backup\"\n"
                "Path=" +
                folder.string() +
                "\n"
                "Terminal=false\n");

  // A relative name is the working directory's file; the entry still names it absolutely.
  funcoes.CreateShortcut("Backup.exe", "", "", "", "");
  EXPECT_NE(ReadFile(scratch / "Backup.desktop")
                .find("Exec=\"" + (scratch / "Backup.exe").string() + "\"\n"),
            std::string::npos);
  // Only the two .desktop files exist afterwards, so writing a shortcut neither needs nor creates
  // its target.
  EXPECT_EQ(ziptest::Tree(scratch.Path()),
            (std::set<std::string>{"Backup.desktop", "app dir", "app dir/Backup.desktop"}));
}

TEST(CreateShortcut, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
  // The whole path is double-quoted, a backslash goes before $, `, " and \, and % is doubled, so
  // "/cem%/Backup" becomes "\"/cem%%/Backup\"".
  struct Case {
    const char* path;
    const char* quoted;
  } cases[] = {
      {"/opt/Backup", "\"/opt/Backup\""},
      {"/opt/meu app/Backup", "\"/opt/meu app/Backup\""},
      {"/a$b`c\"d", "\"/a\\$b\\`c\\\"d\""},
      {"/cem%/Backup", "\"/cem%%/Backup\""},
      {"/a\\b", "\"/a\\\\b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::DesktopExecArgument(c.path), c.quoted);
  }
  // In the file, the backslash is escaped once more as a string value: four in a row.
  ScratchDir scratch;
  const fs::path folder = scratch / "a\\b";
  fs::create_directories(folder);
  platform::WriteLauncher(folder / "Backup", "x");
  EXPECT_NE(ReadFile(folder / "Backup.desktop")
                .find("Exec=\"" + scratch.Path().string() + "/a\\\\\\\\b/Backup\"\n"),
            std::string::npos);
}

TEST(Confirm, AsksTheInstalledInterface) {
  harness::RecordingUserInterface ui;
  ui.answer = true;
  // Confirm passes the message unchanged and returns whatever answer the installed interface
  // gives. TraduzirMsgDialog asks that interface for one translation.
  EXPECT_TRUE(TFuncoesIFood::Confirm("Remover Inicialização?"));
  EXPECT_EQ(ui.LastConfirm(), "Remover Inicialização?");
  ui.answer = false;
  EXPECT_FALSE(TFuncoesIFood::Confirm("Iniciar automaticamente?"));
  TFuncoesIFood::TraduzirMsgDialog();
  EXPECT_EQ(ui.translations.load(), 1);
}

}  // namespace
