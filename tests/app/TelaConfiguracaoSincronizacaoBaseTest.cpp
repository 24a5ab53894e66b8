/*
 * Drives the sync-destinations window against a real Firebird database and reads the results back
 * with SQL. The fixture points the data module at a fresh database and opens the window with a
 * folder picker that records each title and returns `escolha`; errors the window reports are
 * captured by `ui`. The tests cover showing the switch and rows, checking folders before adding,
 * editing and removing with refusals from the database, writing the switch on each click, and the
 * folder pickers. Navegando and Editando sum up which buttons and fields each mode enables.
 */
#include "TelaConfiguracaoSincronizacaoBase.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "AppTestSupport.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "harness/Firebird.h"
#include "harness/RecordingUserInterface.h"
#include "text/SystemFormat.h"

namespace {

namespace fs = std::filesystem;

class TelaConfiguracaoSincronizacaoBaseTest : public ::testing::Test {
 protected:
  TelaConfiguracaoSincronizacaoBaseTest() {
    // The connection takes its path, server, user and password from the fresh database, so every
    // Exec and Texto uses the same data the window reads.
    dm.conexao.SetParams({settings.DatabasePath(), settings.firebird.Servidor,
                          settings.firebird.Usuario, settings.firebird.Senha, ""});
    // Real folders exist for Pasta() to name, so the window's access check passes for them;
    // "outra" is the edit target.
    for (const char* pasta : {"saida", "entrada", "outra"}) fs::create_directories(scratch / pasta);
  }
  // Closes any message box still open, so a box left up by a failed check does not outlive its
  // test.
  ~TelaConfiguracaoSincronizacaoBaseTest() override { CloseMessageBoxes(); }

  void Exec(const std::string& sql) {
    Query q(dm.conexao);
    q.SetSQL(sql);
    q.ExecSQL();
  }
  // Returns the first column of the first row, or "<nenhuma>" when there is no row, so a missing
  // row is told apart from an empty value.
  std::string Texto(const std::string& sql) {
    Query q(dm.conexao);
    q.SetSQL(sql);
    q.Open();
    return q.Eof() ? "<nenhuma>" : q.Fields(0).AsString();
  }
  void Destino(const std::string& descricao, const std::string& saida, const std::string& entrada) {
    // Inserts a destination whose parent and child company are both 1; QuotedStr quotes every text
    // value.
    Exec(
        "INSERT INTO EMPRESA_SINCRONIZACAO (DESCRICAO, IDEMPRESAPAI, IDEMPRESAFILHO, PASTASAIDA, "
        "PASTAENTRADA) VALUES (" +
        QuotedStr(descricao) + ", 1, 1, " + QuotedStr(saida) + ", " + QuotedStr(entrada) + ")");
  }
  [[nodiscard]] std::string Pasta(const char* nome) const { return (scratch / nome).string(); }

  TelaConfiguracaoSincronizacaoBase& Abrir() {
    // Replaces any window already open. The picker lambda records the title it was given and
    // returns `escolha`, where an empty string means the choice was cancelled.
    tela = std::make_unique<TelaConfiguracaoSincronizacaoBase>(
        dm, nullptr, [this](QWidget*, const QString& titulo) {
          titulos.push_back(titulo);
          return escolha;
        });
    tela->show();
    // Lets the loading that follows show finish before the test reads the widgets.
    DrainEvents();
    return *tela;
  }

  // Clicks "Gravar" and answers the warning it shows; returns its caption and text ("" when none
  // came up).
  std::pair<QString, QString> GravarComAviso() {
    std::pair<QString, QString> aviso;
    // The box is modal, so the click below blocks until this handler reads and accepts it.
    const QPointer<QTimer> handler = HandleNextModal<QMessageBox>([&](QMessageBox* box) {
      aviso = {box->windowTitle(), box->text()};
      box->accept();
    });
    QTest::mouseClick(tela->btnGravar, Qt::LeftButton);
    DrainEvents();
    // Disarms the handler when no box came up, so it cannot answer a later, unrelated box.
    CancelModalHandler(handler);  // no warning came up
    return aviso;
  }

  static bool Navegando(const TelaConfiguracaoSincronizacaoBase& t) {
    // Editar and Remover are left out because their state depends on whether any row exists.
    return t.btnAdd->isEnabled() && !t.btnGravar->isEnabled() && !t.edtDescricao->isEnabled() &&
           t.cxGrid1->isEnabled();
  }
  static bool Editando(const TelaConfiguracaoSincronizacaoBase& t) {
    return !t.btnAdd->isEnabled() && !t.btnEditar->isEnabled() && !t.btnRemover->isEnabled() &&
           t.btnGravar->isEnabled() && t.edtDescricao->isEnabled() &&
           t.edtPastaDestino->isEnabled() && t.edtPastaOrigem->isEnabled() &&
           !t.cxGrid1->isEnabled();
  }

