/*
 * Tests the Window hook at each call, so a hook installed later takes over from standard error.
 */
#include "app/Messages.h"

#include "app/Window.h"

#include <cstdio>

static void PrintMessage(const QString& text, int kind) {
  // A CR would send a terminal's cursor back over text already printed.
  std::fprintf(stderr, "vantrel [%d]: %s\n", kind, qPrintable(QString(text).replace('\r', ' ')));
}

QString StartFolder;

void SetStartFolder(const QString& folder) { StartFolder = folder; }

void ShowMessageNow(const QString& text, int kind) {
  if (Window.ShowMessage) Window.ShowMessage(text, kind);
  else PrintMessage(text, kind);
}
