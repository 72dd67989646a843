/*
 * Asks for the path of a screen picture in a PNG save dialog; once InstallPictureDialog has run,
 * code elsewhere reaches that dialog through ChoosePictureFileHook without naming it.
 */
#include "services/PictureDialog.h"

#include "services/ScreenPicture.h"

#include <QApplication>
#include <QFileDialog>

void SetUpPictureDialog(QFileDialog& dialog, const QString& startFolder) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QStringLiteral("PNG Pictures (*.png)")});
  // "screen" typed without a suffix comes back as "screen.png".
  dialog.setDefaultSuffix(QStringLiteral("png"));
  dialog.setDirectory(startFolder);
  dialog.setWindowTitle(QStringLiteral("save screen as picture"));
}

QString ChoosePictureFile(const QString& startFolder) {
  QFileDialog dialog(QApplication::activeWindow());
  SetUpPictureDialog(dialog, startFolder);
  // Cancel gives an empty path, the same answer as an empty selection.
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

void InstallPictureDialog() { ChoosePictureFileHook = ChoosePictureFile; }
