#include "WindowViews.h"

#include <QCoreApplication>
#include <QObject>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "GuiRelay.h"
#include "QtUserInterface.h"

MemoProgressView::MemoProgressView(QPlainTextEdit* memo)
    : FMemo(memo), FRelay(std::make_unique<GuiRelay>([this] { Flush(); })) {}

MemoProgressView::~MemoProgressView() = default;

void MemoProgressView::InsertLine(const std::string& line) {
  Post({Kind::Insert, QString::fromStdString(line)});
}

void MemoProgressView::AppendLine(const std::string& line) {
  Post({Kind::Append, QString::fromStdString(line)});
}

void MemoProgressView::Clear() { Post({Kind::Clear, {}}); }

void MemoProgressView::ProcessEvents() {
  if (!OnApplicationThread()) return;
  Flush();
  QCoreApplication::processEvents();
}

void MemoProgressView::Post(Step step) {
  const bool here = OnApplicationThread();
  {
    std::lock_guard lock(FMutex);
    FPending.push_back(std::move(step));
    if (!here) {
      if (FFlushQueued) return;
      FFlushQueued = true;
    }
  }
  if (here) {
    Flush();  // steps a worker queued before this one are applied first
  } else {
    QMetaObject::invokeMethod(FRelay.get(), "Flush", Qt::QueuedConnection);
  }
}

namespace {

// The pane keeps the newest lines only: the log files keep everything, and a pane of endless
// lines makes every later change slower for the window.
constexpr int kMaxPaneLines = 2000;

// Drops blocks from the top (the oldest lines of an appended pane) or from the bottom (the oldest
// of a pane whose new lines go on top) until at most kMaxPaneLines remain.
void TrimPane(QPlainTextEdit& memo, bool oldestAtTop) {
  QTextDocument* doc = memo.document();
  const int excess = doc->blockCount() - kMaxPaneLines;
  if (excess <= 0) return;
  QTextCursor cursor(doc);
  if (oldestAtTop) {
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
  } else {
    // From the end of the last line kept: its line break and everything below it.
    const QTextBlock lastKept = doc->findBlockByNumber(kMaxPaneLines - 1);
    cursor.setPosition(lastKept.position() + lastKept.length() - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
}

}  // namespace

void MemoProgressView::Flush() {
  std::vector<Step> steps;
  {
    std::lock_guard lock(FMutex);
    steps.swap(FPending);
    FFlushQueued = false;
  }
  if (!FMemo) return;
  // A run of steps of one kind is one change of the document: a worker's thousand lines cost the
  // window one layout, not a thousand.
  for (size_t i = 0; i < steps.size();) {
    const Kind kind = steps[i].kind;
    size_t end = i + 1;
    while (end < steps.size() && steps[end].kind == kind) ++end;
    switch (kind) {
      case Kind::Clear:
        FMemo->clear();
        break;
      case Kind::Append: {
        QStringList lines;
        for (size_t k = std::max(i, end > kMaxPaneLines ? end - kMaxPaneLines : 0); k < end; ++k) {
          lines.append(steps[k].text);
        }
        FMemo->appendPlainText(lines.join(QLatin1Char('\n')));
        TrimPane(*FMemo, /*oldestAtTop=*/true);
        break;
      }
      case Kind::Insert: {
        // Each line goes above the previous one: the run's last line ends on top.
        QStringList lines;
        for (size_t k = end; k > i && lines.size() < kMaxPaneLines; --k) {
          lines.append(steps[k - 1].text);
        }
        const QString text = lines.join(QLatin1Char('\n'));
        if (FMemo->document()->isEmpty()) {
          FMemo->setPlainText(text);
        } else {
          QTextCursor top(FMemo->document());
          top.movePosition(QTextCursor::Start);
          top.insertText(text + QLatin1Char('\n'));
        }
        TrimPane(*FMemo, /*oldestAtTop=*/false);
        break;
      }
    }
    i = end;
  }
}

WidgetConnectionLights::WidgetConnectionLights(QWidget* green, QWidget* red)
    : FGreen(green), FRed(red), FRelay(std::make_unique<GuiRelay>()) {}

WidgetConnectionLights::~WidgetConnectionLights() = default;

void WidgetConnectionLights::SetGreenVisible(bool visible) { Apply(FGreen, visible); }

void WidgetConnectionLights::SetRedVisible(bool visible) { Apply(FRed, visible); }

void WidgetConnectionLights::Apply(QWidget* light, bool visible) {
  if (OnApplicationThread()) {
    FRelay->SetVisible(light, visible);
  } else {
    // The lights are the window's children and outlive the relay, which drops what is queued
    // when it goes.
    QMetaObject::invokeMethod(FRelay.get(), "SetVisible", Qt::QueuedConnection,
                              Q_ARG(QWidget*, light), Q_ARG(bool, visible));
  }
}
