// Window code: belongs to the UI library (vantrel_ui).
// The save dialog of LOG to file, behind Window.ChooseLogFile, and the file
// dialog every save goes through.
#pragma once
#include <QFileDialog>
#include <QString>

// Qt's own file dialog reads a typed name holding '"' as a list of quoted
// names and would save under a part of it, perhaps in another folder,
// without a word: such a name is refused with a box, and the dialog stays
// open for another.
class SaveFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  void accept() override;
};

// Filters, default suffix and start folder; QFileDialog confirms before an
// existing file is overwritten.
void SetUpLogDialog(QFileDialog& dialog, const QString& startFolder);
// Runs the dialog over the active window: the chosen path, empty on cancel.
QString ChooseLogFile(const QString& startFolder);
