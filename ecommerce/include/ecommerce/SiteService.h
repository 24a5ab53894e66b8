#pragma once
// The shop's site as services of the runner (menu group "Site"), both running while the company
// row's ecommerce_ativo is on and a site address is set:
//   - "Site": one Integrar every 30 s (Backup --site, "Integrar site"), never at once with
//     another order import;
//   - "SiteDespacho": one BuscarDespacho every 60 s (Backup --site-despacho, "Despachar").
// A pass throws when an order was not imported, the order list could not be read or a dispatch
// was not recorded; each of those is also its own line in "SITE\".

#include "services/Service.h"

// Commands: "TESTE SITE" (options "pedido", "cliente" and "itens", each falling back to "texto",
// the log pane's whole text), "Abrir loja no site" and "Fechar loja no site" (both show the
// store's state at the site afterwards).
[[nodiscard]] ServiceDefinition SiteService();
[[nodiscard]] ServiceDefinition SiteDespachoService();
