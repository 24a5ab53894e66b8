#pragma once
// iFood's orders as a service of the runner (menu group "iFood", Backup --ifood), every 30 s
// while the company row's ifood_ativo is on and IFood/URL is set and the store does not use the
// POS API (below), never at once with another order import. One pass:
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

// The same service over iFood's older POS API ("iFood (POS API)", Backup --ifood-pos), for a
// store that still takes its orders there: every 30 s while the deployment's IFoodPOS/Ativo and
// the company row's ifood_ativo are on (the Merchant API's service stays off then). Its events
// are PLACED, CANCELLED and CONSUMER_CANCELLATION_REQUESTED; it pushes only the dispatches; its
// log lines go to the log root.
[[nodiscard]] ServiceDefinition IFoodPosService();
