#include "BackupNow.h"

#include <exception>
#include <iostream>

#include "ConsolePane.h"
#include "ConsoleUserInterface.h"
#include "backup/TBackupFtp.h"
#include "backup/TBackupSeguranca.h"
#include "common/ProgressView.h"
#include "common/TFuncoesIFood.h"
#include "common/UserInterface.h"
#include "database/TDM.h"
#include "database/UnhandledErrors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace {

std::string SavedExtraFolder() {
  return IniFile(platform::ExecutableDir() / "configuracao.ini")
      .ReadString("Settings", "CaminhoExtra", "");
}

}  // namespace

int RunBackupNow(const std::optional<std::string>& caminhoExtra) {
  ConsoleUserInterface ui;
  // As at the window's start-up: the data module, then the company query the upload reads.
  TDM& dm = CreateDM();
  try {
    dm.qryEmpresa.Close();
    dm.qryEmpresa.Open();
  } catch (...) {
    HandleUnhandledException(std::current_exception());
  }
  ConsolePane pane;
  TBackupSeguranca backup(&pane, nullptr, nullptr, &dm);
  const SafetyBackupResult result = backup.Image7Click(caminhoExtra.value_or(SavedExtraFolder()));
  DestroyDM();
  return result == SafetyBackupResult::ArchiveMade ? 0 : 1;
}

int RunBackupFtp() {
  ConsoleUserInterface ui;
  const ErrorHandler previous = SetGeneralErrorHandler([](const std::string& message) {
    const std::string line = "Erro de integração: " + message;
    TFuncoesIFood().GravarLog(line);
    std::cerr << line << std::endl;
  });
  TDM& dm = CreateDM();
  ConsolePane pane;
  int rc = 0;
  try {
    TBackupFtp job(dm);
    job.memo = &pane;
    job.Execute();
  } catch (...) {
    HandleUnhandledException(std::current_exception());
    rc = 1;
  }
  DestroyDM();
  SetGeneralErrorHandler(previous);
  return rc;
}
