/*
 * Declares the Dashboard service and the passes it offers. Each pass builds a TVendas for the
 * run's context with a window from ten days ago to today. The scheduled run and "Integrar Vendas"
 * take Manual from the "manual" option. "Atualizar Rel. de Vendas" forces Manual so already
 * integrated sales are sent again. "Integrar Total Diário de Vendas" posts the daily sums, and the
 * "de" and "ate" options can replace either bound of the window.
 */
#include "exports/TVendasThread.h"

#include "common/DeploymentSettings.h"
#include "database/TConfigECommerce.h"
#include "exports/TVendas.h"
#include "text/SystemFormat.h"

namespace {

constexpr int kDiasDaJanela = 10;

// The window of a run as "YYYY-MM-DD": ten days ago to today.
void JanelaDeDezDias(TVendas& vendas, const Clock* clock) {
  // With today the 15th, dataIni is the 5th and dataFim the 15th.
  const TDateTime hoje = ClockOr(clock).Now().DatePart();
  vendas.dataIni = FormatDateTime("yyyy-mm-dd", hoje.AddDays(-kDiasDaJanela));
  vendas.dataFim = FormatDateTime("yyyy-mm-dd", hoje);
}

void Totais(ServiceContext& ctx, const Clock* clock) {
  TVendas vendas(ctx.dm, ctx.progress, ctx.stop, clock);
  JanelaDeDezDias(vendas, clock);
  // Either option replaces only its own bound. Its text is passed on as given and later read by
  // DataIso.
  if (const auto de = ctx.options.find("de"); de != ctx.options.end()) vendas.dataIni = de->second;
  if (const auto ate = ctx.options.find("ate"); ate != ctx.options.end()) {
    vendas.dataFim = ate->second;
  }
  vendas.IntegarTotalizarVendas();
}

}  // namespace

// Manual is set whenever the "manual" option is present, whatever its value.
TVendasThread::TVendasThread(ServiceContext& ctx, const Clock* clock)
    : memo(ctx.progress), Manual(ctx.options.contains("manual")), FContext(ctx), FClock(clock) {}

void TVendasThread::Execute() {
  TVendas vendas(FContext.dm, memo, FContext.stop, FClock);
  vendas.Manual = Manual;
  JanelaDeDezDias(vendas, FClock);
  vendas.Executar();
}

ServiceDefinition DashboardService(const Clock* clock) {
  ServiceDefinition d;
  d.Name = "Dashboard";
  d.Comando = "dashboard";
  d.DirLog = "VENDAS\\";
  d.ChaveIntervalo = "Dashboard";
  d.IntervaloPadrao = 10 * 60;
  d.Grupo = "Vendas";
  // Returns why the service must not run; empty text lets it run. The address is checked before
  // the company's flag, so a missing address is reported even when sending is also switched off.
  d.Desligado = [](TDM& dm, const DeploymentSettings& settings) -> std::string {
    if (EnderecoDashboardVendas(settings).empty()) {
      return "Endereço do dashboard de vendas não configurado (Dashboard/URLVendas ou "
             "Dominios/Delivery em implantacao.ini)";
    }
    if (!TConfigECommerce(dm).VendasAtivo) {
      return "Envio de vendas ao dashboard desligado na empresa (integracao_ativo)";
    }
    return {};
  };
  // The scheduled run is the same pass as the "Integrar Vendas" command.
  d.Executar = [clock](ServiceContext& ctx) { TVendasThread(ctx, clock).Execute(); };
  d.Comandos = {
      {"Integrar Vendas", d.Executar},
      {"Atualizar Rel. de Vendas",
       [clock](ServiceContext& ctx) {
         TVendasThread pass(ctx, clock);
         pass.Manual = true;
         pass.Execute();
       }},
      {"Integrar Total Diário de Vendas", [clock](ServiceContext& ctx) { Totais(ctx, clock); }},
  };
  return d;
}
