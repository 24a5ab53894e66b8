#include "backup/TBackupFtp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "backup/TFTP.h"
#include "backup/TIntegradorGestor.h"
#include "common/DeploymentSettings.h"
#include "common/ProgressView.h"
#include "database/TDM.h"
#include "platform/FileDescriptor.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "text/Clock.h"
#include "text/DateTime.h"
#include "text/Errors.h"
#include "text/SystemFormat.h"

namespace fs = std::filesystem;
using platform::QuotedForShell;

namespace {

constexpr int kDiasArquivos = 2;
constexpr int kDiasLogs = 10;
// pg_dump waits for ever on a server that accepts the connection but never answers; a job that
// never ends would block every later run.
constexpr int kTempoConexaoSegundos = 60;
// pg_dump waits for ever for a table another program keeps locked.
constexpr int kEsperaBloqueioMs = 600000;
// How often the dump's wait looks at the stop request and the bound.
constexpr std::chrono::milliseconds kFatiaEspera{250};
// How long an ended dump has to go before it is killed.
constexpr std::chrono::seconds kGracaEncerramento{5};
constexpr const char* kInterrompido =
    "Backup configurado interrompido: o programa está sendo encerrado";

std::string ErroDoSistema(const fs::path& file) {
  return "Não foi possível gravar " + file.string() + ": " + std::strerror(errno);
}

// Writes a file that only its owner may read, replacing any entry of that name. The file is
// created with its final mode, so the password inside is never readable by others, not even for
// a moment; a symbolic link in its place is replaced, never followed.
void GravarArquivoPrivado(const fs::path& file, const std::string& content) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw std::runtime_error(ErroDoSistema(file));
  platform::FileDescriptor fd(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700));
  if (fd.Get() < 0 || !platform::WriteAll(fd.Get(), content.data(), content.size()) ||
      !fd.Close()) {
    throw std::runtime_error(ErroDoSistema(file));
  }
}

// Why the dump failed, as its output says: pg_dump's last error with the lines that go on with
// it, or else the last line written (the shell's own complaint); empty for none.
std::string MotivoDaFalha(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t\r");
    if (first != std::string::npos) lines.push_back(line.substr(first, last - first + 1));
  }
  size_t from = lines.empty() ? 0 : lines.size() - 1;
  for (size_t i = lines.size(); i-- > 0;) {
    if (lines[i].find("error:") != std::string::npos) {
      from = i;
      break;
    }
  }
  std::string motivo;
  for (size_t i = from; i < lines.size(); ++i) motivo += (motivo.empty() ? "" : " ") + lines[i];
  return motivo;
}

void StopPoint(const std::stop_token& stop) {
  if (stop.stop_requested()) throw EJobStopped(kInterrompido);
}

}  // namespace

TBackupFtp::TBackupFtp(const Clock* clock) : TBackupFtp(DM(), clock) {}

TBackupFtp::TBackupFtp(TDM& dm, const Clock* clock)
    : FDM(dm), FClock(clock), FRaiz(platform::InWorkingDir("BKP_FTP")), FFuncoes(clock) {}

void TBackupFtp::RegistrarMensagem(const std::string& texto) {
  InserirLinhaProgresso(memo, texto, FClock);
  FFuncoes.GravarLog(texto, kDirLog);
}

