#pragma once
// An integration service as the runner sees it. Each subsystem describes its service once
// (name, log folder, switch, interval, one pass, menu commands) and the runner of the window and
// of headless mode runs it: on its timer, from the menu, and as "Backup --<Comando>".
//
// A pass runs on a worker thread with a data module of its own (ServiceContext::dm, its own
// connection): it never touches DM(). It reports failure by throwing; the runner logs
// "Erro de integração: " + the message in the service's folder and runs the next tick as usual.
// A pass checks ServiceContext::stop at its safe points (between orders, between files) and
// returns early when a stop was asked.

#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

class TDM;
class ProgressView;
struct DeploymentSettings;

struct ServiceContext {
  TDM& dm;                           // this run's own data module
  ProgressView* progress = nullptr;  // progress lines; null = nobody is watching
  std::stop_token stop;              // asked to stop: end at the next safe point
  // Options of the one-shot command ("--de" -> "2026-01-31", "--manual" -> ""), or set by a
  // menu command's dialog.
  std::map<std::string, std::string> options;
  // A short notice for the user (the tray balloon); may be empty.
  std::function<void(const std::string&)> notify;
};

// A command of the menu that runs through the runner (worker thread, the service's lock).
struct ServiceCommand {
  std::string Caption;  // the menu item's text, e.g. "Enviar Produtos"
  std::function<void(ServiceContext&)> Run;
};

struct ServiceDefinition {
  std::string Name;                  // shown in the status view and menus, e.g. "iFood"
  std::string Comando;               // "ifood": the one-shot command Backup --ifood
  std::string DirLog;                // the log folder as GravarLog takes it, e.g. "IFOOD\\"
  std::string ChaveIntervalo;        // key in the deployment section Servicos, e.g. "IFood"
  std::int32_t IntervaloPadrao = 0;  // seconds; 0 = no timer
  std::string Grupo;                 // the menu group, e.g. "iFood", "Site", "Funções BPO"
  // Services with the same non-empty key never run at once (e.g. the order imports, which write
  // the same sale tables); a due tick waits for the other one to end.
  std::string Exclusivo;
  // Why the service may not run now (its company-row switch, a missing host), or empty when it
  // may. Runs on the pass's worker thread, with the run's own data module.
  std::function<std::string(TDM&, const DeploymentSettings&)> Desligado;
  // One pass; throws on failure.
  std::function<void(ServiceContext&)> Executar;
  // Further menu commands of the service (besides "run one pass now").
  std::vector<ServiceCommand> Comandos;
};
