// The agent's two backup jobs beside the same work scripted the way a technician would, in one
// run on the same machine, against real servers on 127.0.0.1:
//   1. the safety backup (`Backup --backup-now`: two backups by the Firebird server, the archive,
//      the upload) vs two `gbak -b -se` runs, `zip -6` of the main backup and `curl -T`;
//   2. the configured backup job (`Backup --backup-ftp`) vs `pg_dump -Fc`, `zip -6` and `curl -T`,
//      on a PostgreSQL database of about the same size.
// For each: wall time, CPU time of the command and its children, CPU time of the database server,
// peak resident memory, bytes the FTP server received, and the archive's size. The sides take
// turns: one warm-up round, then N measured rounds (the side that goes first alternates); each
// figure is reported as the median of the rounds with its spread, each ratio as the median of
// the rounds' ratios, and the load average before and after tells how busy the machine was.
//   backup_bench [--mb N] [--rodadas R]   N megabytes of database (default 1024; the Firebird
//                                         database is made once by scripts/demo-database and
//                                         kept in build/bench-data/), R measured rounds
//                                         (default 3)
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "harness/ChildProcess.h"
#include "harness/Firebird.h"
#include "harness/FtpServer.h"
#include "harness/Harness.h"
#include "harness/HttpStandIn.h"
#include "harness/PostgresServer.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using platform::QuotedForShell;

namespace {

using bench::Fail;
using bench::LoadAverage;
using bench::Ratio;

struct Measure : bench::CommandMeasure {
  long long sent = 0;  // bytes the FTP server received
  std::uintmax_t archive = 0;
};

Measure Run(const std::string& name, const std::string& commandLine, const fs::path& dir,
            pid_t server, const harness::FtpServer& ftp,
            const std::map<std::string, std::string>& env = {}) {
  const long long sentBefore = ftp.BytesReceived();
  Measure m{bench::MeasureCommand(name, commandLine, dir, server, env)};
  m.sent = ftp.BytesReceived() - sentBefore;
  return m;
}

std::uintmax_t Size(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(file, ec);
  if (ec) Fail("arquivo não encontrado: " + file.string());
  return n;
}

void Check(const std::string& commandLine, const std::string& what) {
  std::string out;
  if (harness::RunCommand({"/bin/sh", "-c", commandLine}, &out) != 0) Fail(what + ":\n" + out);
}

// The newest safety archive of the folder (its name carries the hour the run started in).
fs::path NewestArchive(const fs::path& folder) {
  fs::path newest;
  fs::file_time_type when{};
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("Backup_Seguranca_", 0) != 0 || e.path().extension() != ".zip") continue;
    if (newest.empty() || e.last_write_time() > when) {
      newest = e.path();
      when = e.last_write_time();
    }
  }
  if (newest.empty()) Fail("nenhum arquivo compactado em " + folder.string());
  return newest;
}

// The archive passes `unzip -t` and holds the main backup byte for byte.
void CheckSafetyArchive(const fs::path& zip) {
  Check("unzip -tq " + QuotedForShell(zip.string()), "unzip -t recusou " + zip.string());
  fs::path fbk = zip;
  fbk.replace_extension(".fbk");
  Check("unzip -p " + QuotedForShell(zip.string()) + " | cmp - " + QuotedForShell(fbk.string()),
        "a entrada de " + zip.string() + " difere do backup");
}

// The median of the values and their spread, as "median (min–max)".
struct Summary {
  double median = 0;
  double min = 0;
  double max = 0;
};

