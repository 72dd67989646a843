// Window code: belongs to the UI library (vantrel_ui).
// The real message boxes behind the core's box hooks (Window).
#pragma once
#include <QString>

// Icon and title by kind, one OK button, plain text only.
void ShowMessageBox(const QString& text, int kind);
// The warning box of a failed opening step: Abort, Retry and Ignore;
// returns the button chosen (Abort when the box is closed otherwise).
int AskAbortRetryIgnore(const QString& text);

class QWidget;
// The open dialog of "paste from text file": existing files only, starting
// in the folder of the last paste file, else the folder the program was
// started in. Empty when cancelled.
QString ChoosePasteFile(QWidget* parent);

// Declared before a file dialog, so that it outlives it: Qt stores a file
// dialog's own state (folders visited, its view) under the "QtProject" key
// when the dialog is destroyed. The program keeps its own folders, and
// clearing its settings must leave nothing of it behind, so what the dialog
// stored is taken away again, unless that state was there before.
class FileDialogStateGuard {
 public:
  FileDialogStateGuard();
  ~FileDialogStateGuard();
  FileDialogStateGuard(const FileDialogStateGuard&) = delete;
  FileDialogStateGuard& operator=(const FileDialogStateGuard&) = delete;

 private:
  bool hadState_;
};

class QFileDialog;
// A save dialog keeps the suffix of a name typed with one: Windows' own
// dialog appends the chosen filter's suffix to it (down.bin became
// down.bin.bas), so saves there use Qt's dialog, as on Linux.
void KeepTypedSuffix(QFileDialog& dialog);
