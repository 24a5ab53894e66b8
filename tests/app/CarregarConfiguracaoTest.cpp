/*
 * Checks the startup load of [Settings] from configuracao.ini beside the executable into the
 * core's idLoja, Matriz and CaminhoExtra and into Edit1, with -1, -1 and empty as defaults, and
 * the title built from the company table.
 */
#include <QLabel>
#include <QLineEdit>

#include "WindowTest.h"
#include "database/Database.h"
#include "platform/IniFile.h"

class CarregarConfiguracaoTest : public WindowTest {
 protected:
  std::filesystem::path Ini() const { return exeDir / "configuracao.ini"; }
};

TEST_F(CarregarConfiguracaoTest, WithoutASettingsFileTheDefaultsHoldAndNoFileIsMade) {
  TfrmPrincipal& w = Open();
  EXPECT_EQ(w.Core().idLoja(), -1);
  EXPECT_EQ(w.Core().Matriz(), -1);
  EXPECT_EQ(w.Core().CaminhoExtra(), "");
  EXPECT_EQ(w.Edit1->text(), "");
  EXPECT_FALSE(std::filesystem::exists(Ini()));
}

TEST_F(CarregarConfiguracaoTest, ReadsTheSettingsSectionByThePlatformsRules) {
  struct Case {
    const char* name;
    const char* content;
    int idLoja;
    int matriz;
    const char* caminho;
  };
  // Section and key names match without case, 0x1F reads as 31, a non-number such as abc keeps the
  // default -1, and the spaces around 7 are trimmed.
  const Case cases[] = {
      {"valores", "[Settings]\nidLoja=25\nMatriz=3\nCaminhoExtra=/mnt/extra\n", 25, 3,
       "/mnt/extra"},
      {"hexadecimal", "[settings]\nIDLOJA=0x1F\n", 31, -1, ""},
      {"texto", "[Settings]\nidLoja=abc\nMatriz= 7 \n", -1, 7, ""},
      {"vazio salvo", "[Settings]\nCaminhoExtra=\nFirstRun=0\n", -1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::WriteFile(Ini(), c.content);
    TfrmPrincipal& w = Open();
    EXPECT_EQ(w.Core().idLoja(), c.idLoja);
    EXPECT_EQ(w.Core().Matriz(), c.matriz);
    EXPECT_EQ(w.Edit1->text().toStdString(), c.caminho);
    EXPECT_EQ(w.Core().ExtraFolder(), c.caminho);
    // Window and data module are dropped so that the next case's Open reads its own file.
    frm.reset();
    DestroyDM();
  }
}

TEST_F(CarregarConfiguracaoTest, FindsTheFileBesideTheExecutableWhateverTheWorkingFolder) {
  harness::WriteFile(Ini(), "[Settings]\nidLoja=8\n");
  // A file holding 99 outside exeDir must be ignored.
  harness::WriteFile(scratch / "configuracao.ini", "[Settings]\nidLoja=99\n");
  TfrmPrincipal& w = Open();
  EXPECT_EQ(w.Core().idLoja(), 8);
}

TEST_F(CarregarConfiguracaoTest, AnEmptyCompanyTableGivesATitleOfSpacesOnly) {
  {
    Connection c({settings.DatabasePath(), settings.firebird.Servidor, settings.firebird.Usuario,
                  settings.firebird.Senha, ""});
    Query q(c);
    q.SetSQL("delete from empresa");
    q.ExecSQL();
  }
  TfrmPrincipal& w = Open();
  // The title is 17 spaces before the company's name; with the table empty, only the spaces
  // remain.
  EXPECT_EQ(w.panelTitulo->text().toStdString(), std::string(17, ' '));
  EXPECT_TRUE(RootLogMessages().size() == 1);  // the start line only: no error
}
