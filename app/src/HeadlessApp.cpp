/*
 * Runs the agent without a window. It claims the single running copy, then builds the components,
 * the core and the integration services around a view whose log goes to the console. It serves the
 * event loop until a stop signal arrives, then stops the services within a bound and shuts the
 * core down. Only after that are the data module destroyed and the user interface uninstalled.
 */
#include "HeadlessApp.h"

#include <QSocketNotifier>

#include "AgentApplication.h"
#include "ConsolePane.h"
#include "QtUserInterface.h"
#include "ServiceRegistry.h"
#include "ServicesHost.h"
#include "SingleInstance.h"
#include "StartUp.h"
#include "common/ProgressView.h"
#include "common/TFuncoesIFood.h"
#include "database/TDM.h"
#include "platform/InstanceLock.h"
#include "platform/StopSignals.h"

namespace {

// The view handed to the core and the services: its only pane writes progress lines to the
// console.
class HeadlessView final : public AgentView {
 public:
  ProgressView* LogPane() override { return &FPane; }

 private:
  ConsolePane FPane;
};

}  // namespace

int RunHeadless(int argc, char** argv) {
  platform::StopSignals stopSignals;

  HeadlessApplication app(argc, argv);
  HeadlessUserInterface ui;
  InstallUserInterface(&ui);
  TFuncoesIFood::TraduzirMsgDialog();

  SingleInstance guard(platform::UserRuntimeDir());
  // A second start hands its arguments to the running copy and ends with exit code 0.
  if (!StartAsTheOnlyCopy(guard, argc, argv)) return 0;
  int rc = 0;
  {
    // The inner block makes services, core, view and components end before DestroyDM runs.
    AgentComponentSet components(/*windowed=*/false);
    HeadlessView view;
    ServicesHost services(RegisteredServices());
    AgentCore core(components.Refs(), view);
    core.FormCreate();
    // Without a status view, each pass's end is a log line in the service's folder.
    services.Start(view.LogPane(), /*logPassEnds=*/true);
    QSocketNotifier stop(stopSignals.Descriptor(), QSocketNotifier::Read);
    // Quits only when Take returns nonzero; otherwise the loop carries on.
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [&stopSignals] {
      if (stopSignals.Take() != 0) QCoreApplication::quit();
    });
    rc = QCoreApplication::exec();
    services.Stop(kServicesStopBound);
    core.Shutdown();
  }
  DestroyDM();
  InstallUserInterface(nullptr);
  return rc;
}
