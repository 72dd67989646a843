// Window code: belongs to the UI library (vantrel_ui).
#include "services/LogDialog.h"

#include "app/MessageBoxes.h"
#include "app/Messages.h"

#include <QApplication>
#include <QLineEdit>

// Looks up the dialog's own name field by its Qt object name; when no such child exists, the quote
// check is skipped and the base accept decides alone.
void SaveFileDialog::accept() {
  const QLineEdit* typed = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (acceptMode() == AcceptSave && typed && typed->text().contains(u'"')) {
    ShowMessageBox(QStringLiteral("The name %1 holds a \", which the dialog takes as the edge of a name: "
                                  "choose a name without it.")
                       .arg(typed->text()),
                   MsgWarning);
    return;
  }
  QFileDialog::accept();
}

void SetUpLogDialog(QFileDialog& dialog, const QString& startFolder) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(
      {QStringLiteral("Text Files (*.txt)"), QStringLiteral("Basic Files (*.bas)"), QStringLiteral("All Files (*)")});
  // Qt adds this only to a name typed without a suffix, so "session" becomes "session.txt".
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setDirectory(startFolder);
  KeepTypedSuffix(dialog);
}

QString ChooseLogFile(const QString& startFolder) {
  // Declared before the dialog, so it is destroyed after it and outlasts everything the dialog
  // does.
  const FileDialogStateGuard keepStateOut;
  SaveFileDialog dialog(QApplication::activeWindow());
  SetUpLogDialog(dialog, startFolder);
  // On an empty path Item2Click returns before it changes LastLogFile or opens a log.
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  // first() must not be called on an empty list.
  return files.isEmpty() ? QString() : files.first();
}
