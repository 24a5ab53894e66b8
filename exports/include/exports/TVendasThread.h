#pragma once
// One pass of the sales dashboard upload, as the services frame runs it: on the frame's worker
// thread, with the run's own data module (never the window's connection), over the last ten days
// and today. Progress lines go to the context's view, which carries them to the window.
//
//   TVendasThread(ctx).Execute();   // ctx.options "manual" sends the whole window again

#include "common/ProgressView.h"
#include "services/Service.h"
#include "text/Clock.h"

class TVendasThread {
 public:
  explicit TVendasThread(ServiceContext& ctx, const Clock* clock = nullptr);

  ProgressView* memo;
  bool Manual;

  // The whole run: a TVendas over the window, Executar. Throws what it throws.
  void Execute();

 private:
  ServiceContext& FContext;
  const Clock* FClock;
};

// The dashboard as the runner sees it: key "Dashboard", every 10 minutes by default, on while the
// company row's integracao_ativo is on and a dashboard address is set; "Backup --dashboard
// [--manual]"; menu commands "Integrar Vendas", "Atualizar Rel. de Vendas" (the whole window
// again) and "Integrar Total Diário de Vendas" (options de/ate, else the last ten days). `clock`
// gives "today" (null: the system's).
[[nodiscard]] ServiceDefinition DashboardService(const Clock* clock = nullptr);
