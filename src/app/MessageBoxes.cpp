// Window code: belongs to the UI library (vantrel_ui).
#include "app/MessageBoxes.h"

#include "app/Messages.h"
#include "app/Unit1.h"
#include "input/Paste.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>

namespace {
const QString QtOrganisation = QStringLiteral("QtProject");
const QString DialogGroup = QStringLiteral("FileDialog");
}  // namespace

void KeepTypedSuffix(QFileDialog& dialog) {
#ifdef Q_OS_WIN
  // The caller must set the accept mode before this call: a dialog still in open mode is left
  // native.
  if (dialog.acceptMode() == QFileDialog::AcceptSave) dialog.setOption(QFileDialog::DontUseNativeDialog);
#else
  (void)dialog;
#endif
}

FileDialogStateGuard::FileDialogStateGuard() {
  const QSettings qt(QSettings::UserScope, QtOrganisation);
  // Must run before a dialog stores anything: a group found here was there already, and the
  // destructor then leaves it alone.
  hadState_ = qt.childGroups().contains(DialogGroup);
}

FileDialogStateGuard::~FileDialogStateGuard() {
  if (hadState_) return;
  // Both outlive the block below, because the QSettings object must be gone before its file is
  // deleted; a live one could still write to it.
  QString file;
  bool empty = false;
  {
    QSettings qt(QSettings::UserScope, QtOrganisation);
    qt.remove(DialogGroup);
    // Writes the removal out and takes in what other processes stored, so that the emptiness test
    // sees the current store.
    qt.sync();
    file = qt.fileName();
    empty = qt.allKeys().isEmpty() && qt.childGroups().isEmpty();
  }
  if (!empty) return;
#ifdef Q_OS_WIN
  // HKCU\Software\QtProject\OrganizationDefaults, made for the dialog alone.
  {
    QSettings project(QStringLiteral("HKEY_CURRENT_USER\\Software\\QtProject"), QSettings::NativeFormat);
    project.remove(QStringLiteral("OrganizationDefaults"));
    // Anything else kept under QtProject ends the clean-up here, with only the emptied defaults
    // key gone.
    if (!project.allKeys().isEmpty() || !project.childGroups().isEmpty()) return;
  }
  // A key is removed as a group of its parent, hence the step up to Software.
  QSettings software(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat);
  software.remove(QtOrganisation);
#else
  QFile::remove(file);
#endif
}

void ShowMessageBox(const QString& text, int kind) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title = QStringLiteral("Vantrel");
  switch (kind) {
    case MsgWarning:
      icon = QMessageBox::Warning;
      title = QStringLiteral("Warning");
      break;
    case MsgError:
      icon = QMessageBox::Critical;
      title = QStringLiteral("Error");
      break;
    case MsgInformation:
      icon = QMessageBox::Information;
      title = QStringLiteral("Information");
      break;
    case MsgConfirmation:
      icon = QMessageBox::Question;
      title = QStringLiteral("Confirm");
      break;
    // MsgPlain and unknown kinds keep the program's title and show no icon.
    default: break;
  }
  QString shown = text;
  // CR LF goes first, or each pair would become two breaks: a, CR LF, b, CR, c shows as three
  // lines.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
  QMessageBox box(icon, title, shown, QMessageBox::Ok, Form1);
  box.setTextFormat(Qt::PlainText);  // texts may hold host names and file names, never markup
  box.exec();
}

int AskAbortRetryIgnore(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), shown,
                  QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, Form1);
  box.setTextFormat(Qt::PlainText);
  const int chosen = box.exec();
  // Whatever else exec returns counts as Abort, so the caller gets only these three values.
  return chosen == QMessageBox::Retry || chosen == QMessageBox::Ignore ? chosen : int(QMessageBox::Abort);
}

QString ChoosePasteFile(QWidget* parent) {
  const FileDialogStateGuard keepStateOut;
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(
      {QStringLiteral("Text Files (*.txt)"), QStringLiteral("Basic Files (*.bas)"), QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // With neither folder known, as before SetStartFolder has run, the working directory serves.
  dialog.setDirectory(!LastPasteFolder.isEmpty() ? LastPasteFolder
                      : !StartFolder.isEmpty()   ? StartFolder
                                                 : QDir::currentPath());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}
