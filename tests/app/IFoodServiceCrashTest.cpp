// `Backup --ifood` killed at random moments: every order is still exactly one whole sale, and
// iFood never hears "confirmed" for an order the shop does not have.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "harness/ChildProcess.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/IFoodStandIn.h"
#include "text/Currency.h"
#include "text/SystemFormat.h"

namespace {

namespace fs = std::filesystem;
using harness::IFoodEndpoint;

// Orders fed to the agent; with every tenth order's extra event, there are 220 events to
// acknowledge.
constexpr int kPedidos = 200;
// Runs killed on purpose; later runs go to completion.
constexpr int kQuedas = 6;

// Totals that the sale rows for one order must add up to, built while its document is written.
struct Esperado {
  Currency itens;       // the sum of the item rows
  Currency pagamentos;  // the sum of the payment rows
  int linhas = 0;       // item rows
};

// Fixed-width id: for n = 7 it is d0000007-0000-4000-8000-000000000007, 36 characters, within the
// 40-byte buffer.
std::string IdDoPedido(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "d%07d-0000-4000-8000-%012d", n, n);
  return id;
}

// Order n: n % 3 + 1 items of two units, one with an add-on, paid by card and in cash.
std::string Documento(int n, Esperado& esperado) {
  const std::string id = IdDoPedido(n);
  std::string itens;
  // For n = 4 there are two items, 4.25 and 5.25 each; times two they give 8.50 and 10.50, and the
  // add-on adds 3. So itens is 22.00 over 3 rows, and pagamentos is 10 + 4 = 14.
  for (int i = 1; i <= n % 3 + 1; ++i) {
    const Currency preco = Currency::FromInt(3 + i) + Currency::Parse("0.25");
    if (i > 1) itens += ",";
    itens += R"({"id":"it-)" + std::to_string(n) + "-" + std::to_string(i) +
             R"(","name":"Produto )" + std::to_string(i) + R"(","externalCode":"7)" +
             std::to_string(i) + R"(","quantity":2,"unitPrice":)" + preco.ToString() +
             R"(,"price":)" + (preco * 2).ToString() + R"(,"options":[)";
    esperado.itens += preco * 2;
    ++esperado.linhas;
    if (i == 1) {
      itens += R"({"id":"op-)" + std::to_string(n) +
               R"(","name":"Molho extra","externalCode":"80","quantity":1,"unitPrice":1.5,)"
               R"("addition":0,"price":1.5})";
      esperado.itens += Currency::Parse("3");
      ++esperado.linhas;
    }
    itens += "]}";
  }
  esperado.pagamentos = Currency::FromInt(10) + Currency::FromInt(n);
  return R"({"id":")" + id + R"(","displayId":")" + std::to_string(5000 + n) +
         R"(","orderType":"DELIVERY","orderTiming":"IMMEDIATE",)"
         R"("merchant":{"id":"m-1","name":"Loja"},)"
         R"("customer":{"id":"1","name":"Cliente )" +
         std::to_string(n % 17) + R"(","phone":{"number":"0800 700 1234","localizer":")" +
         std::to_string(n % 17) + R"("}},"items":[)" + itens +
         R"(],"delivery":{"deliveredBy":"MERCHANT","deliveryDateTime":"2026-12-10T17:40:00Z"},)"
         R"("total":{"deliveryFee":0,"orderAmount":20},)"
         R"("payments":{"methods":[{"value":10,"method":"CREDIT","type":"ONLINE"},)"
         R"({"value":)" +
         std::to_string(n) + R"(,"method":"CASH","type":"OFFLINE"}]}})";
}

