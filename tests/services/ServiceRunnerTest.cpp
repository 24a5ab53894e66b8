/*
 * Exercises the service scheduler with a manual clock and a real test database. Each test builds a
 * ServiceRunner from ServiceDefinitions whose pass bumps passes. It calls Start, then drives
 * scheduling by advancing the clock and calling Poll. Passes run on other threads, so checks after
 * Poll wait with WaitUntil for a pass count or for no service to be marked Executando. Status
 * snapshots give each service's last result, interval and times. Logs are read from LOGS/<folder>
 * under the scratch folder, in the file for the clock's date.
 */
#include "services/ServiceRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TConfigECommerce.h"
#include "database/TDM.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "platform/InstanceLock.h"

using harness::ManualClock;
using harness::ReadLines;
using harness::ScratchDir;
using harness::WaitUntil;
using namespace std::chrono_literals;

namespace {

// A pass the test holds until it lets it go.
class Gate {
 public:
  // Records arrival and wakes any waiter before blocking, so the test can see the pass is inside
  // before acting. The predicate also returns at once if Open came first.
  void Wait() {
    std::unique_lock lock(FMutex);
    FEntered = true;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FOpen; });
  }
  void Open() {
    std::lock_guard lock(FMutex);
    FOpen = true;
    FChanged.notify_all();
  }
  [[nodiscard]] bool Entered() const {
    std::lock_guard lock(FMutex);
    return FEntered;
  }

 private:
  // Mutable so the const Entered can lock it.
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  bool FOpen = false;
  bool FEntered = false;
};

class ServiceRunnerTest : public ::testing::Test {
 protected:
  ScratchDir scratch;
  // Fixed at 10:00:00, the time the log file name and the expected log timestamps rely on.
  ManualClock clock{TDateTime::FromParts(2026, 12, 12, 10, 0, 0)};
  DeploymentSettings settings = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  std::atomic<int> passes{0};

  void SetUp() override {
    // Overrides the 600-second default that TestService sets, so the status interval can be told
    // apart.
    settings.servicos.Intervalos["Teste"] = 30;
    SetDeployment(settings);
  }
  // Resets the global deployment so the next test does not see this database.
  void TearDown() override { SetDeployment(DeploymentSettings{}); }

  ServiceDefinition TestService(std::function<void(ServiceContext&)> pass = {}) {
    ServiceDefinition def;
    def.Name = "Teste";
    def.Comando = "teste";
    def.DirLog = "TESTE\\";
    def.ChaveIntervalo = "Teste";
    def.IntervaloPadrao = 600;
    def.Grupo = "Testes";
    // Counts before calling the body, so passes rises as soon as a pass starts. The lambda
    // captures this, so the fixture must outlive any running pass.
    def.Executar = [this, pass](ServiceContext& c) {
      ++passes;
      if (pass) pass(c);
    };
    return def;
  }

  // The test's own connection to the store's database.
  [[nodiscard]] ConnectionParams Direct() const {
    ConnectionParams p;
    p.Database = settings.DatabasePath();
    p.Host = settings.firebird.Servidor;
    p.Password = settings.firebird.Senha;
    return p;
  }

  ServiceRunnerOptions Options() {
    ServiceRunnerOptions o;
    o.clock = &clock;
    // A zero delay lets a Poll right after Start run the first pass, as every test here expects.
    o.startDelay = 0s;
    return o;
  }

