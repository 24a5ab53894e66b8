/*
 * Checks the sync service's definition: its command, log folder, interval key, default of 300
 * seconds and group. It also checks the switch text read from the store's settings. Then it runs
 * one pass straight through Executar, with a context built by hand.
 */
#include "sync/SyncService.h"

#include <gtest/gtest.h>

#include "SyncTest.h"
#include "common/DeploymentSettings.h"

namespace {

namespace fs = std::filesystem;

class SyncServiceTest : public synctest::SyncTest {};

TEST_F(SyncServiceTest, RunsEveryFiveMinutesWhileTheStoresSwitchIsOn) {
  const ServiceDefinition d = SyncService();
  EXPECT_EQ(d.Comando, "sincronizar");
  EXPECT_EQ(d.DirLog, "SINCRONIZACAO\\");
  EXPECT_EQ(d.ChaveIntervalo, "Sincronizacao");
  EXPECT_EQ(d.IntervaloPadrao, 300);
  EXPECT_EQ(d.Grupo, "Sincronização");

  A.LigarSincronizacao(false);
  EXPECT_EQ(d.Desligado(*A.dm, settings), "Sincronização entre bases desligada na configuração");
  A.LigarSincronizacao();
  EXPECT_EQ(d.Desligado(*A.dm, settings), "");

  // One pass on the context's own data module, with its progress view.
  A.IncluirCategoria(1, "Bebidas");
  A.IncluirDestino("Loja B", Pasta("paraB").string(), "");
  harness::ProgressRecorder memo;
  ServiceContext ctx{.dm = *A.dm, .progress = &memo, .stop = {}, .options = {}, .notify = {}};
  d.Executar(ctx);
  EXPECT_EQ(Arquivos(Pasta("paraB")).size(), 1u);
  EXPECT_EQ(EmOrdem(memo).back(), "Sincronização de dados entre bases concluido");
}

}  // namespace
