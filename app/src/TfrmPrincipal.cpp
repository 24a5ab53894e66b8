/*
 * The agent's frameless main window. It builds a green title bar, a left command bar, a tab pane
 * holding the log memo and an optional services grid, a floating panel for the extra backup
 * folder, a tray icon and the command menu. The log view and the connection lights wrap its
 * widgets, and AgentCore receives the window as its AgentView; most commands only forward to the
 * core. Every click or menu command runs through Guarded, which hands any exception to
 * HandleUnhandledException. Minimising goes to the notification area when there is one, and
 * restoring comes back through the tray icon.
 */
#include "TfrmPrincipal.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QWindow>

#include "AutoStart.h"
#include "ClickableLabel.h"
#include "CommandMenu.h"
#include "PeriodoDialog.h"
#include "Pictures.h"
#include "ServiceStatusView.h"
#include "ServicesHost.h"
#include "ShellSettings.h"
#include "TelaConfiguracaoSincronizacaoBase.h"
#include "TfrmConfigID.h"
#include "common/TFuncoesIFood.h"

namespace {

constexpr int kWidth = 943;
constexpr int kHeight = 740;
constexpr int kTitleHeight = 81;
constexpr int kBarWidth = 121;
constexpr int kLightSize = 33;
constexpr int kIconSize = 44;

const QString kGreenPanel = QStringLiteral("background-color: #008040; color: white;");

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Every picture is a ClickableLabel, so it can be bound to a command through its clicked signal.
ClickableLabel* Picture(QWidget* parent, const char* name, const QPixmap& pixmap) {
  auto* label = new ClickableLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setPixmap(pixmap);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// FTrayAvailable asks Qt by default; SetTrayAvailability can replace it, and MinimizeToTray and
// changeEvent both consult it.
TfrmPrincipal::TfrmPrincipal(AgentComponents components, double timeScale, ServicesHost* services,
                             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      FTrayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
      FServices(services) {
  setObjectName("frmPrincipal");
  setWindowTitle(QString::fromUtf8(AgentCore::kCaption));
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(13);
  setFont(font);
  setWindowIcon(TrayIconPicture());

  CreateTitleBar();
  CreateCommandBar();
  CreateLogPane();
  CreateBackupPanel();
  CreateTrayIcon();
  CreateCommandMenu();
  CreateServicesTab();
  // Must come after CreateLogPane and CreateTitleBar, because these wrappers take MemoLogs, green
  // and red, which those methods create.
  FLogPane = std::make_unique<MemoProgressView>(MemoLogs);
  FLights = std::make_unique<WidgetConnectionLights>(green, red);
  // The core is built only after every widget exists, so any Show* calls it makes land on existing
  // labels.
  FCore = std::make_unique<AgentCore>(components, static_cast<AgentView&>(*this), timeScale);
  // Connections are made before FormCreate, so text that FormCreate puts into Edit1 through
  // ShowExtraFolder already reaches FCore->SetExtraFolder.
  CreateConnections();

  // Centred on the screen it opens on.
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  FormCreate();
  // After the settings: the services read their switches on their own connections.
  if (FServices) FServices->Start(FLogPane.get(), /*logPassEnds=*/false);
}

// Services are stopped first, within kServicesStopBound, and then the core.
TfrmPrincipal::~TfrmPrincipal() { Shutdown(); }

void TfrmPrincipal::CreateTitleBar() {
  panelTitulo = new QLabel(QStringLiteral("ID"), this);
  panelTitulo->setObjectName("panelTitulo");
  panelTitulo->setGeometry(0, 0, kWidth, kTitleHeight);
  panelTitulo->setAutoFillBackground(true);
  panelTitulo->setStyleSheet(kGreenPanel);
  QFont titleFont(QStringLiteral("Inter"));
  titleFont.setPixelSize(27);
  panelTitulo->setFont(titleFont);
  panelTitulo->setTextFormat(Qt::PlainText);
  panelTitulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Dragging the bar moves the window, which has no frame of its own.
  panelTitulo->installEventFilter(this);

  // The logo covers the left 121 px of the bar, matching the command bar's width below it.
  Image4 = Picture(panelTitulo, "Image4", DrawLogo(64));
  Image4->setGeometry(0, 0, kBarWidth, kTitleHeight);

  Image6 = Picture(panelTitulo, "Image6", DrawMinimise(24));
  // Sits at the right edge: 943 - 40 = 903 px from the left.
  Image6->setGeometry(kWidth - 40, 8, 32, 32);
  Image6->setCursor(Qt::PointingHandCursor);

  green = Picture(panelTitulo, "green", DrawLight(kLightSize, true));
  red = Picture(panelTitulo, "red", DrawLight(kLightSize, false));
  for (QLabel* light : {green, red}) {
    // Both lights lie on the same spot; the backup shows one or the other.
    light->setGeometry(kWidth - 90, (kTitleHeight - kLightSize) / 2, kLightSize, kLightSize);
    light->hide();
  }

  labStart = new QLabel(panelTitulo);
  labStart->setObjectName("labStart");
  labStart->setGeometry(kWidth - 220, 50, 120, 20);
  labStart->hide();
}

void TfrmPrincipal::CreateCommandBar() {
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(0, kTitleHeight, kBarWidth, kHeight - kTitleHeight);
  Panel1->setAttribute(Qt::WA_StyledBackground);
  Panel1->setStyleSheet(kGreenPanel);

  // Captions are 20 px high and pictures 52 px (44 + 8), both as wide as the bar; each caption
  // sits 52 px below its picture.
  auto caption = [this](const char* name, const QString& text, int y) {
    auto* label = new ClickableLabel(text, Panel1);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, y, kBarWidth, 20);
    return label;
  };
  auto picture = [this](const char* name, const QPixmap& pixmap, int y) {
    ClickableLabel* label = Picture(Panel1, name, pixmap);
    label->setGeometry(0, y, kBarWidth, kIconSize + 8);
    return label;
  };

  Image1 = picture("Image1", DrawHome(kIconSize), 20);
  Label4 = caption("Label4", QStringLiteral("Inicio"), 72);
  Image8 = picture("Image8", DrawBackup(kIconSize), 120);
  Label5 = caption("Label5", QStringLiteral("Backup"), 172);
  Image7 = picture("Image7", DrawSettings(kIconSize), 220);
  Label6 = caption("Label6", QStringLiteral("Configurar"), 272);
  Image2 = picture("Image2", DrawPower(kIconSize), 320);
  labAuto = caption("labAuto", QStringLiteral("Auto Start"), 372);
  labMenu = caption("labMenu", QStringLiteral("Menu \u25BE"), 430);
  labMenu->setToolTip(QStringLiteral("Todos os comandos: backup, integrações e sistema"));
  for (ClickableLabel* command : {Image8, Image7, Label6, Image2, labMenu}) {
    command->setCursor(Qt::PointingHandCursor);
  }

  labVersao = new QLabel(Panel1);
  labVersao->setObjectName("labVersao");
  labVersao->setAlignment(Qt::AlignCenter);
  // Panel1 is 740 - 81 = 659 px high, so the version text sits at y = 627, near the bar's bottom.
  labVersao->setGeometry(0, Panel1->height() - 32, kBarWidth, 20);
}

void TfrmPrincipal::CreateLogPane() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // With an 8 px margin: x = 129, y = 89, width 943 - 121 - 16 = 806, height 740 - 81 - 16 = 643.
  PageControl1->setGeometry(kBarWidth + 8, kTitleHeight + 8, kWidth - kBarWidth - 16,
                            kHeight - kTitleHeight - 16);
  TabLogs = new QWidget;
  TabLogs->setObjectName("TabLogs");
  MemoLogs = new QPlainTextEdit(TabLogs);
  MemoLogs->setObjectName("MemoLogs");
  MemoLogs->setReadOnly(true);
  MemoLogs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoLogs->setLineWrapMode(QPlainTextEdit::NoWrap);
  PageControl1->addTab(TabLogs, QStringLiteral("Backups Logs"));
  // The tab's size is not final yet; eventFilter resizes the memo again on every Resize of
  // TabLogs.
  MemoLogs->setGeometry(TabLogs->rect());
  TabLogs->installEventFilter(this);  // the memo fills the tab
}

void TfrmPrincipal::CreateBackupPanel() {
  painelBackup = new QWidget(this);
  painelBackup->setObjectName("painelBackup");
  painelBackup->setAttribute(Qt::WA_StyledBackground);
  painelBackup->setStyleSheet(
      QStringLiteral("#painelBackup { background-color: white; border: 1px solid #008040; }"));
  constexpr int kPanelWidth = 417;
  constexpr int kPanelHeight = 177;
  // Depends on PageControl1 already being placed, so CreateBackupPanel has to follow
  // CreateLogPane.
  const QRect centre = PageControl1->geometry();
  painelBackup->setGeometry(centre.center().x() - kPanelWidth / 2,
                            centre.center().y() - kPanelHeight / 2, kPanelWidth, kPanelHeight);

  Panel3 = new QLabel(QStringLiteral("Configurar backup"), painelBackup);
  Panel3->setObjectName("Panel3");
  Panel3->setGeometry(0, 0, kPanelWidth, 36);
  Panel3->setAlignment(Qt::AlignCenter);
  Panel3->setStyleSheet(kGreenPanel);

  Edit1 = new QLineEdit(painelBackup);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(16, 56, kPanelWidth - 32, 30);

  Button1 = new QPushButton(QStringLiteral("Selecionar caminho"), painelBackup);
  Button1->setObjectName("Button1");
  Button1->setGeometry(16, 112, 185, 40);
  Button2 = new QPushButton(QStringLiteral("Salvar"), painelBackup);
  Button2->setObjectName("Button2");
  Button2->setGeometry(kPanelWidth - 16 - 185, 112, 185, 40);
  // Hidden until Label6Click shows it; Button2Click hides it again after saving.
  painelBackup->hide();
}

void TfrmPrincipal::CreateTrayIcon() {
  TrayIcon1 = new QSystemTrayIcon(TrayIconPicture(), this);
  TrayIcon1->setObjectName("TrayIcon1");
  TrayIcon1->setToolTip(QCoreApplication::applicationName());
  TrayIcon1->show();
}

void TfrmPrincipal::CreateCommandMenu() {
  // Wraps a member command in Guarded, so commands chosen from the menu are shielded from
  // exceptions just like the clicks.
  auto op = [this](void (TfrmPrincipal::*command)()) {
    return [this, command] { Guarded([this, command] { (this->*command)(); }); };
  };
  WindowOperations operations = {
      {"Image7Click", op(&TfrmPrincipal::Image7Click)},
      {"ExecutarBackupFtp", op(&TfrmPrincipal::ExecutarBackupFtp)},
      {"Label6Click", op(&TfrmPrincipal::Label6Click)},
      {"Button3Click", op(&TfrmPrincipal::Button3Click)},
      {"Image3Click", op(&TfrmPrincipal::Image3Click)},
      {"btnConfigClick", op(&TfrmPrincipal::btnConfigClick)},
      {"AlternarInicioAutomatico", op(&TfrmPrincipal::AlternarInicioAutomatico)},
      {"dxBarLargeButton4Click", op(&TfrmPrincipal::dxBarLargeButton4Click)},
      {"TestarIntegracaoSite", op(&TfrmPrincipal::TestarIntegracaoSite)},
      {"EnviarPeriodoBPO", op(&TfrmPrincipal::EnviarPeriodoBPO)},
      {"dxBarLargeButton8Click", op(&TfrmPrincipal::dxBarLargeButton8Click)},
  };
  // The operations are handed over keyed by name; the tray icon and the command bar below both
  // show this same menu.
  FCommandMenu = new CommandMenu(FServices, std::move(operations), this);
  menuComandos = FCommandMenu->Menu();
  btnBkp = FCommandMenu->Find("Backup", "Fazer Backup");
  SpeedButton1 = FCommandMenu->Find("Sistema", "Reiniciar");
  dxBarLargeButton4 = FCommandMenu->Find("Sistema", "Sair");
  TrayIcon1->setContextMenu(menuComandos);
  // A right-click on the command bar pops the menu through the customContextMenuRequested
  // connection in CreateConnections.
  Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TfrmPrincipal::CreateServicesTab() {
  // Without a services host, TabServicos and gridServicos stay null, and eventFilter checks for
  // that.
  if (!FServices) return;
  TabServicos = new QWidget;
  TabServicos->setObjectName("TabServicos");
  gridServicos = new ServiceStatusView(*FServices, TabServicos);
  PageControl1->addTab(TabServicos, QStringLiteral("Serviços"));
  gridServicos->setGeometry(TabServicos->rect());
  TabServicos->installEventFilter(this);  // the grid fills the tab
  // Each notice from the services is shown as a tray balloon headed by the application's name.
  connect(FServices, &ServicesHost::Notice, this, [this](const QString& text) {
    TrayIcon1->showMessage(QCoreApplication::applicationName(), text);
  });
}

void TfrmPrincipal::CreateConnections() {
  auto bind = [this](auto* sender, auto signal, void (TfrmPrincipal::*command)()) {
    connect(sender, signal, this,
            [this, command] { Guarded([this, command] { (this->*command)(); }); });
  };
  // Goes by widget, not by name: Image8 (the Backup icon) runs Image7Click, while Image7 and
  // Label6 ("Configurar") open the backup panel.
  bind(Image8, &ClickableLabel::clicked, &TfrmPrincipal::Image7Click);
  bind(Image7, &ClickableLabel::clicked, &TfrmPrincipal::Label6Click);
  bind(Label6, &ClickableLabel::clicked, &TfrmPrincipal::Label6Click);
  bind(Image2, &ClickableLabel::clicked, &TfrmPrincipal::AlternarInicioAutomatico);
  bind(Image6, &ClickableLabel::clicked, &TfrmPrincipal::Image6Click);
  bind(Button1, &QPushButton::clicked, &TfrmPrincipal::Button1Click);
  bind(Button2, &QPushButton::clicked, &TfrmPrincipal::Button2Click);
  connect(TrayIcon1, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a left click or a double click restores the window; the context click shows the
            // menu assigned in CreateCommandMenu.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
              Guarded([this] { TrayIcon1Click(); });
            }
          });
  connect(Panel1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menuComandos->popup(Panel1->mapToGlobal(at)); });
  connect(labMenu, &ClickableLabel::clicked, this,
          [this] { menuComandos->popup(labMenu->mapToGlobal(QPoint(labMenu->width(), 0))); });
  connect(Edit1, &QLineEdit::textChanged, this,
          [this](const QString& text) { FCore->SetExtraFolder(text.toStdString()); });
}

