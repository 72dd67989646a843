// The save dialog of "save screen as picture", behind ChoosePictureFileHook.
#pragma once
#include <QString>

class QFileDialog;

// PNG filter and suffix, start folder; QFileDialog confirms before an
// existing file is overwritten.
void SetUpPictureDialog(QFileDialog& dialog, const QString& startFolder);
// Runs the dialog over the active window: the chosen path, empty on cancel.
QString ChoosePictureFile(const QString& startFolder);
// Puts ChoosePictureFile behind ChoosePictureFileHook.
void InstallPictureDialog();
