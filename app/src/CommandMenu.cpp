/*
 * Builds the agent's command menu from the static table kEntries, with one submenu per group, and
 * keeps each action's enabled state and tooltip in step with what can run. An entry is a window
 * operation looked up by name in the operations map, a one-shot run of a service named by its
 * word, or a named command of such a service. Refresh works out a reason string for every action,
 * enabling the action only when the reason is empty and showing the reason as its tooltip. It runs
 * at construction, whenever the menu is about to show and on each service status change. Trigger
 * then dispatches a chosen action by its kind.
 */
#include "CommandMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "ServicesHost.h"
#include "common/DeploymentSettings.h"

namespace {

// The kind decides the dispatch. Window calls the operation named by Alvo, Pass runs the service
// whose one-shot word is Alvo, and Command runs Comando on that service.
enum class Kind { Window, Pass, Command };

struct Entry {
  const char* Grupo;
  const char* Caption;
  const char* Objeto;  // the system's name of the command, where it has one
  Kind What;
  const char* Alvo;     // the window operation, or the service's one-shot word
  const char* Comando;  // the service's command (Kind::Command)
};

// Every command with an effect, grouped; the captions are the system's.
constexpr Entry kEntries[] = {
    {"Backup", "Backup", "Image8", Kind::Window, "Image7Click", nullptr},
    {"Backup", "Fazer Backup", "btnBkp", Kind::Window, "ExecutarBackupFtp", nullptr},
    {"Backup", "Configurar", "Label6", Kind::Window, "Label6Click", nullptr},
    {"iFood", "Integrar pedidos iFood", "dxBarLargeButton1", Kind::Pass, "ifood", nullptr},
    {"iFood", "Integrar pedidos iFood (POS API)", "IntegrarPedidosIFoodPOS", Kind::Pass,
     "ifood-pos", nullptr},
    {"Site", "Integrar site", "dxBarButton2Site", Kind::Pass, "site", nullptr},
    {"Site", "Despachar", "dxbrlrgbtn2", Kind::Pass, "site-despacho", nullptr},
    {"Site", "TESTE SITE", "BitBtn1", Kind::Window, "TestarIntegracaoSite", nullptr},
    {"Site", "Abrir loja no site", "AbrirLojaSite", Kind::Command, "site", "Abrir loja no site"},
    {"Site", "Fechar loja no site", "FecharLojaSite", Kind::Command, "site", "Fechar loja no site"},
    {"Retaguarda", "Sincronizar Dados", "dxBarButton6", Kind::Pass, "retaguarda", nullptr},
    {"Retaguarda", "ID da loja", "Image3", Kind::Window, "Image3Click", nullptr},
    {"Funções BPO", "Enviar TUDO", "EnviarTudoBPO", Kind::Pass, "bpo", nullptr},
    {"Funções BPO", "Enviar Período", "EnviarPeriodoBPO", Kind::Window, "EnviarPeriodoBPO",
     nullptr},
    {"Funções BPO", "Enviar Produtos", "EnviarProdutosBPO", Kind::Command, "bpo",
     "Enviar Produtos"},
    {"Funções BPO", "Enviar Comprovantes", "EnviarComprovantesBPO", Kind::Command, "bpo",
     "Enviar Comprovantes"},
    {"Funções BPO", "Enviar Movimento CAIXA", "EnviarCaixaBPO", Kind::Command, "bpo",
     "Enviar Movimento CAIXA"},
    {"Vendas", "Integrar Vendas", "dxBarButton2", Kind::Pass, "dashboard", nullptr},
    {"Vendas", "Atualizar Rel. de Vendas", "btnAtualizarRelVendas", Kind::Command, "dashboard",
     "Atualizar Rel. de Vendas"},
    {"Vendas", "Integrar Total Diário de Vendas", "dxBarAtualizarRelVendas", Kind::Command,
     "dashboard", "Integrar Total Diário de Vendas"},
    {"Sincronização", "Sincronizar", "btnSincronizar", Kind::Pass, "sincronizar", nullptr},
    {"Sincronização", "Configurações", "dxBarLargeButton8", Kind::Window, "dxBarLargeButton8Click",
     nullptr},
    {"Sistema", "Verificar atualização", "Button3", Kind::Window, "Button3Click", nullptr},
    {"Sistema", "Reiniciar", "SpeedButton1", Kind::Window, "btnConfigClick", nullptr},
    {"Sistema", "Iniciar Automaticamente?", "dxBarLargeButton7", Kind::Window,
     "AlternarInicioAutomatico", nullptr},
    {"Sistema", "Sair", "dxBarLargeButton4", Kind::Window, "dxBarLargeButton4Click", nullptr},
};

// Window operations that belong to a service: offered only while the service may run.
const std::map<std::string, std::string> kOperationService = {{"TestarIntegracaoSite", "site"},
                                                              {"EnviarPeriodoBPO", "bpo"}};

// The store ID dialog needs only the back-office's address: the ID it saves is what switches
// the back-office sync on.
std::string StoreIdReason() {
  // An empty reason means available; any other text disables the action and becomes its tooltip.
  return Deployment().retaguarda.Host.empty() ? "Retaguarda/Host não configurado" : "";
}

}  // namespace

