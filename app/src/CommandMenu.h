#pragma once
// The window's menu of commands, in groups ("Backup", "iFood", "Site", "Retaguarda",
// "Funções BPO", "Vendas", "Sincronização", "Sistema"), shown from the left bar's "Menu" entry
// and from the tray icon. An entry runs a window operation, one pass of an integration service,
// or one of a service's commands. An entry whose service is not in this version, or is switched
// off, is disabled and its tooltip says why; the menu follows the services' status.
//
//   CommandMenu menu(services, {{"Image7Click", [&] { Image7Click(); }}, ...}, this);
//   tray->setContextMenu(menu.Menu());

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class ServicesHost;

// Window operations by name (the system's names: "Image7Click", "ExecutarBackupFtp"...).
using WindowOperations = std::map<std::string, std::function<void()>>;

class CommandMenu final : public QObject {
  Q_OBJECT

 public:
  // `services` may be null (no services: their entries are disabled).
  CommandMenu(ServicesHost* services, WindowOperations operations, QWidget* parent);
  ~CommandMenu() override;

  [[nodiscard]] QMenu* Menu() const { return FMenu; }
  // The action of a group's entry, or null.
  [[nodiscard]] QAction* Find(const std::string& group, const std::string& caption) const;
  // Enabled state and tooltips from the services' status and the operations at hand.
  void Refresh();

  static constexpr const char* kIndisponivel = "Ainda não disponível nesta versão";

 private:
  struct Item;
  void Trigger(const Item& item);

  ServicesHost* FServices;
  WindowOperations FOperations;
  QMenu* FMenu;
  std::vector<std::unique_ptr<Item>> FItems;
};
