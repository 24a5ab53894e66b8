/*
 * Registers the back-office sync service and runs it. A TRetaguardaWeb for the configured store
 * gets the context's progress view and stop token, and the failures it collects become one
 * runtime_error.
 */
#include "exports/RetaguardaService.h"

#include <stdexcept>
#include <string>

#include "common/DeploymentSettings.h"
#include "exports/TRetaguardaWeb.h"

void SincronizarRetaguarda(ServiceContext& contexto) {
  TRetaguardaWeb web(contexto.dm, LerLojaRetaguarda());
  web.Memo = contexto.progress;
  web.Parar = contexto.stop;
  web.Executar();
  const auto& falhas = web.Falhas();
  if (falhas.empty()) return;
  std::string mensagem = "Sincronização com a retaguarda incompleta: " + falhas.front();
  // Three failures read "...: first (e mais 2)".
  if (falhas.size() > 1) mensagem += " (e mais " + std::to_string(falhas.size() - 1) + ")";
  throw std::runtime_error(mensagem);
}

ServiceDefinition RetaguardaService() {
  ServiceDefinition d;
  d.Name = "Retaguarda";
  d.Comando = "retaguarda";
  d.DirLog = TRetaguardaWeb::kDirLog;
  d.ChaveIntervalo = "Retaguarda";
  d.IntervaloPadrao = 3600;
  d.Grupo = "Retaguarda";
  // An empty string means the service may run; any other text says why it is off.
  d.Desligado = [](TDM&, const DeploymentSettings& settings) -> std::string {
    if (settings.retaguarda.Host.empty()) return "Retaguarda/Host não configurado";
    if (LerLojaRetaguarda().idLoja == -1) return "ID da loja não configurado";
    return {};
  };
  d.Executar = SincronizarRetaguarda;
  return d;
}
