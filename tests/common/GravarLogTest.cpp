/*
 * Tests TFuncoesIFood's file helpers inside a scratch folder, with a manual clock starting at
 * 2026-12-10 14:05:09. GravarLog appends lines of the form "yyyy-mm-dd hh:nn:ss - message" ending
 * in CRLF to LOGS/<service>/<date>.txt and masks secrets in them. It also removes that folder's
 * .txt and .log files ten days old. When the append fails it leaves an error record under ERRO. It
 * keeps lines whole under concurrent writers. A second fixture reuses the same scratch folder,
 * clock and object to test GravarArquivo, DeleteFileOld, ListarArquivos, GetFileDate and
 * PossuiAcessoAPasta.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/TFuncoesIFood.h"
#include "harness/Harness.h"
#include "text/SystemFormat.h"

using harness::ManualClock;
using harness::ReadLines;
using harness::ScratchDir;
namespace fs = std::filesystem;

namespace {

class GravarLogTest : public ::testing::Test {
 protected:
  ScratchDir scratch;
  // Every expected stamp and file name in these tests derives from this start time.
  ManualClock clock{TDateTime::FromParts(2026, 12, 10, 14, 5, 9)};
  // The object holds the clock's address, so Advance and Set change the time it writes.
  TFuncoesIFood funcoes{&clock};

  // The name follows the clock's current date, so Today() tracks Advance and Set; an empty dir
  // gives the root LOGS file.
  fs::path Today(const std::string& dir = "") const {
    return scratch.Path() / "LOGS" / dir / (FormatDateTime("yyyy-mm-dd", clock.Now()) + ".txt");
  }
};

TEST_F(GravarLogTest, WritesStampedLinesIntoTheServiceFolderOfTheDay) {
  funcoes.GravarLog("primeira", "IFOOD\\");
  // 14:05:09 plus 61 s gives 14:06:10, which shows each call reads the clock afresh.
  clock.Advance(std::chrono::seconds(61));
  funcoes.GravarLog("segunda", "IFOOD\\");
  // Without a folder argument the line goes to the root LOGS file.
  funcoes.GravarLog("raiz");

  EXPECT_EQ(harness::ReadFile(Today("IFOOD")),
            "2026-12-10 14:05:09 - primeira\r\n2026-12-10 14:06:10 - segunda\r\n");
  EXPECT_EQ(ReadLines(Today()), std::vector<std::string>{"2026-12-10 14:06:10 - raiz"});
}

TEST_F(GravarLogTest, EmptyAndMultiLineMessagesAreWrittenUnchanged) {
  // An empty message yields a bare CRLF without a stamp.
  funcoes.GravarLog("");
  // An embedded CRLF is kept as is; only the start of the message is stamped.
  funcoes.GravarLog("Não\r\nsegunda linha");
  EXPECT_EQ(harness::ReadFile(Today()), "\r\n2026-12-10 14:05:09 - Não\r\nsegunda linha\r\n");
}

TEST_F(GravarLogTest, SecretsAreMaskedInTheLineAndInTheErrorRecord) {
  // The values after clientSecret= and refreshToken= become ***, and the text up to each & stays.
  funcoes.GravarLog("POST https://h/oauth/token corpo: clientSecret=s3cr3t&refreshToken=r1",
                    "IFOOD\\");
  EXPECT_EQ(ReadLines(Today("IFOOD")),
            std::vector<std::string>{"2026-12-10 14:05:09 - POST https://h/oauth/token corpo: "
                                     "clientSecret=***&refreshToken=***"});

  // The record is masked as well: token=*** appears there and abc123 does not.
  fs::create_directories(Today("SITE"));  // the append fails: the line goes to the record
  funcoes.GravarLog("GET https://site/pedidos?token=abc123", "SITE\\");
  // The record name carries the clock time with dashes, as in 2026-12-10 14-05-09.
  const std::string record = harness::ReadFile(scratch / "LOGS/SITE/ERRO/2026-12-10 14-05-09.txt");
  EXPECT_NE(record.find("token=***"), std::string::npos);
  EXPECT_EQ(record.find("abc123"), std::string::npos);
}

TEST_F(GravarLogTest, ANewDayStartsANewFile) {
  funcoes.GravarLog("hoje");
  // 14:05:09 plus 10 h is 00:05:09 on 12-11, so the line starts a new file and the old one stays.
  clock.Advance(std::chrono::hours(10));
  funcoes.GravarLog("amanhã");
  EXPECT_TRUE(fs::exists(scratch / "LOGS/2026-12-10.txt"));
  EXPECT_EQ(ReadLines(scratch / "LOGS/2026-12-11.txt"),
            std::vector<std::string>{"2026-12-11 00:05:09 - amanhã"});
}

TEST_F(GravarLogTest, PurgesTxtAndLogFilesTenDaysOldButNothingElse) {
  const fs::path folder = scratch / "LOGS" / "SITE";
  struct Case {
    std::string name;
    TDateTime written;
    bool survives;
  } cases[] = {
      {"dez_dias.txt", TDateTime::FromParts(2026, 11, 30, 23, 59, 0), false},
      {"dez_dias.LOG", TDateTime::FromParts(2026, 11, 30, 0, 0, 0), false},
      {"nove_dias.txt", TDateTime::FromParts(2026, 12, 1, 0, 0, 0), true},
      {"antigo.json", TDateTime::FromParts(2026, 1, 1), true},
      {"antigo.txt.bak", TDateTime::FromParts(2026, 1, 1), true},
  };
  for (const Case& c : cases) {
    harness::WriteFile(folder / c.name, "x");
    harness::SetLastWrite(folder / c.name, c.written);
  }
  // Writing a line to SITE is what triggers the purge of that folder.
  funcoes.GravarLog("linha", "SITE\\");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(folder / c.name), c.survives);
  }
}

TEST_F(GravarLogTest, AFileComesOfAgeAtMidnightStartingTheTenthDay) {
  const fs::path folder = scratch / "LOGS";
  harness::WriteFile(folder / "velho.txt", "x");
  harness::SetLastWrite(folder / "velho.txt", TDateTime::FromParts(2026, 12, 1, 8, 0, 0));
  // velho.txt dates from 12-01, nine days before 12-10 and ten before 12-11, so it survives until
  // the clock reaches midnight.
  clock.Set(TDateTime::FromParts(2026, 12, 10, 23, 59, 59));
  funcoes.GravarLog("antes da meia-noite");
  EXPECT_TRUE(fs::exists(folder / "velho.txt"));
  clock.Set(TDateTime::FromParts(2026, 12, 11, 0, 0, 0));
  funcoes.GravarLog("meia-noite");
  EXPECT_FALSE(fs::exists(folder / "velho.txt"));
}

TEST_F(GravarLogTest, LogsAndLOGSNameOneFolder) {
  // An existing folder spelled "Logs" is reused, so no LOGS folder appears beside it.
  fs::create_directories(scratch / "Logs" / "IFOOD");
  funcoes.GravarLog("linha", "IFOOD\\");
  EXPECT_FALSE(fs::exists(scratch / "LOGS"));
  EXPECT_TRUE(fs::exists(scratch / "Logs" / "IFOOD" / "2026-12-10.txt"));
}

// A file stands where the folder goes: the line is lost (there is no folder for its error
// record either), the file is left as it was and nothing is written anywhere else.
TEST_F(GravarLogTest, ALineWhoseFolderCannotBeMadeIsLostAndTouchesNothingElse) {
  // Lists every entry under a folder recursively, by sorted relative name, to prove nothing else
  // was created.
  const auto entries = [](const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      names.push_back(fs::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
  };

  // A file named LOGS blocks both the service folder and the root log.
  harness::WriteFile(scratch / "LOGS", "um arquivo no lugar da pasta");
  funcoes.GravarLog("perdida", "BKP\\");
  funcoes.GravarLog("perdida");
  EXPECT_EQ(harness::ReadFile(scratch / "LOGS"), "um arquivo no lugar da pasta");
  // Only the blocking file exists: no log, no error record.
  EXPECT_EQ(entries(scratch.Path()), std::vector<std::string>{"LOGS"});

  // Only the service's folder is in the way: its line is lost, the root log goes on.
  fs::remove(scratch / "LOGS");
  // Now only BKP is blocked; LOGS itself can be made.
  harness::WriteFile(scratch / "LOGS/BKP", "um arquivo no lugar da pasta");
  funcoes.GravarLog("perdida", "BKP\\");
  funcoes.GravarLog("escrita");
  EXPECT_EQ(harness::ReadFile(scratch / "LOGS/BKP"), "um arquivo no lugar da pasta");
  // The root log was created, and BKP is still the original file.
  EXPECT_EQ(entries(scratch / "LOGS"), (std::vector<std::string>{"2026-12-10.txt", "BKP"}));
  EXPECT_EQ(ReadLines(Today()), std::vector<std::string>{"2026-12-10 14:05:09 - escrita"});
}

TEST_F(GravarLogTest, AFailedLineLeavesAnErrorRecordBesideTheLog) {
  // The day's file is a folder: the append fails.
  fs::create_directories(Today("BKP"));
  funcoes.GravarLog("linha perdida", "BKP\\");
  // The error record sits in ERRO beside the day's log, named by the clock time, and holds the
  // lost line.
  const fs::path record = scratch / "LOGS/BKP/ERRO/2026-12-10 14-05-09.txt";
  ASSERT_TRUE(fs::exists(record));
  EXPECT_NE(harness::ReadFile(record).find("linha perdida"), std::string::npos);
}

TEST_F(GravarLogTest, TwoThreadsLoseNoLineAndNeverInterleave) {
  // Many lines per thread make lost or interleaved lines likely to show if the writes were not
  // kept apart.
  constexpr int kLines = 10000;
  auto writer = [this](const std::string& who) {
    for (int i = 0; i < kLines; ++i) funcoes.GravarLog(who + " " + std::to_string(i), "VENDAS\\");
  };
  std::thread a(writer, "thread-a");
  std::thread b(writer, "thread-b");
  a.join();
  b.join();
  const auto lines = ReadLines(Today("VENDAS"));
  ASSERT_EQ(lines.size(), 2u * kLines);
  // Each thread's numbers must appear whole and in order; these counters hold the next expected
  // number.
  int nextA = 0, nextB = 0;
  for (const std::string& line : lines) {
    // The clock never moves, so every line carries the same stamp, which is cut off before
    // comparing.
    const std::string text = line.substr(std::string("2026-12-10 14:05:09 - ").size());
    if (text.rfind("thread-a ", 0) == 0) {
      EXPECT_EQ(text, "thread-a " + std::to_string(nextA++));
    } else {
      EXPECT_EQ(text, "thread-b " + std::to_string(nextB++));
    }
  }
  // Together with the size check, every line of both threads arrived.
  EXPECT_EQ(nextA, kLines);
  EXPECT_EQ(nextB, kLines);
}

class TFuncoesIFoodFilesTest : public GravarLogTest {};

TEST_F(TFuncoesIFoodFilesTest, GravarArquivoReplacesTheRecordOfTheDay) {
  // The same name on the same day overwrites the file at Pedidos/IFOOD/dd-mm-yyyy/<name>.txt,
  // whose content ends in CRLF.
  funcoes.GravarArquivo("pedido 1", "primeiro", "IFOOD\\");
  funcoes.GravarArquivo("pedido 1", "segundo", "IFOOD\\");
  EXPECT_EQ(harness::ReadFile(scratch / "Pedidos/IFOOD/10-12-2026/pedido 1.txt"), "segundo\r\n");
}

TEST_F(TFuncoesIFoodFilesTest, DeleteFileOldSkipsWhatItCannotReadAndGoesOn) {
  fs::create_directories(scratch / "BKP_FTP");
  harness::WriteFile(scratch / "BKP_FTP/velho.zip", "x");
  // With the clock at 12-10 14:05 and a limit of two days, the file from 12-08 is deleted and the
  // one from 12-09 is kept.
  harness::SetLastWrite(scratch / "BKP_FTP/velho.zip", TDateTime::FromParts(2026, 12, 8, 10, 0, 0));
  harness::WriteFile(scratch / "BKP_FTP/novo.zip", "x");
  harness::SetLastWrite(scratch / "BKP_FTP/novo.zip", TDateTime::FromParts(2026, 12, 9, 10, 0, 0));
  // A broken link cannot be read; the deletion skips it without throwing and still handles the
  // other files.
  fs::create_symlink(scratch / "nao-existe.zip", scratch / "BKP_FTP/quebrado.zip");
  EXPECT_NO_THROW(funcoes.DeleteFileOld("BKP_FTP\\", 2, "zip"));
  EXPECT_FALSE(fs::exists(scratch / "BKP_FTP/velho.zip"));
  EXPECT_TRUE(fs::exists(scratch / "BKP_FTP/novo.zip"));
}

TEST_F(TFuncoesIFoodFilesTest, ListarArquivosFiltersBySuffixAndSkipsFolders) {
  harness::WriteFile(scratch / "troca/loja1CAT.json", "{}");
  harness::WriteFile(scratch / "troca/loja1MAT.json", "{}");
  // A folder whose name ends in CAT.json must not be listed.
  fs::create_directories(scratch / "troca/subCAT.json");
  EXPECT_EQ(funcoes.ListarArquivos("troca", false, "CAT"),
            std::vector<std::string>{"loja1CAT.json"});
  // An empty suffix matches both files; a missing folder gives an empty list.
  EXPECT_EQ(funcoes.ListarArquivos("troca", false, "").size(), 2u);
  EXPECT_TRUE(funcoes.ListarArquivos("nao-existe", false, "").empty());
}

TEST_F(TFuncoesIFoodFilesTest, GetFileDateUsesTheShortDateFormat) {
  harness::WriteFile(scratch / "a.txt", "x");
  harness::SetLastWrite(scratch / "a.txt", TDateTime::FromParts(2024, 2, 3, 10, 0, 0));
  // The short date format here is dd/mm/yyyy.
  EXPECT_EQ(funcoes.GetFileDate("a.txt"), "03/02/2024");
  EXPECT_THROW((void)funcoes.GetFileDate("nao-existe.txt"), std::runtime_error);
}

TEST_F(TFuncoesIFoodFilesTest, PossuiAcessoAPastaTellsWritableFolders) {
  EXPECT_TRUE(TFuncoesIFood::PossuiAcessoAPasta(scratch.Path().string()));
  // The write probe leaves no Teste.txt behind.
  EXPECT_FALSE(fs::exists(scratch / "Teste.txt"));
  EXPECT_FALSE(TFuncoesIFood::PossuiAcessoAPasta((scratch / "nao-existe").string()));
  harness::WriteFile(scratch / "arquivo", "x");
  // A regular file does not count as a writable folder.
  EXPECT_FALSE(TFuncoesIFood::PossuiAcessoAPasta((scratch / "arquivo").string()));
}

}  // namespace
