/*
 * Tests RunFirebirdBackup against a database that each test's SetUp creates in a scratch folder
 * with isql-fb, holding one table and one row. The tests check four things: the backup it writes
 * restores with gbak and keeps that row; a bad target or source path raises EDatabaseError; a stop
 * request or a zero bound ends the call; and a zip written from the backup while the server is
 * still writing it matches the finished file. Every external tool runs through
 * harness::RunCommand, and each check requires exit code 0, printing the tool's output when it
 * fails.
 */
#include "backup/FirebirdBackupService.h"

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "backup/StreamingZip.h"

#include <gtest/gtest.h>

#include "harness/ChildProcess.h"
#include "harness/Harness.h"
#include "text/Errors.h"

namespace fs = std::filesystem;

namespace {

// Embedded engine: the same service calls, no server process.
class RunFirebirdBackupTest : public ::testing::Test {
 protected:
  harness::ScratchDir scratch;
  fs::path db = scratch / "DADOS.FDB";

  void SetUp() override {
    std::string out;
    // The script creates the database, one table and one inserted row, and commits them, so the
    // restore test has exactly one row to count.
    const std::string script = "create database '" + db.string() +
                               "' default character set win1252;\n"
                               "create table t (id integer, nome varchar(40));\n"
                               "insert into t values (1, 'Pão');\ncommit;\n";
    harness::WriteFile(scratch / "criar.sql", script);
    // On a non-zero exit the tool's output goes with the failed assertion, so a setup problem
    // shows isql's own message.
    ASSERT_EQ(harness::RunCommand({"/usr/bin/isql-fb", "-q", "-user", "SYSDBA", "-i",
                                   (scratch / "criar.sql").string()},
                                  &out),
              0)
        << out;
  }
};

TEST_F(RunFirebirdBackupTest, WritesARestorableBackup) {
  const fs::path fbk = scratch / "Backup_Seguranca_10.fbk";
  RunFirebirdBackup({"", "SYSDBA", ""}, db.string(), fbk.string());
  ASSERT_TRUE(fs::exists(fbk));
  std::string out;
  // The backup is proved by restoring it with gbak -c into a new database and querying it, not by
  // inspecting the .fbk itself.
  ASSERT_EQ(harness::RunCommand({"/usr/bin/gbak", "-c", "-user", "SYSDBA", fbk.string(),
                                 (scratch / "restaurado.fdb").string()},
                                &out),
            0)
      << out;
  harness::WriteFile(scratch / "ler.sql", "select count(*) from t;\n");
  ASSERT_EQ(
      harness::RunCommand({"/usr/bin/isql-fb", "-q", "-user", "SYSDBA", "-i",
                           (scratch / "ler.sql").string(), (scratch / "restaurado.fdb").string()},
                          &out),
      0);
  // This only looks for a "1" anywhere in isql's output, which is the count of the single row
  // inserted in SetUp.
  EXPECT_NE(out.find("1"), std::string::npos) << out;
}

TEST_F(RunFirebirdBackupTest, FailuresCarryTheServersMessage) {
  try {
    // The folder nao/existe is never created, so the service must fail, and its message must carry
    // the target's name x.fbk.
    RunFirebirdBackup({"", "SYSDBA", ""}, db.string(), (scratch / "nao/existe/x.fbk").string());
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("x.fbk"), std::string::npos) << e.what();
  }
  // A source database that does not exist also surfaces as EDatabaseError.
  EXPECT_THROW(RunFirebirdBackup({"", "SYSDBA", ""}, (scratch / "nao-existe.fdb").string(),
                                 (scratch / "y.fbk").string()),
               EDatabaseError);
}

// A stop request (the program ending) and the end of the bound both end the call, which leaves the
// service to the server.
TEST_F(RunFirebirdBackupTest, AStopRequestOrTheBoundEndsTheCall) {
  std::stop_source stopped;
  // The stop is requested before the call starts, so the call must end with EJobStopped.
  stopped.request_stop();
  const fs::path fbk = scratch / "x.fbk";
  EXPECT_THROW(RunFirebirdBackup({}, db.string(), fbk.string(), {.Stop = stopped.get_token()}),
               EJobStopped);
  try {
    // With a bound of 0 ms the message reports the bound in whole seconds, "0 s".
    RunFirebirdBackup({}, db.string(), fbk.string(), {.Bound = std::chrono::milliseconds(0)});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "o servidor não concluiu o backup em 0 s");
  }
}

// The archive can be made while the server writes the backup: the server writes the file
// front to back, so what was read as it grew equals the finished file.
TEST_F(RunFirebirdBackupTest, ABackupReadWhileWrittenEqualsTheFinishedFile) {
  harness::WriteFile(scratch / "encher.sql",
                     "set term ^;\nexecute block as declare i integer = 0; begin\n"
                     "while (i < 200000) do begin insert into t values (:i, 'produto ' || :i);"
                     " i = i + 1; end end^\nset term ;^\ncommit;\n");
  std::string out;
  ASSERT_EQ(harness::RunCommand({"/usr/bin/isql-fb", "-q", "-user", "SYSDBA", "-i",
                                 (scratch / "encher.sql").string(), db.string()},
                                &out),
            0)
      << out;
  const fs::path fbk = scratch / "grande.fbk";
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  // The backup runs on its own thread. Any exception is kept in failure, and done is set after
  // either outcome, so the reader knows when the file stops growing.
  std::thread backup([&] {
    try {
      RunFirebirdBackup({"", "SYSDBA", ""}, db.string(), fbk.string());
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  GrowingFileReader reader(fbk, [&] { return done.load(); });
  const fs::path zip = scratch / "grande.zip";
  WriteSingleEntryZip(zip, "grande.fbk", TDateTime::FromParts(2026, 1, 1), reader.AsSource());
  // failure is written by the backup thread, so it is read only after join.
  backup.join();
  ASSERT_FALSE(failure);
  // unzip -p writes the entry's bytes to the output, which must equal the finished .fbk byte for
  // byte.
  ASSERT_EQ(harness::RunCommand({"/usr/bin/unzip", "-p", zip.string(), "grande.fbk"}, &out), 0);
  EXPECT_TRUE(out == harness::ReadFile(fbk)) << "o arquivo compactado difere do backup final";
  EXPECT_GT(out.size(), 1000000u);
}

}  // namespace
