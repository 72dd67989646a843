#include "services/Housekeeping.h"

#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/TextLayer.h"
#include "vt/EscSet.h"

#include <algorithm>

bool BlinkPhase = false;
bool PrevBlinkPhase = false;
int32_t ShownLinkState = -1;
bool AppActive = true;

QString ElapsedText(int64_t e) {
  if (e < 0) e = 0;
  if (e < 60000) {
    const QString s = QString::asprintf("%.5d", int(e));
    return s.left(2) + '.' + s.mid(2, 1) + 's';
  }
  if (e < 3600000) {
    const QString s = QString::asprintf("%.2d%.5d", int(e / 60000), int(e % 60000));
    return s.left(2) + ':' + s.mid(2, 2);
  }
  return QStringLiteral(" >1h ");
}

QString Label1Text() {
  return QString::asprintf("%.2X  row=%.2d  col=%.2d  key=%.2X", LastScreenChar, CursorRow, CursorCol, LastKeyCode);
}

QString RingLabelText(int percent) { return QString::asprintf("%.2d%%", percent); }

QColor RingLabelColour(int percent) {
  if (percent < 10) return QColor(0xC0, 0xC0, 0xC0);   // silver
  if (percent < 40) return QColor(0x00, 0xFF, 0xFF);   // aqua
  if (percent < 70) return QColor(0xFF, 0xFF, 0x00);   // yellow
  return QColor(0xFF, 0x00, 0x00);                     // red
}

QString MouseLabelText() {
  return QString::asprintf("(%.2d,%.2d)", std::clamp(MouseCol, 1, 80), std::clamp(MouseRow, 1, 24));
}

QString PasteLabelText() {
  const int64_t count = std::clamp<int64_t>(int64_t(PasteBuffer.size()) - PasteNext + 1, 0, 999999);
  return QString::asprintf("[%.6d]", int(count));
}

QString WindowCaption() {
  static const QString build = QStringLiteral("(build: 4-sept-2019)      *** TEST VERSION ***");
  if (LinkState == LinkOffline) return QStringLiteral("Vantrel   ") + build;
  return QString();  // the links compose their own captions
}

bool BlinkStep(uint32_t tick) {
  BlinkPhase = (tick % 1000) < 500;
  if (BlinkPhase == PrevBlinkPhase) return false;
  CursorLabelVisible = CursorEnabled && (BlinkPhase || CursorMoved);
  CursorMoved = false;
  PrevBlinkPhase = BlinkPhase;
  return true;
}

void ResetHousekeeping() {
  BlinkPhase = PrevBlinkPhase = false;
  ShownLinkState = -1;
  AppActive = true;
}
