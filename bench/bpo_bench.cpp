// The BPO export of a whole month of a large store (the demo database of about N MB, every day
// of it as the period) beside the same work scripted the way a technician would: the export's
// statements run by isql-fb into files, each file posted with curl after an authentication, in
// the same run against the same servers on 127.0.0.1. For each side: wall time, CPU of the
// command and its children, CPU of the Firebird server, peak resident memory and the bytes the
// stand-in service received. The agent runs as a child process of its own (this program with
// --agente), so its memory is measured apart from the stand-in's.
//   bpo_bench [--mb N] [--rodadas R]   N megabytes (default 1024, made once by
//                                      scripts/demo-database and kept in build/bench-data/);
//                                      R rounds of both sides (default 2; the last is compared)
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "common/DeploymentSettings.h"
#include "database/TDM.h"
#include "exports/TBpoIntegrar.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "text/SystemFormat.h"

namespace fs = std::filesystem;
using bench::Fail;
using bench::Ratio;
using platform::QuotedForShell;

namespace {

constexpr const char* kSenha = "senhaDoServicoBpoDeCinquentaLetrasParaOBenchmarkXY";
constexpr const char* kCliente = "0b7c9a52-1f3e-4d6a-8b2c-5e4f3a2b1c0d";
constexpr const char* kCnpj = "12.345.678/0001-90";

// The bookkeeping service: authentication, and documents counted as they arrive (never held).
class Sink {
 public:
  Sink() {
    FServer.set_payload_max_length(std::numeric_limits<size_t>::max());
    FServer.set_read_timeout(300, 0);
    FServer.Get("/auth", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"access_token":"bench","token_type":"bearer"})", "application/json");
    });
    FServer.Post(R"(/pdv/(\w+))", [this](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
      long long n = 0;
      reader([&](const char*, size_t length) {
        n += static_cast<long long>(length);
        return true;
      });
      std::lock_guard lock(FMutex);
      FBytes[req.matches[1]] += n;
      res.status = 201;
    });
    FPort = FServer.bind_to_any_port("127.0.0.1");
    if (FPort <= 0) Fail("o serviço de teste não abriu uma porta");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
  }
  ~Sink() {
    FServer.stop();
    FThread.join();
  }
  [[nodiscard]] std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort); }
  [[nodiscard]] long long Bytes(const std::string& documento) {
    std::lock_guard lock(FMutex);
    return FBytes[documento];
  }
  [[nodiscard]] long long Total() {
    std::lock_guard lock(FMutex);
    long long total = 0;
    for (const auto& [name, n] : FBytes) total += n;
    return total;
  }

 private:
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
  std::mutex FMutex;
  std::map<std::string, long long> FBytes;
};

DeploymentSettings Settings(const std::string& host, const std::string& database,
                            const std::string& url) {
  DeploymentSettings s;
  s.firebird.Servidor = host;
  s.firebird.Banco = database;
  s.firebird.Usuario = harness::FirebirdServer::kUser;
  s.firebird.Senha = harness::FirebirdServer::kPassword;
  s.bpo.URL = url;
  s.bpo.Senha = kSenha;
  s.bpo.Cliente = kCliente;
  return s;
}

