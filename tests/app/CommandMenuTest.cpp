/*
 * Checks the command menu the window builds: the groups and captions of kMenu in order, and which
 * commands are enabled, with what tooltips, when no service backs them. It also checks how service
 * definitions handed in through ServicesHost switch commands on or off, run a pass and fill the
 * status grid, and how the site test and the period dialog reach their service as ctx.options. A
 * plain test then checks the four texts DescribeServiceStatus gives for a status.
 */
#include "CommandMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ServiceStatusView.h"
#include "ServicesHost.h"
#include "WindowTest.h"

using namespace std::chrono_literals;

namespace {

// One submenu: its title and its action captions in display order.
struct Group {
  const char* name;
  std::vector<const char*> captions;
};

// The whole expected menu; the first test compares the titles and looks up every caption through
// Commands().Find.
const std::vector<Group> kMenu = {
    {"Backup", {"Backup", "Fazer Backup", "Configurar"}},
    {"iFood", {"Integrar pedidos iFood"}},
    {"Site",
     {"Integrar site", "Despachar", "TESTE SITE", "Abrir loja no site", "Fechar loja no site"}},
    {"Retaguarda", {"Sincronizar Dados", "ID da loja"}},
    {"Funções BPO",
     {"Enviar TUDO", "Enviar Período", "Enviar Produtos", "Enviar Comprovantes",
      "Enviar Movimento CAIXA"}},
    {"Vendas", {"Integrar Vendas", "Atualizar Rel. de Vendas", "Integrar Total Diário de Vendas"}},
    {"Sincronização", {"Sincronizar", "Configurações"}},
    {"Sistema", {"Verificar atualização", "Reiniciar", "Iniciar Automaticamente?", "Sair"}},
};

class CommandMenuTest : public WindowTest {
 protected:
  // The window stops the services it shows: it goes first.
  ~CommandMenuTest() override { frm.reset(); }

  // Handed to Open as a raw pointer; as a member it is destroyed only after the destructor body
  // has reset the window.
  std::unique_ptr<ServicesHost> services;

