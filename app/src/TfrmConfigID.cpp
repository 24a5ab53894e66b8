/*
 * Asks the back-office for the store's client ID on a worker thread and writes it, together with
 * the typed head-office ID, to the settings. A click first checks the head office, disables the
 * button and starts the worker, which calls FConsulta with a stop token. The answer is queued back
 * to ConsultaRespondida on the dialog's thread. That method records the IDs, sets Tag to 2 on
 * success and reports every outcome on the status line. FConsultando blocks a second lookup until
 * the first has answered, and the destructor stops and joins the worker.
 */
#include "TfrmConfigID.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <charconv>
#include <exception>
#include <optional>

#include "ShellSettings.h"
#include "common/TFuncoesIFood.h"
#include "exports/TRetaguardaWeb.h"

namespace {

constexpr int kWidth = 370;
// Room below the button for the status line.
constexpr int kHeight = 210;
constexpr int kFieldHeight = 40;
constexpr int kButtonWidth = 257;
constexpr int kButtonHeight = 41;

const QString kFieldStyle =
    QStringLiteral("QLineEdit { border: none; color: #28003E; background: white; }");
const QString kButtonStyle = QStringLiteral(
    "QPushButton { background-color: #220647; color: white; border: none; }"
    "QPushButton:hover { background-color: #CCCCCC; }"
    "QPushButton:pressed { background-color: #959595; }"
    "QPushButton:disabled { background-color: #959595; }");

// An ID as the back-office and the settings know it: decimal digits only, within 32 bits.
std::optional<int> IdDecimal(const std::string& text) {
  // Rejects "", "-5" and "12a" here, because '-' and letters are outside the digit set; "007"
  // passes and becomes 7.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits that overflow int, such as "99999999999", make from_chars report result_out_of_range,
  // so they yield nullopt instead of a wrapped value.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

QLineEdit* Campo(QWidget* parent, const char* name, const char* hint, int top) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setPlaceholderText(QString::fromLatin1(hint));
  field->setAlignment(Qt::AlignCenter);
  field->setFrame(false);
  field->setStyleSheet(kFieldStyle);
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(27);
  field->setFont(font);
  field->setGeometry(20, top, kWidth - 40, kFieldHeight);
  return field;
}

}  // namespace

