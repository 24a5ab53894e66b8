// The iFood service beside the bare import of the same orders, in the same run, each into a fresh
// point-of-sale database on the test Firebird server on 127.0.0.1 (forced writes on, as the
// engine creates databases).
//   service: the iFood stand-in holds the placed orders and their events; whole passes of the
//     service (token check, poll, fetch, parse, record file, import, confirm, ack, then the
//     pushes of the point of sale's changes) take them in;
//   bare import: the same documents, parsed beforehand, through TMerchantIfood::Integrar without
//     automatic acceptance (no network at all).
// Every order is delivered by the store: 3 items (the first with an extra and a "1/2" flavour,
// the last 0.485 KG), paid online or in cash with change; every second one comes from the
// customer of the order before it; the products are in the catalogue.
//   ifood_bench [orders] [--por-passagem K] [--assincrona] [--rss N]
// orders defaults to 2000; K orders reach iFood before each pass (default 1: a shop's orders
// come one at a time, a pass every 30 s); --assincrona turns forced writes off in both databases
// (gfix -write async), leaving each side's own work rather than the disk's flushes; --rss N runs
// N orders and prints the resident memory after every tenth of them.
// The stand-in runs in a child process, so its record of every request stays out of the
// resident memory measured here. The sides take turns by batches of 50 orders. Prints the total
// of each side, their ratio (service / bare import), the median and 99th percentile per order,
// the resident memory (peak and at the end) and the load average before and after.
#include <malloc.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "harness/ChildProcess.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/IFoodStandIn.h"
#include "ifood/IFoodService.h"
#include "ifood/TMerchantIfood.h"
#include "ifood/UMerchantPedido.h"
#include "platform/Paths.h"
#include "services/Service.h"
#include "text/SystemFormat.h"

namespace fs = std::filesystem;
using bench::Fail;
using bench::Percentil;
using bench::SemGravacaoForcada;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kProdutos = 40;
constexpr std::size_t kLote = 50;
constexpr const char* kClientId = "bench-cliente";
constexpr const char* kClientSecret = "bench-segredo-3f9a";
constexpr const char* kMerchantId = "9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a";
constexpr const char* kToken = "token-da-loja-bench";

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Numerado(const char* formato, long long i) {
  char texto[64];
  std::snprintf(texto, sizeof texto, formato, i);
  return texto;
}

std::string IdDoPedido(std::size_t i) {
  return Numerado("0b000000-0000-4000-8000-%012lld", static_cast<long long>(i));
}

// Order i as iFood's order details answer it. Items 100.20, delivery 6.00.
std::string Documento(std::size_t i) {
  const std::string n = std::to_string(i);
  const std::string cliente = std::to_string(i - i % 2);
  const std::size_t base = (i * 7) % (kProdutos - 5);
  const auto codigo = [&](std::size_t k) { return "\"P" + std::to_string(base + k) + "\""; };
  const std::string pagamento =
      i % 2 == 0
          ? R"("payments":{"prepaid":106.20,"pending":0,"methods":[{"value":106.20,"currency":"BRL",)"
            R"("method":"CREDIT","type":"ONLINE","prepaid":true,"card":{"brand":"VISA"}}]})"
          : R"("payments":{"prepaid":0,"pending":106.20,"methods":[{"value":106.20,"currency":"BRL",)"
            R"("method":"CASH","type":"OFFLINE","prepaid":false,"cash":{"changeFor":120.00}}]})";
  return R"({"id":")" + IdDoPedido(i) + R"(","displayId":")" + std::to_string(100000 + i) +
         R"(","orderType":"DELIVERY","orderTiming":"IMMEDIATE","salesChannel":"IFOOD",)"
         R"("createdAt":"2026-03-14T22:30:00.000Z",)"
         R"("merchant":{"id":")" +
         kMerchantId + R"(","name":"Pizzaria Bom Forno"},)" + R"("customer":{"id":"c-)" + cliente +
         R"(","name":"Cliente )" + cliente +
         R"(","documentNumber":"","phone":{"number":"0800 700 1234","localizer":")" +
         std::to_string(10000000 + (i - i % 2)) + R"("}},)" + R"("items":[{"index":1,"id":"it-)" +
         n + R"(-1","name":"Pizza grande","externalCode":)" + codigo(1) +
         R"(,"unit":"UN","quantity":1,"unitPrice":42.90,"price":42.90,"options":[)"
         R"({"id":"op-)" +
         n + R"(-1","name":"Borda recheada","externalCode":)" + codigo(2) +
         R"(,"quantity":1,"unitPrice":4.50,"addition":0,"price":4.50},)"
         R"({"id":"op-)" +
         n + R"(-2","name":"1/2 Calabresa","externalCode":)" + codigo(3) +
         R"(,"quantity":1,"unitPrice":21.45,"addition":0,"price":21.45}]},)"
         R"({"index":2,"id":"it-)" +
         n + R"(-2","name":"Refrigerante lata","externalCode":)" + codigo(4) +
         R"(,"unit":"UN","quantity":2,"unitPrice":6.00,"price":12.00,"options":[]},)"
         R"({"index":3,"id":"it-)" +
         n + R"(-3","name":"Queijo minas","externalCode":)" + codigo(5) +
         R"(,"unit":"KG","quantity":0.485,"unitPrice":39.90,"price":19.35,"options":[]}],)"
         R"("delivery":{"mode":"DEFAULT","deliveredBy":"MERCHANT",)"
         R"("deliveryDateTime":"2026-03-14T23:10:00.000Z","deliveryAddress":{)"
         R"("streetName":"Rua das Acacias","streetNumber":"120","neighborhood":"Jardim",)"
         R"("complement":"Casa 2","reference":"Portao azul","postalCode":"01209001",)"
         R"("city":"Sao Paulo","state":"SP","country":"BR"}},)"
         R"("total":{"subTotal":100.20,"deliveryFee":6.00,"benefits":0,"orderAmount":106.20,)"
         R"("additionalFees":0},)" +
         pagamento + "}";
}