void TfrmPrincipal::Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    // Catches everything, including exceptions not derived from std::exception, and passes it on
    // as an exception_ptr.
    HandleUnhandledException(std::current_exception());
  }
}

// --- Operations --------------------------------------------------------------------------

void TfrmPrincipal::FormCreate() { FCore->FormCreate(); }

void TfrmPrincipal::CarregarConfiguracao() { FCore->CarregarConfiguracao(); }

void TfrmPrincipal::Image7Click() { FCore->Image7Click(); }

void TfrmPrincipal::Label6Click() {
  painelBackup->show();
  painelBackup->raise();
}

void TfrmPrincipal::Button1Click() {
  // The picker opens on the current text; a cancel returns an empty string and leaves the field
  // unchanged.
  const QString folder = QFileDialog::getExistingDirectory(this, QString(), Edit1->text());
  if (!folder.isEmpty()) Edit1->setText(folder);
}

void TfrmPrincipal::Button2Click() {
  WriteCaminhoExtra(Edit1->text().toStdString());
  painelBackup->hide();
}

void TfrmPrincipal::AlternarInicioAutomatico() {
  // The leading :: calls the free function of the same name; it computes the new label text from
  // the current text and FCore->Funcao().
  labAuto->setText(Q(::AlternarInicioAutomatico(labAuto->text().toStdString(), FCore->Funcao())));
}

