// The log pane as workers feed it: every line in its place, and only the newest ones kept, so a
// service that writes thousands of lines never makes the window slow.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <string>
#include <thread>

#include "WindowViews.h"

namespace {

// Runs `write` on a worker, then lets the window's thread apply what it queued.
QStringList PaneAfter(const std::function<void(ProgressView&)>& write) {
  QPlainTextEdit memo;
  MemoProgressView pane(&memo);
  std::thread worker([&] { write(pane); });
  worker.join();
  QCoreApplication::processEvents();
  return memo.toPlainText().split('\n');
}

}  // namespace

TEST(MemoProgressView, KeepsTheNewestTwoThousandLinesInOrderOnEitherSide) {
  constexpr int kLines = 5000;
  const QStringList appended = PaneAfter([](ProgressView& p) {
    for (int i = 0; i < kLines; ++i) p.AppendLine("linha " + std::to_string(i));
  });
  ASSERT_EQ(appended.size(), 2000);
  EXPECT_EQ(appended.front(), "linha 3000");
  EXPECT_EQ(appended.back(), "linha 4999");

  const QStringList inserted = PaneAfter([](ProgressView& p) {
    for (int i = 0; i < kLines; ++i) p.InsertLine("linha " + std::to_string(i));
  });
  ASSERT_EQ(inserted.size(), 2000);
  EXPECT_EQ(inserted.front(), "linha 4999");
  EXPECT_EQ(inserted.back(), "linha 3000");
}

TEST(MemoProgressView, MixedStepsKeepTheirOrder) {
  const QStringList lines = PaneAfter([](ProgressView& p) {
    p.AppendLine("apagada");
    p.Clear();
    p.InsertLine("a");
    p.InsertLine("b");
    p.AppendLine("c");
    p.AppendLine("d");
    p.InsertLine("e");
  });
  EXPECT_EQ(lines, (QStringList{"e", "b", "a", "c", "d"}));
}