  [[nodiscard]] std::vector<std::string> Log(const std::string& dir = "TESTE") const {
    return ReadLines(scratch / "LOGS" / dir / "2026-12-12.txt");
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Gives a default-built status when no service has that name.
  static ServiceStatus StatusOf(const ServiceRunner& runner, const std::string& name = "Teste") {
    for (const ServiceStatus& s : runner.Status()) {
      if (s.Name == name) return s;
    }
    return {};
  }
  // Used alongside the pass count because a pass is counted when it starts, before its status is
  // recorded.
  static bool Idle(const ServiceRunner& runner) {
    for (const ServiceStatus& s : runner.Status()) {
      if (s.Executando) return false;
    }
    return true;
  }
};

// Traced: the first pass runs at 10:00:00 and counts the one seeded EMPRESAS row. At 10:00:29 a
// Poll finds nothing due. The count is checked after the clock reaches 10:00:30 but before
// polling, so only Poll starts passes. The second pass then runs at 10:00:30, and the next is set
// 30 000 ms later.
TEST_F(ServiceRunnerTest, TicksAtTheIntervalWithAConnectionOfItsOwn) {
  std::atomic<bool> sawDatabase{false};
  ServiceRunner runner({TestService([&](ServiceContext& c) {
                         Query q(c.dm.conexao);
                         q.SetSQL("SELECT COUNT(*) AS N FROM EMPRESAS");
                         q.Open();
                         sawDatabase = q.FieldByName("N").AsInteger() == 1;
                       })},
                       Options());
  runner.Start();
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return passes == 1 && Idle(runner); }));
  EXPECT_TRUE(sawDatabase);

  clock.Advance(29s);
  runner.Poll();
  clock.Advance(1s);
  EXPECT_EQ(passes, 1);  // nothing was due before the interval
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return passes == 2 && Idle(runner); }));

  const ServiceStatus s = StatusOf(runner);
  EXPECT_EQ(s.Resultado, PassResult::Ok);
  EXPECT_EQ(s.IntervaloSegundos, 30);  // from the Servicos section, not the default
  EXPECT_EQ(s.UltimaExecucao, clock.Now());
  EXPECT_EQ(s.ProximaExecucao, clock.Now().AddMsecs(30'000));
}

// While the first pass is held in the gate, both the tick due at 30 s and a manual RunNow are
// refused. The count stays 1, a log line is written, and the status shows Ignorado. Once the gate
// opens, the following tick runs normally.
TEST_F(ServiceRunnerTest, ATickWhileThePassWorksIsSkippedWithALogLine) {
  Gate gate;
  ServiceRunner runner({TestService([&](ServiceContext&) { gate.Wait(); })}, Options());
  runner.Start();
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));

  clock.Advance(30s);
  runner.Poll();
  EXPECT_FALSE(runner.RunNow("Teste"));  // the menu too
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(Has(Log(), "Execução anterior ainda em andamento; execução ignorada"));
  EXPECT_EQ(StatusOf(runner).Resultado, PassResult::Ignorado);

  gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return Idle(runner); }));
  clock.Advance(30s);
  runner.Poll();
  EXPECT_TRUE(WaitUntil([&] { return passes == 2; }));
}

TEST_F(ServiceRunnerTest, APassOfAnotherProgramOnTheSameServiceIsNotOverlapped) {
  // A second service logging into the same folder is not held up by the first one's lock.
  std::atomic<int> neighbourPasses{0};
  ServiceDefinition neighbour = TestService();
  neighbour.Name = "Vizinho";
  neighbour.Comando = "vizinho";
  neighbour.Executar = [&](ServiceContext&) { ++neighbourPasses; };
  ServiceRunner runner({TestService(), neighbour}, Options());
  const auto lockFolder = scratch / "LOGS" / "TESTE" / ".em-execucao-teste";
  std::filesystem::create_directories(lockFolder);
  {
    // Holding this folder's run lock stands in for a second program. While it is held, Teste's
    // pass is skipped as Ignorado and never counted. After the block releases it, the next tick
    // runs.
    platform::FolderRunLock other(lockFolder);
    ASSERT_TRUE(other.Free());
    runner.Start();
    runner.Poll();
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(runner).Resultado == PassResult::Ignorado; }));
    EXPECT_EQ(passes, 0);
    EXPECT_TRUE(WaitUntil([&] { return neighbourPasses == 1; }));
  }
  clock.Advance(30s);
  runner.Poll();
  EXPECT_TRUE(WaitUntil([&] { return passes == 1; }));
}

