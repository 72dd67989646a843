// Window code: belongs to the UI library (vantrel_ui).
// The save dialog of LOG to file, behind Window.ChooseLogFile.
#pragma once
#include <QString>

class QFileDialog;

// Filters, default suffix and start folder; QFileDialog confirms before an
// existing file is overwritten.
void SetUpLogDialog(QFileDialog& dialog, const QString& startFolder);
// Runs the dialog over the active window: the chosen path, empty on cancel.
QString ChooseLogFile(const QString& startFolder);
