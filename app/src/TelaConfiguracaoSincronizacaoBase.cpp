/*
 * A dialog that edits the synchronization destinations, each a description with an output and an
 * input folder, plus the switch for synchronization between bases, all stored through FDestinos.
 * Its first show loads the switch and the list. Moving through the grid copies the current row
 * into the fields and into ID, where 0 means no row. Adcionar or Editar unlock the fields; Gravar
 * validates with CheckDestination, adds or changes the entry and reloads; Remover asks first.
 * Every reload returns the dialog to browsing.
 */
#include "TelaConfiguracaoSincronizacaoBase.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "MessageBoxes.h"
#include "common/TFuncoesIFood.h"
#include "common/UserInterface.h"
#include "database/TDM.h"

namespace {

// Qt strings to and from std::string, as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The folder picker used when none is supplied; an empty result means cancelled.
QString PlatformFolderPicker(QWidget* parent, const QString& titulo) {
  return QFileDialog::getExistingDirectory(parent, titulo, QString(), QFileDialog::ShowDirsOnly);
}

// The columns of the list: caption, width.
struct Coluna {
  const char* Titulo;
  int Largura;
};
// The grid's column count comes from this table, so an entry added here adds a column.
constexpr Coluna kColunas[] = {
    {"Descrição", 200}, {"pasta de entrada", 400}, {"Pasta de saida", 400}};

}  // namespace

// An empty selector falls back to the platform picker. The window has a fixed size and starts in
// the browsing state, and its data comes with the first show.
TelaConfiguracaoSincronizacaoBase::TelaConfiguracaoSincronizacaoBase(TDM& dm, QWidget* parent,
                                                                     SeletorDePasta seletor)
    : QDialog(parent),
      FDestinos(dm),
      FSeletor(seletor ? std::move(seletor) : SeletorDePasta(PlatformFolderPicker)) {
  setWindowTitle(QStringLiteral("frmConfiguracaoSincronizacaoBase"));
  QFont fonte(QStringLiteral("Tahoma"));
  fonte.setPixelSize(13);
  setFont(fonte);
  CriarControles();
  Conectar();
  setFixedSize(1003, 480);
  Navegar();
}

TelaConfiguracaoSincronizacaoBase::~TelaConfiguracaoSincronizacaoBase() = default;

void TelaConfiguracaoSincronizacaoBase::Abrir(QWidget* parent) {
  // Opens modally over the program's data module and returns when closed.
  TelaConfiguracaoSincronizacaoBase tela(DM(), parent);
  tela.exec();
}

void TelaConfiguracaoSincronizacaoBase::CriarControles() {
  auto* layout = new QVBoxLayout(this);
  chk1 = new QCheckBox(QStringLiteral("Sincronização entre bases"), this);
  layout->addWidget(chk1);

  // Adds a label and an edit. With a button slot, the edit and a "..." button share one row;
  // without one, the edit stands alone.
  const auto campo = [&](QLabel*& rotulo, const QString& texto, QLineEdit*& edit,
                         QPushButton** botao) {
    rotulo = new QLabel(texto, this);
    layout->addWidget(rotulo);
    edit = new QLineEdit(this);
    if (!botao) {
      layout->addWidget(edit);
      return;
    }
    auto* linha = new QHBoxLayout;
    linha->addWidget(edit);
    *botao = new QPushButton(QStringLiteral("..."), this);
    linha->addWidget(*botao);
    layout->addLayout(linha);
  };
  campo(lblDescricao, QStringLiteral("Descrição"), edtDescricao, nullptr);
  // The output folder field and its button come before the input folder field, while the grid
  // lists input before output.
  campo(
      Label1,
      QStringLiteral("Pasta de saida ( Pasta local ou em rede onde será gerado os Json de saida)"),
      edtPastaDestino, &BitBtn1);
  campo(
      Label2,
      QStringLiteral(
          "Pasta de Entrada ( Pasta local ou em rede onde será monitorada para importar os json)"),
      edtPastaOrigem, &BitBtn2);

  Panel1 = new QWidget(this);
  auto* botoes = new QHBoxLayout(Panel1);
  botoes->setContentsMargins(0, 0, 0, 0);
  btnAdd = new QPushButton(QStringLiteral("Adcionar"), Panel1);
  btnEditar = new QPushButton(QStringLiteral("Editar"), Panel1);
  btnGravar = new QPushButton(QStringLiteral("Gravar"), Panel1);
  btnRemover = new QPushButton(QStringLiteral("Remover"), Panel1);
  for (QPushButton* b : {btnAdd, btnEditar, btnGravar, btnRemover}) botoes->addWidget(b);
  botoes->addStretch();
  layout->addWidget(Panel1);

  cxGrid1 = new QTableWidget(0, static_cast<int>(std::size(kColunas)), this);
  for (int i = 0; i < cxGrid1->columnCount(); ++i) {
    cxGrid1->setHorizontalHeaderItem(i,
                                     new QTableWidgetItem(QString::fromUtf8(kColunas[i].Titulo)));
    cxGrid1->setColumnWidth(i, kColunas[i].Largura);
  }
  // The grid is only for choosing a row: no editing in place, one whole row at a time.
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  cxGrid1->setWordWrap(true);
  cxGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  cxGrid1->verticalHeader()->hide();
  cxGrid1->setFixedHeight(256);
  layout->addStretch();
  layout->addWidget(cxGrid1);
}