  harness::ScratchDir scratch;
  DeploymentSettings settings = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  TDM dm;
  harness::RecordingUserInterface ui;
  // Whatever the folder picker should return; `titulos` collects every title it was called with.
  QString escolha;
  std::vector<QString> titulos;
  // Held by pointer so a test can reset it and reopen the window to see what it reloads.
  std::unique_ptr<TelaConfiguracaoSincronizacaoBase> tela;
};

TEST_F(TelaConfiguracaoSincronizacaoBaseTest, ShowsTheSwitchAndTheDestinationsFromTheFirstRow) {
  // The switch is set in the database before the window opens, so the window must load it as
  // checked.
  Exec("UPDATE EMPRESAS SET SICRONIZACAO_DADOS = TRUE WHERE EMP_001 = 1");
  Destino("Loja Centro", "/mnt/centro/saida", "/mnt/centro/entrada");
  Destino("Loja Norte", "/mnt/norte/saida", "/mnt/norte/entrada");
  auto& t = Abrir();

  EXPECT_EQ(t.windowTitle(), "frmConfiguracaoSincronizacaoBase");
  EXPECT_EQ(t.size(), QSize(1003, 480));
  EXPECT_EQ(t.chk1->text(), "Sincronização entre bases");
  EXPECT_TRUE(t.chk1->isChecked());
  ASSERT_EQ(t.cxGrid1->rowCount(), 2);
  EXPECT_EQ(t.cxGrid1->horizontalHeaderItem(0)->text(), "Descrição");
  EXPECT_EQ(t.cxGrid1->horizontalHeaderItem(1)->text(), "pasta de entrada");
  EXPECT_EQ(t.cxGrid1->horizontalHeaderItem(2)->text(), "Pasta de saida");
  // The columns run description, entry folder, exit folder, so (1, 1) is the second row's entry
  // folder.
  EXPECT_EQ(t.cxGrid1->item(1, 1)->text(), "/mnt/norte/entrada");
  EXPECT_EQ(t.cxGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(t.edtDescricao->text(), "Loja Centro");
  // The destination field shows PASTASAIDA and the origin field shows PASTAENTRADA.
  EXPECT_EQ(t.edtPastaDestino->text(), "/mnt/centro/saida");
  EXPECT_EQ(t.edtPastaOrigem->text(), "/mnt/centro/entrada");
  EXPECT_TRUE(Navegando(t));
  EXPECT_TRUE(t.btnEditar->isEnabled());
  EXPECT_TRUE(t.btnRemover->isEnabled());
  // Loading the switch writes nothing back.
  EXPECT_TRUE(ui.Errors().empty());

  // Moving to another row reloads the fields and ID; the row inserted second has the highest ID.
  t.cxGrid1->setCurrentCell(1, 0);
  EXPECT_EQ(t.edtDescricao->text(), "Loja Norte");
  EXPECT_EQ(t.ID, std::stoi(Texto("SELECT MAX(ID) FROM EMPRESA_SINCRONIZACAO")));
}

TEST_F(TelaConfiguracaoSincronizacaoBaseTest, AddingChecksBothFoldersBeforeWriting) {
  auto& t = Abrir();
  // With no rows, ID stays 0 and there is nothing to edit or remove.
  EXPECT_EQ(t.ID, 0);
  EXPECT_FALSE(t.btnEditar->isEnabled());
  EXPECT_FALSE(t.btnRemover->isEnabled());

  QTest::mouseClick(t.btnAdd, Qt::LeftButton);
  EXPECT_TRUE(Editando(t));
  EXPECT_EQ(t.focusWidget(), t.edtDescricao);
  t.edtDescricao->setText("Loja Sul");

  harness::WriteFile(scratch / "arquivo", "não é pasta");
  // A path beneath a regular file can never be opened, so it fails the access check without any
  // change to permissions.
  const std::string semAcesso = (scratch / "arquivo" / "x").string();
  struct Caso {
    const char* nome;
    std::string saida;
    std::string entrada;
    const char* mensagem;
    QLineEdit* foco;
  };
  // Whitespace-only input counts as empty. Each failure keeps the window editing and puts focus on
  // the field at fault.
  const Caso casos[] = {
      {"sem saída", "", Pasta("entrada"), "Informe uma pasta de destino.", t.edtPastaDestino},
      {"saída em branco", "   ", Pasta("entrada"), "Informe uma pasta de destino.",
       t.edtPastaDestino},
      {"sem entrada", Pasta("saida"), " ", "Informe uma pasta de origem.", t.edtPastaOrigem},
      {"saída sem acesso", semAcesso, Pasta("entrada"), "Você não possui acesso a pasta.",
       t.edtPastaDestino},
      {"entrada sem acesso", Pasta("saida"), semAcesso, "Você não possui acesso a pasta.",
       t.edtPastaOrigem},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    t.edtPastaDestino->setText(QString::fromStdString(c.saida));
    t.edtPastaOrigem->setText(QString::fromStdString(c.entrada));
    const auto aviso = GravarComAviso();
    EXPECT_EQ(aviso.first, "Atenção");
    EXPECT_EQ(aviso.second, c.mensagem);
    EXPECT_EQ(t.focusWidget(), c.foco);
    EXPECT_TRUE(Editando(t));
  }
  // None of the refused attempts wrote a row.
  EXPECT_EQ(Texto("SELECT COUNT(*) FROM EMPRESA_SINCRONIZACAO"), "0");

  t.edtPastaDestino->setText(QString::fromStdString(Pasta("saida")));
  t.edtPastaOrigem->setText(QString::fromStdString(Pasta("entrada")));
  EXPECT_EQ(GravarComAviso().second, "");
  // The parent and child ids (1 and 1) are joined into "11".
  EXPECT_EQ(Texto("SELECT DESCRICAO || '|' || PASTASAIDA || '|' || PASTAENTRADA || '|' || "
                  "IDEMPRESAPAI || IDEMPRESAFILHO FROM EMPRESA_SINCRONIZACAO"),
            "Loja Sul|" + Pasta("saida") + "|" + Pasta("entrada") + "|11");
  EXPECT_TRUE(Navegando(t));
  EXPECT_EQ(t.cxGrid1->rowCount(), 1);
  EXPECT_EQ(t.edtDescricao->text(), "Loja Sul");
  EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(TelaConfiguracaoSincronizacaoBaseTest, EditingWritesTheCurrentRowAndAFailedEditIsShown) {
  Destino("Loja Centro", Pasta("saida"), Pasta("entrada"));
  Destino("Loja Norte", Pasta("saida"), Pasta("entrada"));
  // Removing a destination fails when the database refuses it.
  Exec("CREATE EXCEPTION E_DESTINO_FIXO 'Destino protegido'");
  Exec(
      "CREATE TRIGGER T_DESTINO_FIXO FOR EMPRESA_SINCRONIZACAO BEFORE DELETE AS BEGIN "
      "IF (OLD.DESCRICAO = 'Loja Centro') THEN EXCEPTION E_DESTINO_FIXO; END");
  auto& t = Abrir();

  // Row 1 is "Loja Norte", the row inserted second.
  t.cxGrid1->setCurrentCell(1, 0);
  QTest::mouseClick(t.btnEditar, Qt::LeftButton);
  EXPECT_TRUE(t.FEditar);
  EXPECT_TRUE(Editando(t));
  EXPECT_EQ(t.edtDescricao->text(), "Loja Norte");  // the row's values stay for editing
  t.edtPastaOrigem->setText(QString::fromStdString(Pasta("outra")));
  EXPECT_EQ(GravarComAviso().second, "");
  EXPECT_EQ(Texto("SELECT PASTAENTRADA FROM EMPRESA_SINCRONIZACAO WHERE DESCRICAO = 'Loja Norte'"),
            Pasta("outra"));
  // After a save the grid reloads and the fields show the first row again.
  EXPECT_EQ(t.edtDescricao->text(), "Loja Centro");  // back on the first row

  // The row went away meanwhile: the edit changed nothing, and says so.
  t.cxGrid1->setCurrentCell(1, 0);
  t.btnEditarClick();
  // The row is deleted behind the window's back, so the save changes nothing and the window
  // reports that as an error rather than a warning.
  Exec("DELETE FROM EMPRESA_SINCRONIZACAO WHERE DESCRICAO = 'Loja Norte'");
  EXPECT_EQ(GravarComAviso().second, "");
  ASSERT_EQ(ui.Errors().size(), 1u);
  EXPECT_EQ(ui.Errors()[0],
            "Não foi possível gravar o destino: O destino não foi alterado: ele não existe mais.");
  EXPECT_TRUE(Editando(t));
  ui.Clear();

  // A deletion the database refuses is shown, and the row stays.
  tela.reset();
  auto& u = Abrir();
  ui.answer = true;
  QTest::mouseClick(u.btnRemover, Qt::LeftButton);
  ASSERT_EQ(ui.Errors().size(), 1u);
  EXPECT_NE(ui.Errors()[0].find("Não foi possível remover o destino: "), std::string::npos);
  EXPECT_NE(ui.Errors()[0].find("Destino protegido"), std::string::npos);
  EXPECT_EQ(u.cxGrid1->rowCount(), 1);
}

TEST_F(TelaConfiguracaoSincronizacaoBaseTest, RemovingAsksFirstAndAnEmptyListOffersNoEditOrRemove) {
  Destino("Loja Centro", "/a", "/b");
  auto& t = Abrir();
  // Answering no to the confirmation leaves the row in place.
  ui.answer = false;
  QTest::mouseClick(t.btnRemover, Qt::LeftButton);
  EXPECT_EQ(ui.LastConfirm(), "Deseja remover o registro selecionado?");
  EXPECT_EQ(t.cxGrid1->rowCount(), 1);

  ui.answer = true;
  QTest::mouseClick(t.btnRemover, Qt::LeftButton);
  EXPECT_EQ(Texto("SELECT COUNT(*) FROM EMPRESA_SINCRONIZACAO"), "0");
  EXPECT_EQ(t.cxGrid1->rowCount(), 0);
  // Removing the last row clears the ID and fields, and only Add stays enabled.
  EXPECT_EQ(t.ID, 0);
  EXPECT_EQ(t.edtDescricao->text(), "");
  EXPECT_FALSE(t.btnEditar->isEnabled());
  EXPECT_FALSE(t.btnRemover->isEnabled());
  EXPECT_TRUE(t.btnAdd->isEnabled());
}

TEST_F(TelaConfiguracaoSincronizacaoBaseTest, TheSwitchIsWrittenAtOnce) {
  auto& t = Abrir();
  EXPECT_FALSE(t.chk1->isChecked());
  // Each click flips the stored value at once; Texto reads the boolean back as "True" or "False".
  for (bool ligada : {true, false, true}) {
    t.chk1->click();  // as a click on the box or its text
    EXPECT_EQ(Texto("SELECT SICRONIZACAO_DADOS FROM EMPRESAS WHERE EMP_001 = 1"),
              ligada ? "True" : "False");
  }
  tela.reset();
  auto& u = Abrir();
  // The reopened window shows the stored value.
  EXPECT_TRUE(u.chk1->isChecked());

  // A write the database refuses is shown, and the box keeps showing what is stored.
  Exec("CREATE EXCEPTION E_EMPRESA_FIXA 'Empresa bloqueada'");
  Exec(
      "CREATE TRIGGER T_EMPRESA_FIXA FOR EMPRESAS BEFORE UPDATE AS BEGIN "
      "EXCEPTION E_EMPRESA_FIXA; END");
  u.chk1->click();
  // The click would have unchecked the box, but it goes back to the stored "True".
  EXPECT_TRUE(u.chk1->isChecked());
  ASSERT_EQ(ui.Errors().size(), 1u);
  EXPECT_NE(ui.Errors()[0].find("Não foi possível gravar a configuração: "), std::string::npos);
  EXPECT_EQ(Texto("SELECT SICRONIZACAO_DADOS FROM EMPRESAS WHERE EMP_001 = 1"), "True");
}

TEST_F(TelaConfiguracaoSincronizacaoBaseTest,
       TheFolderPickersFillTheirFieldOnlyWhenAFolderIsChosen) {
  Destino("Loja Centro", "/a", "/b");
  auto& t = Abrir();
  // The buttons work in either state.
  escolha = "/mnt/escolhida";
  // BitBtn1 fills the destination field and BitBtn2 fills the origin field, even while browsing.
  QTest::mouseClick(t.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(t.edtPastaDestino->text(), "/mnt/escolhida");
  EXPECT_EQ(t.edtPastaOrigem->text(), "/b");
  escolha.clear();  // cancelled
  QTest::mouseClick(t.BitBtn2, Qt::LeftButton);
  EXPECT_EQ(t.edtPastaOrigem->text(), "/b");
  // Enters editing directly, to show that the pickers work there too.
  t.btnAddClick();
  escolha = "/mnt/entrada";
  QTest::mouseClick(t.BitBtn2, Qt::LeftButton);
  EXPECT_EQ(t.edtPastaOrigem->text(), "/mnt/entrada");
  // All three calls, the cancelled one included, used the same title.
  EXPECT_EQ(titulos, (std::vector<QString>{"Selecione", "Selecione", "Selecione"}));
}

}  // namespace
