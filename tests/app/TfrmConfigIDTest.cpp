/*
 * Tests the store ID dialog against a local TLS HTTP server that answers the back office's company
 * lookup. The fixture points Retaguarda/Host and the CA file at that server, and reads and writes
 * the idLoja and Matriz integers in configuracao.ini beside the executable. A consultation sends
 * one GET to the lookup path. When the reply carries a valid cliente_id, the dialog writes it as
 * idLoja and the typed head office as Matriz, and the main window's AplicarConsultaId then shows
 * the ID in its title. A failed lookup leaves the stored ids as they were, and closing the dialog
 * during a lookup stops it.
 */
#include "TfrmConfigID.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>

#include "WindowTest.h"
#include "harness/HttpStandIn.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kLookupPath = "/api/empresas/12.345.678/0001-90";

// The window's fixture with the web back-office's company lookup on a TLS stand-in.
class TfrmConfigIDTest : public WindowTest {
 protected:
  TfrmConfigIDTest() {
    // The host carries the local server's port, and its CA file lets the TLS check succeed; both
    // are applied before any window opens.
    settings.retaguarda.Host = "127.0.0.1:" + std::to_string(backOffice.Port());
    settings.http.CertificadosCA = backOffice.CaFile();
    SetDeployment(settings);
  }

  void Answer(harness::StandInReply reply) { backOffice.On("GET", kLookupPath, std::move(reply)); }

  // A fresh IniFile for each access, so every read sees what is on disk.
  [[nodiscard]] IniFile Ini() const { return IniFile(exeDir / "configuracao.ini"); }
  void WriteIds(int idLoja, int matriz) {
    Ini().WriteInteger("Settings", "idLoja", idLoja);
    Ini().WriteInteger("Settings", "Matriz", matriz);
  }
  [[nodiscard]] std::pair<int, int> Ids() const {
    // The -1 defaults make a missing key show up in comparisons.
    return {Ini().ReadInteger("Settings", "idLoja", -1),
            Ini().ReadInteger("Settings", "Matriz", -1)};
  }

  // Types the head office, clicks and waits for the answer.
  static void Consult(TfrmConfigID& dialog, const char* matriz) {
    dialog.edMatriz->setText(QString::fromLatin1(matriz));
    dialog.btConsultar->click();
    // A failing ASSERT here returns only from Consult, not from the calling test.
    ASSERT_TRUE(WaitForQt([&] { return !dialog.Consultando(); }));
  }

  harness::HttpStandIn backOffice{harness::StandInTls::Modern};
};

TEST_F(TfrmConfigIDTest, ASuccessfulConsultationWritesBothIdsAndTheTitleShowsTheStore) {
  TfrmPrincipal& w = Open();
  WriteIds(7, 2);
  Answer({.Body = R"({"cliente_nome":"Padaria São João","cliente_id":25})"});

  HandleNextModal<TfrmConfigID>([](TfrmConfigID* dialog) {
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Configuração de ID");
    // Tag is 1 before a consultation and becomes 2 only after a successful one; every failure case
    // below expects 1.
    EXPECT_EQ(dialog->Tag(), 1);
    EXPECT_TRUE(dialog->edMatriz->text().isEmpty());
    EXPECT_TRUE(dialog->Edit1->text().isEmpty());
    EXPECT_FALSE(dialog->Edit1->isEnabled());
    Consult(*dialog, "3");
    EXPECT_EQ(dialog->Edit1->text().toStdString(), "25");
    EXPECT_EQ(dialog->Tag(), 2);
    EXPECT_TRUE(dialog->btConsultar->isEnabled());
    dialog->close();
  });
  // What the store ID command does.
  if (TfrmConfigID::Configurar(&w)) w.AplicarConsultaId();

  // 25 comes from cliente_id and 3 is the head office that was typed.
  EXPECT_EQ(Ids(), std::make_pair(25, 3));
  EXPECT_EQ(w.panelTitulo->text().toStdString(),
            std::string(17, ' ') + "Padaria São João\r | ID: 25");
  EXPECT_EQ(w.Core().idLoja(), 25);
  EXPECT_EQ(w.Core().Matriz(), 3);
}

