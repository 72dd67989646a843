// The real message boxes behind the core's box hooks.
#pragma once
#include <QString>

// Icon and title by kind, one OK button, plain text only.
void ShowMessageBox(const QString& text, int kind);
