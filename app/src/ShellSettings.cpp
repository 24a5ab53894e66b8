/*
 * Reads and writes the shell's keys in section Settings of configuracao.ini, located beside the
 * executable, and builds the title bar texts.
 */
#include "ShellSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace {
constexpr const char* kSection = "Settings";
}

std::filesystem::path ConfiguracaoIniPath() {
  return platform::ExecutableDir() / "configuracao.ini";
}

ShellSettings ReadShellSettings() {
  const IniFile ini(ConfiguracaoIniPath());
  ShellSettings s;
  s.FirstRun = ini.ReadBool(kSection, "FirstRun", true);
  s.idLoja = ini.ReadInteger(kSection, "idLoja", -1);
  s.Matriz = ini.ReadInteger(kSection, "Matriz", -1);
  s.CaminhoExtra = ini.ReadString(kSection, "CaminhoExtra", "");
  return s;
}

void WriteCaminhoExtra(const std::string& caminho) {
  IniFile ini(ConfiguracaoIniPath());
  ini.WriteString(kSection, "CaminhoExtra", caminho);
}

// Each write opens the file anew; the two keys are written in this order.
void WriteStoreIds(int idLoja, int Matriz) {
  IniFile ini(ConfiguracaoIniPath());
  ini.WriteInteger(kSection, "idLoja", idLoja);
  ini.WriteInteger(kSection, "Matriz", Matriz);
}

// Fantasia "Loja" with ID 42 gives 17 spaces, "Loja", a carriage return and " | ID: 42".
std::string MainTitle(const std::string& fantasia) { return std::string(17, ' ') + fantasia; }

std::string MainTitleWithStoreId(const std::string& fantasia, int idLoja) {
  return MainTitle(fantasia) + "\r | ID: " + std::to_string(idLoja);
}
