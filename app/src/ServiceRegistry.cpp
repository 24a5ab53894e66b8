#include "ServiceRegistry.h"

#include "ecommerce/SiteService.h"
#include "exports/RetaguardaService.h"
#include "exports/TBpoIntegrar.h"
#include "exports/TVendasThread.h"
#include "sync/SyncService.h"

std::vector<ServiceDefinition> RegisteredServices() {
  return {SiteService(), SiteDespachoService(), RetaguardaService(),
          BpoService(),  DashboardService(),    SyncService()};
}
