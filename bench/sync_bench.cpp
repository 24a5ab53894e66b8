// The store-to-store exchange of N materials (default 10,000): store A exports them as document
// files and store B imports them, through the engine, beside isql-fb running the same statements
// on copies of the same two databases in the same run: A's selection of the rows and their
// marking, and every statement B's import ran (each one's lookup by code, its new key and its
// INSERT, as the import logged them). Both through the test server on 127.0.0.1. The two sides
// take turns over fresh copies in several rounds after a warm-up; the median ratio and the spread
// are reported, with the load average before and after (the machine is shared).
//   sync_bench [materiais] [rodadas]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "harness/ChildProcess.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "sync/TSincronizacaoDataBase.h"
#include "text/SystemFormat.h"

namespace {

namespace fs = std::filesystem;
using bench::LoadAverage;
using Steady = std::chrono::steady_clock;

double Seconds(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "sync_bench: %s\n", why.c_str());
  std::exit(1);
}

// The real time a few minutes on: B's run sees A's files as old enough to import.
class Adiante final : public Clock {
 public:
  [[nodiscard]] TDateTime Now() const override { return DefaultClock().Now().AddMinutes(5); }
};

// Peak resident memory since the last reset, in MB; the reset makes the next figure the peak of
// what follows only.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double StatusMb(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
  }
  return 0;
}
double PeakMb() { return StatusMb("VmHWM:"); }

ConnectionParams Params(const DeploymentSettings& s, const fs::path& file) {
  return {file.string(), s.firebird.Servidor, s.firebird.Usuario, s.firebird.Senha, ""};
}

void Exec(Connection& c, const std::string& sql) {
  Query q(c);
  q.SetSQL(sql);
  q.ExecSQL();
}

std::int64_t Count(Connection& c, const std::string& sql) {
  Query q(c);
  q.SetSQL(sql);
  q.Open();
  return q.Fields(0).AsLargeInt();
}

// N materials with a realistic share of their columns filled, and the store's switch and
// destination.
void Prepare(Connection& c, int n, const std::string& saida, const std::string& entrada) {
  Exec(c, "UPDATE EMPRESAS SET SICRONIZACAO_DADOS = TRUE WHERE EMP_001 = 1");
  Exec(c,
       "INSERT INTO EMPRESA_SINCRONIZACAO (DESCRICAO, IDEMPRESAPAI, IDEMPRESAFILHO, "
       "PASTASAIDA, PASTAENTRADA) VALUES ('Outra loja', 1, 1, " +
           QuotedStr(saida) + ", " + QuotedStr(entrada) + ")");
  Exec(c,
       "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(n) +
           ") DO BEGIN INSERT INTO MATERIAIS (MAT_001, EMP_001, MAT_002, MAT_003, MAT_004, "
           "UNI_001, MAT_005, MAT_008, MTP_001, SIT_001, USU_001_1, DAT_001_1, DAT_001_2, MAT_006, "
           "MAT_012, CAT_001, CFOP_CONSUMIDOR, ICMS, CST_CONSUMIDOR, PIS, COFINS, NCM, "
           "MAT_ALIQFEDERAL, TEMPO_PRODUCAO, VALOR_TAM_P, VALOR_TAM_G, B_VENDA_TAMANHO, CEST, "
           "VALOR_ATACADO, DESCRICAO_CARDAPIO, FRACIONADO, CONTROLAR_ESTOQUE, INTEGRADO, "
           "PROMO_PRECO, SINCRONIZADO) VALUES (:I, 1, 'REF' || :I, 'Produto de teste número ' || "
           ":I, '789' || LPAD(:I, 10, '0'), 1, 'UN', :I * 1.25, 1, 1, 3, DATE '2026-01-01' + "
           "MOD(:I, "
           "300), DATE '2026-06-01', :I * 0.75, 2.5, MOD(:I, 20) + 1, '5102', 18, 102, 1.65, 7.6, "
           "'19059090', 13.45, 15, 10, 20, MOD(:I, 2) = 0, '1700100', :I * 1.1, 'Feito no dia com "
           "farinha e ovos, ' || :I || ' unidades por fornada', FALSE, TRUE, FALSE, 0, 0); "
           "I = I + 1; END END");
}

struct Side {
  double a = 0;
  double b = 0;
  [[nodiscard]] double Total() const { return a + b; }
};

// Writes the statements of the root log's "SQL: " lines as an isql-fb script, line by line (the
// script is tens of megabytes; holding it would count as the engine's memory in the next round).
void WriteLoggedStatements(const fs::path& folder, const fs::path& script) {
  std::ofstream out(script, std::ios::binary | std::ios::trunc);
  out << "set names utf8;\n";
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t at = line.find(" - SQL: ");
      if (at != std::string::npos) out << std::string_view(line).substr(at + 8) << ";\n";
    }
  }
  out << "commit;\n";
  if (!out) Fail("não foi possível gravar " + script.string());
}

double RunIsql(const ConnectionParams& p, const fs::path& script) {
  const auto start = Steady::now();
  std::string out;
  const int rc = harness::RunCommand(
      {"/usr/bin/isql-fb", "-q", "-bail", "-ch", "UTF8", "-user", p.User, "-password", p.Password,
       p.Host + ":" + p.Database, "-i", script.string(), "-o", "/dev/null"},
      &out);
  if (rc != 0) Fail("isql-fb falhou: " + out);
  return Seconds(start);
}

// One round: fresh copies of the two stores for each side, the engine and isql-fb in the given
// order. Returns {engine, isql} and the engine's peak memory.
struct Round {
  Side engine;
  Side isql;
  double peak = 0;
};

