// The back-office product send of N pending products (default 20,000) beside the same bodies
// posted by the curl program on one connection, side by side in one run, on a TLS stand-in of
// the back-office on 127.0.0.1 that answers every product as created. Each side runs in a
// process of its own, so its wall time and peak resident memory are its own; two rounds, the
// first warms the caches, the second is compared.
//   retaguarda_bench [produtos]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "exports/TRetaguardaWeb.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/HttpStandIn.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kEnvio = "/api/produtos/insert-or-update";

// Any failed condition prints the reason and ends the whole benchmark with status 1, so a broken
// run never prints figures.
void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "retaguarda_bench: %s\n", what.c_str());
    std::exit(1);
  }
}

// Wall seconds, user plus system CPU seconds, and peak resident size in kilobytes as ru_maxrss
// reports it on Linux.
struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  long peakKb = 0;
};

// Runs a program to its end; its own wall time, CPU time and peak resident size.
Measure Run(const std::vector<std::string>& args) {
  // The pointers come from the strings in args, which outlive the exec; execvp needs the list to
  // end with a null pointer.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The clock starts before fork, so the wall time includes starting the child.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  Check(pid >= 0, "fork falhou");
  if (pid == 0) {
    // execvp searches PATH, so "curl" is found by name; if the exec fails, the child exits 127 and
    // the status check below ends the benchmark.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 returns the rusage of this child alone, so CPU time and peak memory are not mixed with
  // the benchmark's own.
  Check(wait4(pid, &status, 0, &usage) == pid, "wait4 falhou");
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, args[0] + " falhou");
  // Converts a timeval to seconds: tv_sec 2 and tv_usec 500000 give 2.5.
  const auto cpu = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {elapsed.count(), cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss};
}

// The child: one send step with the deployment file's database and certificates.
int Enviar(const char* implantacao, const char* url) {
  // The child is a fresh process, so it reloads the settings from the ini file main wrote and uses
  // the same database and CA file.
  SetDeployment(DeploymentSettings::Load(implantacao));
  TDM dm;
  dm.DataModuleCreate();
  TRetaguardaWeb web(dm, {25, 3}, {url, "", ""});
  web.EnviarProdutoWeb(false);
  for (const auto& f : web.Falhas()) std::fprintf(stderr, "%s\n", f.c_str());
  // Exit status 0 only when the send reported no failures; Run treats any other status as a failed
  // run.
  return web.Falhas().empty() ? 0 : 1;
}

// Counts products still marked 'N'; after a complete send it must be 0.
std::int64_t Pendentes(Connection& c) {
  Query q(c);
  q.SetSQL("SELECT COUNT(*) FROM PRODUTO WHERE ENVIADO_SYNC = 'N'");
  q.Open();
  return q.Fields(0).AsLargeInt();
}

