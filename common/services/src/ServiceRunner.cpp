/*
 * Schedules and runs each service's passes. Poll picks the slots whose next tick has come, Launch
 * claims a slot under FMutex and starts a worker thread, and Execute does the pass: the
 * cross-program folder lock, the switch, the service's work and the capture of any failure, then
 * it clears Running and wakes Stop. Each Slot's flags and Status are shared by the polling thread,
 * the workers and Status() readers under FMutex; its data module belongs to whichever pass set
 * Running. Poll launches nothing until Start has set the first ticks, and once Stop has set
 * FStopped, Launch refuses every request.
 */
#include "services/ServiceRunner.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "common/DeploymentSettings.h"
#include "database/TDM.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"

namespace {

// Logged by Launch when the slot is still running and by Execute when another program holds the
// folder lock; RunOnce returns it as its failure.
constexpr const char* kIgnorada = "Execução anterior ainda em andamento; execução ignorada";
constexpr const char* kGrupoOcupado =
    "Outra integração do mesmo grupo em andamento; execução ignorada";
constexpr const char* kNaoTerminou = "O serviço não terminou a tempo; encerrando assim mesmo";

// Keeps the status detail to one line: "a\r\nb" gives "a", and text with no line break comes back
// whole.
std::string FirstLine(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

std::unique_ptr<TDM> OpenDataModule() {
  auto dm = std::make_unique<TDM>();
  dm->DataModuleCreate();
  return dm;
}

}  // namespace

// One per service, in FServices order; Def points into FServices, which this class fills once in
// the constructor and never resizes, so the pointer stays valid.
struct ServiceRunner::Slot {
  const ServiceDefinition* Def = nullptr;
  std::int32_t Intervalo = 0;
  // Used only by the pass that set Running.
  std::unique_ptr<TDM> DM;
  // The rest under FMutex.
  std::jthread Worker;
  std::jthread CheckWorker;  // the switch's first reading, at Start
  // The claim on the slot: set by Launch or RunOnce before a pass, cleared at the end of Execute;
  // GroupBusy and Stop go by it.
  bool Running = false;
  bool Checking = false;
  // False until the first reading, so that reading is logged whatever it finds.
  bool SwitchRead = false;
  ServiceStatus Status;
};

// A negative interval, whether from the settings or from IntervaloPadrao, is clamped to 0, which
// means no timer.
ServiceRunner::ServiceRunner(std::vector<ServiceDefinition> services, ServiceRunnerOptions options)
    : FServices(std::move(services)), FOptions(std::move(options)), FFuncao(FOptions.clock) {
  if (!FOptions.newDataModule) FOptions.newDataModule = OpenDataModule;
  for (const ServiceDefinition& def : FServices) {
    auto slot = std::make_unique<Slot>();
    slot->Def = &def;
    slot->Intervalo =
        std::max(0, Deployment().servicos.Intervalo(def.ChaveIntervalo, def.IntervaloPadrao));
    slot->Status.Name = def.Name;
    slot->Status.Grupo = def.Grupo;
    slot->Status.IntervaloSegundos = slot->Intervalo;
    FSlots.push_back(std::move(slot));
  }
}

// Five seconds at most; if a pass is still working by then, its thread is detached and keeps using
// this object.
ServiceRunner::~ServiceRunner() { Stop(std::chrono::seconds(5)); }

TDateTime ServiceRunner::Now() const { return ClockOr(FOptions.clock).Now(); }

void ServiceRunner::Changed() const {
  if (FOptions.statusChanged) FOptions.statusChanged();
}

ServiceRunner::Slot* ServiceRunner::Find(const std::string& name) {
  for (auto& slot : FSlots) {
    if (slot->Def->Name == name) return slot.get();
  }
  return nullptr;
}

const ServiceDefinition* ServiceRunner::FindByComando(const std::string& comando) const {
  for (const ServiceDefinition& def : FServices) {
    if (def.Comando == comando) return &def;
  }
  return nullptr;
}

// Caller holds FMutex. An empty Exclusivo means no group. Only slots already Running count, so
// Poll has to track the slots it picks in the same round on its own.
bool ServiceRunner::GroupBusy(const Slot& slot) const {
  if (slot.Def->Exclusivo.empty()) return false;
  for (const auto& other : FSlots) {
    if (other.get() != &slot && other->Running && other->Def->Exclusivo == slot.Def->Exclusivo) {
      return true;
    }
  }
  return false;
}

// The first tick is now plus startDelay: with the default 20 s, Start at 10:00:00 makes every
// timed slot due at 10:00:20.
void ServiceRunner::Start() {
  const TDateTime first = Now().AddMsecs(FOptions.startDelay.count() * 1000);
  {
    std::lock_guard lock(FMutex);
    for (auto& slot : FSlots) {
      if (slot->Intervalo > 0) slot->Status.ProximaExecucao = first;
    }
  }
  // The switches, once, so that the menu and the status view tell at once what is off. Each on a
  // connection of its own, beside whatever pass the menu starts meanwhile.
  std::lock_guard lock(FMutex);
  for (auto& slot : FSlots) {
    // Start still holds FMutex here, so each worker blocks at its own lock until every slot has
    // been marked Checking.
    slot->Checking = true;
    // Any exception is swallowed, but Checking is still cleared and the wait in Stop is woken, so
    // a bad connection cannot hold up shutdown.
    slot->CheckWorker = std::jthread([this, s = slot.get()] {
      try {
        std::unique_ptr<TDM> dm = FOptions.newDataModule();
        ReadSwitch(*s, *dm);
      } catch (const std::exception&) {
        // The first pass reads it again and reports what failed.
      }
      {
        std::lock_guard done(FMutex);
        s->Checking = false;
      }
      FPassEnded.notify_all();
      Changed();
    });
  }
}

// The due slots are chosen under the lock and launched after it is released, because Launch takes
// FMutex itself.
void ServiceRunner::Poll() {
  const TDateTime now = Now();
  std::vector<Slot*> due;
  {
    std::lock_guard lock(FMutex);
    if (FStopped) return;
    std::vector<std::string> groupsStarting;
    for (auto& slot : FSlots) {
      if (slot->Intervalo <= 0 || slot->Status.ProximaExecucao.IsEmpty() ||
          now < slot->Status.ProximaExecucao) {
        continue;
      }
      // Another service of the group is working or starting: this one waits, still due.
      const std::string& group = slot->Def->Exclusivo;
      // A running slot stays due so that Launch logs the skip; a slot held back by its group keeps
      // its old ProximaExecucao and is tried again on every Poll. Example: A and B share a group
      // and are both idle and due. A is picked and its group is noted, so B waits even though A is
      // not Running yet.
      if (!slot->Running &&
          (GroupBusy(*slot) ||
           (!group.empty() && std::ranges::find(groupsStarting, group) != groupsStarting.end()))) {
        continue;
      }
      if (!group.empty()) groupsStarting.push_back(group);
      // The next tick counts from this Poll, not from the tick that was due: with a 60 s interval,
      // a tick due at 10:00:20 and polled at 10:00:21 next comes at 10:01:21. The 64-bit product
      // keeps large intervals from overflowing.
      slot->Status.ProximaExecucao = now.AddMsecs(std::int64_t{slot->Intervalo} * 1000);
      due.push_back(slot.get());
    }
  }
  for (Slot* slot : due) Launch(*slot, nullptr, {}, Origin::Timer);
  if (!due.empty()) Changed();
}

bool ServiceRunner::RunNow(const std::string& name, const std::string& command,
                           std::map<std::string, std::string> options) {
  // An unknown name or command caption returns false before Launch. With duplicate captions the
  // last one matches, because the loop does not stop early.
  Slot* slot = Find(name);
  if (!slot) return false;
  const ServiceCommand* cmd = nullptr;
  if (!command.empty()) {
    for (const ServiceCommand& c : slot->Def->Comandos) {
      if (c.Caption == command) cmd = &c;
    }
    if (!cmd) return false;
  }
  return Launch(*slot, cmd, std::move(options), Origin::Menu);
}

// Busy marks the status Ignorado, logs and reports the change. GroupBusy only logs. Refused, after
// Stop, is silent.
bool ServiceRunner::Launch(Slot& slot, const ServiceCommand* command,
                           std::map<std::string, std::string> options, Origin origin) {
  const std::string& dir = slot.Def->DirLog;
  enum class Decision { Start, Busy, GroupBusy, Refused } decision = Decision::Start;
  std::jthread previous;
  {
    std::lock_guard lock(FMutex);
    if (FStopped) {
      decision = Decision::Refused;
    } else if (slot.Running) {
      decision = Decision::Busy;
      slot.Status.Resultado = PassResult::Ignorado;
    } else if (GroupBusy(slot)) {
      decision = Decision::GroupBusy;
    } else {
      slot.Running = true;
      slot.Status.Executando = true;
      // The finished thread is moved out here so that it is joined outside the lock.
      previous = std::move(slot.Worker);
    }
  }
  switch (decision) {
    case Decision::Start:
      break;
    case Decision::Busy:
      FFuncao.GravarLog(kIgnorada, dir);
      Changed();
      return false;
    case Decision::GroupBusy:
      FFuncao.GravarLog(kGrupoOcupado, dir);
      return false;
    case Decision::Refused:
      return false;
  }
  // The previous pass's thread has done its work; joining it is immediate. Outside the lock: its
  // last step may ask for the status.
  if (previous.joinable()) previous.join();
  {
    std::lock_guard lock(FMutex);
    // Stop may have run between the two locks. If so, the claim is undone and Stop's wait is woken
    // so it sees the slot free.
    if (!FStopped) {
      // Capturing the slot by reference works because each Slot lives in its own unique_ptr and
      // keeps its address.
      slot.Worker = std::jthread([this, &slot, command, origin,
                                  options = std::move(options)](std::stop_token stop) mutable {
        Execute(slot, command, std::move(options), origin, std::move(stop));
      });
      return true;
    }
    slot.Running = false;
    slot.Status.Executando = false;
  }
  FPassEnded.notify_all();
  return false;
}

// Matches Comando, and the last match wins. Only this slot's Running is checked. The stop token
// comes from a source that is never signalled, so the pass runs to its end on the calling thread.
std::optional<std::string> ServiceRunner::RunOnce(const std::string& comando,
                                                  std::map<std::string, std::string> options) {
  Slot* slot = nullptr;
  for (auto& s : FSlots) {
    if (s->Def->Comando == comando) slot = s.get();
  }
  if (!slot) return "Serviço desconhecido: " + comando;
  {
    std::lock_guard lock(FMutex);
    if (slot->Running) return std::string(kIgnorada);
    slot->Running = true;
    slot->Status.Executando = true;
  }
  std::stop_source never;
  return Execute(*slot, nullptr, std::move(options), Origin::OneShot, never.get_token());
}

// With no Desligado callback the service counts as on. A log line is written only on the first
// reading or on a change: off with reason X, then off again, then on, writes "Serviço desligado:
// X" and then "Serviço ligado". It is written outside the lock.
std::string ServiceRunner::ReadSwitch(Slot& slot, TDM& dm) {
  const ServiceDefinition& def = *slot.Def;
  std::string reason = def.Desligado ? def.Desligado(dm, Deployment()) : std::string();
  std::optional<bool> changedTo;
  {
    std::lock_guard lock(FMutex);
    const bool on = reason.empty();
    if (!slot.SwitchRead || slot.Status.Ligado != on) changedTo = on;
    slot.SwitchRead = true;
    slot.Status.Ligado = on;
    slot.Status.Motivo = reason;
  }
  if (changedTo) {
    FFuncao.GravarLog(*changedTo ? "Serviço ligado" : "Serviço desligado: " + reason, def.DirLog);
  }
  return reason;
}

std::optional<std::string> ServiceRunner::Execute(Slot& slot, const ServiceCommand* command,
                                                  std::map<std::string, std::string> options,
                                                  Origin origin, std::stop_token stop) {
  const ServiceDefinition& def = *slot.Def;
  const std::string& dir = def.DirLog;
  PassResult result = PassResult::Ok;
  std::string detail;
  std::optional<std::string> failure;
  std::string reason;
  try {
    // Across programs: a one-shot command beside the agent, or a second copy, runs the same
    // service on the same tables. One lock per service, not per log folder: services that share
    // a log folder (the site's import and its dispatch report) still run side by side.
    const std::filesystem::path folder =
        platform::InWorkingDir("LOGS/" + platform::NormalizeSeparators(dir)) /
        (".em-execucao-" + def.Comando);
    std::error_code ec;
    // A failure here is ignored; the lock right after reports whether the folder can be taken.
    std::filesystem::create_directories(folder, ec);
    const platform::FolderRunLock folderLock(folder);
    if (!folderLock.Free()) {
      FFuncao.GravarLog(kIgnorada, dir);
      result = PassResult::Ignorado;
      failure = kIgnorada;
    }
    if (!failure) {
      // Created on the first pass and kept for the next ones; it is dropped after a pass that was
      // off or failed.
      if (!slot.DM) slot.DM = FOptions.newDataModule();
      reason = ReadSwitch(slot, *slot.DM);
      if (!reason.empty()) {
        result = PassResult::Desligado;
        // Being off is a failure only for a one-shot run; timer and menu passes that find the
        // service off return no failure.
        if (origin == Origin::OneShot) failure = def.Name + " desligado: " + reason;
      } else {
        ServiceContext context{.dm = *slot.DM,
                               .progress = (origin == Origin::Menu || origin == Origin::OneShot)
                                               ? FOptions.progress
                                               : nullptr,
                               .stop = std::move(stop),
                               .options = std::move(options),
                               .notify = FOptions.notify};
        if (command) {
          command->Run(context);
        } else {
          def.Executar(context);
        }
      }
    }
  } catch (const std::exception& e) {
    result = PassResult::Falhou;
    detail = FirstLine(e.what());
    failure = e.what();
    FFuncao.GravarLog(kErroIntegracao + std::string(e.what()), dir);
  } catch (...) {
    result = PassResult::Falhou;
    detail = "erro desconhecido";
    failure = detail;
    FFuncao.GravarLog(kErroIntegracao + detail, dir);
  }
  // A service that is off keeps no connection open while it waits (most of a shop's services
  // are), and a failed pass's connection may be the broken part: the next pass makes a new one.
  if (result == PassResult::Desligado || result == PassResult::Falhou) slot.DM.reset();
  // Only for timer passes that were not off; a pass skipped because of the folder lock ends with
  // "Execução ignorada".
  if (FOptions.logPassEnds && origin == Origin::Timer && result != PassResult::Desligado) {
    FFuncao.GravarLog(result == PassResult::Ok       ? "Execução concluída"
                      : result == PassResult::Falhou ? "Execução com falha: " + detail
                                                     : "Execução ignorada",
                      dir);
  }
  {
    // This is what releases the claim. The notify and Changed() come after the lock so that a
    // status callback can call Status() without deadlock.
    std::lock_guard lock(FMutex);
    slot.Running = false;
    slot.Status.Executando = false;
    slot.Status.Resultado = result;
    slot.Status.Detalhe = detail;
    slot.Status.UltimaExecucao = Now();
  }
  FPassEnded.notify_all();
  Changed();
  return failure;
}

// Setting FStopped first makes any Launch that starts later refuse. The wait checks the predicate
// again on each notify from Execute, Launch or a switch check, up to the bound.
bool ServiceRunner::Stop(std::chrono::milliseconds bound) {
  std::unique_lock lock(FMutex);
  FStopped = true;
  for (auto& slot : FSlots) {
    if (slot->Running) slot->Worker.request_stop();
  }
  const auto noneRunning = [this] {
    for (const auto& slot : FSlots) {
      if (slot->Running || slot->Checking) return false;
    }
    return true;
  };
  const bool ended = FPassEnded.wait_for(lock, bound, noneRunning);
  // Threads past the bound are detached. Checking threads are detached too, since their lambda
  // still uses this runner.
  for (auto& slot : FSlots) {
    if (slot->Running) {
      // Still working past the bound: let it go. The owner must then end the program without
      // destroying this runner, which the thread still uses.
      FFuncao.GravarLog(kNaoTerminou, slot->Def->DirLog);
      slot->Worker.detach();
    }
    if (slot->Checking) slot->CheckWorker.detach();
  }
  // The threads that finished are joined outside the lock, because each one may still be in its
  // final notify or Changed().
  std::vector<std::jthread> finished;
  for (auto& slot : FSlots) {
    if (slot->Worker.joinable()) finished.push_back(std::move(slot->Worker));
    if (slot->CheckWorker.joinable()) finished.push_back(std::move(slot->CheckWorker));
  }
  lock.unlock();
  for (std::jthread& t : finished) t.join();
  return ended;
}

// Returns a copy taken under the lock, so callers on any thread get a consistent snapshot.
std::vector<ServiceStatus> ServiceRunner::Status() const {
  std::lock_guard lock(FMutex);
  std::vector<ServiceStatus> out;
  out.reserve(FSlots.size());
  for (const auto& slot : FSlots) out.push_back(slot->Status);
  return out;
}
