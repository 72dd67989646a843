#include "input/Mouse.h"

#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Fonts.h"
#include "screen/TextLayer.h"
#include "vt/EscSet.h"

#include <algorithm>
#include <cmath>

int32_t MouseCol = -1, MouseRow = -1;
int32_t WheelRemainder = 0;

namespace {

constexpr int Notch = 120;

QByteArray Num(int n) { return QByteArray::number(n); }

// Steps 1 to 3 shared by press and release: false when nothing is reported.
bool ReportCell(double x, double y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool overCursorMark,
                int& m) {
  if (LinkState == LinkOffline || MouseMode <= 0 || button != Qt::LeftButton || PasteInProgress()) return false;
  MouseCell(x, y, overCursorMark, MouseCol, MouseRow);
  if (MouseCol < 1 || MouseCol > 80 || MouseRow < 1 || MouseRow > 24) return false;
  m = (modifiers.testFlag(Qt::ShiftModifier) ? 4 : 0) + (modifiers.testFlag(Qt::AltModifier) ? 8 : 0) +
      (modifiers.testFlag(Qt::ControlModifier) ? 16 : 0);
  return true;
}

QByteArray Classic(int button, int col, int row) {
  QByteArray r("\x1b[M");
  r += char(button);
  r += char(col + 32);
  r += char(row + 32);
  return r;
}

}  // namespace

void MouseCell(double x, double y, bool overCursorMark, int32_t& col, int32_t& row) {
  if (overCursorMark) {
    col = std::min(CursorCol, 80);
    row = CursorRow;
    return;
  }
  // Cell sizes are never 0 once a font is chosen; guard the start anyway.
  const double w = CellWidth > 0 ? CellWidth : 1, h = CellHeight > 0 ? CellHeight : 1;
  const double c = std::trunc(x / w + 1), r = std::trunc(y / h + 1);
  col = int32_t(std::clamp(c, -1e9, 1e9));
  row = int32_t(std::clamp(r, -1e9, 1e9));
}

void MouseMove(double x, double y, bool overCursorMark) { MouseCell(x, y, overCursorMark, MouseCol, MouseRow); }

QByteArray MousePress(double x, double y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      bool overCursorMark) {
  int m = 0;
  if (!ReportCell(x, y, button, modifiers, overCursorMark, m)) return {};
  const int c = MouseCol, r = MouseRow;
  switch (MouseMode) {
    case 0x0001: return Classic(32, c, r);
    case 0x0010: return Classic(32 + m, c, r);
    case 0x0101: return "\x1b[<0;" + Num(c) + ';' + Num(r) + 'M';
    case 0x0110: return "\x1b[<" + Num(m) + ';' + Num(c) + ';' + Num(r) + 'M';
    case 0x1001: return "\x1b[32;" + Num(c) + ';' + Num(r) + 'M';
    case 0x1010: return "\x1b[" + Num(32 + m) + ';' + Num(c) + ';' + Num(r) + 'M';
    default: return {};
  }
}

QByteArray MouseRelease(double x, double y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                        bool overCursorMark) {
  // The middle button pastes the primary selection, as on X11 terminals,
  // unless the host asked for mouse reports: the click is then the host's.
  if (button == Qt::MiddleButton && MouseMode == 0) {
    PasteFromSelection();
    return {};
  }
  int m = 0;
  if (!ReportCell(x, y, button, modifiers, overCursorMark, m)) return {};
  const int c = MouseCol, r = MouseRow;
  switch (MouseMode) {
    case 0x0010: return Classic(35 + m, c, r);
    case 0x0110: return "\x1b[<" + Num(m) + ';' + Num(c) + ';' + Num(r) + 'm';
    case 0x1010: return "\x1b[" + Num(35 + m) + ';' + Num(c) + ';' + Num(r) + 'M';
    default: return {};
  }
}

QByteArray MouseWheel(int delta) {
  if (delta == 0) return {};
  // A wheel with notches sends at once; travel in smaller steps adds up,
  // and turning back starts the count again.
  if ((delta > 0) != (WheelRemainder > 0) && WheelRemainder != 0) WheelRemainder = 0;
  if (std::abs(delta) >= Notch) {
    WheelRemainder = 0;
  } else {
    WheelRemainder += delta;
    if (std::abs(WheelRemainder) < Notch) return {};
    WheelRemainder -= WheelRemainder > 0 ? Notch : -Notch;
  }
  return delta > 0 ? QByteArray("\x1b[A") : QByteArray("\x1b[B");
}

void ResetMouse() {
  MouseCol = MouseRow = -1;
  WheelRemainder = 0;
}
