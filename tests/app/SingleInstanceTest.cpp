/*
 * Checks that only one copy runs per runtime folder: the first SingleInstance to Acquire keeps the
 * lock, and each later one fails and hands its command line to the holder, which emits
 * ActivationRequested with that list. Files left behind by a dead copy must not block the next
 * start. UserRuntimeDir falls back to a per-user folder under /tmp when XDG_RUNTIME_DIR names
 * nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>

#include "AppTestSupport.h"
#include "SingleInstance.h"
#include "platform/InstanceLock.h"

class SingleInstanceTest : public ::testing::Test {
 protected:
  // The run folder is made owner-only (0700) before any instance is created in it.
  SingleInstanceTest() {
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
  }
  harness::ScratchDir scratch;
  std::filesystem::path dir = scratch / "run";
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsArgumentsToTheRunningCopy) {
  SingleInstance first(dir);
  ASSERT_TRUE(first.Acquire({}, 0));
  QSignalSpy activations(&first, &SingleInstance::ActivationRequested);

  SingleInstance second(dir);
  // Each argument, spaces and accented letters included, must come through as one unchanged list
  // entry.
  EXPECT_FALSE(second.Acquire({"--qualquer", "coisa com espaço", "ação"}, 0));
  ASSERT_TRUE(WaitForQt([&] { return activations.count() == 1; }));
  // The first emission's first signal argument holds the forwarded list.
  EXPECT_EQ(activations.front().front().toStringList(),
            (QStringList{"--qualquer", "coisa com espaço", "ação"}));

  // An empty command line (the usual second start) still brings the window forward.
  SingleInstance third(dir);
  EXPECT_FALSE(third.Acquire({}, 0));
  ASSERT_TRUE(WaitForQt([&] { return activations.count() == 2; }));
}

TEST_F(SingleInstanceTest, ACrashedCopysLeftoversDoNotBlockTheNextStart) {
  // The lock file and the socket stay behind when a copy dies; nobody holds the lock.
  harness::WriteFile(dir / "brisane-backup.lock", "");
  // Empty files take the place of the lock and socket a dead copy leaves behind.
  harness::WriteFile(dir / "brisane-backup.socket", "");
  SingleInstance next(dir);
  EXPECT_TRUE(next.Acquire({}, 0));
  QSignalSpy activations(&next, &SingleInstance::ActivationRequested);
  SingleInstance later(dir);
  // A later start still reaches `next`, so the stale socket file did not stop it from listening.
  EXPECT_FALSE(later.Acquire({}, 0));
  ASSERT_TRUE(WaitForQt([&] { return activations.count() == 1; }));
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderAPrivateOneInTmpIsUsed) {
  // The value is copied into a std::string because setenv may invalidate the pointer getenv
  // returned.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string restore = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", (scratch / "nao-existe").c_str(), 1);
  // Falls back to /tmp/brisane-<uid>, private to this user.
  const auto fallback = platform::UserRuntimeDir();
  struct stat st {};
  ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
  // No group or other permission bits may be set on the fallback folder.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, ::getuid());
  // When the variable names an existing folder, that folder is used as is.
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  EXPECT_EQ(platform::UserRuntimeDir(), dir);
  if (saved)
    setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}