// Desligado returns an empty string for on and a reason for off. Start alone already records the
// reason. Traced: at 10:00 IFOOD_ATIVO is false, so ticks record Desligado without running. The
// row is changed through a separate connection, and the tick at 10:01 sees it and runs. The log
// holds one line per change, not one per tick.
TEST_F(ServiceRunnerTest, TheCompanyRowsSwitchDecidesAndItsChangesAreLoggedOnce) {
  ServiceDefinition def = TestService();
  def.Desligado = [](TDM& dm, const DeploymentSettings&) -> std::string {
    return TConfigECommerce(dm).IfoodAtivo ? "" : "iFood desligado na empresa (ifood_ativo)";
  };
  {
    Connection c(Direct());
    Query q(c);
    q.SetSQL("UPDATE EMPRESAS SET IFOOD_ATIVO = FALSE");
    q.ExecSQL();
  }
  ServiceRunner runner({def}, Options());
  runner.Start();
  ASSERT_TRUE(WaitUntil([&] { return !StatusOf(runner).Motivo.empty(); }));
  EXPECT_FALSE(StatusOf(runner).Ligado);
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return Idle(runner); }));
  clock.Advance(30s);
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return Idle(runner); }));
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(StatusOf(runner).Resultado, PassResult::Desligado);

  {
    Connection c(Direct());
    Query q(c);
    q.SetSQL("UPDATE EMPRESAS SET IFOOD_ATIVO = TRUE");
    q.ExecSQL();
  }
  clock.Advance(30s);
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return passes == 1 && Idle(runner); }));
  EXPECT_TRUE(StatusOf(runner).Ligado);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "2026-12-12 10:00:00 - Serviço desligado: iFood desligado na empresa "
                       "(ifood_ativo)",
                       "2026-12-12 10:01:00 - Serviço ligado"}));
}

// Only the first line of the exception's message reaches Detalhe and the log. The failure does not
// stop scheduling: the next tick runs and reports Ok.
TEST_F(ServiceRunnerTest, AThrowingPassIsLoggedAndTheNextTickRunsAgain) {
  ServiceRunner runner({TestService([&](ServiceContext&) {
                         if (passes == 1) throw std::runtime_error("sem resposta\nsegunda linha");
                       })},
                       Options());
  runner.Start();
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return passes == 1 && Idle(runner); }));
  const ServiceStatus failed = StatusOf(runner);
  EXPECT_EQ(failed.Resultado, PassResult::Falhou);
  EXPECT_EQ(failed.Detalhe, "sem resposta");
  EXPECT_TRUE(Has(Log(), "Erro de integração: sem resposta"));

  clock.Advance(30s);
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return passes == 2 && Idle(runner); }));
  EXPECT_EQ(StatusOf(runner).Resultado, PassResult::Ok);
}

// Both services share the interval key and the group PEDIDOS. While Teste is held, Outro is due
// but not started.
TEST_F(ServiceRunnerTest, ServicesOfOneExclusionGroupNeverRunAtOnce) {
  Gate gate;
  ServiceDefinition a = TestService([&](ServiceContext&) { gate.Wait(); });
  a.Exclusivo = "PEDIDOS";
  std::atomic<int> otherPasses{0};
  ServiceDefinition b = TestService();
  b.Name = "Outro";
  b.Comando = "outro";
  b.DirLog = "OUTRO\\";
  b.ChaveIntervalo = "Teste";
  b.Exclusivo = "PEDIDOS";
  b.Executar = [&](ServiceContext&) { ++otherPasses; };
  ServiceRunner runner({a, b}, Options());
  runner.Start();
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));
  runner.Poll();
  EXPECT_EQ(otherPasses, 0);  // due, waiting for the other import

  gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return !StatusOf(runner, "Teste").Executando; }));
  // No clock advance here: Outro stayed due while it waited, so this Poll starts it.
  runner.Poll();  // still due: it runs now, without waiting a whole interval
  EXPECT_TRUE(WaitUntil([&] { return otherPasses == 1; }));
}

// Stop signals the context's stop token and returns true when the pass ends within the limit.
// After it, RunNow refuses to start anything.
TEST_F(ServiceRunnerTest, StopAsksRunningPassesToStopAndWaitsForThem) {
  std::atomic<bool> sawStop{false};
  ServiceRunner runner({TestService([&](ServiceContext& c) {
                         WaitUntil([&] { return c.stop.stop_requested(); }, 20s);
                         sawStop = c.stop.stop_requested();
                       })},
                       Options());
  runner.Start();
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(runner).Executando; }));
  EXPECT_TRUE(runner.Stop(10s));
  EXPECT_TRUE(sawStop);
  EXPECT_FALSE(runner.RunNow("Teste"));  // nothing starts after a stop
}