// The iFood stand-in in a child process, started before any thread of this one; commands go
// down one pipe as lines and answers come up the other.
class IFoodRemoto {
 public:
  IFoodRemoto() {
    int descida[2];
    int subida[2];
    if (::pipe(descida) != 0 || ::pipe(subida) != 0) Fail("pipe");
    std::fflush(nullptr);
    FPid = ::fork();
    if (FPid < 0) Fail("fork");
    if (FPid == 0) {
      ::close(descida[1]);
      ::close(subida[0]);
      Servir(descida[0], subida[1]);
      ::_exit(0);
    }
    ::close(descida[0]);
    ::close(subida[1]);
    FComandos = ::fdopen(descida[1], "w");
    FRespostas = ::fdopen(subida[0], "r");
    FUrl = Responder("U");
  }
  ~IFoodRemoto() {
    std::fclose(FComandos);
    std::fclose(FRespostas);
    int status = 0;
    ::waitpid(FPid, &status, 0);
  }
  IFoodRemoto(const IFoodRemoto&) = delete;
  IFoodRemoto& operator=(const IFoodRemoto&) = delete;

  [[nodiscard]] const std::string& Url() const { return FUrl; }
  // Orders [de, ate) and their placed events.
  void Colocar(std::size_t de, std::size_t ate) {
    Responder("P " + std::to_string(de) + " " + std::to_string(ate));
  }
  // Events acknowledged and orders confirmed so far.
  [[nodiscard]] std::pair<std::size_t, std::size_t> Recebidos() {
    const std::string r = Responder("C");
    std::size_t acks = 0;
    std::size_t confirmados = 0;
    if (std::sscanf(r.c_str(), "%zu %zu", &acks, &confirmados) != 2) Fail("stand-in: " + r);
    return {acks, confirmados};
  }

 private:
  static void Servir(int entrada, int saida) {
    harness::IFoodStandIn ifood;
    ifood.SetClient(kClientId, kClientSecret);
    ifood.SetMerchant(kMerchantId, "[]");
    ifood.AcceptAccessToken(kToken);
    FILE* comandos = ::fdopen(entrada, "r");
    FILE* respostas = ::fdopen(saida, "w");
    char linha[256];
    while (std::fgets(linha, sizeof linha, comandos) != nullptr) {
      std::size_t de = 0;
      std::size_t ate = 0;
      if (linha[0] == 'U') {
        std::fprintf(respostas, "%s\n", ifood.BaseUrl().c_str());
      } else if (linha[0] == 'P' && std::sscanf(linha + 1, "%zu %zu", &de, &ate) == 2) {
        for (std::size_t i = de; i < ate; ++i) ifood.PlaceOrder(IdDoPedido(i), Documento(i));
        std::fprintf(respostas, "ok\n");
      } else {
        std::fprintf(respostas, "%zu %zu\n", ifood.Acknowledged().size(), ifood.Confirmed().size());
      }
      std::fflush(respostas);
    }
    std::fclose(respostas);
    std::fclose(comandos);
  }

