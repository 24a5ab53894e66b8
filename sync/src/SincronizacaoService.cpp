/*
 * Builds the service definition of the sync between databases: its command, log folder, interval
 * setting with its default, the check for being switched off, and the run.
 */
#include "sync/SincronizacaoService.h"

#include "sync/TSincronizacaoDataBase.h"

ServiceDefinition SincronizacaoService() {
  ServiceDefinition d;
  d.Name = "Sincronização entre bases";
  d.Comando = "sincronizar";
  d.DirLog = "SINCRONIZACAO\\";
  d.ChaveIntervalo = "Sincronizacao";
  d.IntervaloPadrao = 5 * 60;
  d.Grupo = "Sincronização";
  d.Desligado = [](TDM& dm, const DeploymentSettings&) -> std::string {
    return SincronizacaoLigada(dm) ? std::string()
                                   : "Sincronização entre bases desligada na configuração";
  };
  // Each run builds a fresh TSincronizacaoDataBase on the context's progress view and passes it
  // the context's stop token.
  d.Executar = [](ServiceContext& ctx) {
    TSincronizacaoDataBase(ctx.progress).Executar(ctx.dm, ctx.stop);
  };
  return d;
}
