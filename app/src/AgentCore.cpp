/*
 * Runs the agent's timers, its start-up steps and its background jobs on the thread that owns the
 * core. The constructor wires the three timers, sends the workers' signals back to this thread
 * through queued connections, and installs the general error handler, which the destructor
 * restores after Shutdown. FormCreate starts the other two timers and loads the settings. Timer
 * ticks and commands hand work to one of three BackgroundJob runners, each of which refuses a
 * second run while one is in progress. Shutdown stops the timers, asks running jobs to stop and
 * serves events until they end or the configured bound expires.
 */
#include "AgentCore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "AutoStart.h"
#include "ShellSettings.h"
#include "common/DeploymentSettings.h"
#include "common/FileVersion.h"
#include "common/ProgressView.h"
#include "database/TDM.h"
#include "platform/Process.h"
#include "text/DateTime.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTimer3{3000};
constexpr milliseconds kTimerAtualizacao{300};
constexpr milliseconds kTmBackup{2400000};

// Multiplies an interval by the time scale, rounds to the nearest millisecond and never goes below
// 1 ms. For example, 300 ms at scale 0.001 gives 0.3, which rounds to 0 and is raised to 1, so no
// timer is given a zero interval, which would fire on every pass of the event loop.
milliseconds Scaled(milliseconds base, double scale) {
  const auto ms = static_cast<long long>(std::llround(static_cast<double>(base.count()) * scale));
  return milliseconds(ms < 1 ? 1 : ms);
}

}  // namespace

AgentCore::AgentCore(AgentComponents components, AgentView& view, double timeScale, QObject* parent)
    : QObject(parent),
      FComponents(components),
      FView(view),
      FSafetyRun(HandleUnhandledException),
      FConfiguredRun(HandleUnhandledException),
      FUpdateRun(HandleUnhandledException) {
  Timer3.setObjectName("Timer3");
  TimerAtualizacao.setObjectName("TimerAtualizacao");
  tmBackup.setObjectName("tmBackup");
  Timer3.setInterval(Scaled(kTimer3, timeScale));
  TimerAtualizacao.setInterval(Scaled(kTimerAtualizacao, timeScale));
  tmBackup.setInterval(Scaled(kTmBackup, timeScale));
  // Forty minutes need no precision; a coarse timer lets the system batch its wake-ups.
  tmBackup.setTimerType(Qt::VeryCoarseTimer);
  connect(&Timer3, &QTimer::timeout, this, &AgentCore::Timer3Timer);
  connect(&TimerAtualizacao, &QTimer::timeout, this, &AgentCore::TimerAtualizacaoTimer);
  connect(&tmBackup, &QTimer::timeout, this, &AgentCore::Image7Click);
  // Both connections are queued because the signals are emitted on worker threads while their
  // slots touch the view, so the slots must run in the core's own event loop.
  connect(this, &AgentCore::JobEnded, this, &AgentCore::JobFinished, Qt::QueuedConnection);
  connect(this, &AgentCore::UpdatePublished, this, &AgentCore::StartUpdate, Qt::QueuedConnection);

  // The previous handler is kept so the destructor can put it back; until then, general errors
  // become log lines through this core.
  FPreviousHandler =
      SetGeneralErrorHandler([this](const std::string& m) { ApplicationEvents1Exception(m); });
  Timer3.start();
}

// Shutdown comes before the handler is restored because it waits for the workers, whose failures
// may still reach ApplicationEvents1Exception through the installed handler.
AgentCore::~AgentCore() {
  Shutdown();
  SetGeneralErrorHandler(std::move(FPreviousHandler));
}

void AgentCore::FormCreate() {
  try {
    FView.ShowVersion("Versão: " + std::to_string(CompiledVersion()[3]));
    // The value -1 marks the store and head office as not loaded yet; CarregarConfiguracao
    // replaces both from the settings.
    FidLoja = -1;
    FMatriz = -1;
    if (AutoStartEntryExists()) {
      FView.ShowAutoStart(kLabAutoPresente);
      FView.ShowStartLabel(kLabStartPresente);
    } else {
      FView.ShowAutoStart(kLabAutoAusente);
    }
    FFuncao.GravarLog(std::string("Inicializando a aplicação - ") + kCaption);
    // The steps run in this order, and a throw skips the rest. The periodic backup timer therefore
    // already runs even if the housekeeping or the settings load below fails.
    tmBackup.start();
    FFuncao.DeleteFileOld("Logs\\IFOOD\\", 10, "txt");
    FFuncao.DeleteFileOld("Logs\\MOTOBOY\\", 10, "txt");
    FView.SelectLogTab();
    TimerAtualizacao.start();
    CarregarConfiguracao();
  } catch (...) {
    HandleUnhandledException(std::current_exception());
  }
}

void AgentCore::CarregarConfiguracao() {
  const ShellSettings settings = ReadShellSettings();
  FidLoja = settings.idLoja;
  FMatriz = settings.Matriz;
  FCaminhoExtra = settings.CaminhoExtra;
  // The current text starts as the saved folder. Later edits through SetExtraFolder change only
  // FCaminhoExtraAtual, which is the value each backup run copies.
  FCaminhoExtraAtual = FCaminhoExtra;
  FView.ShowExtraFolder(FCaminhoExtra);

  Query& empresa = DM().qryEmpresa;
  // The query is closed before it is opened, so each call runs it afresh rather than keeping a
  // query that is already open.
  empresa.Close();
  empresa.Open();
  // An empty company table leaves the trade name empty: the title is then the spaces alone.
  FFantasia = empresa.Eof() ? std::string() : empresa.FieldByName("FANTASIA").AsString();
  FView.ShowTitle(MainTitle(FFantasia));
}