void Exec(Connection& c, const std::string& sql) {
  Query q(c);
  q.SetSQL(sql);
  q.ExecSQL();
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark re-runs its own binary with --enviar to get a separate process for the agent;
  // this mode needs exactly four arguments.
  if (argc == 4 && std::strcmp(argv[1], "--enviar") == 0) return Enviar(argv[2], argv[3]);
  // atoi gives 0 for text that is not a number, which the check below rejects, as it rejects
  // negatives.
  const int produtos = argc > 1 ? std::atoi(argv[1]) : 20000;
  Check(produtos > 0, "número de produtos inválido");

  harness::ScratchDir scratch;  // the agent's logs go here
  DeploymentSettings settings = harness::FreshDatabase(harness::DatabaseMode::Server);
  harness::HttpStandIn web(harness::StandInTls::Modern);
  // Parses each body as a JSON array and echoes every product's codigo_barras under "created", so
  // each posted product is answered as created; at() throws if a product lacks that field.
  web.On("POST", kEnvio, [](const harness::RecordedRequest& r) {
    nlohmann::json created = nlohmann::json::array();
    for (const auto& p : nlohmann::json::parse(r.Body)) {
      created.push_back({{"codigo_barras", p.at("codigo_barras")}});
    }
    return harness::StandInReply{.Body = nlohmann::json{{"created", created}}.dump(),
                                 .ContentType = "application/json"};
  });
  settings.http.CertificadosCA = web.CaFile();
  SetDeployment(settings);

  Connection db({settings.DatabasePath(), settings.firebird.Servidor, settings.firebird.Usuario,
                 settings.firebird.Senha, ""});
  {
    Transaction t(db);
    Query insert(db);
    // All N inserts share one prepared statement and one transaction, committed once.
    insert.SetSQL(
        "INSERT INTO PRODUTO (CODIGO, CODBARRA, DESCRICAO, UNIDADE, PR_VENDA, PR_CUSTO, NCM, "
        "UNIDADE_TRIBUTARIA, QTD_MIN, REFERENCIA, ENVIADO_SYNC) VALUES (:CODIGO, :BARRAS, "
        ":DESCRICAO, 'UN', 12.50, 7.25, '19059090', 'UN', 2, :REF, 'N')");
    for (int i = 1; i <= produtos; ++i) {
      insert.ParamByName("CODIGO").SetInteger(i);
      // Gives each product a distinct 13-digit barcode: i = 1 gives "7891000000001".
      insert.ParamByName("BARRAS").SetString("789" + std::to_string(1000000000 + i));
      insert.ParamByName("DESCRICAO").SetString("Produto de padaria nº " + std::to_string(i));
      insert.ParamByName("REF").SetString("R" + std::to_string(i));
      insert.ExecSQL();
    }
    t.Commit();
  }

  // The inner block ends the IniFile's lifetime before any child is started.
  const std::string implantacao = (scratch / "implantacao.ini").string();
  {
    IniFile ini(implantacao);
    ini.WriteString("Firebird", "Servidor", settings.firebird.Servidor);
    ini.WriteString("Firebird", "Banco", settings.DatabasePath());
    ini.WriteString("Firebird", "Usuario", settings.firebird.Usuario);
    ini.WriteString("Firebird", "Senha", settings.firebird.Senha);
    ini.WriteString("HTTP", "CertificadosCA", web.CaFile().string());
  }
  const std::string url = web.Url(kEnvio);
  const std::string self = "/proc/self/exe";
  char exe[4096] = {};
  // readlink does not add a terminating zero, hence the zeroed buffer and the size minus one.
  Check(readlink(self.c_str(), exe, sizeof exe - 1) > 0, "readlink falhou");

  Measure agente;
  Measure programa;
  size_t requisicoes = 0;
  // Each round overwrites both measures, so only the second round's figures are printed.
  for (int round = 0; round < 2; ++round) {
    // Marks every product pending again, so each round sends all N.
    Exec(db, "UPDATE PRODUTO SET ENVIADO_SYNC = 'N'");
    const size_t antes = web.RequestCount();
    agente = Run({exe, "--enviar", implantacao, url});
    Check(Pendentes(db) == 0, "produtos ficaram pendentes");
    const auto pedidos = web.Requests();
    requisicoes = pedidos.size() - antes;

    // One curl invocation posts every body this round's agent sent, each from its own file, with
    // "--next" between them, so curl can reuse one connection.
    std::vector<std::string> args = {"curl"};
    for (size_t i = antes; i < pedidos.size(); ++i) {
      const std::string corpo = (scratch / ("corpo-" + std::to_string(i) + ".json")).string();
      std::ofstream(corpo, std::ios::binary) << pedidos[i].Body;
      if (i > antes) args.emplace_back("--next");
      // An empty "Expect:" header stops curl from waiting for 100-continue on large bodies; --fail
      // turns HTTP errors into a nonzero exit, which Run rejects.
      for (const char* a : {"-sS", "--fail", "-o", "/dev/null", "-H",
                            "Content-Type: application/json", "-H", "Expect:", "--cacert"}) {
        args.emplace_back(a);
      }
      args.push_back(web.CaFile().string());
      args.emplace_back("--data-binary");
      args.push_back("@" + corpo);
      args.push_back(url);
    }
    programa = Run(args);
  }

  std::printf("envio de %d produtos pendentes a uma retaguarda de teste (TLS, 127.0.0.1)\n",
              produtos);
  std::printf("%-40s %10s %10s %14s\n", "lado (segunda rodada)", "segundos", "CPU (s)",
              "pico (MB)");
  std::printf("%-40s %10.3f %10.3f %14.1f\n", "agente: EnviarProdutoWeb", agente.seconds,
              agente.cpuSeconds, agente.peakKb / 1024.0);
  std::printf("%-40s %10.3f %10.3f %14.1f\n", "curl: os mesmos corpos, uma conexão",
              programa.seconds, programa.cpuSeconds, programa.peakKb / 1024.0);
  std::printf("requisições do agente: %zu\n", requisicoes);
  // A ratio above 1 means the agent took longer than curl.
  std::printf("razão de tempo (agente / curl): %.2f\n", agente.seconds / programa.seconds);
  std::printf("razão de memória (agente / curl): %.2f\n",
              static_cast<double>(agente.peakKb) / static_cast<double>(programa.peakKb));
  return 0;
}