TEST_F(ServiceRunnerTest, StopIsBoundedWhenAPassDoesNotStop) {
  // Shared so the lambda's copy keeps the gate alive after this test body returns.
  auto gate = std::make_shared<Gate>();
  // The runner outlives the pass that outlives Stop, as the program does when it ends.
  static std::vector<std::unique_ptr<ServiceRunner>> kept;
  kept.push_back(std::make_unique<ServiceRunner>(
      std::vector{TestService([gate](ServiceContext&) { gate->Wait(); })}, Options()));
  ServiceRunner& runner = *kept.back();
  runner.Start();
  runner.Poll();
  ASSERT_TRUE(WaitUntil([&] { return gate->Entered(); }));

  // The pass ignores the stop, so Stop gives up after 100 ms, returns false and logs.
  EXPECT_FALSE(runner.Stop(100ms));
  EXPECT_TRUE(Has(Log(), "O serviço não terminou a tempo; encerrando assim mesmo"));
  gate->Open();
  // The pass ends on the fixture's clock and log folder: it must be over before they go.
  EXPECT_TRUE(WaitUntil([&] { return Idle(runner); }));
}

// A service that is on keeps its connection from one pass to the next; one that is off holds
// none while it waits.
TEST_F(ServiceRunnerTest, OnlyAServiceThatIsOnKeepsItsConnectionBetweenPasses) {
  ServiceDefinition off = TestService();
  off.Name = "Desligado";
  off.Comando = "desligado";
  off.Desligado = [](TDM&, const DeploymentSettings&) { return std::string("sem endereço"); };
  std::atomic<int> made{0};
  ServiceRunnerOptions o = Options();
  // Counts data modules made: keeping one across passes shows as 1, making one per pass as 2.
  o.newDataModule = [&made] {
    ++made;
    auto dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    return dm;
  };
  for (const ServiceDefinition& def : {TestService(), off}) {
    SCOPED_TRACE(def.Name);
    made = 0;
    ServiceRunner runner({def}, o);
    // RunNow works without Start.
    ASSERT_TRUE(runner.RunNow(def.Name));
    ASSERT_TRUE(WaitUntil([&] { return Idle(runner); }));
    ASSERT_TRUE(runner.RunNow(def.Name));
    // Made is also awaited, since the off service's module may be created after the runner first
    // looks idle.
    ASSERT_TRUE(WaitUntil([&] { return Idle(runner) && made > 0; }));
    EXPECT_EQ(made, def.Desligado ? 2 : 1);
  }
}

// RunOnce looks services up by command, not by name. It returns nullopt on success and otherwise a
// text. That text is the exception's message, "<Name> desligado: <reason>", or an unknown-service
// message. Only ok and failing run, so passes is 2. The options map reaches the pass as c.options.
TEST_F(ServiceRunnerTest, RunOnceReportsTheOutcomeOfOnePass) {
  ServiceDefinition failing =
      TestService([](ServiceContext&) { throw std::runtime_error("servidor fora do ar"); });
  failing.Name = "Falha";
  failing.Comando = "falha";
  ServiceDefinition off = TestService();
  off.Name = "Desligado";
  off.Comando = "desligado";
  off.Desligado = [](TDM&, const DeploymentSettings&) { return std::string("sem endereço"); };
  std::map<std::string, std::string> seen;
  ServiceDefinition ok = TestService([&](ServiceContext& c) { seen = c.options; });
  ServiceRunner runner({ok, failing, off}, Options());

  EXPECT_EQ(runner.RunOnce("teste", {{"manual", ""}}), std::nullopt);
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"manual", ""}}));
  EXPECT_EQ(runner.RunOnce("falha"), "servidor fora do ar");
  EXPECT_EQ(runner.RunOnce("desligado"), "Desligado desligado: sem endereço");
  EXPECT_EQ(runner.RunOnce("nenhum"), "Serviço desconhecido: nenhum");
  EXPECT_EQ(passes, 2);
}

}  // namespace