void TfrmPrincipal::Image6Click() { MinimizeToTray(); }

void TfrmPrincipal::TrayIcon1Click() {
  // The tray icon is hidden while the window is visible; MinimizeToTray shows it again.
  TrayIcon1->hide();
  FInTray = false;
  showNormal();
  raise();
  activateWindow();
}

void TfrmPrincipal::btnConfigClick() { TFuncoesIFood::ReiniciarAplicacao(); }

void TfrmPrincipal::ExecutarBackupFtp() { FCore->ExecutarBackupFtp(); }

void TfrmPrincipal::Button3Click() { FCore->VerificarAtualizacao(); }

void TfrmPrincipal::Image3Click() {
  // The core applies the IDs only when the dialog reports that both were written.
  if (TfrmConfigID::Configurar(this)) AplicarConsultaId();
}

// close() leads to closeEvent, which quits the whole application.
void TfrmPrincipal::dxBarLargeButton4Click() { close(); }

void TfrmPrincipal::TestarIntegracaoSite() {
  // The pane's whole text is the test order; its customer and items fall back to it too.
  if (FServices) {
    FServices->RunNow("site", "TESTE SITE", {{"texto", MemoLogs->toPlainText().toStdString()}});
  }
}

void TfrmPrincipal::EnviarPeriodoBPO() {
  if (!FServices) return;
  // Nothing is sent when the period dialog returns no period.
  if (const auto periodo = PedirPeriodo(this, QStringLiteral("Enviar Período"))) {
    FServices->RunNow("bpo", "Enviar Período", periodo->Opcoes());
  }
}

