#include "ServiceRegistry.h"

std::vector<ServiceDefinition> RegisteredServices() {
  std::vector<ServiceDefinition> services;
  return services;
}
