#include "ServiceRegistry.h"

#include "exports/RetaguardaService.h"

std::vector<ServiceDefinition> RegisteredServices() { return {RetaguardaService()}; }