// Each test gets a fresh server database with the store's iFood switched on and a token, a copy of
// the agent in scratch/bin, and a deployment file pointing it at the database and at the test's
// iFood server.
class IFoodServiceCrashTest : public ::testing::Test {
 protected:
  IFoodServiceCrashTest() {
    SetDeployment(settings);
    dm.DataModuleCreate();
    Exec(
        "UPDATE EMPRESAS SET IFOOD_ATIVO = TRUE, IFOOD_MERCHANTID = 'm-1', IFOOD_TOKEN = "
        "'at-loja', IFOOD_VALIDADE = '2100-01-01 00:00:00' WHERE EMP_001 = 1");
    ifood.SetClient("cliente", "segredo");
    ifood.SetMerchant("m-1", "[]");
    ifood.AcceptAccessToken("at-loja");
    // The agent beside its own configuracao.ini: the store accepts orders automatically.
    fs::create_directories(scratch / "bin");
    std::error_code ec;
    // If the hard link cannot be made, ec is set and the executable is copied instead.
    fs::create_hard_link(BACKUP_EXECUTABLE, scratch / "bin" / "Backup", ec);
    if (ec) fs::copy_file(BACKUP_EXECUTABLE, scratch / "bin" / "Backup");
    harness::WriteFile(scratch / "bin" / "configuracao.ini",
                       "[GERAL]\nINTEGRACAO_ACEITA_AUTOMATICO=1\n");
    harness::WriteFile(deploymentFile, "[Produto]\nPasta=" + settings.produto.Pasta.string() +
                                           "\n[Firebird]\nServidor=" + settings.firebird.Servidor +
                                           "\nSenha=" + settings.firebird.Senha +
                                           "\n[IFood]\nURL=" + ifood.BaseUrl() +
                                           "\nClientId=cliente\nClientSecret=segredo\n");
  }
  // Restores default deployment settings so this test's global settings do not reach the next
  // test.
  ~IFoodServiceCrashTest() override { SetDeployment(DeploymentSettings{}); }

  void Exec(const std::string& sql) {
    Query q(dm.conexao);
    q.SetSQL(sql);
    q.ExecSQL();
  }

  // The child is not killed with the test process, and its output goes to saida.txt, which is
  // printed if the events are never all acknowledged.
  harness::ChildProcess::Options Agente() const {
    return {.Args = {(scratch / "bin" / "Backup").string(), "--ifood"},
            .ExtraEnv = {{"IMPLANTACAO_INI", deploymentFile.string()}},
            .OutputFile = scratch / "saida.txt",
            .RunAsUser = {},
            .DieWithParent = false};
  }

  // Declared first: deploymentFile below is built from scratch, and members are initialised in
  // declaration order.
  harness::ScratchDir scratch;
  DeploymentSettings settings = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  fs::path deploymentFile = scratch / "implantacao.ini";
  harness::IFoodStandIn ifood;
  TDM dm;
};