void TelaConfiguracaoSincronizacaoBase::Conectar() {
  connect(btnAdd, &QPushButton::clicked, this, &TelaConfiguracaoSincronizacaoBase::btnAddClick);
  connect(btnEditar, &QPushButton::clicked, this,
          &TelaConfiguracaoSincronizacaoBase::btnEditarClick);
  connect(btnGravar, &QPushButton::clicked, this,
          &TelaConfiguracaoSincronizacaoBase::btnGravarClick);
  connect(btnRemover, &QPushButton::clicked, this,
          &TelaConfiguracaoSincronizacaoBase::btnRemoverClick);
  connect(BitBtn1, &QPushButton::clicked, this, &TelaConfiguracaoSincronizacaoBase::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TelaConfiguracaoSincronizacaoBase::BitBtn2Click);
  connect(chk1, &QCheckBox::toggled, this, &TelaConfiguracaoSincronizacaoBase::chk1Click);
  connect(cxGrid1, &QTableWidget::currentCellChanged, this,
          &TelaConfiguracaoSincronizacaoBase::FDQuery1AfterScroll);
}

void TelaConfiguracaoSincronizacaoBase::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Loads only on the first show; showing the dialog again does not reload.
  if (!FMostrada) {
    FMostrada = true;
    FormShow();
  }
}

void TelaConfiguracaoSincronizacaoBase::FormShow() {
  try {
    const bool ligada = FDestinos.SwitchedOn();
    // Loading shows the stored value; it is not a change to write back.
    const QSignalBlocker bloqueio(chk1);
    chk1->setChecked(ligada);
  } catch (const std::exception& e) {
    // A failure to read the switch is reported, and the list is still loaded.
    CurrentUserInterface().ShowError(std::string("Não foi possível ler a configuração: ") +
                                     e.what());
  }
  CarregarLista();
}

void TelaConfiguracaoSincronizacaoBase::CarregarLista() {
  try {
    FLista = FDestinos.Destinations();
  } catch (const std::exception& e) {
    // On a read failure the grid is emptied, so it never shows stale rows.
    FLista.clear();
    CurrentUserInterface().ShowError(std::string("Não foi possível ler os destinos: ") + e.what());
  }
  {
    // Blocked so that building the rows doesn't refill the fields row by row; the single refill
    // follows below.
    const QSignalBlocker bloqueio(cxGrid1);
    cxGrid1->setRowCount(static_cast<int>(FLista.size()));
    for (int i = 0; i < static_cast<int>(FLista.size()); ++i) {
      const SyncDestination& d = FLista[static_cast<size_t>(i)];
      cxGrid1->setItem(i, 0, new QTableWidgetItem(Q(d.Descricao)));
      cxGrid1->setItem(i, 1, new QTableWidgetItem(Q(d.PastaEntrada)));
      cxGrid1->setItem(i, 2, new QTableWidgetItem(Q(d.PastaSaida)));
    }
    // The first row becomes current when there is one; an empty list leaves none, so ID becomes 0.
    if (!FLista.empty()) cxGrid1->setCurrentCell(0, 0);
  }
  FDQuery1AfterScroll();
}

void TelaConfiguracaoSincronizacaoBase::FDQuery1AfterScroll() {
  const int linha = cxGrid1->currentRow();
  // With no current row, or one beyond the loaded list, the fields are cleared and ID is set to 0.
  if (linha < 0 || linha >= static_cast<int>(FLista.size())) {
    ID = 0;
    edtDescricao->clear();
    edtPastaDestino->clear();
    edtPastaOrigem->clear();
  } else {
    const SyncDestination& d = FLista[static_cast<size_t>(linha)];
    edtDescricao->setText(Q(d.Descricao));
    edtPastaDestino->setText(Q(d.PastaSaida));
    edtPastaOrigem->setText(Q(d.PastaEntrada));
    ID = d.Id;
  }
  Navegar();
}

