#include "ServiceRegistry.h"

#include "ecommerce/SiteService.h"
#include "exports/RetaguardaService.h"
#include "exports/TBpoIntegrar.h"
#include "exports/TVendasThread.h"
#include "ifood/IFoodService.h"
#include "sync/SyncService.h"

// In the menu's order: orders first, then the exports and the exchange.
std::vector<ServiceDefinition> RegisteredServices() {
  return {IFoodService(),      IFoodPosService(), SiteService(),      SiteDespachoService(),
          RetaguardaService(), BpoService(),      DashboardService(), SyncService()};
}
