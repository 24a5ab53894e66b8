/*
 * Manages the autostart entry, a desktop file named after the executable inside the configured
 * autostart folder. AlternarInicioAutomatico toggles it according to the label it receives: it
 * either removes the entry, or creates a shortcut and copies a source entry into place. Failures
 * are logged rather than thrown, and the function returns the label the toggle should show next.
 */
#include "AutoStart.h"

#include <system_error>

#include "common/DeploymentSettings.h"
#include "common/TFuncoesIFood.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

std::string EntryName() { return std::string(platform::kExecutableName) + ".desktop"; }

}  // namespace

fs::path AutoStartEntry() { return Deployment().sistema.PastaAutostart / EntryName(); }

fs::path AutoStartSource() {
  const fs::path& configured = Deployment().sistema.OrigemAtalho;
  // An empty OrigemAtalho means the desktop file that sits beside the executable is used.
  return configured.empty() ? platform::ExecutableDir() / EntryName() : configured;
}

bool AutoStartEntryExists() {
  std::error_code ec;
  return fs::exists(AutoStartEntry(), ec);
}

std::string AlternarInicioAutomatico(const std::string& labAuto, const TFuncoesIFood& funcao) {
  if (labAuto == kLabAutoRemover) {
    std::error_code ec;
    // The error_code overload does not throw. A missing entry is not an error, and a failed
    // removal is logged while the label still flips to kLabAutoIniciar.
    fs::remove(AutoStartEntry(), ec);
    if (ec) {
      funcao.GravarLog("Não foi possível remover a inicialização automática " +
                       AutoStartEntry().string() + ": " + ec.message());
    }
    return kLabAutoIniciar;
  }
  const fs::path executable = platform::ExecutableDir() / std::string(platform::kExecutableName);
  try {
    funcao.CreateShortcut(executable.string(), "2 opção", executable.parent_path().string(),
                          std::string(platform::kExecutableName), " 5 opção");
  } catch (const std::exception& e) {
    funcao.GravarLog(std::string("Não foi possível criar o atalho: ") + e.what());
  }
  // The two steps have separate try blocks, so a failed shortcut still lets the entry be copied.
  // The label returned is kLabAutoRemover even when both steps fail.
  try {
    fs::create_directories(AutoStartEntry().parent_path());
    fs::copy_file(AutoStartSource(), AutoStartEntry(), fs::copy_options::overwrite_existing);
  } catch (const std::exception& e) {
    funcao.GravarLog(std::string("Não foi possível ativar a inicialização automática: ") +
                     e.what());
  }
  return kLabAutoRemover;
}