Round RunRound(const DeploymentSettings& s, const fs::path& dir, int n, bool engineFirst) {
  const fs::path troca = dir / "troca";
  fs::remove_all(troca);
  fs::remove_all(dir / "LOGS");
  for (const char* side : {"", "-isql"}) {
    fs::copy_file(dir / "A-modelo.fdb", dir / ("A" + std::string(side) + ".fdb"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(dir / "B-modelo.fdb", dir / ("B" + std::string(side) + ".fdb"),
                  fs::copy_options::overwrite_existing);
  }
  Round r;
  const auto viaEngine = [&] {
    TDM dmA;
    dmA.conexao.SetParams(Params(s, dir / "A.fdb"));
    TDM dmB;
    dmB.conexao.SetParams(Params(s, dir / "B.fdb"));
    dmA.conexao.Open();
    dmB.conexao.Open();
    ResetPeak();
    auto start = Steady::now();
    TSincronizacaoDataBase().Executar(dmA);
    r.engine.a = Seconds(start);
    Adiante adiante;
    start = Steady::now();
    TSincronizacaoDataBase(nullptr, &adiante).Executar(dmB);
    r.engine.b = Seconds(start);
    r.peak = PeakMb();
    if (Count(dmB.conexao, "SELECT COUNT(*) FROM MATERIAIS WHERE SINCRONIZADO = 1") != n ||
        Count(dmA.conexao, "SELECT COUNT(*) FROM MATERIAIS WHERE SINCRONIZADO = 0") != 0) {
      Fail("a troca não levou todos os materiais");
    }
  };
  const auto viaIsql = [&] {
    r.isql.a = RunIsql(Params(s, dir / "A-isql.fdb"), dir / "a.sql");
    r.isql.b = RunIsql(Params(s, dir / "B-isql.fdb"), dir / "b.sql");
    Connection bi(Params(s, dir / "B-isql.fdb"));
    if (Count(bi, "SELECT COUNT(*) FROM MATERIAIS") != n) Fail("o isql-fb não gravou todos");
  };
  if (engineFirst) {
    viaEngine();
    // isql-fb runs the statements this round's import logged.
    WriteLoggedStatements(dir / "LOGS", dir / "b.sql");
    viaIsql();
  } else {
    viaIsql();
    viaEngine();
  }
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  harness::ScratchDir scratch;
  DeploymentSettings s;
  s.firebird.Usuario = harness::FirebirdServer::kUser;
  s.firebird.Senha = harness::FirebirdServer::kPassword;
  s.firebird.Servidor = harness::FirebirdServer::Instance().Host();
  SetDeployment(s);

  // The two stores as they start every round: A with N materials to send, B with none.
  const fs::path dir = scratch.Path();
  const fs::path troca = dir / "troca";
  harness::CreateDatabase(dir / "A-modelo.fdb", /*seed=*/true);
  fs::copy_file(dir / "A-modelo.fdb", dir / "B-modelo.fdb");
  {
    Connection a(Params(s, dir / "A-modelo.fdb"));
    Prepare(a, n, troca.string(), "");
    Connection b(Params(s, dir / "B-modelo.fdb"));
    Prepare(b, 0, "", troca.string());
  }
  std::string scriptA = "set names utf8;\nSELECT * FROM MATERIAIS WHERE (sincronizado = 0);\n";
  for (int k = 1; k <= n; ++k) {
    scriptA += "UPDATE MATERIAIS SET sincronizado = 1 WHERE MAT_001 = " + std::to_string(k) + ";\n";
  }
  harness::WriteFile(dir / "a.sql", scriptA + "commit;\n");

  const std::string loadBefore = LoadAverage();
  RunRound(s, dir, n, true);  // warm-up; also writes the isql script of B's statements
  std::vector<double> ratioA, ratioB, ratioTotal, engineTotal, isqlTotal, peaks;
  for (int i = 0; i < rounds; ++i) {
    const Round r = RunRound(s, dir, n, i % 2 == 1);
    ratioA.push_back(r.isql.a / r.engine.a);
    ratioB.push_back(r.isql.b / r.engine.b);
    ratioTotal.push_back(r.isql.Total() / r.engine.Total());
    engineTotal.push_back(r.engine.Total());
    isqlTotal.push_back(r.isql.Total());
    peaks.push_back(r.peak);
    std::printf(
        "rodada %d: motor %.2f s (A %.2f, B %.2f), isql-fb %.2f s (A %.2f, B %.2f), "
        "razão %.2f, pico %.1f MB\n",
        i + 1, r.engine.Total(), r.engine.a, r.engine.b, r.isql.Total(), r.isql.a, r.isql.b,
        ratioTotal.back(), r.peak);
  }
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const auto spread = [](const std::vector<double>& v) {
    return std::to_string(*std::min_element(v.begin(), v.end())).substr(0, 4) + "–" +
           std::to_string(*std::max_element(v.begin(), v.end())).substr(0, 4);
  };
  std::printf(
      "\n%d materiais, servidor em 127.0.0.1, mediana de %d rodadas (razão = tempo do "
      "isql-fb / tempo do motor)\n",
      n, rounds);
  std::printf("  A: exportar e marcar   razão %.2f (%s)\n", Median(ratioA), spread(ratioA).c_str());
  std::printf("  B: importar            razão %.2f (%s)\n", Median(ratioB), spread(ratioB).c_str());
  std::printf("  total                  motor %.1f s, isql-fb %.1f s, razão %.2f (%s)\n",
              Median(engineTotal), Median(isqlTotal), Median(ratioTotal),
              spread(ratioTotal).c_str());
  std::printf("  pico de memória residente: motor %.1f MB, isql-fb %.1f MB\n", Median(peaks),
              static_cast<double>(children.ru_maxrss) / 1024.0);
  std::printf("  carga média antes %s, depois %s\n", loadBefore.c_str(), LoadAverage().c_str());
  return 0;
}