// Browsing: the fields are locked, Gravar is off, and Editar and Remover need a selected row.
void TelaConfiguracaoSincronizacaoBase::Navegar() {
  const bool temLinha = ID != 0;
  btnAdd->setEnabled(true);
  btnEditar->setEnabled(temLinha);
  btnRemover->setEnabled(temLinha);
  btnGravar->setEnabled(false);
  for (QLineEdit* e : {edtDescricao, edtPastaDestino, edtPastaOrigem}) e->setEnabled(false);
  cxGrid1->setEnabled(true);
}

// Editing: only Gravar is on and the grid is locked, so the row can't change under the fields;
// this state ends only when a reload calls Navegar.
void TelaConfiguracaoSincronizacaoBase::Editar() {
  for (QPushButton* b : {btnAdd, btnEditar, btnRemover}) b->setEnabled(false);
  btnGravar->setEnabled(true);
  for (QLineEdit* e : {edtDescricao, edtPastaDestino, edtPastaOrigem}) e->setEnabled(true);
  cxGrid1->setEnabled(false);
  edtDescricao->setFocus();
}

void TelaConfiguracaoSincronizacaoBase::btnAddClick() {
  // Gravar then adds a new entry instead of changing the selected one.
  FEditar = false;
  for (QLineEdit* e : {edtDescricao, edtPastaDestino, edtPastaOrigem}) e->clear();
  Editar();
}

void TelaConfiguracaoSincronizacaoBase::btnEditarClick() {
  if (ID == 0) return;
  FEditar = true;
  Editar();
}

void TelaConfiguracaoSincronizacaoBase::btnGravarClick() {
  // The Id is the selected row's only when editing; a new entry gets 0.
  const SyncDestination destino{FEditar ? ID : 0, S(edtDescricao->text()),
                                S(edtPastaDestino->text()), S(edtPastaOrigem->text())};
  if (const auto falha = CheckDestination(destino.PastaSaida, destino.PastaEntrada)) {
    // A rejected entry writes nothing. The warning focuses the output folder when that field is at
    // fault, otherwise the input folder.
    Avisar(Q(falha->Message), falha->Focus == DestinationProblem::Field::PastaSaida
                                  ? edtPastaDestino
                                  : edtPastaOrigem);
    return;
  }
  try {
    if (FEditar) {
      FDestinos.Change(destino);
    } else {
      FDestinos.Add(destino);
    }
  } catch (const std::exception& e) {
    // The entry stays as typed, so the user can try again or close.
    CurrentUserInterface().ShowError(std::string("Não foi possível gravar o destino: ") + e.what());
    return;
  }
  // Reloading shows the stored list, makes the first row current and returns to browsing.
  CarregarLista();
}

void TelaConfiguracaoSincronizacaoBase::btnRemoverClick() {
  if (ID == 0) return;
  if (!TFuncoesIFood::Confirm("Deseja remover o registro selecionado?")) return;
  try {
    FDestinos.Remove(ID);
  } catch (const std::exception& e) {
    CurrentUserInterface().ShowError(std::string("Não foi possível remover o destino: ") +
                                     e.what());
  }
  // Reloads even after a failure, so the grid shows what is stored.
  CarregarLista();
}

// BitBtn1 fills the output folder and BitBtn2 the input folder, both through the same picker.
void TelaConfiguracaoSincronizacaoBase::BitBtn1Click() { EscolherPasta(edtPastaDestino); }

void TelaConfiguracaoSincronizacaoBase::BitBtn2Click() { EscolherPasta(edtPastaOrigem); }

void TelaConfiguracaoSincronizacaoBase::EscolherPasta(QLineEdit* campo) {
  const QString pasta = FSeletor(this, QStringLiteral("Selecione"));
  // Cancelling keeps what the field held.
  if (!pasta.isEmpty()) campo->setText(pasta);
}

// Runs only for changes the user makes, since loading blocks the box's signals.
void TelaConfiguracaoSincronizacaoBase::chk1Click(bool ligada) {
  try {
    FDestinos.SetSwitch(ligada);
  } catch (const std::exception& e) {
    // The box shows what is stored, not what failed to be.
    const QSignalBlocker bloqueio(chk1);
    // The blocker keeps this revert from calling back here and writing the old value.
    chk1->setChecked(!ligada);
    CurrentUserInterface().ShowError(std::string("Não foi possível gravar a configuração: ") +
                                     e.what());
  }
}

// Shows a modal warning, then moves focus to the field to correct.
void TelaConfiguracaoSincronizacaoBase::Avisar(const QString& mensagem, QLineEdit* foco) {
  auto box = MakeMessageBox(DialogKind::Warning, mensagem, QMessageBox::Ok, this);
  box->exec();
  foco->setFocus();
}
