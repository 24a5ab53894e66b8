/*
 * Adds a line stamped with the date and time to a progress view and lets the view process its
 * events; a null view is ignored.
 */
#include "common/ProgressView.h"

#include "text/SystemFormat.h"

void InserirLinhaProgresso(ProgressView* view, const std::string& text, const Clock* clock) {
  if (!view) return;
  view->InsertLine(FormatDateTime("dd/mm/yyyy hh:mm:ss", ClockOr(clock).Now()) + " : " + text);
  view->ProcessEvents();
}
