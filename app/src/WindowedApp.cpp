/*
 * Runs the agent with its window. It refuses to start without a display, takes the stop signals
 * before the application object exists, lets only one copy run, and builds the components,
 * services and window for the length of the event loop. A second start's request brings the window
 * to the front, and a stop signal read from the descriptor quits the loop.
 */
#include <QSocketNotifier>
#include <iostream>

#include "AgentApplication.h"
#include "QtUserInterface.h"
#include "ServiceRegistry.h"
#include "ServicesHost.h"
#include "SingleInstance.h"
#include "StartUp.h"
#include "TfrmPrincipal.h"
#include "common/TFuncoesIFood.h"
#include "database/TDM.h"
#include "platform/InstanceLock.h"
#include "platform/StopSignals.h"

int RunWindowed(int argc, char** argv) {
  if (!HasDisplay()) {
    std::cerr << "Nenhuma tela disponível para a janela; use Backup --headless.\n";
    return 1;
  }
  // Before the application object starts its threads, so that all of them leave the stop
  // signals to the event loop.
  platform::StopSignals stopSignals;

  AgentApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // the window hides in the tray
  QtUserInterface ui;
  InstallUserInterface(&ui);
  TFuncoesIFood::TraduzirMsgDialog();

  SingleInstance guard(platform::UserRuntimeDir());
  if (!StartAsTheOnlyCopy(guard, argc, argv)) return 0;
  int rc = 0;
  {
    AgentComponentSet components(/*windowed=*/true);
    ServicesHost services(RegisteredServices());
    TfrmPrincipal frmPrincipal(components.Refs(), 1.0, &services);
    QObject::connect(&guard, &SingleInstance::ActivationRequested, &frmPrincipal,
                     [&frmPrincipal] { frmPrincipal.BringToFront(); });
    QSocketNotifier stop(stopSignals.Descriptor(), QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [&stopSignals] {
      if (stopSignals.Take() != 0) QCoreApplication::quit();
    });
    frmPrincipal.show();
    rc = QApplication::exec();
    frmPrincipal.hide();
    // The jobs are awaited while the components and services they use still exist; the closing
    // brace then destroys them before the data module goes.
    frmPrincipal.Shutdown();
  }
  DestroyDM();
  InstallUserInterface(nullptr);
  return rc;
}