TfrmConfigID::TfrmConfigID(QWidget* parent, Consulta consulta)
    : QDialog(parent), FConsulta(std::move(consulta)) {
  // With no injected lookup, the back-office query is used and is given the worker's stop token.
  if (!FConsulta) FConsulta = [](std::stop_token stop) { return ConsultarIdLoja(std::move(stop)); };
  setObjectName("frmConfigID");
  setWindowTitle(QStringLiteral("Configuração de ID"));
  resize(kWidth, kHeight);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(13);
  setFont(font);

  edMatriz = Campo(this, "edMatriz", "Matriz", 10);
  Edit1 = Campo(this, "Edit1", "0", 58);
  Edit1->setEnabled(false);

  btConsultar = new QPushButton(QStringLiteral("CONSULTAR"), this);
  btConsultar->setObjectName("btConsultar");
  btConsultar->setFlat(true);
  btConsultar->setStyleSheet(kButtonStyle);
  // Centred horizontally: (370 - 257) / 2 = 56 px from the left.
  btConsultar->setGeometry((kWidth - kButtonWidth) / 2, 108, kButtonWidth, kButtonHeight);

  lbStatus = new QLabel(this);
  lbStatus->setObjectName("lbStatus");
  lbStatus->setAlignment(Qt::AlignCenter);
  lbStatus->setWordWrap(true);
  QFont small = lbStatus->font();
  small.setPixelSize(11);
  lbStatus->setFont(small);
  lbStatus->setGeometry(10, 152, kWidth - 20, 54);

  connect(btConsultar, &QPushButton::clicked, this, &TfrmConfigID::btConsultarClick);

  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

TfrmConfigID::~TfrmConfigID() {
  // A lookup still waiting is cut short; its answer is no longer wanted.
  FTrabalho.request_stop();
  // The stop is requested before the join, so a lookup that honours its token does not hold the
  // destruction up for long.
  if (FTrabalho.joinable()) FTrabalho.join();
}

bool TfrmConfigID::Configurar(QWidget* parent) {
  TfrmConfigID dialog(parent);
  dialog.exec();
  // Tag becomes 2 only in ConsultaRespondida after WriteStoreIds succeeded, so a cancelled, failed
  // or never-run lookup returns false.
  return dialog.Tag() == 2;
}

void TfrmConfigID::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Runs on every show, so a dialog shown again starts from Tag 1.
void TfrmConfigID::FormShow() { FTag = 1; }

void TfrmConfigID::btConsultarClick() {
  // Guards against a second worker while one is still running; the button is also disabled until
  // the answer arrives.
  if (FConsultando) return;
  // Checked before asking: a head office that is no number would leave half the IDs written.
  const std::optional<int> matriz = IdDecimal(edMatriz->text().trimmed().toStdString());
  if (!matriz) {
    MostrarSituacao(QString::fromUtf8(kInformeMatriz), true);
    edMatriz->setFocus();
    return;
  }
  FConsultando = true;
  btConsultar->setEnabled(false);
  MostrarSituacao(QStringLiteral("Consultando a retaguarda..."), false);
  if (FTrabalho.joinable()) FTrabalho.join();  // the previous lookup has already answered
  // The lookup and the head-office ID are captured by value when the click happens, so edits to
  // edMatriz during the lookup do not change what gets written.
  FTrabalho = std::jthread([this, consulta = FConsulta, id = *matriz](std::stop_token stop) {
    std::string resposta;
    try {
      resposta = consulta(std::move(stop));
    } catch (...) {
      // Any exception, of any type, becomes the same "-1" that the lookup uses to report failure.
      resposta = "-1";
    }
    // Dropped with the dialog's other pending events if it is gone by then.
    QMetaObject::invokeMethod(this, "ConsultaRespondida", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(resposta)), Q_ARG(int, id));
  });
}

void TfrmConfigID::ConsultaRespondida(const QString& texto, int matriz) {
  FConsultando = false;
  btConsultar->setEnabled(true);
  const std::string resposta = texto.toStdString();
  const std::optional<int> idLoja = IdDecimal(resposta);
  // Tested before the ID check so that a reported failure gets the plain message; "-1" would fail
  // IdDecimal anyway because of its '-'.
  if (resposta == "-1") {
    MostrarSituacao(QString::fromUtf8(kConsultaFalhou), true);
  } else if (!idLoja) {
    MostrarSituacao(QString::fromUtf8(kConsultaFalhou) +
                        QStringLiteral(": a retaguarda não respondeu um ID válido"),
                    true);
  } else {
    try {
      // Edit1 and Tag change only after this write succeeds, so a throwing write leaves both at
      // their previous values.
      WriteStoreIds(*idLoja, matriz);
      Edit1->setText(QString::number(*idLoja));
      FTag = 2;
      MostrarSituacao(QStringLiteral("ID da loja gravado"), false);
    } catch (const std::exception& e) {
      TFuncoesIFood().GravarLog(std::string("Erro de integração: ") + e.what());
      MostrarSituacao(QString::fromUtf8(kConsultaFalhou) + QStringLiteral(": ") +
                          QString::fromStdString(e.what()),
                      true);
    }
  }
  // Emitted on every branch, whether the lookup succeeded, failed or the write threw.
  emit ConsultaTerminada();
}

void TfrmConfigID::MostrarSituacao(const QString& texto, bool falha) {
  // Failures are shown in red, and progress or success in the dialog's text colour.
  lbStatus->setStyleSheet(falha ? QStringLiteral("color: #B00020;")
                                : QStringLiteral("color: #28003E;"));
  lbStatus->setText(texto);
}