  // Only actions carrying a submenu count, so top-level plain actions and separators are left out
  // of the titles.
  static std::vector<std::string> GroupTitles(QMenu* menu) {
    std::vector<std::string> titles;
    for (QAction* a : menu->actions()) {
      if (a->menu()) titles.push_back(a->text().toStdString());
    }
    return titles;
  }
};

TEST_F(CommandMenuTest, EveryCommandIsOfferedAndThoseWithoutAServiceSayWhy) {
  TfrmPrincipal& w = Open();
  std::vector<std::string> expectedGroups;
  for (const Group& g : kMenu) expectedGroups.emplace_back(g.name);
  EXPECT_EQ(GroupTitles(w.menuComandos), expectedGroups);

  for (const Group& g : kMenu) {
    for (const char* caption : g.captions) {
      SCOPED_TRACE(std::string(g.name) + " > " + caption);
      QAction* action = w.Commands().Find(g.name, caption);
      ASSERT_NE(action, nullptr);
      // The exchange's settings are how a store switches it on: offered whatever its state.
      const bool windowCommand = std::string(g.name) == "Backup" ||
                                 std::string(g.name) == "Sistema" ||
                                 std::string(caption) == "Configurações";
      // The store ID dialog needs the back-office's address, not its sync.
      const std::string reason = std::string(caption) == "ID da loja"
                                     ? "Retaguarda/Host não configurado"
                                     : CommandMenu::kIndisponivel;
      // With no services host, every service command is disabled, so enabled means exactly a
      // window command.
      EXPECT_EQ(action->isEnabled(), windowCommand);
      // An available command's tooltip is its caption.
      EXPECT_EQ(action->toolTip().toStdString(), windowCommand ? caption : reason);
    }
  }
  // The system's names stay on the commands that have them.
  EXPECT_EQ(w.btnBkp, Find<QAction>("btnBkp"));
  EXPECT_EQ(w.dxBarLargeButton4->text(), "Sair");
  // The tray icon offers the same menu.
  EXPECT_EQ(w.TrayIcon1->contextMenu(), w.menuComandos);
}

TEST_F(CommandMenuTest, ServiceCommandsFollowTheServicesSwitchAndRunTheirPass) {
  std::atomic<int> dashboardPasses{0};
  ServiceDefinition site;
  site.Name = "Site";
  site.Comando = "site";
  site.DirLog = "SITE\\";
  site.Grupo = "Site";
  // A Desligado function returning a reason marks the service switched off; the dashboard has none
  // and stays on.
  site.Desligado = [](TDM&, const DeploymentSettings&) {
    return std::string("e-commerce desligado na empresa (ecommerce_ativo)");
  };
  site.Executar = [](ServiceContext&) {};
  ServiceDefinition dashboard;
  dashboard.Name = "Painel de vendas";
  dashboard.Comando = "dashboard";
  dashboard.DirLog = "VENDAS\\";
  dashboard.Grupo = "Vendas";
  dashboard.Executar = [&](ServiceContext&) { ++dashboardPasses; };
  dashboard.Comandos = {{"Atualizar Rel. de Vendas", [](ServiceContext&) {}}};
  services = std::make_unique<ServicesHost>(std::vector<ServiceDefinition>{site, dashboard});

  TfrmPrincipal& w = Open(1.0, services.get());
  // The switch state reaches the menu through the Qt event queue, so the wait pumps events until
  // the site command turns off.
  ASSERT_TRUE(harness::WaitUntil([&] {
    QCoreApplication::processEvents();
    return !w.Commands().Find("Site", "Integrar site")->isEnabled();
  }));

  QAction* integrarSite = w.Commands().Find("Site", "Integrar site");
  EXPECT_FALSE(integrarSite->isEnabled());
  EXPECT_EQ(integrarSite->toolTip(),
            "Desligado: e-commerce desligado na empresa (ecommerce_ativo)");
  // Every command in the Site group follows the switch, not just the ones the definition names.
  EXPECT_FALSE(w.Commands().Find("Site", "Abrir loja no site")->isEnabled());
  // Listed in the dashboard's Comandos, so enabled.
  EXPECT_TRUE(w.Commands().Find("Vendas", "Atualizar Rel. de Vendas")->isEnabled());
  QAction* total = w.Commands().Find("Vendas", "Integrar Total Diário de Vendas");
  EXPECT_FALSE(total->isEnabled());  // the service has no such command
  EXPECT_EQ(total->toolTip().toStdString(), CommandMenu::kIndisponivel);

  QAction* integrarVendas = w.Commands().Find("Vendas", "Integrar Vendas");
  ASSERT_TRUE(integrarVendas->isEnabled());
  // Integrar Vendas is not in Comandos; triggering it runs the service's Executar pass once,
  // counted by dashboardPasses.
  integrarVendas->trigger();
  EXPECT_TRUE(harness::WaitUntil([&] { return dashboardPasses == 1; }));

  // The status tab lists both services.
  ASSERT_NE(w.gridServicos, nullptr);
  ASSERT_TRUE(harness::WaitUntil([&] {
    QCoreApplication::processEvents();
    // Rows follow the definitions' order; column 2, the last-pass text, ends in " - ok" once the
    // dashboard's pass has finished.
    return w.gridServicos->rowCount() == 2 && w.gridServicos->item(1, 2)->text().endsWith(" - ok");
  }));
  EXPECT_EQ(w.gridServicos->item(0, 1)->text(),
            "Desligado: e-commerce desligado na empresa (ecommerce_ativo)");
}

TEST_F(CommandMenuTest, TheSiteTestAndThePeriodHandTheirInputToTheirService) {
  std::mutex mutex;
  std::map<std::string, std::string> siteOptions;
  std::map<std::string, std::string> bpoOptions;
  // Builds a service whose one command copies ctx.options into a map; the copy and the waits below
  // share the mutex because the command may run on another thread.
  auto service = [](const char* name, const char* comando, const char* command,
                    std::map<std::string, std::string>& into, std::mutex& m) {
    ServiceDefinition d;
    d.Name = name;
    d.Comando = comando;
    d.DirLog = std::string(name) + "\\";
    d.Grupo = name;
    d.Executar = [](ServiceContext&) {};
    d.Comandos = {{command, [&into, &m](ServiceContext& ctx) {
                     const std::lock_guard lock(m);
                     into = ctx.options;
                   }}};
    return d;
  };
  services = std::make_unique<ServicesHost>(
      std::vector<ServiceDefinition>{service("Site", "site", "TESTE SITE", siteOptions, mutex),
                                     service("BPO", "bpo", "Enviar Período", bpoOptions, mutex)});
  TfrmPrincipal& w = Open(1.0, services.get());
  QAction* teste = w.Commands().Find("Site", "TESTE SITE");
  QAction* periodo = w.Commands().Find("Funções BPO", "Enviar Período");
  ASSERT_TRUE(harness::WaitUntil([&] {
    QCoreApplication::processEvents();
    return teste->isEnabled() && periodo->isEnabled();
  }));

  // The site test hands the log pane's text to its command as the option texto.
  w.MemoLogs->setPlainText(R"({"idPedido":7})");
  teste->trigger();
  EXPECT_TRUE(harness::WaitUntil([&] {
    const std::lock_guard lock(mutex);
    return siteOptions == std::map<std::string, std::string>{{"texto", R"({"idPedido":7})"}};
  }));

  // The dialog refuses an end before the start, then sends the period chosen.
  bool okWhileReversed = true;
  // trigger() below blocks in the dialog's modal loop, and this zero-delay timer fires inside that
  // loop to drive the open dialog.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    // Inside the lambda, a failed ASSERT only returns from the lambda, not from the test.
    ASSERT_NE(dialog, nullptr);
    auto* de = dialog->findChild<QDateEdit*>("edtDe");
    auto* ate = dialog->findChild<QDateEdit*>("edtAte");
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    de->setDate(QDate(2026, 3, 5));
    ate->setDate(QDate(2026, 3, 1));
    // Read while the end date precedes the start date: the Ok button must be disabled then.
    okWhileReversed = buttons->button(QDialogButtonBox::Ok)->isEnabled();
    de->setDate(QDate(2026, 3, 1));
    ate->setDate(QDate(2026, 3, 5));
    buttons->button(QDialogButtonBox::Ok)->click();
  });
  periodo->trigger();
  EXPECT_FALSE(okWhileReversed);
  EXPECT_TRUE(harness::WaitUntil([&] {
    const std::lock_guard lock(mutex);
    // The period is sent as ISO year-month-day strings under de and ate.
    return bpoOptions ==
           std::map<std::string, std::string>{{"de", "2026-03-01"}, {"ate", "2026-03-05"}};
  }));
}

