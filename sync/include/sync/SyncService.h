#pragma once
// The store-to-store exchange as a service of the runner: every 5 minutes by default (key
// "Sincronizacao" of the section Servicos), while the store's switch SICRONIZACAO_DADOS is on;
// "Backup --sincronizar" runs one pass. Its menu group is "Sincronização".

#include "services/Service.h"

[[nodiscard]] ServiceDefinition SyncService();
