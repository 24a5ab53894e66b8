#pragma once
// The store ID dialog, "Configuração de ID": the user types the head office's ID and clicks
// "CONSULTAR"; the back-office is asked for the client ID registered under the company's CNPJ,
// and when both are IDs they are written to configuracao.ini (idLoja, Matriz) and Tag becomes 2.
// A failed lookup, an answer that is no ID or a head office that is no number writes nothing:
// the previous IDs stay and the status line tells why. The lookup runs on a worker thread, so
// the windows keep answering; closing the dialog stops it.
//
//   if (TfrmConfigID::Configurar(this)) AplicarConsultaId();   // the store ID command

#include <QDialog>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmConfigID final : public QDialog {
  Q_OBJECT

 public:
  // The lookup: the store's client ID as text, "-1" when it failed. Runs on a worker thread;
  // should end soon after a stop request.
  using Consulta = std::function<std::string(std::stop_token)>;

  static constexpr const char* kConsultaFalhou = "Consulta falhou";
  static constexpr const char* kInformeMatriz = "Informe o ID da matriz (somente números)";

  // The default lookup asks the web back-office (Retaguarda/Host) with a database connection of
  // its own.
  explicit TfrmConfigID(QWidget* parent = nullptr, Consulta consulta = {});
  ~TfrmConfigID() override;
  TfrmConfigID(const TfrmConfigID&) = delete;
  TfrmConfigID& operator=(const TfrmConfigID&) = delete;

  // Shows the dialog modally over parent; true when a consultation wrote both IDs.
  static bool Configurar(QWidget* parent);

  // The consultation; the button stays disabled until its answer is in.
  void btConsultarClick();

  // 1: shown, no successful consultation yet; 2: both IDs were written.
  [[nodiscard]] int Tag() const { return FTag; }
  [[nodiscard]] bool Consultando() const { return FConsultando; }

  QLineEdit* edMatriz = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* btConsultar = nullptr;
  QLabel* lbStatus = nullptr;

 signals:
  // A consultation has ended (well or not); the fields and the settings show its outcome.
  void ConsultaTerminada();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  // The lookup's answer, queued from the worker to the dialog's thread.
  Q_INVOKABLE void ConsultaRespondida(const QString& resposta, int matriz);
  void MostrarSituacao(const QString& texto, bool falha);

  Consulta FConsulta;
  int FTag = 1;
  bool FConsultando = false;
  // Last: stopped and joined in the destructor before the widgets it reports to go away.
  std::jthread FTrabalho;
};
