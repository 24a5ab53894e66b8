#pragma once
// The web back-office product sync as a service of the runner: hourly by default (key
// "Retaguarda" of the section Servicos), "Backup --retaguarda" for one pass, the menu group
// "Retaguarda" (its pass is "Sincronizar Dados"). It may run when Retaguarda/Host is set and the
// store's idLoja is configured in configuracao.ini.

#include "services/Service.h"

[[nodiscard]] ServiceDefinition RetaguardaService();

// One pass: TRetaguardaWeb::Executar on the context's data module, progress and stop. Throws
// when a request or a received product failed (each already logged), so the run is reported.
void SincronizarRetaguarda(ServiceContext& contexto);
