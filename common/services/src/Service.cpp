#include "services/Service.h"
