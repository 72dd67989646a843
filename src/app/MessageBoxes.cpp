// Window code: belongs to the UI library (vantrel_ui).
#include "app/MessageBoxes.h"

#include "app/Messages.h"
#include "app/Unit1.h"
#include "input/Paste.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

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
    // Every other kind, MsgPlain among them, keeps what was set before the switch: no icon and the
    // program's name as title.
    default: break;
  }
  QString shown = text;
  // The pairs go first, so each CR LF becomes one line break and only lone CRs are left for the
  // second step: "a\r\nb\rc" ends as three lines. In the other order a pair would give two breaks.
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
  // Whatever exec returns besides Retry and Ignore is turned into Abort, so a caller has just
  // three values to handle.
  return chosen == QMessageBox::Retry || chosen == QMessageBox::Ignore ? chosen : int(QMessageBox::Abort);
}

QString ChoosePasteFile(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(
      {QStringLiteral("Text Files (*.txt)"), QStringLiteral("Basic Files (*.bas)"), QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // The current directory is the last resort, used while neither a paste folder nor StartFolder is
  // set.
  dialog.setDirectory(!LastPasteFolder.isEmpty() ? LastPasteFolder
                      : !StartFolder.isEmpty()   ? StartFolder
                                                 : QDir::currentPath());
  // An accepted dialog with no file selected counts as cancelled, which also keeps constFirst off
  // an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}
