#include "services/Commands.h"

#include "app/MsClock.h"
#include "gfx/GfxState.h"
#include "input/Paste.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "link/ModemLines.h"
#include "link/Reconnect.h"
#include "screen/Fonts.h"
#include "screen/History.h"
#include "screen/Palette.h"
#include "screen/PixelHooks.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "services/LogFile.h"
#include "vt/EscSet.h"

void RebuildScreen() {
  ResizeTextLayer();
  ResizeGfxLayer();
  EraseCells(1, 1, ScreenCols, ScreenRows);
  const bool visible = GfxVisible;
  GfxClearRect(0, 0, GfxWidth, GfxHeight);
  SetGfxVisible(visible);
  GotoCell(1, 1);
}

void ChooseBuiltinFont(int entry) {
  if (entry < 1 || entry > 10) return;
  SelectBuiltinFont(entry);
  RebuildScreen();
  LogSettingMarker(LogSettingFontChosen, FontIndex);
  SaveFontSettings();
}

bool ChooseManualFont(const QFont& font, bool underline, const QString& widthText, bool forceOem) {
  if (!SelectManualFont(font, underline, widthText, forceOem)) return false;
  RebuildScreen();
  LogSettingMarker(LogSettingFontChosen, FontIndex);
  SaveFontSettings();
  return true;
}

void ClearGfxCommand() {
  GfxClearRect(0, 0, GfxWidth, GfxHeight);
  HideGfxLayer();
  MarkScreenChanged();
}

void ClearTextCommand() {
  EraseCells(1, 1, ScreenCols, ScreenRows);
  HistoryClear();
  MarkScreenChanged();
}

void ClearRingCommand() {
  RingClear();
  MarkScreenChanged();
}

void Item7Click(int target) {
  switch (target) {
    case ClearGfxLayer: ClearGfxCommand(); break;
    case ClearTextLayer: ClearTextCommand(); break;
    case ClearRingBuffer: ClearRingCommand(); break;
    default: break;
  }
  DropScreenChanged();
}

void ConnectCommand(bool fromMenu) {
  if (Links.Connect) Links.Connect(fromMenu);
}

void DisconnectCommand() {
  // The wait is ended only while offline; once a link is up, even with ReconnectWaiting still set,
  // the call goes on to the connect hook.
  if (ReconnectWaiting && LinkState == LinkOffline) {
    ReconnectEnd();
    return;
  }
  ConnectCommand(true);
}

void TerminalReset() {
  CloseLogFile();
  RingClear();
  PasteCancel();
  ResetTextModes();  // attributes as SGR 0 leaves them, the full screen's margins, insert mode off
  GfxResetPen();
  // SavedCursor stays as the host saved it: this is the user's reset, and a
  // program that saved the cursor before it still gets its ESC 8 (the
  // restore clamps the cell to the screen, so it is always safe).
  ResetEscModes();
  EraseCells(1, 1, ScreenCols, ScreenRows);
  HistoryClear();
  GfxClearRect(0, 0, GfxWidth, GfxHeight);
  HideGfxLayer();
  GotoCell(1, 1);
  MarkScreenChanged();
}

QString LossText() {
  QStringList parts;
  // Zero counters are left out: 12 ring bytes, no overruns and 5 reply bytes give "LOST: 12
  // received bytes (ring full), 5 bytes to the host".
  if (RingDropped > 0) parts << QStringLiteral("%1 received bytes (ring full)").arg(RingDropped);
  if (DriverOverruns > 0) parts << QStringLiteral("%1 driver overruns").arg(DriverOverruns);
  if (RepliesDropped > 0) parts << QStringLiteral("%1 bytes to the host").arg(RepliesDropped);
  return parts.isEmpty() ? QString() : QStringLiteral("LOST: ") + parts.join(QStringLiteral(", "));
}

QString InfoBoxText() {
  const QString pad(12, ' ');
  const auto padded = [&pad](const QString& line) { return pad + line + pad; };
  QString text = padded(ScreenFontFamily()) + "\r\r";
  text += padded(QStringLiteral("FontIndex = %1").arg(FontIndex)) + "\r";
  text += padded(ManualCellWidth ? QStringLiteral("(AutoSize = OFF") : QStringLiteral("AutoSize = ON")) + "\r";
  text += padded(QStringLiteral("(%1 x %2)").arg(CellWidth).arg(CellHeight)) + "\r";
  if (LinkState != LinkOffline) {
    // FormatDuration takes the low 32 bits of an age, as every caller does.
    text += "\rconnected for " + FormatDuration(uint32_t(ElapsedMs(ConnectTime))) + "\r";
    text += "last RxD was " + FormatDuration(uint32_t(ElapsedMs(LastRxTime))) + " ago\r";
    text += "last TxD was " + FormatDuration(uint32_t(ElapsedMs(LastTxTime))) + " ago\r";
    text += QStringLiteral("\rlast paste took %1.%2 seconds\r").arg(LastPasteMs / 1000).arg(LastPasteMs % 1000 / 100);
    // Line settings other than the defaults, and the modem lines once read.
    if (!(ActiveLine == LineSettings{})) text += "\r" + LineSettingsText() + "\r";
    if (LinkState == LinkSerial && ModemKnown != 0) text += "\rmodem lines: " + ModemLinesText() + "\r";
  }
  // Data lost on the last connection; kept after it ends, until the next.
  if (LostTotal() > 0) text += "\r" + LossText() + "\r";
  return text;
}

QString LineSettingsText() {
  const LineSettings& l = ActiveLine;
  static const char* const enter[] = {"CR", "LF", "CR LF"};
  QString text = QStringLiteral("line ends %1, Enter sends %2, echo %3")
                     .arg(RxLineEndsText(l.rxEnds), QLatin1String(enter[int(l.enter) % 3]),
                          QLatin1String(l.localEcho ? "on" : "off"));
  if (LinkState == LinkSerial) text += QStringLiteral(", %1 %2").arg(FramingText(l.framing), FlowText(l.flow));
  return text;
}

void ResetCommands() {}