TEST_F(TfrmConfigIDTest, ClosingWithoutAClickChangesNothing) {
  TfrmPrincipal& w = Open();
  WriteIds(7, 2);
  const QString title = w.panelTitulo->text();
  HandleNextModal<TfrmConfigID>([](TfrmConfigID* dialog) { dialog->close(); });
  if (TfrmConfigID::Configurar(&w)) w.AplicarConsultaId();
  EXPECT_EQ(Ids(), std::make_pair(7, 2));
  EXPECT_EQ(w.panelTitulo->text(), title);
  // Closing without a click never contacts the server.
  EXPECT_EQ(backOffice.RequestCount(), 0U);
}

TEST_F(TfrmConfigIDTest, AConsultationThatFailsKeepsTheConfiguredIds) {
  struct Case {
    const char* name;
    harness::StandInReply reply;
    const char* matriz;
    std::string status;
    std::function<void(const std::filesystem::path&)> arrange;
  };
  const std::string invalid =
      std::string(TfrmConfigID::kConsultaFalhou) + ": a retaguarda não respondeu um ID válido";
  // An HTTP error or a cut connection gives only the general failure text. A body that is not
  // JSON, or an id that is not a non-negative number, gives the invalid-ID text. An empty or
  // non-numeric head office is refused before any request is sent.
  const Case cases[] = {
      {"404", {.Status = 404}, "3", TfrmConfigID::kConsultaFalhou, {}},
      {"conexão cortada",
       {.Body = "resposta cortada", .CloseAfterBytes = 2},
       "3",
       TfrmConfigID::kConsultaFalhou,
       {}},
      {"não é JSON", {.Body = "<html>"}, "3", invalid, {}},
      {"id que não é número", {.Body = R"({"cliente_id":"abc"})"}, "3", invalid, {}},
      {"id negativo", {.Body = R"({"cliente_id":-5})"}, "3", invalid, {}},
      {"matriz vazia", {.Body = R"({"cliente_id":25})"}, "", TfrmConfigID::kInformeMatriz, {}},
      {"matriz não numérica",
       {.Body = R"({"cliente_id":25})"},
       "3a",
       TfrmConfigID::kInformeMatriz,
       {}},
      {"configuração sem escrita",
       {.Body = R"({"cliente_id":25})"},
       "3",
       std::string(TfrmConfigID::kConsultaFalhou) + ": ",
       [](const std::filesystem::path& ini) {
         // A folder where the file should be: the write fails as on a read-only disk.
         std::filesystem::remove(ini);
         std::filesystem::create_directories(ini);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all because the previous case may have left a folder at this path.
    std::filesystem::remove_all(exeDir / "configuracao.ini");
    WriteIds(7, 2);
    if (c.arrange) c.arrange(exeDir / "configuracao.ini");
    Answer(c.reply);
    const size_t before = backOffice.RequestCount();

    TfrmConfigID dialog;
    dialog.show();
    Consult(dialog, c.matriz);

    // Only the expected prefix is compared, since the status can carry more detail after it.
    EXPECT_EQ(dialog.lbStatus->text().toStdString().substr(0, c.status.size()), c.status);
    EXPECT_EQ(dialog.Tag(), 1);
    EXPECT_TRUE(dialog.btConsultar->isEnabled());
    // Only the head-office cases send no request.
    const bool asked = c.status != TfrmConfigID::kInformeMatriz;
    EXPECT_EQ(backOffice.RequestCount(), before + (asked ? 1 : 0));
    // When the ini has been replaced by a folder it cannot be read back, so the ids are not
    // checked.
    if (!c.arrange) {
      EXPECT_EQ(Ids(), std::make_pair(7, 2));
    }
  }
}

TEST_F(TfrmConfigIDTest, ClosingDuringTheLookupStopsIt) {
  WriteIds(7, 2);
  // The lookup stays pending, so the dialog is destroyed while it is still running.
  Answer({.NeverAnswer = true});
  auto dialog = std::make_unique<TfrmConfigID>();
  dialog->show();
  dialog->edMatriz->setText("3");
  dialog->btConsultar->click();
  EXPECT_FALSE(dialog->btConsultar->isEnabled());
  ASSERT_TRUE(WaitForQt([&] { return backOffice.RequestCount() == 1; }));
  dialog.reset();  // returns once the lookup has stopped
  DrainEvents();
  EXPECT_EQ(Ids(), std::make_pair(7, 2));
}

}  // namespace
