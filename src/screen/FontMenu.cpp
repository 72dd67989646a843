// Window code: belongs to the UI library (vantrel_ui).
#include "screen/FontMenu.h"

#include "screen/FontFaces.h"
#include "services/Commands.h"

#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

bool RunFontDialog(const QFont& preset, QWidget* parent, QFont& chosen, bool& underline) {
  QFontDialog dialog(preset, parent);
  // Qt's own dialog shows the effects (underline, strike-out); a native
  // one may not.
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  chosen = dialog.selectedFont();
  underline = chosen.underline();
  return true;
}

bool RunWidthBox(QWidget* parent, QString& text) {
  bool ok = false;
  text =
      QInputDialog::getText(parent, "CELL WIDTH", "enter cell width (0=auto, or 8..32)", QLineEdit::Normal, "0", &ok);
  return ok;
}

int RunCodepageQuestion(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, "Confirm", "force codepage 437 (OEM/DOS) ?",
                  QMessageBox::Yes | QMessageBox::No, parent);
  const int answer = box.exec();
  return answer == QMessageBox::Yes ? 1 : answer == QMessageBox::No ? 0 : -1;
}

}  // namespace

QFont FontDialogPreset() {
  // The screen font with its style cleared; the built-in "Terminal" cells
  // are asked for by pixel size, the dialog wants points.
  QFont preset;
  preset.setFamilies({ScreenFont.family()});
  int points = ScreenFont.pointSize();
  if (points <= 0) points = FontIndex >= 1 && FontIndex <= 10 ? FontTable[FontIndex].pointSize : 12;
  preset.setPointSize(points);
  preset.setBold(false);
  preset.setItalic(false);
  preset.setUnderline(false);
  preset.setStrikeOut(false);
  return preset;
}

bool Item4Click(int tag, QWidget* parent) {
  if (tag >= 1 && tag <= 10) {
    ChooseBuiltinFont(tag);
    return true;
  }
  QFont chosen;
  bool underline = false;
  RegisterFonts();  // the dialog lists the built-in faces
  if (!RunFontDialog(FontDialogPreset(), parent, chosen, underline)) return false;
  QString width;
  if (!RunWidthBox(parent, width)) return false;
  const int oem = RunCodepageQuestion(parent);
  if (oem < 0) return false;
  return ChooseManualFont(chosen, underline, width, oem == 1);
}
