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
  // The log may be out of reach: whoever started the command learns why nothing was done.
  if (result == SafetyBackupResult::Skipped)
    std::cerr << TBackupSeguranca::kRunInProgress << std::endl;
  return result == SafetyBackupResult::ArchiveMade ? 0 : 1;
}

int RunBackupFtp() {
  ConsoleUserInterface ui;
  // One form for every failure, the database's included, so a script greps one prefix.
  const auto report = [](const std::string& message) {
    const std::string line = "Erro de integração: " + message;
    TFuncoesIFood().GravarLog(line);
    std::cerr << line << std::endl;
  };
  const ErrorHandler previous = SetDatabaseErrorHandler(report);
  TDM& dm = CreateDM();
  ConsolePane pane;
  int rc = 0;
  try {
    TBackupFtp job(dm);
    job.memo = &pane;
    job.Execute();
  } catch (const std::exception& e) {
    report(e.what());
    rc = 1;
  }
  DestroyDM();
  SetDatabaseErrorHandler(previous);
  return rc;
}
