// Window code: belongs to the UI library (vantrel_ui).
#include "app/InstallWindow.h"

#include "app/MessageBoxes.h"
#include "app/Messages.h"
#include "app/TonePlayer.h"
#include "app/Unit1.h"
#include "app/Window.h"
#include "link/Unit3.h"
#include "services/LogDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

namespace {

// Asked of the keyboard now: a menu click carries no modifiers.
bool QueryShiftDown() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); }

// The turning busy cursor while a network connection is awaited.
void SetPanelCursor(Qt::CursorShape shape) {
  if (!Form1) return;
  if (shape == Qt::ArrowCursor) Form1->Panel1->unsetCursor();
  else Form1->Panel1->setCursor(shape);
}

// A change in the device folders: one probe of the serial device 45 ms on,
// so a burst of changes gives one probe.
void RestartDeviceProbe() {
  if (!Form1) return;
  Form1->Timer4->stop();
  Form1->Timer4->start();
}

QString RunFileDialog(QFileDialog::AcceptMode mode, const QString& title, const QString& startFolder,
                      const QString& filters) {
  const FileDialogStateGuard keepStateOut;
  SaveFileDialog dialog(QApplication::activeWindow(), title, startFolder, filters);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  KeepTypedSuffix(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace

void InstallWindow() {
  WindowHooks h = Window;
  // Boxes.
  h.ShowMessage = ShowMessageBox;
  h.AskAbortRetryIgnore = AskAbortRetryIgnore;
  h.SerialError = [](const QString& text) { ShowMessageBox(text, MsgError); };
  // Connect dialog and input box.
  h.ConnectDialog = RunConnectDialog;
  h.InputBox = RunInputBox;
  h.LineSettingsDialog = RunLineSettingsDialog;
  h.ShiftDown = QueryShiftDown;
  // Main window.
  h.PanelCursor = SetPanelCursor;
  h.SerialDeviceChanged = RestartDeviceProbe;
  h.RingFilled = ScheduleDrainSoon;
  h.Beep = PlayBeep;
  // File dialogs.
  h.ChooseLogFile = ChooseLogFile;
  h.OpenFile = [](const QString& title, const QString& folder, const QString& filters) {
    return RunFileDialog(QFileDialog::AcceptOpen, title, folder, filters);
  };
  h.SaveFile = [](const QString& title, const QString& folder, const QString& filters) {
    return RunFileDialog(QFileDialog::AcceptSave, title, folder, filters);
  };
  SetWindowHooks(h);
}
