#include "backup/TBackupSeguranca.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "SafetyUpload.h"
#include "backup/FirebirdBackupService.h"
#include "backup/StreamingZip.h"
#include "common/DeploymentSettings.h"
#include "common/ProgressView.h"
#include "common/TFuncoesIFood.h"
#include "common/UserInterface.h"
#include "database/TDM.h"
#include "platform/InstanceLock.h"
#include "text/Clock.h"
#include "text/Errors.h"
#include "text/SystemFormat.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSemPastaExtra =
    "Pasta extra de backup não configurada: a cópia extra não foi gerada";
constexpr const char* kInterrompido =
    "Backup de segurança interrompido: o programa está sendo encerrado; os arquivos anteriores "
    "foram mantidos";

// One run per process: the runs of every instance write the same files.
std::atomic<bool> gRunning{false};

class RunGuard {
 public:
  RunGuard() : FAcquired(!gRunning.exchange(true)) {}
  ~RunGuard() {
    if (FAcquired) gRunning.store(false);
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;
  [[nodiscard]] bool Acquired() const { return FAcquired; }

 private:
  bool FAcquired;
};

// A copy: a reload of the settings while a run goes on must not change them halfway.
DeploymentSettings SettingsForThisRun() { return Deployment(); }

std::string BackupFileName(const Clock& clock) {
  return "Backup_Seguranca_" + FormatDateTime("hh", clock.Now()) + ".fbk";
}

// The extra folder as the database server must get it: a relative folder is the working
// directory's (the server would take it from its own), and an empty or blank text means none.
std::optional<std::string> ExtraFolder(const std::string& caminhoExtra) {
  if (caminhoExtra.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  const fs::path folder(caminhoExtra);
  if (folder.is_absolute()) return caminhoExtra;
  return fs::absolute(folder).string();
}

// No separator is removed or added to the folder's text.
std::string ExtraBackupFile(const std::string& folder, const Clock& clock) {
  return folder + "/" + BackupFileName(clock);
}

fs::path TempName(const fs::path& file) { return file.string() + ".tmp"; }

// Both names lead to one file (the extra folder is the BACKUP folder, through whatever spelling
// or link): the two backups must not be written into it at once.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  const fs::path ca = fs::weakly_canonical(a, ec1);
  const fs::path cb = fs::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

// Puts a finished temporary file in place of the hour's file, saying so when it replaced one.
void Replace(ProgressView* pane, const fs::path& tmp, const fs::path& file,
             const std::string& line) {
  std::error_code ec;
  const bool existed = fs::exists(fs::symlink_status(file, ec));
  PublishFile(tmp, file);
  if (existed) PaneLine(pane, line + file.string());
}

// A backup's failure, naming the file it was to become.
[[noreturn]] void RethrowNaming(const std::exception_ptr& error, const fs::path& file) {
  try {
    std::rethrow_exception(error);
  } catch (const EJobStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error("Falha ao gravar o backup " + file.string() + ": " + e.what());
  }
}

// One backup on a thread of its own, joined at the latest when the object goes away.
class BackupJob {
 public:
  BackupJob(const FirebirdServiceSettings& service, std::string database, std::string file,
            FirebirdBackupLimits limits)
      : FThread([this, service, database = std::move(database), file = std::move(file),
                 limits = std::move(limits)] {
          try {
            RunFirebirdBackup(service, database, file, limits);
          } catch (...) {
            FError = std::current_exception();
          }
          FDone.store(true);
        }) {}

  void Join() {
    if (FThread.joinable()) FThread.join();
  }
  [[nodiscard]] bool Done() const { return FDone.load(); }
  [[nodiscard]] bool Failed() const { return FDone.load() && FError != nullptr; }
  // Valid after Join.
  [[nodiscard]] std::exception_ptr Error() const { return FError; }

 private:
  std::exception_ptr FError;
  std::atomic<bool> FDone{false};
  std::jthread FThread;  // last: started once the other members exist
};

}  // namespace

TBackupSeguranca::TBackupSeguranca(ProgressView* memoLogs, ConnectionIndicators* indicators,
                                   const Clock* clock, TDM* dm)
    : FMemoLogs(memoLogs), FIndicators(indicators), FClock(clock), FDM(dm) {}

void TBackupSeguranca::Line(const std::string& text) const { PaneLine(FMemoLogs, text); }

SafetyBackupResult TBackupSeguranca::Image7Click(const std::string& caminhoExtra,
                                                 const std::stop_token& stop) {
  const RunGuard guard;
  // A `Backup --backup-now` started beside the agent writes the same files.
  const platform::FolderRunLock folder(Deployment().BackupFolder());
  if (!guard.Acquired() || !folder.Free()) {
    TFuncoesIFood().GravarLog(kRunInProgress);
    return SafetyBackupResult::Skipped;
  }
  return Run(caminhoExtra, stop);
}

void TBackupSeguranca::ConectarFTPBackup(std::stop_token stop) {
  const RunGuard guard;
  // A `Backup --backup-now` started beside the agent writes the same files.
  const platform::FolderRunLock folder(Deployment().BackupFolder());
  if (!guard.Acquired() || !folder.Free()) {
    TFuncoesIFood().GravarLog(kRunInProgress);
    return;
  }
  Upload(SettingsForThisRun(), {}, std::move(stop));
}

SafetyBackupResult TBackupSeguranca::Run(const std::string& caminhoExtra,
                                         const std::stop_token& stop) {
  try {
    const DeploymentSettings settings = SettingsForThisRun();
    const fs::path mainFile = settings.BackupFolder() / BackupFileName(ClockOr(FClock));
    fs::path zipFile = mainFile;
    zipFile.replace_extension(".zip");

    if (FMemoLogs) FMemoLogs->Clear();
    const std::optional<std::string> extraFolder = ExtraFolder(caminhoExtra);
    if (!extraFolder) {
      // The main backup, the archive and the upload are what the shop needs most.
      Line(kSemPastaExtra);
      TFuncoesIFood(FClock).GravarLog(kSemPastaExtra);
    }
    MakeBackups(settings, mainFile, extraFolder, zipFile, stop);
    Upload(settings, zipFile, stop);
    return SafetyBackupResult::ArchiveMade;
  } catch (const EJobStopped&) {
    Line(kInterrompido);
    TFuncoesIFood(FClock).GravarLog(kInterrompido);
    return SafetyBackupResult::Stopped;
  } catch (const std::exception& e) {
    CurrentUserInterface().ShowError("Erro ao gerar backup\r\n" + std::string(e.what()));
    return SafetyBackupResult::Failed;
  }
}

// Both backups run on the server at once, into temporary files, while the main one is
// compressed as it is written. The hour's files are replaced only when both backups succeeded
// and the archive holds the whole main backup.
void TBackupSeguranca::MakeBackups(const DeploymentSettings& settings, const fs::path& mainFile,
                                   const std::optional<std::string>& extraFolder,
                                   const fs::path& zipFile, std::stop_token stop) {
  const FirebirdServiceSettings service{settings.firebird.Servidor, "SYSDBA",
                                        settings.firebird.Senha,
                                        settings.firebird.BibliotecaCliente};
  const FirebirdBackupLimits limits{
      stop, std::chrono::milliseconds(std::max(1, settings.firebird.TempoBackupMs))};
  const std::string database = settings.DatabasePath();
  const fs::path mainTmp = TempName(mainFile);
  const fs::path zipTmp = TempName(zipFile);
  // The extra name is formed as its backup starts (the hour may have turned since the main one).
  std::optional<fs::path> extraFile;
  if (extraFolder) extraFile = ExtraBackupFile(*extraFolder, ClockOr(FClock));
  if (extraFile && SameFile(*extraFile, mainFile)) extraFile.reset();
  const std::optional<fs::path> extraTmp =
      extraFile ? std::optional<fs::path>(TempName(*extraFile)) : std::nullopt;

  std::error_code ec;
  const auto dropTemporaries = [&] {
    fs::remove(mainTmp, ec);
    fs::remove(zipTmp, ec);
    if (extraTmp) fs::remove(*extraTmp, ec);
  };
  // Left by a run that was cut off; a server still writing one keeps its own (now nameless) file.
  dropTemporaries();

  ZipEntryResult zipped;
  std::exception_ptr zipError;
  std::exception_ptr mainError;
  std::exception_ptr extraError;
  {
    BackupJob mainJob(service, database, mainTmp.string(), limits);
    std::unique_ptr<BackupJob> extraJob;
    if (extraTmp)
      extraJob = std::make_unique<BackupJob>(service, database, extraTmp->string(), limits);
    try {
      GrowingFileReader reader(mainTmp, [&] { return mainJob.Done(); });
      zipped = WriteSingleEntryZip(zipTmp, mainFile.filename().string(), ClockOr(FClock).Now(),
                                   [&](unsigned char* buf, size_t cap) {
                                     if (stop.stop_requested()) throw EJobStopped("interrompido");
                                     // No use compressing on once either backup failed: the
                                     // archive is dropped.
                                     if (mainJob.Failed() || (extraJob && extraJob->Failed()))
                                       throw std::runtime_error("backup interrompido");
                                     return reader.Read(buf, cap);
                                   });
    } catch (...) {
      zipError = std::current_exception();
    }
    mainJob.Join();
    if (extraJob) extraJob->Join();
    mainError = mainJob.Error();
    if (extraJob) extraError = extraJob->Error();
  }

  if (mainError || extraError || zipError) {
    dropTemporaries();
    if (mainError) RethrowNaming(mainError, mainFile);
    if (extraError) RethrowNaming(extraError, *extraFile);
    std::rethrow_exception(zipError);
  }
  const auto written = fs::file_size(mainTmp, ec);
  if (ec || written != zipped.UncompressedSize) {
    dropTemporaries();
    throw std::runtime_error("o arquivo ZIP não contém o backup completo " + mainFile.string());
  }
  // Everything of this run is whole: only now are the hour's earlier files replaced.
  try {
    if (extraFile) Replace(FMemoLogs, *extraTmp, *extraFile, "Arquivo deletado: ");
    Replace(FMemoLogs, mainTmp, mainFile, "Arquivo deletado: ");
    Replace(FMemoLogs, zipTmp, zipFile, "Arquivo zip antigo deletado: ");
  } catch (...) {
    dropTemporaries();
    throw;
  }
  Line("Backup concluído com sucesso!");
  Line("Compactando backup para ZIP...");
  Line("Arquivo ZIP criado: " + zipFile.string());
}

void TBackupSeguranca::Upload(const DeploymentSettings& settings, const fs::path& freshArchive,
                              std::stop_token stop) {
  UploadSafetyArchives(
      {.Settings = settings,
       .Cnpj = ReadCnpj(),
       .FreshArchive = freshArchive.empty() ? std::string() : freshArchive.filename().string(),
       .Pane = FMemoLogs,
       .Indicators = FIndicators,
       .LogClock = FClock,
       .Stop = std::move(stop)});
}

std::string TBackupSeguranca::ReadCnpj() const {
  TDM& dm = FDM ? *FDM : DM();
  return dm.qryEmpresa.FieldByName("CNPJ").AsString();
}
