// The sales dashboard upload of N sales (default 10,000, made by scripts/demo-database over the
// last ten days, none integrated yet) to a stand-in dashboard on 127.0.0.1, in one run:
//   1. one pass as the runner starts it (TVendasThread: statements, documents, posts over one
//      kept-alive connection, the status written back after each post, the log);
//   2. the same documents posted again by one kept-alive TAPI alone;
//   3. the same documents posted by the curl program started once per document (the first
//      --curl M of them, default 2,000: a program per document is slow enough that a sample
//      gives its rate).
// It prints sales per second for each, the ratio of 2 to 3, and the time per sale the pass spent
// besides posting (database, documents, log): (1 - 2) / N.
//   vendas_bench [--vendas N] [--curl M]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "exports/TVendasThread.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/HttpStandIn.h"
#include "net/TAPI.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using bench::Fail;
using platform::QuotedForShell;

namespace {

constexpr const char* kVendas = "/dashboard/_capturaVendas.php";
constexpr const char* kItens = "/dashboard/_capturaVendasItensMulti.php";

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int vendas = 10000;
  int medir = 2000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--vendas" && i + 1 < argc) {
      vendas = std::atoi(argv[++i]);
    } else if (a == "--curl" && i + 1 < argc) {
      medir = std::atoi(argv[++i]);
    } else {
      Fail("uso: vendas_bench [--vendas N] [--curl M]");
    }
  }
  if (vendas < 1 || medir < 1) Fail("argumento inválido");

  harness::ScratchDir scratch;
  harness::FirebirdServer& firebird = harness::FirebirdServer::Instance();
  const fs::path database = scratch.Path() / "vendas.fdb";
  const fs::path script = harness::TestDataDir().parent_path() / "scripts" / "demo-database";
  std::string out;
  if (harness::RunCommand({"/bin/bash", script.string(), database.string(), "--vendas",
                           std::to_string(vendas), "--dias", "10"},
                          &out) != 0) {
    Fail("demo-database: " + out);
  }

  harness::HttpStandIn web;
  for (const char* path : {kVendas, kItens}) web.On("POST", path, harness::StandInReply{});
  DeploymentSettings s;
  s.firebird.Servidor = firebird.Host();
  s.firebird.Banco = database.string();
  s.firebird.Usuario = harness::FirebirdServer::kUser;
  s.firebird.Senha = harness::FirebirdServer::kPassword;
  s.dashboard.URLVendas = web.Url();
  SetDeployment(s);
  TDM dm;
  dm.DataModuleCreate();
  // The demo marks past days as integrated: here every sale is new to the dashboard.
  for (const char* sql : {"UPDATE VENDA SET STATUS_INTEGRACAO = NULL",
                          "UPDATE VENDAITEM SET STATUS_INTEGRACAO = NULL"}) {
    Query q(dm.conexao);
    q.SetSQL(sql);
    q.ExecSQL();
  }

  // 1. The pass.
  const double pass = Seconds([&] {
    ServiceContext ctx{dm, nullptr, {}, {}, {}};
    TVendasThread(ctx).Execute();
  });
  const auto requests = web.Requests();
  size_t vendasEnviadas = 0;
  for (const auto& r : requests) vendasEnviadas += r.Path == kVendas ? 1 : 0;
  if (vendasEnviadas != static_cast<size_t>(vendas)) {
    Fail("o passe enviou " + std::to_string(vendasEnviadas) + " vendas de " +
         std::to_string(vendas));
  }

  // 2. The same documents through one kept-alive client.
  const double reused = Seconds([&] {
    TAPI api(true);
    api.Dir_Log = "BENCH\\";
    for (const auto& r : requests) {
      api.URL = web.Url(r.Path + "?" + r.Query);
      api.Params.SetText(r.Body.substr(0, r.Body.size() - 2));
      (void)api.Consumir(30000);
      if (api.resposeCode != 200) Fail("o stand-in recusou um documento");
    }
  });

  // 3. The same documents by curl, one program per document.
  const fs::path pasta = scratch.Path() / "documentos";
  fs::create_directories(pasta);
  std::string lista;
  const size_t porCurl = std::min(requests.size(), static_cast<size_t>(medir));
  for (size_t i = 0; i < porCurl; ++i) {
    const std::string nome = std::to_string(i) + ".json";
    harness::WriteFile(pasta / nome, requests[i].Body);
    lista += nome + " " + web.Url(requests[i].Path + "?" + requests[i].Query) + "\n";
  }
  harness::WriteFile(pasta / "lista.txt", lista);
  const double amostra = Seconds([&] {
    const std::string loop = "cd " + QuotedForShell(pasta.string()) +
                             " && while read f u; do curl -sS -o /dev/null --data-binary @$f "
                             "\"$u\" || exit 1; done < lista.txt";
    if (harness::RunCommand({"/bin/sh", "-c", loop}, &out) != 0) Fail("curl: " + out);
  });

  const double n = vendas;
  // curl's time for all the documents of the N sales, from its rate on the sample.
  const double documentos = static_cast<double>(requests.size());
  const double program = amostra * documentos / static_cast<double>(porCurl);
  std::printf("%d vendas, %zu documentos (vendas e itens) a um dashboard em 127.0.0.1\n", vendas,
              requests.size());
  std::printf("%-46s %10s %10s\n", "", "segundos", "vendas/s");
  std::printf("%-46s %10.2f %10.0f\n", "passe (banco, documentos, log e envios)", pass, n / pass);
  std::printf("%-46s %10.2f %10.0f\n", "só os envios: um TAPI, conexão mantida", reused,
              n / reused);
  std::printf("%-46s %10.2f %10.0f   (%zu documentos medidos)\n",
              "só os envios: curl iniciado por documento", program, n / program, porCurl);
  std::printf("razão (conexão mantida / curl por documento): %.1f (meta ≥ 20)\n",
              bench::Ratio(program, reused));
  std::printf("razão (passe inteiro / curl por documento): %.1f\n", bench::Ratio(program, pass));
  std::printf("tempo do passe além dos envios, por venda: %.2f ms\n", (pass - reused) / n * 1000);
  return 0;
}