  std::string Responder(const std::string& comando) {
    std::fprintf(FComandos, "%s\n", comando.c_str());
    std::fflush(FComandos);
    char linha[512];
    if (std::fgets(linha, sizeof linha, FRespostas) == nullptr) Fail("o stand-in terminou");
    std::string r = linha;
    while (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
  }

  pid_t FPid = -1;
  FILE* FComandos = nullptr;
  FILE* FRespostas = nullptr;
  std::string FUrl;
};

// Resident memory of this process now and at its peak, and the heap's blocks in use, in MB.
struct Memoria {
  double atual = 0;
  double pico = 0;
  double heap = 0;
};

Memoria LerMemoria() {
  std::ifstream in("/proc/self/status");
  Memoria m;
  m.heap = static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
  for (std::string linha; std::getline(in, linha);) {
    if (linha.starts_with("VmRSS:")) m.atual = std::stod(linha.substr(6)) / 1024.0;
    if (linha.starts_with("VmHWM:")) m.pico = std::stod(linha.substr(6)) / 1024.0;
  }
  return m;
}

void Executar(Connection& c, const std::string& sql) {
  Query q(c);
  q.SetSQL(sql);
  q.ExecSQL();
}

Connection Conectar(const DeploymentSettings& s) {
  return Connection(
      {s.DatabasePath(), s.firebird.Servidor, s.firebird.Usuario, s.firebird.Senha, ""});
}

// The catalogue and the store's iFood settings, the same in both databases.
void Preparar(const DeploymentSettings& s) {
  Connection c = Conectar(s);
  Transaction t(c);
  for (int m = 1; m <= kProdutos; ++m) {
    Executar(c, "INSERT INTO MATERIAIS (MAT_001, EMP_001, MAT_003, MAT_004, MAT_008) VALUES (" +
                    std::to_string(m) + ", 1, 'PRODUTO " + std::to_string(m) + "', 'P" +
                    std::to_string(m) + "', 10)");
  }
  Executar(c, std::string("UPDATE EMPRESAS SET IFOOD_ATIVO = TRUE, IFOOD_MERCHANTID = '") +
                  kMerchantId + "', IFOOD_TOKEN = '" + kToken +
                  "', IFOOD_VALIDADE = '2099-12-31 00:00:00' WHERE EMP_001 = 1");
  t.Commit();
}

std::string Valor(const DeploymentSettings& s, const std::string& sql) {
  Connection c = Conectar(s);
  Query q(c);
  q.SetSQL(sql);
  q.Open();
  return q.Fields(0).AsString();
}

// One side's folder: the working directory and the executable's, where the record files, the
// logs and configuracao.ini are. The deployment is set once per data module: the agent keeps
// every deployment it replaces alive, which switching at each batch would show as growth.
struct Lado {
  fs::path pasta;
  DeploymentSettings settings;
  void Entrar() const {
    fs::current_path(pasta);
    platform::OverrideExecutableDir(pasta);
  }
};

Lado NovoLado(const fs::path& pasta, const std::string& url) {
  fs::create_directories(pasta);
  fs::current_path(pasta);
  Lado lado{.pasta = pasta,
            .settings = harness::FreshDatabase(harness::DatabaseMode::Server, true)};
  lado.settings.ifood.URL = url;
  lado.settings.ifood.ClientId = kClientId;
  lado.settings.ifood.ClientSecret = kClientSecret;
  Preparar(lado.settings);
  return lado;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = 2000;
  std::size_t porPassagem = 1;
  bool assincrona = false;
  bool intervalos = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--assincrona") {
      assincrona = true;
    } else if (arg == "--por-passagem" && i + 1 < argc) {
      porPassagem = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--rss" && i + 1 < argc) {
      n = std::strtoul(argv[++i], nullptr, 10);
      intervalos = true;
    } else {
      n = std::strtoul(argv[i], nullptr, 10);
    }
  }
  if (n < 2) Fail("pedidos: pelo menos 2");
  if (porPassagem < 1 || porPassagem > kLote) Fail("--por-passagem: de 1 a 50");

  IFoodRemoto ifood;  // first: the fork must come before any thread
  const std::string cargaAntes = bench::LoadAverage();
  harness::ScratchDir scratch;
  const Lado servico = NovoLado(scratch / "servico", ifood.Url());
  const Lado importacao = NovoLado(scratch / "importacao", ifood.Url());
  harness::WriteFile(servico.pasta / "configuracao.ini",
                     "[GERAL]\nINTEGRACAO_ACEITA_AUTOMATICO=1\n");
  if (assincrona) {
    SemGravacaoForcada(servico.settings);
    SemGravacaoForcada(importacao.settings);
  }
  const bool gravacaoForcada =
      Valor(servico.settings, "SELECT MON$FORCED_WRITES FROM MON$DATABASE") == "1" &&
      Valor(importacao.settings, "SELECT MON$FORCED_WRITES FROM MON$DATABASE") == "1";

  // Each side's data module, connected while its deployment is the current one; the service's
  // stays current (the two differ only in the database).
  importacao.Entrar();
  SetDeployment(importacao.settings);
  TDM dmImportacao;
  dmImportacao.DataModuleCreate();
  TMerchantIfood integrar(dmImportacao);
  integrar.AceitaAutomatico = false;
  servico.Entrar();
  SetDeployment(servico.settings);
  TDM dmServico;
  dmServico.DataModuleCreate();
  const ServiceDefinition ifoodService = IFoodService();
  ServiceContext ctx{.dm = dmServico, .progress = nullptr, .stop = {}, .options = {}, .notify = {}};

  std::vector<double> temposServico;
  std::vector<double> temposImportacao;
  temposServico.reserve(n);
  temposImportacao.reserve(n);
  double totalServico = 0;
  double totalImportacao = 0;

  auto passagens = [&](std::size_t de, std::size_t ate) {
    servico.Entrar();
    for (std::size_t i = de; i < ate; i += porPassagem) {
      const std::size_t fim = std::min(ate, i + porPassagem);
      ifood.Colocar(i, fim);
      const auto t0 = SteadyClock::now();
      try {
        ifoodService.Executar(ctx);
      } catch (const std::exception& e) {
        Fail(std::string("passagem do serviço: ") + e.what());
      }
      const double s = Seconds(SteadyClock::now() - t0);
      totalServico += s;
      for (std::size_t k = i; k < fim; ++k) {
        temposServico.push_back(s * 1000 / static_cast<double>(fim - i));
      }
    }
    const auto [acks, confirmados] = ifood.Recebidos();
    if (acks != ate || confirmados != ate) {
      Fail("o iFood recebeu " + std::to_string(acks) + " ACKs e " + std::to_string(confirmados) +
           " confirmações de " + std::to_string(ate) + " pedidos");
    }
  };
  auto importar = [&](std::size_t de, std::size_t ate) {
    importacao.Entrar();
    std::vector<std::unique_ptr<TMerchantPedido>> pedidos;
    for (std::size_t i = de; i < ate; ++i) {
      pedidos.push_back(TMerchantPedido::FromJsonString(Documento(i)));
    }
    for (auto& pedido : pedidos) {
      integrar.Pedido = pedido.get();
      const auto t0 = SteadyClock::now();
      const bool ok = integrar.Integrar();
      const double s = Seconds(SteadyClock::now() - t0);
      totalImportacao += s;
      temposImportacao.push_back(s * 1000);
      if (!ok || integrar.Resultado().Importacao.Outcome != ImportOutcome::Imported) {
        Fail("pedido " + pedido->DisplayId + ": " + integrar.Justificativa);
      }
    }
    integrar.Pedido = nullptr;
  };

  // A pass with nothing new: what every pass costs before its first order.
  auto passagemVazia = [&] {
    servico.Entrar();
    std::vector<double> tempos;
    for (int i = 0; i < 21; ++i) {
      const auto t0 = SteadyClock::now();
      ifoodService.Executar(ctx);
      tempos.push_back(Seconds(SteadyClock::now() - t0) * 1000);
    }
    return Percentil(tempos, 0.5);
  };
  const double vaziaNoInicio = passagemVazia();

  const std::size_t passo = std::max(kLote, (n / 10 + kLote - 1) / kLote * kLote);
  if (intervalos) {
    std::printf("  %8s %14s %10s %10s %17s %17s\n", "pedidos", "residente (MB)", "pico (MB)",
                "heap (MB)", "serviço (ms/ped.)", "Integrar (ms/ped.)");
  }
  const Memoria inicio = LerMemoria();
  std::size_t marca = 0;
  double servicoNaMarca = 0;
  double importacaoNaMarca = 0;
  for (std::size_t de = 0, lote = 0; de < n; de += kLote, ++lote) {
    const std::size_t ate = std::min(n, de + kLote);
    if (lote % 2 == 0) {
      passagens(de, ate);
      importar(de, ate);
    } else {
      importar(de, ate);
      passagens(de, ate);
    }
    if (intervalos && (ate % passo == 0 || ate == n)) {
      const Memoria m = LerMemoria();
      const auto pedidos = static_cast<double>(ate - marca);
      std::printf("  %8zu %14.1f %10.1f %10.2f %17.2f %17.2f\n", ate, m.atual, m.pico, m.heap,
                  (totalServico - servicoNaMarca) * 1000 / pedidos,
                  (totalImportacao - importacaoNaMarca) * 1000 / pedidos);
      marca = ate;
      servicoNaMarca = totalServico;
      importacaoNaMarca = totalImportacao;
      std::fflush(stdout);
    }
  }
  const Memoria fim = LerMemoria();
  const double vaziaNoFim = passagemVazia();
  platform::OverrideExecutableDir({});

  // Both databases hold the same sales, every order once.
  const std::string somas =
      "SELECT COUNT(DISTINCT V.PEDIDO_IFOOD) || ' ' || COUNT(*) || ' ' || SUM(I.ITE_005) FROM "
      "VENDA V JOIN VENDAITEM I ON I.VEN_001 = V.VEN_001 WHERE V.CANAL = 1";
  const std::string a = Valor(servico.settings, somas);
  const std::string b = Valor(importacao.settings, somas);
  const std::string vendas = Valor(servico.settings, "SELECT COUNT(*) FROM VENDA WHERE CANAL = 1");
  if (a != b || !a.starts_with(std::to_string(n) + " " + std::to_string(5 * n) + " ") ||
      vendas != std::to_string(n)) {
    Fail("as vendas não conferem: serviço " + a + ", importação " + b);
  }

  std::printf(
      "%zu pedidos (3 itens, 2 opções, 1 pagamento; metade de clientes novos), %zu por "
      "passagem, gravação forçada: %s\n",
      n, porPassagem, gravacaoForcada ? "sim" : "não");
  const char* unidade = porPassagem == 1 ? "" : " (passagem / pedidos)";
  std::printf("  %-34s %10s %11s %13s %9s\n", "", "total (s)", "pedidos/s", "mediana (ms)",
              "p99 (ms)");
  std::printf("  %-34s %10.2f %11.1f %13.2f %9.2f%s\n", "serviço iFood (passagens inteiras)",
              totalServico, static_cast<double>(n) / totalServico, Percentil(temposServico, 0.5),
              Percentil(temposServico, 0.99), unidade);
  std::printf("  %-34s %10.2f %11.1f %13.2f %9.2f\n", "Integrar (documento já lido)",
              totalImportacao, static_cast<double>(n) / totalImportacao,
              Percentil(temposImportacao, 0.5), Percentil(temposImportacao, 0.99));
  std::printf("razão (tempo do serviço / tempo do Integrar): %.2f (meta: até 1.5)\n",
              bench::Ratio(totalServico, totalImportacao));
  std::printf(
      "passagem sem pedidos novos (mediana de 21): %.2f ms antes do primeiro pedido, %.2f ms "
      "depois do último\n",
      vaziaNoInicio, vaziaNoFim);
  std::printf("memória residente: %.1f MB antes do primeiro pedido, %.1f MB no fim, pico %.1f MB\n",
              inicio.atual, fim.atual, fim.pico);
  std::printf("carga do sistema: antes %s, depois %s\n", cargaAntes.c_str(),
              bench::LoadAverage().c_str());
  return 0;
}