TEST_F(IFoodServiceCrashTest, EveryOrderIsOneWholeSaleAfterTheAgentWasKilledAtRandom) {
  std::map<std::string, Esperado> esperados;
  std::set<std::string> eventos;
  for (int n = 1; n <= kPedidos; ++n) {
    Esperado& esperado = esperados[IdDoPedido(n)];
    const std::string documento = Documento(n, esperado);
    ifood.AddOrder(IdDoPedido(n), documento);
    const std::string evento = "ev-" + std::to_string(n);
    // Some events come twice in one answer, some again after their acknowledgment.
    ifood.AddEvent({.Id = evento, .OrderId = IdDoPedido(n)}, n % 7 == 0 ? 1 : 0);
    eventos.insert(evento);
    // Every tenth order also gets a second event under its own id, so the agent sees that order
    // twice; both ids must be acknowledged.
    if (n % 10 == 0) {
      ifood.AddEvent({.Id = evento + "-bis", .OrderId = IdDoPedido(n)});
      eventos.insert(evento + "-bis");
    }
  }
  ifood.SetPollingLimit(40);

  // Whenever iFood hears "confirmed", the order's sale must already be committed.
  std::mutex checagem;
  // A second data module with its own connection, used from the request callback without touching
  // dm.
  TDM observador;
  observador.DataModuleCreate();
  std::vector<std::string> confirmadosSemVenda;
  // For every confirmation sent to iFood, the order must already have exactly one committed sale,
  // counted over the separate connection.
  ifood.Observe([&](const harness::RecordedRequest& r) {
    if (harness::IFoodStandIn::EndpointOf(r) != IFoodEndpoint::Confirm) return;
    std::lock_guard lock(checagem);
    Query q(observador.conexao);
    q.SetSQL("SELECT COUNT(*) FROM VENDA WHERE PEDIDO_IFOOD = :P");
    q.ParamByName("P").SetString(harness::IFoodStandIn::OrderIdOf(r));
    q.Open();
    if (q.Fields(0).AsLargeInt() != 1) {
      confirmadosSemVenda.push_back(harness::IFoodStandIn::OrderIdOf(r));
    }
  });

  // Both are sorted sets, so std::includes tells whether every event id is among the acknowledged
  // ones; repeated acknowledgments collapse.
  const auto todosReconhecidos = [&] {
    const auto acks = ifood.Acknowledged();
    const std::set<std::string> reconhecidos(acks.begin(), acks.end());
    return std::includes(reconhecidos.begin(), reconhecidos.end(), eventos.begin(), eventos.end());
  };
  std::mt19937 acaso(std::random_device{}());
  int quedas = 0;
  int execucoes = 0;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(50);
  // Agents are started one after another until every event is acknowledged or 50 seconds pass.
  while (!todosReconhecidos() && std::chrono::steady_clock::now() < limite) {
    ++execucoes;
    const std::size_t antes = ifood.Requests().size();
    harness::ChildProcess agente(Agente());
    if (quedas < kQuedas) {
      // Killed after a random number of requests: before, during or after an import, a
      // confirmation or an acknowledgment.
      const std::size_t depois = antes + std::uniform_int_distribution<std::size_t>(2, 60)(acaso);
      // The kill point is drawn per run: a run starting at 100 requests with a draw of 37 waits
      // for 137 requests or for the agent to exit, at most 30 seconds.
      harness::WaitUntil([&] { return ifood.Requests().size() >= depois || !agente.Running(); },
                         std::chrono::seconds(30));
      // Only runs still alive are killed and counted.
      if (agente.Running()) {
        ::kill(agente.Pid(), SIGKILL);
        ++quedas;
      }
    }
    agente.Wait(std::chrono::seconds(30));
  }
  ASSERT_TRUE(todosReconhecidos()) << execucoes << " execuções\n"
                                   << harness::ReadFile(scratch / "saida.txt");
  EXPECT_GE(quedas, 5);

  // Each order is one sale, with all its rows; sums equal the documents.
  Query q(dm.conexao);
  // One row per order id: how many sales carry it, and, for its highest sale id, the item row
  // count, the item total from ITE_005 and the payment total.
  q.SetSQL(
      "SELECT V.PEDIDO_IFOOD, COUNT(DISTINCT V.VEN_001), "
      "(SELECT COUNT(*) FROM VENDAITEM I WHERE I.VEN_001 = MAX(V.VEN_001)), "
      "(SELECT SUM(I.ITE_005) FROM VENDAITEM I WHERE I.VEN_001 = MAX(V.VEN_001)), "
      "(SELECT SUM(P.VALOR) FROM VENDA_PAG_ANTECIPADO P WHERE P.ID_VENDA = MAX(V.VEN_001)) "
      "FROM VENDA V GROUP BY V.PEDIDO_IFOOD");
  q.Open();
  std::set<std::string> vendidos;
  for (; !q.Eof(); q.Next()) {
    const std::string pedido = q.Fields(0).AsString();
    SCOPED_TRACE(pedido);
    // A sale for an order id that was never fed fails here.
    ASSERT_TRUE(esperados.contains(pedido));
    vendidos.insert(pedido);
    const Esperado& e = esperados[pedido];
    EXPECT_EQ(q.Fields(1).AsLargeInt(), 1);
    EXPECT_EQ(q.Fields(2).AsLargeInt(), e.linhas);
    EXPECT_EQ(q.Fields(3).AsCurrency(), e.itens);
    EXPECT_EQ(q.Fields(4).AsCurrency(), e.pagamentos);
  }
  // Equal counts, together with the check above, mean every order has a sale.
  EXPECT_EQ(vendidos.size(), esperados.size());
  std::lock_guard lock(checagem);
  // The message calling front() is only evaluated when the check fails, when the vector is not
  // empty.
  EXPECT_TRUE(confirmadosSemVenda.empty()) << confirmadosSemVenda.front();
  // Every order was confirmed at iFood at least once.
  const auto confirmados = ifood.Confirmed();
  // Duplicates are collapsed, so an order confirmed more than once still counts once.
  EXPECT_EQ(std::set<std::string>(confirmados.begin(), confirmados.end()).size(), esperados.size());
}

}  // namespace