Summary Summarise(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

std::string Text(const Summary& s, const char* format) {
  char buf[96];
  std::string out;
  std::snprintf(buf, sizeof buf, format, s.median);
  out = buf;
  if (s.max > s.min) {
    out += " (";
    std::snprintf(buf, sizeof buf, format, s.min);
    out += buf;
    out += "–";
    std::snprintf(buf, sizeof buf, format, s.max);
    out += buf;
    out += ")";
  }
  return out;
}

// One command measured round after round.
struct Series {
  std::string name;
  std::vector<Measure> rounds;

  template <typename F>
  [[nodiscard]] Summary Of(F figure) const {
    std::vector<double> v;
    for (const Measure& m : rounds) v.push_back(figure(m));
    return Summarise(v);
  }
};

// Round by round a / b of one figure, summarised.
template <typename F>
Summary RatioOf(const Series& a, const Series& b, F figure) {
  std::vector<double> v;
  for (size_t i = 0; i < a.rounds.size() && i < b.rounds.size(); ++i) {
    v.push_back(Ratio(figure(a.rounds[i]), figure(b.rounds[i])));
  }
  return Summarise(v);
}

void PrintSeries(const std::vector<Series>& series) {
  std::printf("\nmediana (mínimo–máximo) de %zu rodadas\n",
              series.empty() ? size_t{0} : series.front().rounds.size());
  for (const Series& s : series) {
    std::printf("%s\n", s.name.c_str());
    std::printf(
        "  parede %s s, CPU %s s, servidor %s s, pico %s MB, enviado %s MB, arquivo %s MB\n",
        Text(s.Of([](const Measure& m) { return m.wall; }), "%.2f").c_str(),
        Text(s.Of([](const Measure& m) { return m.cpu; }), "%.2f").c_str(),
        Text(s.Of([](const Measure& m) { return m.serverCpu; }), "%.2f").c_str(),
        Text(s.Of([](const Measure& m) { return m.peakMb; }), "%.1f").c_str(),
        Text(s.Of([](const Measure& m) { return static_cast<double>(m.sent) / 1e6; }), "%.1f")
            .c_str(),
        Text(s.Of([](const Measure& m) { return static_cast<double>(m.archive) / 1e6; }), "%.1f")
            .c_str());
  }
}

// A point-of-sale database in PostgreSQL of about `mb` megabytes: customers, products, sales and
// their items, text and numbers, grown in blocks until the size is reached.
void FillPostgres(const harness::PostgresServer& pg, const std::string& db, int mb) {
  pg.Psql("postgres", "create database " + db);
  pg.Psql(
      db,
      "create table clientes (id integer primary key, nome varchar(60), cpf varchar(14),"
      " email varchar(80), endereco varchar(120), cidade varchar(40));"
      "create table produtos (id integer primary key, descricao varchar(80),"
      " preco numeric(15,4), estoque numeric(15,4), ncm varchar(8));"
      "create table vendas (id bigint primary key, cliente integer, momento timestamp,"
      " total numeric(15,4), desconto numeric(15,4), situacao char(1), obs varchar(200));"
      "create table itens (venda bigint, item integer, produto integer, quantidade"
      " numeric(15,4), preco numeric(15,4), descricao varchar(80), primary key (venda, item));"
      "create index itens_produto on itens (produto);"
      "create index vendas_momento on vendas (momento);"
      "insert into clientes select i, 'Cliente ' || i, lpad((i * 7919 % 99999999999)::text,"
      " 11, '0'), 'cliente' || i || '@exemplo.com.br', 'Rua ' || (i % 900) || ', ' || (i % 3000),"
      " (array['Curitiba','Londrina','Maringá','Cascavel','Ponta Grossa'])[1 + i % 5]"
      " from generate_series(1, 50000) i;"
      "insert into produtos select i, 'Produto ' || i || ' ' || (array['pizza','lanche',"
      "'refrigerante','cerveja','porção','sobremesa'])[1 + i % 6], (i % 9000) / 100.0 + 2,"
      " i % 500, lpad((i * 31 % 99999999)::text, 8, '0') from generate_series(1, 5000) i;");
  const long long target = static_cast<long long>(mb) * 1024 * 1024;
  const int block = 100000;
  for (long long first = 1;; first += block) {
    const std::string from = std::to_string(first);
    const std::string to = std::to_string(first + block - 1);
    pg.Psql(db,
            "insert into vendas select i, 1 + i % 50000, timestamp '2026-01-01' + i *"
            " interval '37 seconds', (i % 20000) / 100.0, (i % 7) / 10.0,"
            " (array['F','F','F','C'])[1 + i % 4], case when i % 5 = 0 then 'Entregar no"
            " portão ' || i % 97 end from generate_series(" +
                from + ", " + to +
                ") i;"
                "insert into itens select v, n, 1 + (v * n) % 5000, 1 + (v + n) % 3,"
                " ((v * n) % 9000) / 100.0 + 2, 'Produto ' || (1 + (v * n) % 5000)"
                " from generate_series(" +
                from + ", " + to + ") v, generate_series(1, 5) n;");
    if (std::stoll(pg.Psql(db, "select pg_database_size(current_database())")) >= target) break;
  }
  pg.Psql(db, "vacuum analyze");
}

}  // namespace