void TBackupFtp::Execute(const std::stop_token& stop) {
  // A `Backup --backup-ftp` started beside the agent's own run would share this minute's script,
  // dump and archive.
  std::error_code ec;
  fs::create_directories(FRaiz, ec);
  // Nobody else may look at the shop's data; the files inside are owner-only besides.
  if (fs::is_directory(fs::symlink_status(FRaiz, ec))) {
    fs::permissions(FRaiz, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  const platform::FolderRunLock folder(FRaiz);
  if (!folder.Free()) {
    throw std::runtime_error("Backup configurado anterior ainda em andamento; execução ignorada");
  }
  FFuncoes.DeleteFileOld(FRaiz.string() + "/", kDiasArquivos, "zip");
  FFuncoes.DeleteFileOld("Logs\\" + std::string(kDirLog), kDiasLogs, "txt");
  RegistrarMensagem("iniciando BKP");
  try {
    GerarArquivoBat();
    GerarBackup(stop);
    StopPoint(stop);
    EnviarFTP(stop);
  } catch (const EJobStopped&) {
    RegistrarMensagem(kInterrompido);
    throw;
  }
  ApagarTemporarios();
  RegistrarMensagem("BKP Finalizado");
}

std::string TBackupFtp::Script() const { return (FRaiz / kScript).string(); }

void TBackupFtp::GerarArquivoBat() {
  RegistrarMensagem("Iniciando a geração o arquivo .bat para bpk");
  std::error_code ec;
  fs::create_directories(FRaiz, ec);
  if (ec) {
    throw std::runtime_error("Não foi possível criar a pasta " + FRaiz.string() + ": " +
                             ec.message());
  }
  FNomeArquivo =
      (FRaiz / ("Backup_" + FormatDateTime("dd_mm_yyyy_hh_mm", ClockOr(FClock).Now()))).string();

  const DeploymentSettings::PostgreSQL& pg = Deployment().postgresql;
  const bool pastaBin = !pg.PastaBin.empty() && fs::is_directory(pg.PastaBin, ec);
  const std::string dump = QuotedForShell(Dump());
  // What the dump writes is the owner's only, also when a failed run leaves it behind.
  std::string script = "#!/bin/sh\numask 077\n";
  // Inside PostgreSQL's own folder its pg_dump runs; without it, whichever the search path finds.
  if (pastaBin) script += "cd " + QuotedForShell(pg.PastaBin.string()) + " || exit 1\n";
  script += "PGUSER=" + QuotedForShell(pg.Usuario) + "\nexport PGUSER\n";
  script += "PGPASSWORD=" + QuotedForShell(pg.Senha) + "\nexport PGPASSWORD\n";
  script +=
      "PGCONNECT_TIMEOUT=" + std::to_string(kTempoConexaoSegundos) + "\nexport PGCONNECT_TIMEOUT\n";
  // A dump that fails half way must not be archived and uploaded as a backup.
  script += std::string(pastaBin ? "./pg_dump" : "pg_dump") + " -h " + QuotedForShell(pg.Host) +
            " -p " + std::to_string(pg.Porta) + " -U " + QuotedForShell(pg.Usuario) +
            " --lock-wait-timeout=" + std::to_string(kEsperaBloqueioMs) + " -F c -b -v -f " + dump +
            " " + QuotedForShell(pg.Banco) + " || { rm -f " + dump + "; exit 1; }\n";
  GravarArquivoPrivado(Script(), script);
  RegistrarMensagem("Arquivo gerado com sucesso em " + Script());
}

void TBackupFtp::GerarBackup(const std::stop_token& stop) {
  RegistrarMensagem("Iniciando bkp da base de dados");
  // A dump left by an earlier run of the same minute must not pass for this run's.
  std::error_code ec;
  fs::remove(Dump(), ec);
  ExecutarDump(stop);
  RegistrarMensagem("BKP Criado");
  RegistrarMensagem("Iniciando compactação do bpk");
  // The archive holds the shop's data: its owner's only, also when a failed step leaves it.
  const auto privado = [&] {
    fs::permissions(Arquivo(), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
  };
  try {
    FFuncoes.CriarZipFile(Arquivo(), Dump());
  } catch (...) {
    privado();
    throw;
  }
  privado();
  RegistrarMensagem("Compactação finalizada em : " + Arquivo());
}

// Runs the script and waits for it within PostgreSQL/TempoDumpMs; a dump that outlasts it, or a
// stop request, ends the script and pg_dump with it.
void TBackupFtp::ExecutarDump(const std::stop_token& stop) {
  const std::chrono::milliseconds limite(std::max(1, Deployment().postgresql.TempoDumpMs));
  const fs::path saida = FRaiz / kSaidaScript;
  platform::ChildProcess dump = platform::StartProcess({"/bin/sh", Script()}, {}, saida);
  const auto prazo = std::chrono::steady_clock::now() + limite;
  while (!dump.WaitFor(kFatiaEspera)) {
    const bool parar = stop.stop_requested();
    if (!parar && std::chrono::steady_clock::now() < prazo) continue;
    // Half a dump is no backup.
    dump.EndGroup(kGracaEncerramento);
    std::error_code ec;
    fs::remove(Dump(), ec);
    if (parar) throw EJobStopped(kInterrompido);
    throw std::runtime_error("O pg_dump não terminou em " + DurationText(limite) +
                             " e foi encerrado; o backup " + Dump() + " não foi gerado");
  }
  if (dump.ExitCode() != 0) {
    const std::string motivo = MotivoDaFalha(saida);
    throw std::runtime_error("O pg_dump não gerou " + Dump() + " (código " +
                             std::to_string(dump.ExitCode()) + ")" +
                             (motivo.empty() ? std::string() : ": " + motivo));
  }
}

void TBackupFtp::EnviarFTP(const std::stop_token& stop) {
  RegistrarMensagem("Preparando para enviar arquivo para o FTP");
  {
    TFTP ftp(FDM, FClock);
    ftp.memo = memo;
    ftp.SetStopToken(stop);
    ftp.Conectar();
    // TFTP has shown and logged why; recording the date or reporting the backup now would
    // claim an upload that never happened.
    if (!ftp.EnviarArquivo(Arquivo())) {
      throw std::runtime_error("O backup " + Arquivo() + " não foi enviado para o FTP");
    }
    const std::string hoje =
        FormatDateTime(Deployment().sistema.FormatoData, ClockOr(FClock).Now());
    Query& qry = FDM.qry;
    qry.Close();
    qry.SetSQL("UPDATE EMPRESAS SET DATA_ENVIO_FTP = " + QuotedStr(hoje) + " WHERE EMP_001=1");
    qry.ExecSQL();
    TIntegradorGestor::UltimoBackup(kDirLog, FClock);
  }
  RegistrarMensagem("Finalizado o envio do arquivo para FTP");
}

void TBackupFtp::ApagarTemporarios() {
  RegistrarMensagem("Deletando Arquivos temporários");
  std::error_code ec;
  fs::remove(Script(), ec);
  fs::remove(FRaiz / kSaidaScript, ec);
  fs::remove(Dump(), ec);
}
