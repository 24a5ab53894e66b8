#pragma once
// The integration services inside the agent: the runner of common/services, polled every second
// on the event loop of the window or of the headless mode, with its news brought to that loop as
// signals. Both modes own one.
//
//   ServicesHost services(RegisteredServices());
//   services.Start(logPane, /*logPassEnds=*/false);   // after the settings were loaded
//   ... event loop ...
//   services.Stop(std::chrono::seconds(30));

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/ServiceRunner.h"

class ProgressView;

// How long stopping waits for running passes (they stop at their next safe point: between
// orders, between files) before the program ends anyway.
inline constexpr std::chrono::seconds kServicesStopBound{20};

class ServicesHost final : public QObject {
  Q_OBJECT

 public:
  explicit ServicesHost(std::vector<ServiceDefinition> services, QObject* parent = nullptr);
  ~ServicesHost() override;
  ServicesHost(const ServicesHost&) = delete;
  ServicesHost& operator=(const ServicesHost&) = delete;

  // Reads the switches and starts the timers. `pane` takes the progress lines of menu commands.
  void Start(ProgressView* pane, bool logPassEnds, ServiceRunnerOptions extra = {});
  // Asks running passes to stop at a safe point and waits, at most `bound`, serving the event
  // loop meanwhile. Idempotent. False when a pass did not stop in time: the runner is then left
  // alive for that pass, and the program should end.
  bool Stop(std::chrono::milliseconds bound);

  // The menu: one pass of the service named `comando`, or one of its commands, on a worker.
  bool RunNow(const std::string& comando, const std::string& command = {},
              std::map<std::string, std::string> options = {});

  [[nodiscard]] std::vector<ServiceStatus> Status() const;
  [[nodiscard]] const std::vector<ServiceDefinition>& Services() const { return FServices; }
  [[nodiscard]] const ServiceDefinition* FindByComando(const std::string& comando) const;
  [[nodiscard]] bool Started() const { return FRunner != nullptr; }

 signals:
  // Something in Status() changed (emitted on this object's thread).
  void StatusChanged();
  // A notice for the tray balloon (emitted on this object's thread).
  void Notice(const QString& text);

 private:
  std::vector<ServiceDefinition> FServices;
  std::unique_ptr<ServiceRunner> FRunner;
  QTimer FPoll;
  bool FStopped = false;
};
