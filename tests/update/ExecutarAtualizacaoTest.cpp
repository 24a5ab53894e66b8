/*
 * Exercises the program's self-update. UpdateRun::Executar downloads an archive over HTTP, checks
 * its entries, and replaces the files of the program folder, keeping the running executable as
 * Backup.old. UpdateRunner runs the same in the background and refuses a second start while one is
 * under way. The fixture builds a program folder of version 150, and Publish serves an archive on
 * the path the updater requests, with a RecordingView collecting balloons, progress and the
 * outcome. Every failing case must leave the folder byte for byte as it was, and a run cut short
 * is repaired from its journal by the next one.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "UpdateTestSupport.h"
#include "common/UserInterface.h"
#include "harness/ChildProcess.h"
#include "harness/Harness.h"
#include "harness/HttpStandIn.h"
#include "update/UpdateRun.h"
#include "update/UpdateRunner.h"

using harness::HttpStandIn;
using harness::StandInReply;
using updatetest::RecordingView;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A program folder with an agent installed (executable, a text file, a settings file, the
// previous update's leftovers) and an update host that publishes an archive for it.
class ExecutarAtualizacaoTest : public ::testing::Test {
 protected:
  // Version 150 files plus the Backup.old and Backup.zip of a previous update, so the tests can
  // see those replaced and configuracao.ini, which no archive carries, kept.
  void SetUp() override {
    fs::create_directories(pasta / "modelos");
    harness::WriteFile(pasta / "Backup", "executável versão 150");
    // Executable bits as an installed program has; the archives carry none, and the updated
    // executable must still be runnable.
    fs::permissions(pasta / "Backup", fs::perms(0755));
    harness::WriteFile(pasta / "leiame.txt", "leia-me da versão 150");
    harness::WriteFile(pasta / "configuracao.ini", "[Settings]\r\nidLoja=7\r\n");
    harness::WriteFile(pasta / "modelos" / "etiqueta.txt", "etiqueta da versão 150");
    harness::WriteFile(pasta / "Backup.old", "executável versão 149");
    harness::WriteFile(pasta / "Backup.zip", "arquivo da atualização anterior");
  }

  // Publishes an archive with these entries; returns its bytes.
  std::string Publish(const Entries& entries) {
    // Built in the scratch folder, outside the program folder, so snapshots of the folder never
    // include it.
    const fs::path archive = scratch / "publicado.zip";
    updatetest::MakeArchive(archive, entries);
    std::string bytes = harness::ReadFile(archive);
    // The path the updater requests; the first test checks it, along with its Cache-Control
    // header.
    web.On("GET", "/Brisane/Backup.zip", StandInReply{.Body = bytes});
    return bytes;
  }

  // Replaces the executable and two files, and adds a docs folder the program folder lacks.
  static Entries NewVersion() {
    return {{"Backup", "executável versão 151"},
            {"leiame.txt", "leia-me da versão 151"},
            {"modelos/etiqueta.txt", "etiqueta da versão 151"},
            {"docs/novidades.txt", "novidades da versão 151"}};
  }

  // Points the updater at the local HTTP server and at the program folder; the SemConexao case
  // swaps the address.
  [[nodiscard]] UpdateSettings Settings() const { return {web.Url(), pasta}; }

  // Runs one update on the calling thread. Background mode reports through balloons; foreground
  // mode restarts the program instead.
  UpdateOutcome Run(bool emSegundoPlano = true) {
    UpdateRun run(Settings(), &view);
    return run.Executar(emSegundoPlano);
  }

  // Declared before pasta, which is built from it; members are initialised in declaration order.
  harness::ScratchDir scratch;
  fs::path pasta = scratch / "programa";
  HttpStandIn web;
  RecordingView view;
};

TEST_F(ExecutarAtualizacaoTest, ReplacesTheExecutableKeepingTheOldOneAsBackupOld) {
  const std::string archive = Publish(NewVersion());

  UpdateRunner runner;
  auto shared = std::make_shared<RecordingView>();
  // ExecutarAtualizacao returns whether the run started and runs it in the background; after Wait
  // the shared view holds the outcome.
  ASSERT_TRUE(runner.ExecutarAtualizacao(true, shared, Settings()));
  runner.Wait();

  EXPECT_EQ(shared->Finished(), UpdateOutcome::Atualizado);
  EXPECT_FALSE(UpdateRunner::AtualizacaoEmAndamento());
  EXPECT_EQ(harness::ReadFile(pasta / "Backup"), "executável versão 151");
  // The previous update's Backup.old gave way to the executable that was running.
  EXPECT_EQ(harness::ReadFile(pasta / "Backup.old"), "executável versão 150");
  EXPECT_EQ(harness::ReadFile(pasta / "Backup.zip"), archive);
  // The archive's other files replace those of the same names; the rest stays.
  EXPECT_EQ(harness::ReadFile(pasta / "leiame.txt"), "leia-me da versão 151");
  EXPECT_EQ(harness::ReadFile(pasta / "modelos" / "etiqueta.txt"), "etiqueta da versão 151");
  EXPECT_EQ(harness::ReadFile(pasta / "docs" / "novidades.txt"), "novidades da versão 151");
  EXPECT_EQ(harness::ReadFile(pasta / "configuracao.ini"), "[Settings]\r\nidLoja=7\r\n");
  // The work folder exists only while an update runs and is gone after a success.
  EXPECT_FALSE(fs::exists(pasta / UpdateRun::kPastaTrabalho));
  // An archive without permissions still gives a program that starts.
  EXPECT_EQ(::access((pasta / "Backup").c_str(), X_OK), 0);

  EXPECT_EQ(shared->Balloons(),
            (std::vector<std::string>{UpdateRun::kBalaoDownload, UpdateRun::kBalaoConcluido}));
  // Exactly one download, and it asked not to be served from a cache.
  ASSERT_EQ(web.RequestCount(), 1u);
  const auto request = web.Requests()[0];
  EXPECT_EQ(request.Path, "/Brisane/Backup.zip");
  EXPECT_EQ(request.Header("Cache-Control"), "no-cache");
  EXPECT_NE(updatetest::LogText().find("Atualização do sistema instalada em " + pasta.string()),
            std::string::npos);
}

TEST_F(ExecutarAtualizacaoTest, ProgressArrivesInOrderAndReachesTheTotal) {
  // Big enough to arrive in many pieces, and random, so that compression keeps it that big.
  std::mt19937 random(7);
  std::string big(2'000'000, '\0');
  for (char& ch : big) ch = static_cast<char>(random());
  Entries entries = NewVersion();
  entries.emplace_back("dados.bin", big);
  // The archive's size in bytes, which every progress report after the first must carry as its
  // total.
  const auto total = static_cast<std::int64_t>(Publish(entries).size());

  EXPECT_EQ(Run(), UpdateOutcome::Atualizado);

  const auto events = view.Progress();
  ASSERT_GT(events.size(), 2u);
  // The first report has no total yet (-1). From the third on, each count must exceed the one
  // before, so the second is only checked for its total.
  EXPECT_EQ(events.front(), (std::pair<std::int64_t, std::int64_t>{0, -1}));
  for (std::size_t i = 1; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].second, total);
    if (i > 1) {
      EXPECT_GT(events[i].first, events[i - 1].first);
    }
  }
  EXPECT_EQ(events.back().first, total);
}

// Declines every confirmation, ignores errors and events, and counts quit requests.
class QuitCounter final : public UserInterface {
 public:
  bool Confirm(const std::string&) override { return false; }
  void ShowError(const std::string&) override {}
  void TranslateStandardDialogs() override {}
  void ProcessEvents() override {}
  void RequestQuit() override { ++quits; }
  std::atomic<int> quits{0};
};

// In the foreground the program restarts into the new version instead of showing balloons.
TEST_F(ExecutarAtualizacaoTest, TheForegroundModeRestartsTheProgram) {
  Publish(NewVersion());
  QuitCounter ui;
  // Installed only for this run and removed afterwards, since the object ends with the test.
  InstallUserInterface(&ui);
  // main() of this test program reports how such a copy was started and ends at once.
  const fs::path report = scratch / "reinicio.txt";
  ::setenv("BRISANE_TESTE_REINICIO", report.c_str(), 1);

  // Foreground mode: after replacing the files the program starts the new copy and asks the
  // interface to quit, once.
  const UpdateOutcome outcome = Run(false);

  ::unsetenv("BRISANE_TESTE_REINICIO");
  InstallUserInterface(nullptr);
  EXPECT_EQ(outcome, UpdateOutcome::Atualizado);
  EXPECT_EQ(harness::ReadFile(pasta / "Backup"), "executável versão 151");
  EXPECT_TRUE(view.Balloons().empty());
  EXPECT_EQ(ui.quits.load(), 1);
  // The restarted copy writes its report on its own time, so it is waited for.
  ASSERT_TRUE(harness::WaitUntil([&] { return fs::exists(report); }));
}

// Every failure leaves the program folder exactly as it was, byte for byte.
TEST_F(ExecutarAtualizacaoTest, AFailureAtAnyStepLeavesTheFolderAsItWas) {
  std::string big(400'000, 'x');
  // Bytes that form no archive, and more than the 150000 after which the dropped-connection case
  // closes the link.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 31) % 253);
  // Descriptor of the folder lock the last case takes; the loop closes it after that case.
  int folderLock = -1;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    UpdateOutcome outcome;
    const char* logged;
  } cases[] = {
      {"no connection to the update host",
       [&] { web.On("GET", "/Brisane/Backup.zip", StandInReply{.Status = 500}); },
       UpdateOutcome::SemConexao,
       "Falha na atualização do sistema: sem conexão com o servidor de atualização"},
      {"archive not published",
       [&] { web.On("GET", "/Brisane/Backup.zip", StandInReply{.Status = 404}); },
       UpdateOutcome::Falhou, "404 Not Found"},
      {"connection dropped mid-download",
       [&] {
         web.On("GET", "/Brisane/Backup.zip",
                StandInReply{.Body = big, .CloseAfterBytes = 150'000});
       },
       UpdateOutcome::Falhou, "Falha na requisição HTTP"},
      {"not an archive", [&] { web.On("GET", "/Brisane/Backup.zip", StandInReply{.Body = big}); },
       UpdateOutcome::Falhou, "Download de "},
      {"entry climbing out of the folder",
       [&] {
         Entries e = NewVersion();
         e.emplace_back("../fora.txt", "escapou");
         Publish(e);
       },
       UpdateOutcome::Falhou, "fora da pasta de destino"},
      {"absolute entry",
       [&] {
         Entries e = NewVersion();
         e.emplace_back((scratch / "absoluto.txt").string(), "escapou");
         Publish(e);
       },
       UpdateOutcome::Falhou, "fora da pasta de destino"},
      {"archive without the executable",
       [&] {
         Publish({{"leiame.txt", "leia-me da versão 151"}});
       },
       UpdateOutcome::Falhou, "O arquivo de atualização não contém o executável Backup"},
      {"executable is a folder in the archive",
       [&] {
         Publish({{"Backup/leiame.txt", "x"}});
       },
       UpdateOutcome::Falhou, "não contém o executável Backup"},
      {"entry with a name the updater keeps",
       [&] {
         Entries e = NewVersion();
         e.emplace_back("Backup.old", "x");
         Publish(e);
       },
       UpdateOutcome::Falhou, "a entrada \"Backup.old\" tem um nome reservado ao atualizador"},
      {"a file of the archive is a folder here",
       [&] {
         Publish({{"Backup", "executável versão 151"},
                  {"leiame.txt", "leia-me da versão 151"},
                  {"modelos", "x"}});
       },
       UpdateOutcome::Falhou, "modelos: existe uma pasta com esse nome"},
      {"a folder of the archive is a file here",
       [&] {
         Entries e = NewVersion();
         e.emplace_back("configuracao.ini/novo.ini", "x");
         Publish(e);
       },
       UpdateOutcome::Falhou, "configuracao.ini: existe um arquivo com esse nome"},
      {"another program updates the folder",
       [&] {
         Publish(NewVersion());
         // Holding an exclusive flock on the folder itself must make the run give up as Ignorada
         // without touching anything.
         folderLock = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         ASSERT_EQ(::flock(folderLock, LOCK_EX), 0);
       },
       UpdateOutcome::Ignorada, "Atualização do sistema já em andamento; execução ignorada"},
  };
  // One snapshot before all cases; each case must leave the folder exactly like this, Backup.old
  // and Backup.zip included.
  const updatetest::Snapshot before = updatetest::Take(pasta);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingView caseView;
    UpdateSettings settings = Settings();
    if (c.outcome == UpdateOutcome::SemConexao) {
      // A loopback port with no server on it, so no request reaches web.
      settings.UrlBase = "http://127.0.0.1:" + std::to_string(harness::FreeLoopbackPort());
    }
    c.arrange();
    const std::size_t requestsBefore = web.RequestCount();
    // Log length before the run, so only this run's lines are searched.
    const std::size_t logBefore = updatetest::LogText().size();

    UpdateRun run(settings, &caseView);
    EXPECT_EQ(run.Executar(true), c.outcome);

    EXPECT_EQ(updatetest::Take(pasta), before);
    EXPECT_FALSE(fs::exists(scratch / "fora.txt"));
    EXPECT_FALSE(fs::exists(scratch / "absoluto.txt"));
    const std::string logged = updatetest::LogText().substr(logBefore);
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    // The download balloon always shows, even when the run is refused; the concluded balloon never
    // does.
    EXPECT_EQ(caseView.Balloons(), std::vector<std::string>{UpdateRun::kBalaoDownload});
    if (c.outcome == UpdateOutcome::SemConexao) {
      EXPECT_EQ(web.RequestCount(), requestsBefore);
    }
    if (folderLock >= 0) {
      ::close(folderLock);
      folderLock = -1;
    }
  }
}

// A file that cannot be replaced (on this platform: the immutable attribute, which stops even
// the administrator) makes the replacement fail half way; what was already replaced goes back.
TEST_F(ExecutarAtualizacaoTest, AFileThatCannotBeReplacedUndoesTheWholeReplacement) {
  Publish(NewVersion());
  const fs::path blocked = pasta / "modelos" / "etiqueta.txt";
  // chattr +i needs privileges and a file system that takes the attribute; if it fails, the test
  // is skipped.
  if (harness::RunCommand({"/usr/bin/chattr", "+i", blocked.string()}) != 0) {
    GTEST_SKIP() << "the file system does not take the immutable attribute";
  }
  struct Unblock {
    fs::path file;
    // Clears the attribute when the test ends, even after a failed check, so the scratch folder
    // can be removed.
    ~Unblock() { (void)harness::RunCommand({"/usr/bin/chattr", "-i", file.string()}); }
  } unblock{blocked};
  const updatetest::Snapshot before = updatetest::Take(pasta);

  EXPECT_EQ(Run(), UpdateOutcome::Falhou);

  EXPECT_EQ(updatetest::Take(pasta), before);
  EXPECT_NE(updatetest::LogText().find("Não foi possível substituir " + blocked.string()),
            std::string::npos)
      << updatetest::LogText();
}

TEST_F(ExecutarAtualizacaoTest, LeftoversOfAnInterruptedRunAreClearedFirst) {
  Publish(NewVersion());
  // A half-written file like an interrupted run leaves; it must be cleared and the run still
  // succeed.
  harness::WriteFile(pasta / UpdateRun::kPastaTrabalho / "novo" / "Backup", "meio arquivo");

  EXPECT_EQ(Run(), UpdateOutcome::Atualizado);

  EXPECT_EQ(harness::ReadFile(pasta / "Backup"), "executável versão 151");
  EXPECT_FALSE(fs::exists(pasta / UpdateRun::kPastaTrabalho));
}

// An update whose undo could not finish (or that was cut off half way) leaves its journal and the
// originals it kept: the next run puts them back before anything else, and keeps what it cannot.
TEST_F(ExecutarAtualizacaoTest, TheOriginalsAnInterruptedUpdateKeptAreRestoredNeverDeleted) {
  // A 404 limits each run below to the recovery, which runs before the download.
  web.On("GET", "/Brisane/Backup.zip", StandInReply{.Status = 404});
  const fs::path trabalho = pasta / UpdateRun::kPastaTrabalho;
  // The state such a run leaves: the executable and a text file replaced, a folder and a file
  // added, the originals kept in the work folder, the journal of it all.
  const auto leaveInterrupted = [&] {
    harness::WriteFile(trabalho / "anterior/0", "executável versão 150");
    harness::WriteFile(trabalho / "anterior/1", "leia-me da versão 150");
    harness::WriteFile(pasta / "Backup", "executável versão 151");
    harness::WriteFile(pasta / "leiame.txt", "leia-me da versão 151");
    harness::WriteFile(pasta / "docs/novidades.txt", "novidades da versão 151");
    std::string journal;
    for (const std::string& field :
         {std::string("F"), (pasta / "Backup").string(), (trabalho / "anterior/0").string(),
          std::string("F"), (pasta / "leiame.txt").string(), (trabalho / "anterior/1").string(),
          std::string("D"), (pasta / "docs").string(), std::string("F"),
          (pasta / "docs/novidades.txt").string(), std::string()}) {
      // Each field ends with a NUL. F gives a file and the kept copy of its original, an empty
      // copy meaning the file was added, and D gives a folder that was added.
      journal += field;
      journal += '\0';
    }
    harness::WriteFile(trabalho / "alteracoes", journal);
  };

  // A folder that cannot be changed yet keeps its original in the work folder, and the journal
  // of what is pending, for the run after.
  leaveInterrupted();
  // With the folder immutable nothing can be put back, so the run fails, keeps the originals and
  // logs the files still pending; skipped where chattr fails.
  if (harness::RunCommand({"/usr/bin/chattr", "+i", pasta.string()}) == 0) {
    EXPECT_EQ(Run(), UpdateOutcome::Falhou);
    (void)harness::RunCommand({"/usr/bin/chattr", "-i", pasta.string()});
    EXPECT_EQ(harness::ReadFile(trabalho / "anterior/0"), "executável versão 150");
    EXPECT_EQ(harness::ReadFile(pasta / "Backup"), "executável versão 151");
    const std::string log = updatetest::LogText();
    const size_t pending = log.find("ainda não restaurados: ");
    ASSERT_NE(pending, std::string::npos) << log;
    EXPECT_NE(log.find((pasta / "Backup").string(), pending), std::string::npos) << log;
  }

  EXPECT_EQ(Run(), UpdateOutcome::Falhou);  // the archive is not published: only the recovery
  // The second run restores the kept originals, removes the added folder and deletes the work
  // folder.
  EXPECT_EQ(harness::ReadFile(pasta / "Backup"), "executável versão 150");
  EXPECT_EQ(harness::ReadFile(pasta / "leiame.txt"), "leia-me da versão 150");
  EXPECT_FALSE(fs::exists(pasta / "docs"));
  EXPECT_FALSE(fs::exists(trabalho));
  EXPECT_NE(updatetest::LogText().find(
                "Atualização do sistema: restaurados os arquivos de uma atualização interrompida"),
            std::string::npos);
}

TEST_F(ExecutarAtualizacaoTest, ASecondStartWhileOneRunsIsRefused) {
  // The archive trickles in, so the first run is still downloading when the others come.
  const std::string bytes = Publish(NewVersion());
  // 16 bytes every 20 ms keeps the download going long enough for the checks below to run during
  // it.
  web.On("GET", "/Brisane/Backup.zip",
         StandInReply{
             .Body = bytes, .TricklePause = std::chrono::milliseconds(20), .TrickleBytes = 16});
  const updatetest::Snapshot before = updatetest::Take(pasta);
  auto first = std::make_shared<RecordingView>();
  auto second = std::make_shared<RecordingView>();
  UpdateRunner runner;
  UpdateRunner otherRunner;

  ASSERT_TRUE(runner.ExecutarAtualizacao(true, first, Settings()));
  // Waits until the download is under way, past the first progress reports.
  ASSERT_TRUE(harness::WaitUntil([&] { return first->Progress().size() > 2; }));
  EXPECT_TRUE(UpdateRunner::AtualizacaoEmAndamento());
  EXPECT_FALSE(runner.ExecutarAtualizacao(true, second, Settings()));
  // A separate runner is refused as well: the static AtualizacaoEmAndamento shows the running
  // state is shared by all runners.
  EXPECT_FALSE(otherRunner.ExecutarAtualizacao(true, second, Settings()));
  // Interrupting the download changes nothing either.
  runner.Cancel();
  runner.Wait();

  EXPECT_EQ(first->Finished(), UpdateOutcome::Falhou);
  EXPECT_FALSE(second->Finished().has_value());
  EXPECT_TRUE(second->Balloons().empty());
  // Only the first run reached web; the refused starts made no request.
  EXPECT_EQ(web.RequestCount(), 1u);
  EXPECT_EQ(updatetest::Take(pasta), before);
  EXPECT_NE(updatetest::LogText().find(UpdateRunner::kAtualizacaoIgnorada), std::string::npos);
  EXPECT_NE(updatetest::LogText().find("Atualização interrompida"), std::string::npos);
  EXPECT_FALSE(UpdateRunner::AtualizacaoEmAndamento());
}

// A stand-in program: a copy of sleep under another name.
class RunningCopy {
 public:
  // Copies sleep under the wanted name, starts it for 600 seconds, then waits until /proc shows
  // that file as the process's executable.
  explicit RunningCopy(const fs::path& file) : FFile(file) {
    fs::create_directories(file.parent_path());
    fs::copy_file("/bin/sleep", file);
    harness::ChildProcess::Options options;
    options.Args = {file.string(), "600"};
    FProcess = std::make_unique<harness::ChildProcess>(options);
    // Until exec has happened, /proc names the test program.
    EXPECT_TRUE(harness::WaitUntil([&] {
      return fs::read_symlink("/proc/" + std::to_string(FProcess->Pid()) + "/exe") == file;
    }));
  }
  harness::ChildProcess& Process() { return *FProcess; }

 private:
  fs::path FFile;
  std::unique_ptr<harness::ChildProcess> FProcess;
};

TEST(ProcessoEmExecucao, FindsAProgramByItsFileNameIgnoringCase) {
  harness::ScratchDir scratch;
  // The process id makes the name unique to this test program, so no other process matches it.
  const std::string name = "BackupTeste" + std::to_string(::getpid());
  EXPECT_FALSE(UpdateRun::ProcessoEmExecucao(name));
  {
    RunningCopy copy(scratch / "a" / name);
    EXPECT_TRUE(UpdateRun::ProcessoEmExecucao(name));
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(UpdateRun::ProcessoEmExecucao(upper));
    // The whole name must match, so a longer one finds nothing.
    EXPECT_FALSE(UpdateRun::ProcessoEmExecucao(name + "x"));
    // Stopped inside the block, so the last check sees no such process.
    copy.Process().Stop();
  }
  EXPECT_FALSE(UpdateRun::ProcessoEmExecucao(name));
}

TEST(EncerrarProcesso, EndsOnlyCopiesOfThatVeryFile) {
  harness::ScratchDir scratch;
  RunningCopy here(scratch / "programa" / "Backup");
  RunningCopy elsewhere(scratch / "outro" / "Backup");

  // Only the copy at that exact path is ended; the count returned is the number of processes
  // ended.
  EXPECT_EQ(UpdateRun::EncerrarProcesso(scratch / "programa" / "Backup"), 1);

  EXPECT_NE(here.Process().Wait(std::chrono::seconds(20)), -1);
  EXPECT_TRUE(elsewhere.Process().Running());
  // With that copy gone, a second call finds nothing to end.
  EXPECT_EQ(UpdateRun::EncerrarProcesso(scratch / "programa" / "Backup"), 0);
  elsewhere.Process().Stop();
}

}  // namespace
