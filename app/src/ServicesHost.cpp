#include "ServicesHost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <future>

ServicesHost::ServicesHost(std::vector<ServiceDefinition> services, QObject* parent)
    : QObject(parent), FServices(std::move(services)) {
  FPoll.setInterval(1000);
  connect(&FPoll, &QTimer::timeout, this, [this] {
    if (FRunner) FRunner->Poll();
  });
}

ServicesHost::~ServicesHost() { Stop(std::chrono::seconds(5)); }

void ServicesHost::Start(ProgressView* pane, bool logPassEnds, ServiceRunnerOptions extra) {
  if (FRunner || FStopped) return;
  ServiceRunnerOptions options = std::move(extra);
  options.progress = pane;
  options.logPassEnds = logPassEnds;
  // Workers report from their threads; the signals are delivered on this object's thread.
  QPointer<ServicesHost> self(this);
  options.statusChanged = [self] {
    QMetaObject::invokeMethod(
        self,
        [self] {
          if (self) emit self->StatusChanged();
        },
        Qt::QueuedConnection);
  };
  options.notify = [self](const std::string& text) {
    const QString notice = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        self,
        [self, notice] {
          if (self) emit self->Notice(notice);
        },
        Qt::QueuedConnection);
  };
  FRunner = std::make_unique<ServiceRunner>(FServices, std::move(options));
  FRunner->Start();
  FPoll.start();
}

bool ServicesHost::Stop(std::chrono::milliseconds bound) {
  if (FStopped) return true;
  FStopped = true;
  FPoll.stop();
  if (!FRunner) return true;
  // The runner waits on a thread of its own, bounded; meanwhile the loop is served in slices so
  // the window keeps painting and the passes' last notices arrive.
  ServiceRunner* runner = FRunner.get();
  std::future<bool> stopped =
      std::async(std::launch::async, [runner, bound] { return runner->Stop(bound); });
  while (stopped.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  const bool ended = stopped.get();
  // A pass that did not stop still uses the runner: it must outlive this object.
  if (!ended) (void)FRunner.release();
  return ended;
}

bool ServicesHost::RunNow(const std::string& comando, const std::string& command,
                          std::map<std::string, std::string> options) {
  const ServiceDefinition* def = FindByComando(comando);
  if (!FRunner || !def) return false;
  return FRunner->RunNow(def->Name, command, std::move(options));
}

std::vector<ServiceStatus> ServicesHost::Status() const {
  if (FRunner) return FRunner->Status();
  std::vector<ServiceStatus> out;
  for (const ServiceDefinition& def : FServices) {
    ServiceStatus s;
    s.Name = def.Name;
    s.Grupo = def.Grupo;
    out.push_back(s);
  }
  return out;
}

const ServiceDefinition* ServicesHost::FindByComando(const std::string& comando) const {
  for (const ServiceDefinition& def : FServices) {
    if (def.Comando == comando) return &def;
  }
  return nullptr;
}