void TfrmPrincipal::dxBarLargeButton8Click() { TelaConfiguracaoSincronizacaoBase::Abrir(this); }

void TfrmPrincipal::AplicarConsultaId() { FCore->AplicarConsultaId(); }

void TfrmPrincipal::BringToFront() {
  // Hidden or in the tray means restoring through TrayIcon1Click, so the tray icon is hidden and
  // FInTray is cleared as well.
  if (FInTray || isHidden()) {
    TrayIcon1Click();
  } else {
    showNormal();
    raise();
    activateWindow();
  }
}

void TfrmPrincipal::SetTrayAvailability(std::function<bool()> available) {
  FTrayAvailable = std::move(available);
}

void TfrmPrincipal::Shutdown() {
  if (FServices) FServices->Stop(kServicesStopBound);
  if (FCore) FCore->Shutdown();
}

// --- AgentView -----------------------------------------------------------------------------

void TfrmPrincipal::ShowVersion(const std::string& text) { labVersao->setText(Q(text)); }

void TfrmPrincipal::ShowAutoStart(const std::string& text) { labAuto->setText(Q(text)); }

void TfrmPrincipal::ShowStartLabel(const std::string& text) { labStart->setText(Q(text)); }

void TfrmPrincipal::ShowTitle(const std::string& text) { panelTitulo->setText(Q(text)); }

