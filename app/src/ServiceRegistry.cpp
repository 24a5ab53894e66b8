#include "ServiceRegistry.h"

#include "exports/RetaguardaService.h"
#include "ifood/IFoodService.h"

std::vector<ServiceDefinition> RegisteredServices() {
  return {RetaguardaService(), IFoodService()};
}
