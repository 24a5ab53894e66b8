/*
 * Tests the Retaguarda service definition on top of the back-office fixture. It covers the
 * service's fixed description, the order in which Desligado reports what is missing, and one pass
 * in which the product send succeeds but the list request fails. Each test points the executable's
 * folder at a scratch bin directory, so the configuracao.ini that WriteStore writes is the one the
 * service reads. The destructor clears that override so later tests start without it.
 */
#include "exports/RetaguardaService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "RetaguardaTest.h"
#include "platform/IniFile.h"

namespace {

using ::testing::StartsWith;

class RetaguardaServiceTest : public RetaguardaTest {
 protected:
  RetaguardaServiceTest() {
    // The folder must exist before IniFile can write configuracao.ini into it.
    std::filesystem::create_directories(exeDir);
    platform::OverrideExecutableDir(exeDir);
  }
  ~RetaguardaServiceTest() override { platform::OverrideExecutableDir({}); }

  // Writes the store id and the head-office number under Settings. A negative idLoja counts as no
  // store, as the second test shows.
  void WriteStore(int idLoja, int matriz) {
    IniFile ini(exeDir / "configuracao.ini");
    ini.WriteInteger("Settings", "idLoja", idLoja);
    ini.WriteInteger("Settings", "Matriz", matriz);
  }

  std::filesystem::path exeDir = scratch / "bin";
};

TEST_F(RetaguardaServiceTest, DescribesItself) {
  const ServiceDefinition d = RetaguardaService();
  EXPECT_EQ(d.Name, "Retaguarda");
  EXPECT_EQ(d.Comando, "retaguarda");
  EXPECT_EQ(d.DirLog, "SINCRONIZACAO\\");
  EXPECT_EQ(d.ChaveIntervalo, "Retaguarda");
  EXPECT_EQ(d.IntervaloPadrao, 3600);
  EXPECT_EQ(d.Grupo, "Retaguarda");
  EXPECT_TRUE(d.Comandos.empty());  // "Sincronizar Dados" is the pass itself
}

TEST_F(RetaguardaServiceTest, RunsOnlyWithAHostAndAStoreId) {
  const ServiceDefinition d = RetaguardaService();
  DeploymentSettings s = settings;
  // The host is checked before the store id, so with neither set the host message is the one
  // returned.
  EXPECT_EQ(d.Desligado(dm, s), "Retaguarda/Host não configurado");
  s.retaguarda.Host = "retaguarda.example.com.br";
  EXPECT_EQ(d.Desligado(dm, s), "ID da loja não configurado");  // no configuracao.ini
  WriteStore(-1, 3);
  EXPECT_EQ(d.Desligado(dm, s), "ID da loja não configurado");
  WriteStore(25, 3);
  EXPECT_EQ(d.Desligado(dm, s), "");
}

TEST_F(RetaguardaServiceTest, APassSyncsAndReportsWhatFailed) {
  WriteStore(25, 3);
  AddPendingProducts(2);
  // One host for both schemes: the send (https) reaches the stand-in; the list, asked by plain
  // http of a TLS server, gets no answer and fails the pass.
  settings.retaguarda.Host = "127.0.0.1:" + std::to_string(web.seguro.Port());
  SetDeployment(settings);
  harness::ProgressRecorder pane;
  ServiceContext context{.dm = dm, .progress = &pane, .stop = {}, .options = {}, .notify = {}};

  try {
    RetaguardaService().Executar(context);
    ADD_FAILURE() << "the pass should have failed";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), StartsWith("Sincronização com a retaguarda incompleta: Erro ao executar "
                                     "requisição: "));
  }
  // Only the https send reached the server, yet both pending products are marked sent even though
  // the pass then failed on the list request.
  ASSERT_EQ(web.Envios().size(), 1U);
  EXPECT_EQ(Count("ENVIADO_SYNC = 'S'"), 2);
  EXPECT_FALSE(pane.Lines().empty());
}

}  // namespace
