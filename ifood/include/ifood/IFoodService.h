#pragma once
// iFood's orders as a service of the runner (menu group "iFood", Backup --ifood), every 30 s
// while the company row's ifood_ativo is on and IFood/URL is set, never at once with another
// order import. One pass:
//   - polls iFood's events and handles them in order: a placed order is fetched, kept as its
//     record file and imported (one transaction, exactly once), confirmed after the commit when
//     the store accepts automatically, and only then acknowledged; cancellations mark or remove
//     the sale; every other event is logged and acknowledged;
//   - an event whose order could not be imported or confirmed stays unacknowledged, so iFood
//     delivers it again and the next pass retries it; later events of that order wait with it;
//   - then pushes the point of sale's changes (dispatched, ready for pickup, cancelled).
// The pass throws when something was left for the next one, so the status view shows it; an
// order not imported is also a tray balloon ("Pedido iFood <id> não importado: <motivo>") and a
// line in "IFOOD\" at each attempt.

#include "services/Service.h"

[[nodiscard]] ServiceDefinition IFoodService();
