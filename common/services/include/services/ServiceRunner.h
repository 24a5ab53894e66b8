#pragma once
// Runs the integration services: each one's pass on its timer when its switch allows it, from the
// menu, and once for a one-shot command. Shared by the window and the headless mode; plain C++,
// driven by whoever owns it:
//
//   ServiceRunner runner(RegisteredServices(), {.progress = &pane});
//   runner.Start();          // the switches are read once, the first ticks are scheduled
//   every second: runner.Poll();   // starts the passes that are due
//   runner.RunNow("iFood");  // the menu
//   runner.Stop(std::chrono::seconds(30));  // asks running passes to stop, waits, bounded
//
// A pass runs on a worker thread with the service's own data module (its own connection), kept
// from one pass to the next. Two passes of one service never overlap, also across programs (a
// lock on the service's log folder), and services of one exclusion group never run at once. A
// tick that finds the service's pass still working is skipped with a log line. Whatever a pass
// throws becomes "Erro de integração: " + message in the service's log folder; the next tick runs
// as usual.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/TFuncoesIFood.h"
#include "services/Service.h"
#include "text/Clock.h"

class ProgressView;
class TDM;

enum class PassResult {
  Nenhum,     // no pass ended yet
  Ok,         // the pass ended normally
  Falhou,     // the pass threw
  Ignorado,   // a tick found the previous pass (here or in another program) still working
  Desligado,  // the switch did not allow it
};

// What the status view shows of one service.
struct ServiceStatus {
  std::string Name;
  std::string Grupo;
  bool Ligado = true;  // as its switch was last read
  std::string Motivo;  // why it is off
  bool Executando = false;
  PassResult Resultado = PassResult::Nenhum;
  std::string Detalhe;        // the failure's first line
  TDateTime UltimaExecucao;   // when the last pass ended (empty: none)
  TDateTime ProximaExecucao;  // the next tick (empty: no timer)
  std::int32_t IntervaloSegundos = 0;
};

struct ServiceRunnerOptions {
  const Clock* clock = nullptr;
  // Progress lines of passes started from the menu and of one-shot runs (timer passes are silent).
  ProgressView* progress = nullptr;
  // A tray balloon; any thread.
  std::function<void(const std::string&)> notify;
  // Something in Status() changed; any thread.
  std::function<void()> statusChanged;
  // Makes a service's data module; the default opens one on the deployment's database.
  std::function<std::unique_ptr<TDM>()> newDataModule;
  // The first tick of every service comes this long after Start.
  std::chrono::seconds startDelay{20};
  // One log line at the end of each pass (the headless mode, where no status view shows it).
  bool logPassEnds = false;
};

class ServiceRunner {
 public:
  ServiceRunner(std::vector<ServiceDefinition> services, ServiceRunnerOptions options = {});
  // Stops as Stop with a short bound.
  ~ServiceRunner();
  ServiceRunner(const ServiceRunner&) = delete;
  ServiceRunner& operator=(const ServiceRunner&) = delete;

  // Reads every switch once (on a worker) and schedules the first ticks. A service whose
  // interval is 0 gets no timer; its menu command and one-shot command still work.
  void Start();
  // Starts the passes that are due. Call it often (every second) from one thread.
  void Poll();

  // Runs the service's pass (command null) or one of its commands now, on a worker. False, with a
  // log line, when the service is working already or is unknown.
  bool RunNow(const std::string& name, const std::string& command = {},
              std::map<std::string, std::string> options = {});

  // One pass on the calling thread, for `Backup --<Comando>`: the same lock, data module, log
  // lines and switch. Returns the failure's message, or nothing when the pass ended normally.
  std::optional<std::string> RunOnce(const std::string& comando,
                                     std::map<std::string, std::string> options = {});

  // Asks every running pass to stop at its next safe point and waits for them, at most `bound`.
  // Later ticks and commands do nothing. True when every pass ended in time; when false, a pass
  // is still working: end the program without destroying the runner (its thread still uses it).
  bool Stop(std::chrono::milliseconds bound);

  [[nodiscard]] std::vector<ServiceStatus> Status() const;
  [[nodiscard]] const std::vector<ServiceDefinition>& Services() const { return FServices; }
  [[nodiscard]] const ServiceDefinition* FindByComando(const std::string& comando) const;

  static constexpr const char* kErroIntegracao = "Erro de integração: ";

 private:
  struct Slot;
  enum class Origin { Timer, Menu, OneShot };

  bool Launch(Slot& slot, const ServiceCommand* command, std::map<std::string, std::string> options,
              Origin origin);
  // The whole of one pass on the current thread; returns the failure's message.
  std::optional<std::string> Execute(Slot& slot, const ServiceCommand* command,
                                     std::map<std::string, std::string> options, Origin origin,
                                     std::stop_token stop);
  // Reads the service's switch on `dm`, records it and logs a change; returns why it is off.
  std::string ReadSwitch(Slot& slot, TDM& dm);
  void Changed() const;
  [[nodiscard]] TDateTime Now() const;
  [[nodiscard]] bool GroupBusy(const Slot& slot) const;  // with FMutex held
  Slot* Find(const std::string& name);

  std::vector<ServiceDefinition> FServices;
  ServiceRunnerOptions FOptions;
  TFuncoesIFood FFuncao;
  mutable std::mutex FMutex;
  std::condition_variable FPassEnded;
  std::vector<std::unique_ptr<Slot>> FSlots;
  bool FStopped = false;
};
