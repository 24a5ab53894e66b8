/*
 * Defines the service that syncs between databases: its command, log folder, interval setting and
 * default, the switched-off check and the run itself.
 */
#include "sync/SyncService.h"

#include "sync/TSincronizacaoDataBase.h"

ServiceDefinition SyncService() {
  ServiceDefinition d;
  d.Name = "Sincronização entre bases";
  d.Comando = "sincronizar";
  d.DirLog = "SINCRONIZACAO\\";
  d.ChaveIntervalo = "Sincronizacao";
  d.IntervaloPadrao = 5 * 60;
  d.Grupo = "Sincronização";
  // An empty text means the service is on; SyncSwitchedOn also counts as off when the settings
  // query returns no row.
  d.Desligado = [](TDM& dm, const DeploymentSettings&) -> std::string {
    return SyncSwitchedOn(dm) ? std::string()
                              : "Sincronização entre bases desligada na configuração";
  };
  d.Executar = [](ServiceContext& ctx) {
    TSincronizacaoDataBase(ctx.progress).Executar(ctx.dm, ctx.stop);
  };
  return d;
}
