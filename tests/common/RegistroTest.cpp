// The key store (what other platforms keep in the registry) and the run-once entries.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/TFuncoesIFood.h"
#include "harness/Harness.h"
#include "platform/KeyStore.h"

using harness::ReadFile;
using harness::ScratchDir;
using harness::WaitUntil;
using harness::WriteFile;
namespace fs = std::filesystem;

namespace {

// This is the key under which ExecutarAoIniciar stores its entries, and ExecutarEntradasRunOnce
// reads and empties it.
constexpr char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The user's config folder points into the scratch folder while the fixture lives.
class RegistroTest : public ::testing::Test {
 protected:
  ScratchDir scratch;
  TFuncoesIFood funcoes;
  // Members are built in declaration order, so scratch already exists when this path is formed.
  // The path is where the key store lands once XDG_CONFIG_HOME points into scratch/config.
  fs::path store = scratch / "config/brisane/registro.ini";

  void SetUp() override {
    // The previous value is kept so that TearDown can restore it, or unset the variable if there
    // was none. Otherwise later tests in the same process would look for their store inside a
    // deleted scratch folder.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) FOldXdg = old;
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  }
  void TearDown() override {
    if (FOldXdg) {
      ::setenv("XDG_CONFIG_HOME", FOldXdg->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }

 private:
  std::optional<std::string> FOldXdg;
};

// The values have spaces at the ends, quotes on both sides or only at the start, an empty string,
// INI-like punctuation and non-ASCII text. Each one must come back byte for byte, and a successful
// write returns an empty string.
TEST_F(RegistroTest, ValuesReadBackExactlyAsWritten) {
  const std::string values[] = {
      "simples", "  espaços nas pontas  ", "\"entre aspas\"", "'simples'", "", "a=b;c [d]",
      "ação",    "\"só no começo"};
  int i = 0;
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    const std::string name = "valor" + std::to_string(i++);
    EXPECT_EQ(funcoes.EscreverRegistro("Software\\Corvatec\\Backup", name, v), "");
    EXPECT_EQ(funcoes.LerRegistro("Software\\Corvatec\\Backup", name), v);
  }
  EXPECT_TRUE(fs::exists(store));
}

// The second write, with the key and name in other cases, replaces the first value instead of
// adding one. So a read in a third casing gets "/opt/y", and a missing name or key reads as "".
TEST_F(RegistroTest, KeysAndNamesIgnoreLetterCaseAndMissingOnesReadEmpty) {
  (void)funcoes.EscreverRegistro("Software\\Corvatec", "Pasta", "/opt/x");
  (void)funcoes.EscreverRegistro("SOFTWARE\\corvatec", "PASTA", "/opt/y");
  EXPECT_EQ(funcoes.LerRegistro("software\\CORVATEC", "pasta"), "/opt/y");
  EXPECT_EQ(funcoes.LerRegistro("Software\\Corvatec", "outro"), "");
  EXPECT_EQ(funcoes.LerRegistro("Software\\Nada", "Pasta"), "");
}

// Every case would break the line-based file (line breaks, '=' in a name, ']' in a key), or is
// empty or too long. Each one must throw runtime_error, and comparing the file with the copy taken
// first shows that nothing was partly written.
TEST_F(RegistroTest, TextThatWouldNotReadBackIsRefusedAndTheStoreKept) {
  (void)funcoes.EscreverRegistro("Software\\X", "a", "1");
  const std::string before = ReadFile(store);
  struct Case {
    const char* name;
    std::string key;
    std::string valueName;
    std::string value;
  } cases[] = {
      {"quebra no valor", "Software\\X", "b", "linha\n[Injetada]\nk=v"},
      {"quebra no nome", "Software\\X", "b\r\nc", "v"},
      {"= no nome", "Software\\X", "b=c", "v"},
      {"] na chave", "Software\\X]Y", "b", "v"},
      {"chave vazia", "", "b", "v"},
      {"valor longo", "Software\\X", "b", std::string(3000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW((void)funcoes.EscreverRegistro(c.key, c.valueName, c.value), std::runtime_error);
  }
  EXPECT_EQ(ReadFile(store), before);
}

TEST_F(RegistroTest, AStoreThatCannotBeWrittenRaisesAndReadsGiveEmpty) {
  // A plain file where the config folder should be makes the store's folder impossible to create.
  // Writes and run-once registration throw, while reads fall back to an empty string.
  WriteFile(scratch / "config", "um arquivo onde deveria haver uma pasta");
  EXPECT_THROW((void)funcoes.EscreverRegistro("Software\\X", "a", "1"), std::runtime_error);
  EXPECT_THROW(funcoes.ExecutarAoIniciar("Backup", "true", true), std::runtime_error);
  EXPECT_EQ(funcoes.LerRegistro("Software\\X", "a"), "");
}

TEST_F(RegistroTest, ExecutarAoIniciarWritesOrDeletesTheRunOnceValue) {
  funcoes.ExecutarAoIniciar("Backup", "/opt/Backup --headless", true);
  EXPECT_EQ(funcoes.LerRegistro(kRunOnce, "Backup"), "/opt/Backup --headless");
  funcoes.ExecutarAoIniciar("Backup", "", false);
  // Registering with false deletes the value, which leaves the run-once key with no names at all.
  EXPECT_EQ(platform::KeyStore().Names(kRunOnce), std::vector<std::string>{});
  funcoes.ExecutarAoIniciar("Nada", "", false);  // deleting a missing value is no error
}

TEST_F(RegistroTest, RunOnceEntriesRunOnceAndAreRemovedBeforeTheyRun) {
  // Each command records whether its own entry was still in the store while it ran.
  const auto command = [&](const std::string& name) {
    // Each command greps the store for its own "name=" line. It writes the result to a .tmp file
    // and renames it into place, so the polling below never reads a half-written file.
    const std::string out = (scratch / (name + ".txt")).string();
    return "if grep -q ^" + name + "= " + store.string() +
           "; then r=presente; else r=removida; fi; " + "echo $r > " + out + ".tmp && mv " + out +
           ".tmp " + out;
  };
  funcoes.ExecutarAoIniciar("Primeira", command("Primeira"), true);
  funcoes.ExecutarAoIniciar("Segunda", command("Segunda"), true);
  (void)funcoes.EscreverRegistro("Software\\Outra", "Fica", "sim");

  // Every command reports "removida", so each entry left the store before its command started, and
  // the unrelated key survives. The commands may end after this call returns, which is why the
  // loop below waits for each file.
  TFuncoesIFood::ExecutarEntradasRunOnce();
  EXPECT_EQ(platform::KeyStore().Names(kRunOnce), std::vector<std::string>{});
  EXPECT_EQ(funcoes.LerRegistro("Software\\Outra", "Fica"), "sim");
  for (const char* name : {"Primeira", "Segunda"}) {
    SCOPED_TRACE(name);
    const fs::path out = scratch / (std::string(name) + ".txt");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out); }));
    EXPECT_EQ(ReadFile(out), "removida\n");
    fs::remove(out);
  }
  // Nothing is left to run a second time.
  TFuncoesIFood::ExecutarEntradasRunOnce();
  EXPECT_EQ(platform::KeyStore().Names(kRunOnce), std::vector<std::string>{});
}

}  // namespace
