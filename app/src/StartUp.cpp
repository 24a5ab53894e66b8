/*
 * Start-up steps: claiming the single running copy, spotting a display, and reading the pid of a
 * copy being replaced.
 */
#include "StartUp.h"

#include <QCoreApplication>
#include <cstdlib>
#include <string>

#include "SingleInstance.h"
#include "common/TFuncoesIFood.h"
#include "common/UserInterface.h"
#include "database/TDM.h"

bool StartAsTheOnlyCopy(SingleInstance& guard, int argc, char** argv) {
  QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  if (!guard.Acquire(ArgumentsOf(argc, argv), TakePreviousCopyPid())) {
    // A copy that hands over runs no RunOnce entries and creates no data module.
    InstallUserInterface(nullptr);
    return false;
  }
  TFuncoesIFood::ExecutarEntradasRunOnce();
  CreateDM();
  return true;
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (const char* v = std::getenv(name); v && *v) return true;
  }
  return false;
}

int TakePreviousCopyPid() {
  const char* v = std::getenv("BRISANE_AGUARDAR_PID");
  if (!v) return 0;
  const std::string text = v;
  // Removed once read, so the variable applies to this start only.
  unsetenv("BRISANE_AGUARDAR_PID");
  try {
    size_t used = 0;
    const int pid = std::stoi(text, &used);
    // Only a whole positive number counts: "123x" or "-5" gives 0, and so does text out of int
    // range.
    return used == text.size() && pid > 0 ? pid : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}
