// Window code: belongs to the UI library (vantrel_ui).
#include "services/LogDialog.h"

#include "app/MessageBoxes.h"

#include <QApplication>
#include <QFileDialog>

void SetUpLogDialog(QFileDialog& dialog, const QString& startFolder) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(
      {QStringLiteral("Text Files (*.txt)"), QStringLiteral("Basic Files (*.bas)"), QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setDirectory(startFolder);
  KeepTypedSuffix(dialog);
}

QString ChooseLogFile(const QString& startFolder) {
  const FileDialogStateGuard keepStateOut;
  QFileDialog dialog(QApplication::activeWindow());
  SetUpLogDialog(dialog, startFolder);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}