// DescribeServiceStatus gives four texts per status: name, situation, last pass and next run.
TEST(DescribeServiceStatus, TellsSituationLastPassAndNextTick) {
  const TDateTime ten = TDateTime::FromParts(2026, 12, 12, 10, 0, 0);
  struct Case {
    const char* name;
    std::function<void(ServiceStatus&)> fill;
    std::array<std::string, 4> expected;
  } cases[] = {
      {"never ran",
       [&](ServiceStatus& s) {
         s.Name = "iFood";
         // A next run plus the interval gives the schedule text with its period in seconds; a
         // status without a next run reads sem agendamento.
         s.ProximaExecucao = ten.AddMsecs(30'000);
         s.IntervaloSegundos = 30;
       },
       {"iFood", "Ligado", "nenhuma execução ainda", "12/12/2026 10:00:30 (a cada 30 s)"}},
      {"failed",
       [&](ServiceStatus& s) {
         s.Name = "iFood";
         s.Resultado = PassResult::Falhou;
         s.Detalhe = "Falha na conexão";
         s.UltimaExecucao = ten;
         s.ProximaExecucao = ten.AddMsecs(30'000);
         s.IntervaloSegundos = 30;
       },
       {"iFood", "Ligado", "12/12/2026 10:00:00 - falhou: Falha na conexão",
        "12/12/2026 10:00:30 (a cada 30 s)"}},
      {"switched off, running from the menu, no timer",
       [&](ServiceStatus& s) {
         s.Name = "BPO";
         // Switched off puts the reason after Desligado:, and Executando appends (executando).
         s.Ligado = false;
         s.Motivo = "BPO desligado na empresa";
         s.Executando = true;
         s.Resultado = PassResult::Desligado;
         s.UltimaExecucao = ten;
       },
       {"BPO", "Desligado: BPO desligado na empresa (executando)",
        "12/12/2026 10:00:00 - não executada (desligado)", "sem agendamento (use o menu)"}},
      {"skipped",
       [&](ServiceStatus& s) {
         s.Name = "Site";
         s.Resultado = PassResult::Ignorado;
         s.UltimaExecucao = ten;
       },
       {"Site", "Ligado", "12/12/2026 10:00:00 - ignorada (execução anterior em andamento)",
        "sem agendamento (use o menu)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceStatus status;
    c.fill(status);
    EXPECT_EQ(DescribeServiceStatus(status), c.expected);
  }
}

}  // namespace
