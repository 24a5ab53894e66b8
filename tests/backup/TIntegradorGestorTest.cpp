#include "backup/TIntegradorGestor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "common/TFuncoesIFood.h"
#include "database/TDM.h"
#include "harness/DataModuleTest.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/HttpStandIn.h"

namespace fs = std::filesystem;
using harness::StandInReply;

namespace {

// Prefix of every log line written at the fixed clock time.
constexpr const char* kStamp = "2024-02-02 10:01:00 - ";

class TIntegradorGestorTest : public harness::DataModuleTest {
 protected:
  void SetUp() override {
    settings = harness::FreshDatabase(harness::DatabaseMode::Server, true);
    settings.gestor.URL = web.Url();
    StartDataModule(settings);
  }
  // The day's log lines of a folder ("" is the log root); empty when there is no file.
  [[nodiscard]] std::vector<std::string> LogLines(const std::string& dir) const {
    // An empty dir joins to LOGS/2024-02-02.txt, the root log of the day.
    const fs::path file = scratch / "LOGS" / dir / "2024-02-02.txt";
    return fs::exists(file) ? harness::ReadLines(file) : std::vector<std::string>{};
  }

  harness::ScratchDir scratch;
  harness::HttpStandIn web;
  DeploymentSettings settings;
  harness::ManualClock clock{TDateTime::FromParts(2024, 2, 2, 10, 1)};
  // Disk serial of drive "C", the value each operation is expected to send as serialHD.
  const std::string serial = TFuncoesIFood::NumeroSerieHD("C");
};

// Pairs each operation that sends the cnpj and serialHD query with its endpoint, so one loop
// checks both.
struct Report {
  const char* name;
  void (*operation)(const std::string&, const Clock*);
  const char* path;
};
const Report kCnpjReports[] = {
    {"UltimoBackup", &TIntegradorGestor::UltimoBackup, "/gestor/_ultimoBackup.php"},
    {"AberturaServer", &TIntegradorGestor::AberturaServer, "/gestor/_aberturaServer.php"},
};

TEST_F(TIntegradorGestorTest, CnpjReportsPostTheCnpjDigitsAndTheDiskSerial) {
  for (const Report& r : kCnpjReports) {
    SCOPED_TRACE(r.name);
    web.On("POST", r.path, StandInReply{.Body = "ok"});
    // The count is taken per iteration, so the assertion sees exactly one new request despite the
    // earlier ones.
    const size_t before = web.RequestCount();

    // The trailing backslash names a log folder; its lines are read back from LOGS/BKP.
    r.operation("BKP\\", &clock);

    ASSERT_EQ(web.RequestCount(), before + 1);
    const harness::RecordedRequest request = web.Requests().back();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, r.path);
    EXPECT_EQ(request.Query, "cnpj=12345678000190&serialHD=" + serial);
    EXPECT_EQ(request.Body, "");
    EXPECT_FALSE(request.HasHeader("Content-Type"));
    const std::vector<std::string> log = LogLines("BKP");
    // The URL and status line sits four lines from the end, so at least four lines must exist.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 4],
              kStamp + ("URL: " + web.Url(r.path) + "?" + request.Query + " - Response Code: 200"));
  }
  // Successful requests write nothing to the GESTOR folder.
  EXPECT_TRUE(LogLines("GESTOR").empty());
}

TEST_F(TIntegradorGestorTest, DetalhesFoodPostsTheSwitchesAndTheEmailAsStored) {
  // The email carries a double quote, which the expected body shows unescaped; true and false
  // switches become 1 and 0.
  Exec(
      "update empresas set emp_014 = 'loja\"x@exemplo.com', ifood_ativo = true,"
      " ecommerce_ativo = false, integracao_ativo = true where emp_001 = 1");
  web.On("POST", "/gestor/_detalhesFood.php", StandInReply{.Body = "ok"});

  TIntegradorGestor::DetalhesFood("GESTOR\\", &clock);

  ASSERT_EQ(web.RequestCount(), 1u);
  const harness::RecordedRequest request = web.Requests()[0];
  EXPECT_EQ(request.Path, "/gestor/_detalhesFood.php");
  EXPECT_EQ(request.Query, "serialHD=" + serial);
  const std::string body = R"({"email": "loja"x@exemplo.com","ifood": 1,"site": 0, "vendas": 1})";
  // The body is sent with a trailing CRLF.
  EXPECT_EQ(request.Body, body + "\r\n");
  EXPECT_FALSE(request.HasHeader("Content-Type"));
  const std::string url = web.Url("/gestor/_detalhesFood.php?serialHD=" + serial);
  // DetalhesFood writes its URL and body to the root log under the "AberturaServer:" prefix,
  // whatever folder is passed, while the response lines go to GESTOR.
  EXPECT_EQ(LogLines(""), (std::vector<std::string>{
                              kStamp + ("AberturaServer: " + url),
                              kStamp + ("AberturaServer: " + body),
                          }));
  const std::vector<std::string> gestor = LogLines("GESTOR");
  ASSERT_EQ(gestor.size(), 4u);
  EXPECT_EQ(gestor[0], kStamp + ("URL: " + url + " - Response Code: 200"));
}

TEST_F(TIntegradorGestorTest, AnUnreachableServerIsLoggedByTheClientAndNothingRaises) {
  // No one listens on a free loopback port, so the connection is refused.
  settings.gestor.URL = "http://127.0.0.1:" + std::to_string(harness::FreeLoopbackPort());
  SetDeployment(settings);

  TIntegradorGestor::UltimoBackup("BKP\\", &clock);
  TIntegradorGestor::DetalhesFood("BKP\\", &clock);

  const std::vector<std::string> log = LogLines("BKP");
  // One error line and the two separators per request.
  ASSERT_EQ(log.size(), 6u);
  // Only the stamp of the error line is checked, not its text.
  EXPECT_EQ(log[0].rfind(kStamp, 0), 0u);
  EXPECT_EQ(log[1], "");
  EXPECT_EQ(log[2], "");
  EXPECT_TRUE(LogLines("GESTOR").empty());
}

// A failure before the request (here the company settings) is the operation's own: one line in
// "GESTOR\", no request, nothing raised.
TEST_F(TIntegradorGestorTest, FailuresBeforeTheRequestGoToTheGestorLog) {
  // Without the company table, reading the company settings fails before any request is built.
  Exec("drop table empresas");
  const struct {
    const char* name;
    void (*operation)(const std::string&, const Clock*);
    const char* prefix;
  } cases[] = {
      {"UltimoBackup", &TIntegradorGestor::UltimoBackup, "UltimoBackup"},
      {"AberturaServer", &TIntegradorGestor::AberturaServer, "AberturaServer"},
      {"DetalhesFood", &TIntegradorGestor::DetalhesFood, "AberturaServer ERRO: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.operation("BKP\\", &clock);
    const std::vector<std::string> log = LogLines("GESTOR");
    ASSERT_FALSE(log.empty());
    const std::string expected = kStamp + std::string(c.prefix);
    EXPECT_EQ(log.back().rfind(expected, 0), 0u) << log.back();
    // Something must follow the prefix, the error text.
    EXPECT_GT(log.back().size(), expected.size());
  }
  // Zero requests across all three cases.
  EXPECT_EQ(web.RequestCount(), 0u);
}

}  // namespace
