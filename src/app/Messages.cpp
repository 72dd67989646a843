#include "app/Messages.h"

#include <cstdio>

static void PrintMessage(const QString& text, int kind) {
  std::fprintf(stderr, "vantrel [%d]: %s\n", kind, qPrintable(QString(text).replace('\r', ' ')));
}

QString StartFolder;
ShowMessageFunction ShowMessageNowHook = PrintMessage;

void ShowMessageNow(const QString& text, int kind) { ShowMessageNowHook(text, kind); }
