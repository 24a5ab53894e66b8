#pragma once
// The store-to-store exchange's settings: the switch "Sincronização entre bases" and the
// destinations, each with a description, an output and an input folder. Every change is written
// to the database at once. The menu's "Configurações" opens it modally on the data module:
//
//   TelaConfiguracaoSincronizacaoBase::Abrir(window);
//
// Browsing (the list, "Adcionar", "Editar", "Remover") and editing (the fields and "Gravar") take
// turns; the list and the fields are never live at the same time, so a row chosen while typing
// cannot take the typed values.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "sync/SyncSettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TDM;

class TelaConfiguracaoSincronizacaoBase final : public QDialog {
  Q_OBJECT

 public:
  // Asks the user for a folder under the given title; empty when cancelled.
  using SeletorDePasta = std::function<QString(QWidget* parent, const QString& titulo)>;

  // seletor empty: the platform's folder picker.
  explicit TelaConfiguracaoSincronizacaoBase(TDM& dm, QWidget* parent = nullptr,
                                             SeletorDePasta seletor = {});
  ~TelaConfiguracaoSincronizacaoBase() override;

  // The dialog on the process's data module, shown modally until the user closes it.
  static void Abrir(QWidget* parent);

  // --- Operations ---------------------------------------------------------------------------
  void FormShow();             // loads the list and the switch
  void FDQuery1AfterScroll();  // the current row goes into the fields
  void btnAddClick();
  void btnEditarClick();
  void btnGravarClick();
  void btnRemoverClick();
  void BitBtn1Click();  // output folder
  void BitBtn2Click();  // input folder
  void chk1Click(bool ligada);

  QCheckBox* chk1 = nullptr;
  QLabel* lblDescricao = nullptr;
  QLineEdit* edtDescricao = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* edtPastaDestino = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edtPastaOrigem = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnEditar = nullptr;
  QPushButton* btnGravar = nullptr;
  QPushButton* btnRemover = nullptr;
  QTableWidget* cxGrid1 = nullptr;

  std::int32_t ID = 0;   // the current row's id; 0 while there is none
  bool FEditar = false;  // editing an existing row (true) or adding one (false)

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CriarControles();
  void Conectar();
  // Reloads the list and makes its first row current.
  void CarregarLista();
  void Navegar();  // browsing state
  void Editar();   // editing state
  void Avisar(const QString& mensagem, QLineEdit* foco);
  void EscolherPasta(QLineEdit* campo);

  SyncSettings FDestinos;
  SeletorDePasta FSeletor;
  std::vector<SyncDestination> FLista;
  bool FMostrada = false;
};
