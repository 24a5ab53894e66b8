/*
 * Tests the INI reader and writer against files made in a scratch folder. Reads fall back to the
 * caller's default, and values are trimmed and parsed by fixed rules. Writes edit the file's text
 * in place, so other lines, comments and line endings survive. The fixture makes one IniFile per
 * test for a path that does not exist yet, so each test chooses whether and when the file appears.
 * Writes start from the file as it is on disk at that moment, as the line-ending test shows after
 * rewriting the file behind the object's back.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include "harness/Harness.h"

using harness::ReadFile;
using harness::ScratchDir;
using harness::WriteFile;
namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  ScratchDir scratch;
  // Members initialize top to bottom, so this order matters: file needs scratch, and ini needs
  // file.
  fs::path file = scratch / "configuracao.ini";
  IniFile ini{file};
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefaultAndCreatesNothing) {
  EXPECT_EQ(ini.ReadInteger("Settings", "idLoja", -1), -1);
  EXPECT_EQ(ini.ReadString("Settings", "CaminhoExtra", ""), "");
  EXPECT_TRUE(ini.ReadBool("Settings", "FirstRun", true));
  EXPECT_FALSE(fs::exists(file));
  WriteFile(file, "[Outra]\nidLoja=5\n");
  EXPECT_EQ(ini.ReadInteger("Settings", "idLoja", -1), -1);
  EXPECT_EQ(ini.ReadInteger("Outra", "Matriz", -1), -1);
}

// Traced cases: " IDLOJA =  0x1F " is trimmed, matched ignoring case and read as hex 31. "0XfF"
// gives 255. Text, an empty value and a number too big for int all give the default. The quotes
// around the path are dropped but its inner space is kept.
TEST_F(IniFileTest, ValueRulesOfTheSettingsFile) {
  WriteFile(file,
            "[settings]\r\n"
            "  IDLOJA =  0x1F  \r\n"
            "Matriz=abc\r\n"
            "hexa=0XfF\r\n"
            "negativo=-7\r\n"
            "grande=99999999999\r\n"
            "vazio=\r\n"
            "caminho = \"/mnt/backup extra\" \r\n"
            "[GERAL]\r\n"
            "INTEGRACAO_BPO=2\r\n"
            "INTEGRACAO_ACEITA_AUTOMATICO=true\r\n");
  struct Case {
    const char* section;
    const char* key;
    int expected;
  } integers[] = {
      {"Settings", "idLoja", 31},   {"Settings", "Matriz", -1}, {"Settings", "hexa", 255},
      {"Settings", "negativo", -7}, {"Settings", "grande", -1}, {"Settings", "vazio", -1},
  };
  for (const Case& c : integers) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger(c.section, c.key, -1), c.expected);
  }
  // "2" reads as true, while the text "true" gives false, the same as the default passed.
  EXPECT_TRUE(ini.ReadBool("geral", "integracao_bpo", false));
  EXPECT_FALSE(ini.ReadBool("GERAL", "INTEGRACAO_ACEITA_AUTOMATICO", false));
  EXPECT_EQ(ini.ReadString("Settings", "caminho", "x"), "/mnt/backup extra");
  // An empty value is a present value for ReadString, so the default "x" is not used, unlike
  // ReadInteger above.
  EXPECT_EQ(ini.ReadString("Settings", "vazio", "x"), "");
}

// Characters, not bytes: a value of accented letters keeps 2047 of them, none cut in half.
TEST_F(IniFileTest, LongValuesAreCutAt2047Characters) {
  // Each "ã" is two bytes, so 3000 take 6000 bytes. With the leading "x" the cap keeps x plus 2046
  // letters, which is 4092 bytes.
  std::string acentos;
  for (int i = 0; i < 3000; ++i) acentos += "ã";
  WriteFile(file, "[S]\nlongo=" + std::string(5000, 'a') + "\nacentos=x" + acentos + "\n");
  EXPECT_EQ(ini.ReadString("S", "longo", ""), std::string(2047, 'a'));
  EXPECT_EQ(ini.ReadString("S", "acentos", ""), "x" + acentos.substr(0, 2046 * 2));
}

// The second [S] is ignored entirely: b, found only there, reads as the default 0.
TEST_F(IniFileTest, DuplicateSectionsAndKeysReadTheFirst) {
  WriteFile(file, "[S]\na=1\na=2\n[S]\na=3\nb=4\n");
  EXPECT_EQ(ini.ReadInteger("S", "a", 0), 1);
  EXPECT_EQ(ini.ReadInteger("S", "b", 0), 0);
}

TEST_F(IniFileTest, GarbageBomAndMissingNewlineAreTolerated) {
  // The explicit length of 12 keeps the embedded NUL byte, which would end a plain literal. The
  // last line also has no newline after it.
  const std::string garbage = "\xEF\xBB\xBF[Settings]\nidLoja=12\n" +
                              std::string("\0\x01\xff\xfe ]]==[[", 12) + "\n[Fim]\nx=1";
  WriteFile(file, garbage);
  EXPECT_EQ(ini.ReadInteger("Settings", "idLoja", -1), 12);
  EXPECT_EQ(ini.ReadInteger("Fim", "x", 0), 1);
  ini.WriteString("Fim", "y", "2");
  const std::string after = ReadFile(file);
  // Every byte before the write must be unchanged, not just the sections that parse.
  EXPECT_EQ(after.substr(0, garbage.size()), garbage);
  EXPECT_EQ(ini.ReadInteger("Fim", "y", 0), 2);
}

// Traced: writing "SETTINGS"/"IDLOJA" replaces the idLoja line where it stands, using the caller's
// spelling. A new key goes after the section's last key, before its blank line. An unknown section
// is appended at the end with CRLF. true is written as 1, and an empty string as "CaminhoExtra=",
// which reads back as "" rather than the default.
TEST_F(IniFileTest, WritesReplaceInPlaceAppendToTheSectionAndKeepTheRest) {
  WriteFile(file,
            "; configurado pelo técnico\r\n"
            "[Settings]\r\n"
            "idLoja=1\r\n"
            "Desconhecida=x\r\n"
            "\r\n"
            "[GERAL]\r\n"
            "INTEGRACAO_BPO=1\r\n");
  ini.WriteInteger("SETTINGS", "IDLOJA", 25);
  ini.WriteString("Settings", "CaminhoExtra", "");
  ini.WriteBool("Nova", "Ativo", true);
  EXPECT_EQ(ReadFile(file),
            "; configurado pelo técnico\r\n"
            "[Settings]\r\n"
            "IDLOJA=25\r\n"
            "Desconhecida=x\r\n"
            "CaminhoExtra=\r\n"
            "\r\n"
            "[GERAL]\r\n"
            "INTEGRACAO_BPO=1\r\n"
            "[Nova]\r\n"
            "Ativo=1\r\n");
  EXPECT_EQ(ini.ReadString("Settings", "CaminhoExtra", "padrão"), "");
}

// A new file gets CRLF. A file that uses LF and has no final newline keeps both: the new line is
// joined with \n and no newline is added at the end.
TEST_F(IniFileTest, WriteCreatesTheFileWithLfFilesKeepingLf) {
  ini.WriteInteger("Settings", "idLoja", 3);
  EXPECT_EQ(ReadFile(file), "[Settings]\r\nidLoja=3\r\n");
  WriteFile(file, "[Settings]\nidLoja=3");
  ini.WriteInteger("Settings", "Matriz", 4);
  EXPECT_EQ(ReadFile(file), "[Settings]\nidLoja=3\nMatriz=4");
}

TEST_F(IniFileTest, AWriteThatCannotBeDoneNamesTheFile) {
  WriteFile(file, "[Settings]\nidLoja=1\n");
  // Read-only permission makes the write fail. The error text must contain the path, and the old
  // value must still be readable.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  try {
    ini.WriteInteger("Settings", "idLoja", 2);
    FAIL() << "a gravação devia falhar";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(ini.ReadInteger("Settings", "idLoja", 0), 1);

  // Its parent is a regular file, so the folder cannot be made and the write throws.
  IniFile inFolderThatIsAFile(scratch / "configuracao.ini" / "x.ini");
  EXPECT_THROW(inFolderThatIsAFile.WriteString("S", "k", "v"), std::runtime_error);
}

}  // namespace