void AgentCore::Image7Click() {
  if (FShutDown) return;
  SafetyBackupJob& job = FComponents.safetyBackup;
  // The folder text is copied into the worker so later edits cannot race with the run. The pane
  // and lights are raw pointers the view must keep alive, and the job is a reference into
  // components that outlive the core.
  const std::string extra = FCaminhoExtraAtual;
  ProgressView* pane = FView.LogPane();
  ConnectionLights* lights = FView.Lights();
  const bool started = FSafetyRun.TryStart(
      [&job, extra, pane, lights](std::stop_token stop) {
        job.Run(extra, pane, lights, std::move(stop));
      },
      [this] { emit JobEnded(); });
  if (!started) FFuncao.GravarLog(kBackupIgnorado);
}

void AgentCore::ExecutarBackupFtp() {
  if (FShutDown) return;
  ConfiguredBackupJob& job = FComponents.configuredBackup;
  ProgressView* pane = FView.LogPane();
  const bool started = FConfiguredRun.TryStart(
      [&job, pane](std::stop_token stop) { job.Run(pane, std::move(stop)); },
      [this] { emit JobEnded(); });
  if (!started) FFuncao.GravarLog(kBackupFtpIgnorado);
}

void AgentCore::VerificarAtualizacao() {
  if (FShutDown) return;
  UpdateChecker& checker = FComponents.updateChecker;
  const bool started = FUpdateRun.TryStart(
      [this, &checker](const std::stop_token&) {
        // The update opens its window and worker from the core's thread.
        if (checker.ExisteAtualizacao()) emit UpdatePublished();
      },
      [this] { emit JobEnded(); });
  if (!started) FFuncao.GravarLog(kAtualizacaoIgnorada);
}

void AgentCore::AplicarConsultaId() {
  const ShellSettings settings = ReadShellSettings();
  FidLoja = settings.idLoja;
  FMatriz = settings.Matriz;
  FView.ShowTitle(MainTitleWithStoreId(FFantasia, FidLoja));
}

void AgentCore::ApplicationEvents1Exception(const std::string& message) const {
  FFuncao.GravarLog("Erro de integração: " + message);
}

void AgentCore::Shutdown() {
  if (FShutDown) return;
  // Set first, so a nested call from the event processing below, the destructor's call, and any
  // tick or command during or after shutdown all return at once.
  FShutDown = true;
  Timer3.stop();
  TimerAtualizacao.stop();
  tmBackup.stop();
  if (AnyJobRunning()) {
    FFuncao.GravarLog("Encerrando: aguardando o término da rotina em andamento");
    for (BackgroundJob* job : {&FSafetyRun, &FConfiguredRun, &FUpdateRun}) job->RequestStop();
    // A negative setting counts as zero. The deadline then expires at once, the wait loop is
    // skipped and running jobs are abandoned immediately.
    const milliseconds bound(std::max(0, Deployment().sistema.TempoEncerramentoMs));
    const QDeadlineTimer deadline(bound);
    // Wakes the loop below when the time is up, should no job end before; started again for
    // what is left, since a timer may fire a little early.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // Each job's end posts an event, so this wakes when one ends; meanwhile a worker waiting
    // for the window (a confirmation) is still served.
    while (AnyJobRunning() && !deadline.hasExpired()) {
      // With 5000 ms left the timer is set to 5000. Once less than 1 ms remains it is still set to
      // 1, so the wait never uses a zero interval.
      wake.start(std::max<qint64>(1, deadline.remainingTime()));
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (AnyJobRunning()) {
      FFuncao.GravarLog("Encerrando: a rotina em andamento não parou em " + DurationText(bound) +
                        "; o programa termina sem aguardá-la");
      // The jobs still use what this program owns: no destructor may run under them.
      if (FAbandon) {
        FAbandon();
      } else {
        platform::EndProcessNow(0);
      }
    }
  }
  // Reached when no job ran, when all jobs ended in time, or after an abandon action that
  // returned. The joins then block until the jobs have ended.
  FSafetyRun.Wait();
  FConfiguredRun.Wait();
  FUpdateRun.Wait();
}

void AgentCore::Timer3Timer() {
  // Stopping the timer at its first tick makes it one-shot, so the window goes to the tray once,
  // one scaled interval after construction.
  Timer3.stop();
  FView.MinimizeToTray();
}

void AgentCore::TimerAtualizacaoTimer() {
  // This timer is also one-shot, so the update check runs once after start-up.
  TimerAtualizacao.stop();
  VerificarAtualizacao();
}

void AgentCore::StartUpdate() {
  // This slot runs through the queued UpdatePublished. The flag drops an update whose signal was
  // still queued when Shutdown began, including one delivered by the event processing in
  // Shutdown's wait loop.
  if (FShutDown) return;
  try {
    FComponents.updateChecker.AtualizarVersao(false);
  } catch (...) {
    HandleUnhandledException(std::current_exception());
  }
}

bool AgentCore::AnyJobRunning() const {
  return FSafetyRun.Running() || FConfiguredRun.Running() || FUpdateRun.Running();
}