int main(int argc, char** argv) {
  int mb = 1024;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mb" && i + 1 < argc) {
      mb = std::atoi(argv[++i]);
    } else if (a == "--rodadas" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      Fail("uso: backup_bench [--mb N] [--rodadas R]");
    }
  }
  if (mb < 1 || rounds < 1) Fail("tamanho ou número de rodadas inválido");
  const std::string loadBefore = LoadAverage();

  const fs::path database = harness::DemoDatabase(mb);
  // Both sides read the database from the page cache.
  Check("cat " + QuotedForShell(database.string()) + " > /dev/null", "leitura do banco");

  harness::ScratchDir scratch;
  harness::FirebirdServer& firebird = harness::FirebirdServer::Instance();
  harness::FtpServer ftp(scratch.Path() / "ftp");
  const std::string ftpUrl =
      "ftp://" + ftp.User() + ":" + ftp.Password() + "@127.0.0.1:" + std::to_string(ftp.Port());
  const std::string backupExe = BACKUP_EXECUTABLE;

  // The agent's product folder, its settings and the FTP server's backup root.
  const fs::path agent = scratch.Path() / "agente";
  const fs::path produto = agent / "Quelora";
  const fs::path extra = agent / "Extra";
  fs::create_directories(produto / "BACKUP");
  fs::create_directories(extra);
  fs::create_directories(ftp.Root() /
                         "domains/bench.example/public_html/financeiro/storage/app"
                         "/public/backup");
  harness::HttpStandIn gestor;
  gestor.On("POST", "/gestor/_ultimoBackup.php", harness::StandInReply{.Body = "ok"});
  harness::PostgresServer pg("bench-pg");
  const fs::path ini = agent / "implantacao.ini";
  harness::WriteFile(
      ini,
      "[Produto]\nPasta=" + produto.string() + "\n[Firebird]\nServidor=" + firebird.Host() +
          "\nBanco=" + database.string() + "\nUsuario=" + harness::FirebirdServer::kUser +
          "\nSenha=" + harness::FirebirdServer::kPassword +
          "\n[FTPBackup]\nHost=127.0.0.1\nPorta=" + std::to_string(ftp.Port()) +
          "\nUsuario=" + ftp.User() + "\nSenha=" + ftp.Password() +
          "\nDominio=bench.example\nTempoConexaoMs=10000\n[FTPGestor]\nHost=127.0.0.1\nPorta=" +
          std::to_string(ftp.Port()) + "\nUsuario=" + ftp.User() + "\nSenha=" + ftp.Password() +
          "\nTempoConexaoMs=10000\n[Gestor]\nURL=" + gestor.Url() +
          "\n[PostgreSQL]\nHost=localhost\nPorta=" + std::to_string(pg.Port()) +
          "\nSenha=bench-pg\nBanco=bench\n");
  harness::WriteFile(agent / "config.ini", "[Banco]\nNome=bench\n");
  harness::WriteFile(agent / "configuracao.ini", "[Settings]\n");
  const std::map<std::string, std::string> agentEnv = {{"IMPLANTACAO_INI", ini.string()}};

  // The first round warms the caches (and sends the agent's older archives); the sides take
  // turns, the first to go alternating, so neither always meets the other's leftovers.
  const fs::path tecnico = scratch.Path() / "tecnico";
  fs::create_directories(tecnico / "extra");
  const std::string gbak =
      "gbak -b -se " + firebird.Host() + ":service_mgr -user " + harness::FirebirdServer::kUser +
      " -password " + harness::FirebirdServer::kPassword + " " + QuotedForShell(database.string());
  // The technician's script: two backups through the services manager, one after the other (the
  // server writes them, so their paths are absolute), the main one zipped and sent.
  const std::string safetyScript =
      gbak + " " + QuotedForShell((tecnico / "Backup_Seguranca.fbk").string()) + " && " + gbak +
      " " + QuotedForShell((tecnico / "extra/Backup_Seguranca.fbk").string()) +
      " && rm -f Backup_Seguranca.zip && zip -q -6 Backup_Seguranca.zip Backup_Seguranca.fbk &&"
      " curl -sS --ftp-create-dirs -T Backup_Seguranca.zip " +
      ftpUrl + "/tecnico/";
  const std::string backupNow =
      QuotedForShell(backupExe) + " --backup-now " + QuotedForShell(extra.string());
  Series script{"script: 2x gbak -b -se, zip -6, curl -T", {}};
  Series agentRun{"agente: --backup-now", {}};
  Measure warmScript;
  Measure warmAgent;
  for (int round = 0; round <= rounds; ++round) {
    const auto runScript = [&] {
      Measure m = Run(script.name, safetyScript, tecnico, firebird.Pid(), ftp);
      m.archive = Size(tecnico / "Backup_Seguranca.zip");
      return m;
    };
    const auto runAgent = [&] {
      Measure m = Run(agentRun.name, backupNow, agent, firebird.Pid(), ftp, agentEnv);
      const fs::path archive = NewestArchive(produto / "BACKUP");
      m.archive = Size(archive);
      CheckSafetyArchive(archive);
      return m;
    };
    if (round == 0) {
      warmScript = runScript();
      // Three archives of earlier hours wait in the agent's folder: the warm-up sends them with
      // its own; the measured rounds find them on the server unchanged and send only their own.
      for (const char* older : {"01", "02", "03"}) {
        fs::copy_file(tecnico / "Backup_Seguranca.zip",
                      produto / "BACKUP" / ("Backup_Seguranca_" + std::string(older) + ".zip"),
                      fs::copy_options::overwrite_existing);
      }
      warmAgent = runAgent();
    } else if (round % 2) {
      script.rounds.push_back(runScript());
      agentRun.rounds.push_back(runAgent());
    } else {
      agentRun.rounds.push_back(runAgent());
      script.rounds.push_back(runScript());
    }
  }

  // PostgreSQL: the dump zipped and sent, by hand and by the configured job.
  std::printf("gerando banco PostgreSQL de %d MB...\n", mb);
  std::fflush(stdout);
  FillPostgres(pg, "bench", mb);
  std::string pgSize = pg.Psql("bench", "select pg_database_size('bench') / 1048576");
  while (!pgSize.empty() && (pgSize.back() == '\n' || pgSize.back() == ' ')) pgSize.pop_back();
  const std::map<std::string, std::string> pgEnv = {{"PGPASSWORD", "bench-pg"}};
  const std::string dumpScript =
      (harness::PostgresServer::BinDir() / "pg_dump").string() + " -h localhost -p " +
      std::to_string(pg.Port()) +
      " -U postgres -F c -b -f bench.backup bench && rm -f bench.zip && zip -q -6 bench.zip"
      " bench.backup && curl -sS --ftp-create-dirs -T bench.zip " +
      ftpUrl + "/tecnico/";
  Series dump{"script: pg_dump -Fc, zip -6, curl -T", {}};
  Series job{"agente: --backup-ftp", {}};
  for (int round = 0; round <= rounds; ++round) {
    const auto runDump = [&] {
      Measure m = Run(dump.name, dumpScript, tecnico, pg.Pid(), ftp, pgEnv);
      m.archive = Size(tecnico / "bench.zip");
      return m;
    };
    const auto runJob = [&] {
      // Runs within one minute share their archive's name; each run starts from an empty folder.
      fs::remove_all(agent / "BKP_FTP");
      Measure m = Run(job.name, QuotedForShell(backupExe) + " --backup-ftp", agent, pg.Pid(), ftp,
                      agentEnv);
      fs::path jobArchive;
      for (const auto& e : fs::directory_iterator(agent / "BKP_FTP")) {
        if (e.path().extension() == ".zip") jobArchive = e.path();
      }
      if (jobArchive.empty()) Fail("o job não deixou arquivo em BKP_FTP");
      m.archive = Size(jobArchive);
      Check("unzip -tq " + QuotedForShell(jobArchive.string()),
            "unzip -t recusou " + jobArchive.string());
      return m;
    };
    if (round == 0) {
      (void)runDump();
      (void)runJob();
    } else if (round % 2) {
      dump.rounds.push_back(runDump());
      job.rounds.push_back(runJob());
    } else {
      job.rounds.push_back(runJob());
      dump.rounds.push_back(runDump());
    }
  }

  std::printf("\nnúcleos: %ld; banco Firebird %.0f MB, backup %.0f MB; banco PostgreSQL %s MB\n",
              ::sysconf(_SC_NPROCESSORS_ONLN), static_cast<double>(Size(database)) / 1048576.0,
              static_cast<double>(Size(tecnico / "Backup_Seguranca.fbk")) / 1048576.0,
              pgSize.c_str());
  std::printf(
      "aquecimento: script %.2f s, agente %.2f s (enviou %.1f MB: o seu e três anteriores)\n",
      warmScript.wall, warmAgent.wall, static_cast<double>(warmAgent.sent) / 1e6);
  PrintSeries({script, agentRun, dump, job});
  const auto wall = [](const Measure& m) { return m.wall; };
  const auto cpuAll = [](const Measure& m) { return m.cpu + m.serverCpu; };
  const auto archive = [](const Measure& m) { return static_cast<double>(m.archive); };
  const auto sentPerArchive = [](const Measure& m) {
    return Ratio(static_cast<double>(m.sent), static_cast<double>(m.archive));
  };
  std::printf("\nrazões por rodada, mediana (mínimo–máximo)\n");
  std::printf(
      "backup de segurança, agente / script: parede %s (meta ≤ 0,5), CPU+servidor %s,"
      " arquivo %s (meta ≤ 1,15)\n",
      Text(RatioOf(agentRun, script, wall), "%.2f").c_str(),
      Text(RatioOf(agentRun, script, cpuAll), "%.2f").c_str(),
      Text(RatioOf(agentRun, script, archive), "%.3f").c_str());
  std::printf("enviado por rodada / arquivo novo: %s (meta ≤ 1,01)\n",
              Text(agentRun.Of(sentPerArchive), "%.4f").c_str());
  const auto peak = [](const Measure& m) { return m.peakMb; };
  std::printf("pico de memória do agente, o maior das rodadas: %.1f MB (meta < 100)\n",
              std::max(agentRun.Of(peak).max, job.Of(peak).max));
  std::printf("job configurado, agente / script: parede %s, CPU+servidor %s, arquivo %s\n",
              Text(RatioOf(job, dump, wall), "%.2f").c_str(),
              Text(RatioOf(job, dump, cpuAll), "%.2f").c_str(),
              Text(RatioOf(job, dump, archive), "%.3f").c_str());
  std::printf("carga média do sistema (1/5/15 min): antes %s, depois %s\n", loadBefore.c_str(),
              LoadAverage().c_str());
  return 0;
}
