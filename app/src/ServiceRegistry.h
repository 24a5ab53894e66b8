#pragma once
// Every integration service the agent carries, as its subsystem describes it. The window, the
// headless mode and the one-shot commands all run this list.

#include <vector>

#include "services/Service.h"

std::vector<ServiceDefinition> RegisteredServices();