void TfrmPrincipal::ShowExtraFolder(const std::string& folder) { Edit1->setText(Q(folder)); }

void TfrmPrincipal::SelectLogTab() { PageControl1->setCurrentWidget(TabLogs); }

void TfrmPrincipal::MinimizeToTray() {
  if (!FTrayAvailable()) {
    // Without a notification area a hidden window could never come back: keep it on the
    // taskbar instead.
    showMinimized();
    return;
  }
  hide();
  // FInTray makes BringToFront restore the window through the tray path.
  FInTray = true;
  TrayIcon1->show();
  // The balloon has no title and no text.
  TrayIcon1->showMessage(QString(), QString());
}

// --- Events --------------------------------------------------------------------------------

void TfrmPrincipal::MinimizeIfStillMinimized() {
  // Checked again because the window may have been restored between the state change and this
  // queued call.
  if (isMinimized()) Guarded([this] { MinimizeToTray(); });
}

void TfrmPrincipal::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // With no tray available, the window simply stays minimised on the taskbar.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && FTrayAvailable()) {
    // The platform's own minimise goes to the notification area too, once the state change is
    // complete.
    QMetaObject::invokeMethod(this, "MinimizeIfStillMinimized", Qt::QueuedConnection);
  }
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the program.
  event->accept();
  QCoreApplication::quit();
}

bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panelTitulo && event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // The platform drags the frameless window itself; this needs a native window handle and is
    // skipped without one.
    if (press->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  } else if (watched == TabLogs && event->type() == QEvent::Resize) {
    MemoLogs->setGeometry(TabLogs->rect());
  } else if (TabServicos && watched == TabServicos && event->type() == QEvent::Resize) {
    gridServicos->setGeometry(TabServicos->rect());
  }
  // Each event still goes on to the base filter, so nothing here swallows presses or resizes.
  return QWidget::eventFilter(watched, event);
}