// The agent's side, in a process of its own: one Executar over the period.
int Agente(char** argv) {
  SetDeployment(Settings(argv[2], argv[3], argv[4]));
  platform::OverrideExecutableDir(platform::WorkingDir());
  TDM dm;
  dm.DataModuleCreate();
  TBpoIntegrar bpo(dm);
  bpo.PeriodoBPOManual = true;
  bpo.DataInicialBPO = ParseDateTime("yyyy-mm-dd", argv[5]);
  bpo.DataFinalBPO = ParseDateTime("yyyy-mm-dd", argv[6]);
  bpo.Executar();
  return 0;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.replace(at, what.size(), with);
    at += with.size();
  }
  return text;
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--agente") return Agente(argv);
  int mb = 1024;
  int rodadas = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mb" && i + 1 < argc) {
      mb = std::atoi(argv[++i]);
    } else if (a == "--rodadas" && i + 1 < argc) {
      rodadas = std::atoi(argv[++i]);
    } else {
      Fail("uso: bpo_bench [--mb N] [--rodadas R]");
    }
  }
  if (mb < 1 || rodadas < 1) Fail("argumento inválido");

  const fs::path database = harness::DemoDatabase(mb);
  harness::ScratchDir scratch;
  harness::FirebirdServer& firebird = harness::FirebirdServer::Instance();
  Sink sink;
  const std::string connect = firebird.Host() + ":" + database.string();
  const std::string isql = "isql-fb -q -user " + std::string(harness::FirebirdServer::kUser) +
                           " -password " + harness::FirebirdServer::kPassword + " " +
                           QuotedForShell(connect);

  // The period: every day of the database.
  harness::WriteFile(scratch.Path() / "periodo.sql",
                     "SET HEADING OFF;\nSELECT MIN(CAST(VEN_004 AS DATE)) || '|' || "
                     "MAX(CAST(VEN_004 AS DATE)) FROM VENDA;\n");
  std::string out;
  if (harness::RunCommand(
          {"/bin/sh", "-c",
           isql + " -i " + QuotedForShell((scratch.Path() / "periodo.sql").string())},
          &out) != 0) {
    Fail("isql-fb: " + out);
  }
  const std::string periodo = Trim(out);
  const size_t bar = periodo.find('|');
  if (bar == std::string::npos) Fail("período ilegível: " + periodo);
  const std::string de = periodo.substr(0, bar);
  const std::string ate = periodo.substr(bar + 1);

  // The agent's folder (its switch) and the technician's statements.
  const fs::path agente = scratch.Path() / "agente";
  const fs::path tecnico = scratch.Path() / "tecnico";
  fs::create_directories(agente);
  fs::create_directories(tecnico);
  IniFile(agente / "configuracao.ini").WriteString("GERAL", "INTEGRACAO_BPO", "1");
  TDM semConexao;  // the statements' texts only
  const TBpoIntegrar textos(semConexao);
  auto literais = [&](std::string sql) {
    for (const char* p : {":dataini", ":DATAINI"}) sql = Replace(sql, p, "'" + de + "'");
    for (const char* p : {":datafim", ":DATAFIM"}) sql = Replace(sql, p, "'" + ate + "'");
    return Replace(sql, ":ID_EMPRESA", "1") + ";\n";
  };
  harness::WriteFile(tecnico / "produto.sql", literais(textos.SQLProduto()));
  harness::WriteFile(
      tecnico / "comprovante.sql",
      literais(textos.SQLComprovante()) + literais(textos.SQLProdutoComprovantePeriodo()));
  harness::WriteFile(tecnico / "movimento_caixa.sql", literais(textos.SQLFechamentoCaixa()));
  std::string script = "set -e";
  for (const char* documento : {"produto", "comprovante", "movimento_caixa"}) {
    const std::string d = documento;
    script += "; " + isql + " -i " + d + ".sql -o " + d + ".txt" + "; curl -sS -o /dev/null '" +
              sink.Url() + "/auth?password=" + kSenha + "&cliente=" + kCliente +
              "'; curl -sS -o /dev/null -X POST -T " + d +
              ".txt -H 'Authorization: Bearer bench' -H 'Content-Type: application/json' '" +
              sink.Url() + "/pdv/" + d + "?cnpj=" + kCnpj + "'";
  }
  const std::string agentLine = QuotedForShell(fs::read_symlink("/proc/self/exe").string()) +
                                " --agente " + QuotedForShell(firebird.Host()) + " " +
                                QuotedForShell(database.string()) + " " + sink.Url() + " " + de +
                                " " + ate;

  std::printf("banco %.0f MB, período %s a %s, %d rodada(s)\n",
              static_cast<double>(fs::file_size(database)) / 1048576.0, de.c_str(), ate.c_str(),
              rodadas);
  std::printf("%-34s %9s %8s %10s %9s %12s\n", "lado", "parede s", "CPU s", "servidor s", "pico MB",
              "recebido MB");
  bench::CommandMeasure roteiro;
  bench::CommandMeasure agent;
  long long bytesRoteiro = 0;
  long long bytesAgente = 0;
  auto print = [](const bench::CommandMeasure& m, long long bytes) {
    std::printf("%-34s %9.1f %8.1f %10.1f %9.1f %12.1f\n", m.name.c_str(), m.wall, m.cpu,
                m.serverCpu, m.peakMb, static_cast<double>(bytes) / 1e6);
    std::fflush(stdout);
  };
  for (int rodada = 1; rodada <= rodadas; ++rodada) {
    const std::string tag = " (" + std::to_string(rodada) + ")";
    long long antes = sink.Total();
    roteiro = bench::MeasureCommand("isql-fb + curl" + tag, script, tecnico, firebird.Pid());
    bytesRoteiro = sink.Total() - antes;
    print(roteiro, bytesRoteiro);
    antes = sink.Total();
    agent = bench::MeasureCommand("agente: TBpoIntegrar::Executar" + tag, agentLine, agente,
                                  firebird.Pid());
    bytesAgente = sink.Total() - antes;
    print(agent, bytesAgente);
  }
  std::printf(
      "\nagente / roteiro: parede %.2f (meta ≤ 1,2), CPU+servidor %.2f, pico de memória "
      "%.1f MB vs %.1f MB\n",
      Ratio(agent.wall, roteiro.wall),
      Ratio(agent.cpu + agent.serverCpu, roteiro.cpu + roteiro.serverCpu), agent.peakMb,
      roteiro.peakMb);
  return 0;
}