// Each item is heap-allocated, so the raw pointer captured by its triggered lambda stays valid as
// FItems grows.
struct CommandMenu::Item {
  const Entry* Def;
  QAction* Action;
};

CommandMenu::CommandMenu(ServicesHost* services, WindowOperations operations, QWidget* parent)
    : QObject(parent), FServices(services), FOperations(std::move(operations)) {
  // The menu is parented to the widget, which therefore owns and deletes it.
  FMenu = new QMenu(parent);
  FMenu->setObjectName("menuComandos");
  FMenu->setToolTipsVisible(true);
  std::map<std::string, QMenu*> groups;
  for (const Entry& e : kEntries) {
    // The reference points into the map, so the first entry of a group creates its submenu and
    // later entries reuse it; submenus appear in the order their groups first occur in the table.
    QMenu*& group = groups[e.Grupo];
    if (!group) {
      group = FMenu->addMenu(QString::fromUtf8(e.Grupo));
      group->setToolTipsVisible(true);
    }
    QAction* action = group->addAction(QString::fromUtf8(e.Caption));
    action->setObjectName(QString::fromLatin1(e.Objeto));
    FItems.push_back(std::make_unique<Item>(Item{&e, action}));
    connect(action, &QAction::triggered, this,
            [this, item = FItems.back().get()] { Trigger(*item); });
  }
  connect(FMenu, &QMenu::aboutToShow, this, &CommandMenu::Refresh);
  // Without a services host, Refresh returns kIndisponivel for every service-backed entry, so
  // those stay disabled; only window operations can be enabled.
  if (FServices) connect(FServices, &ServicesHost::StatusChanged, this, &CommandMenu::Refresh);
  // The first refresh sets states before the menu is ever shown, so actions returned by Find are
  // already right.
  Refresh();
}

CommandMenu::~CommandMenu() = default;

// Searches linearly by group and caption, returns the first match, and returns nullptr when
// nothing matches.
QAction* CommandMenu::Find(const std::string& group, const std::string& caption) const {
  for (const auto& item : FItems) {
    if (group == item->Def->Grupo && caption == item->Def->Caption) return item->Action;
  }
  return nullptr;
}

void CommandMenu::Refresh() {
  const std::vector<ServiceStatus> status =
      FServices ? FServices->Status() : std::vector<ServiceStatus>();
  // Why the service named by its one-shot word may not run now; empty when it may.
  auto serviceReason = [&](const std::string& comando) -> std::string {
    // A service not found by its word makes the action unavailable. A service that is found but
    // missing from the status list gets no reason, because only a listed, switched-off status
    // produces one.
    const ServiceDefinition* def = FServices ? FServices->FindByComando(comando) : nullptr;
    if (!def) return kIndisponivel;
    for (const ServiceStatus& s : status) {
      if (s.Name == def->Name && !s.Ligado) return "Desligado: " + s.Motivo;
    }
    return {};
  };
  for (const auto& item : FItems) {
    const Entry& e = *item->Def;
    std::string reason;
    switch (e.What) {
      case Kind::Window: {
        // Checked first, so an operation the window did not register stays disabled whatever its
        // other rules say.
        if (!FOperations.contains(e.Alvo)) {
          reason = kIndisponivel;
        } else if (std::string(e.Alvo) == "Image3Click") {
          reason = StoreIdReason();
        } else if (const auto it = kOperationService.find(e.Alvo); it != kOperationService.end()) {
          reason = serviceReason(it->second);
        }
        break;
      }
      case Kind::Pass:
        reason = serviceReason(e.Alvo);
        break;
      case Kind::Command: {
        // The service's own reason comes first. kIndisponivel is set only when the service may run
        // but lists no command with this caption; for example, "Abrir loja no site" stays disabled
        // if the site service's Comandos lack that caption.
        reason = serviceReason(e.Alvo);
        const ServiceDefinition* def = FServices ? FServices->FindByComando(e.Alvo) : nullptr;
        bool known = false;
        if (def) {
          for (const ServiceCommand& c : def->Comandos) known = known || c.Caption == e.Comando;
        }
        if (reason.empty() && !known) reason = kIndisponivel;
        break;
      }
    }
    // The tooltip is set even when the reason is empty, which clears a reason left by an earlier
    // refresh.
    item->Action->setEnabled(reason.empty());
    item->Action->setToolTip(QString::fromStdString(reason));
  }
}

void CommandMenu::Trigger(const Item& item) {
  const Entry& e = *item.Def;
  switch (e.What) {
    case Kind::Window:
      // Trigger does not re-check the reason, so each branch only makes sure its target exists
      // before calling it.
      if (const auto it = FOperations.find(e.Alvo); it != FOperations.end()) it->second();
      break;
    case Kind::Pass:
      if (FServices) FServices->RunNow(e.Alvo);
      break;
    case Kind::Command:
      if (FServices) FServices->RunNow(e.Alvo, e.Comando);
      break;
  }
}
