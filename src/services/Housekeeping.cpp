#include "services/Housekeeping.h"

#include "app/MsClock.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "input/WatchSend.h"
#include "link/LinkState.h"
#include "link/ModemLines.h"
#include "link/Reconnect.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "services/Commands.h"
#include "services/LogFile.h"
#include "services/XmodemTransfer.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"
#include "vt/VtFilter.h"

#include <algorithm>
#include <climits>

bool BlinkPhase = false;
bool PrevBlinkPhase = false;
int32_t ShownLinkState = -1;
bool ShownWaiting = false;
bool AppActive = true;

void ApplicationActivated(bool active) { AppActive = active; }
QString ShownLabelText[StatusSlots];
const QColor LossColour(0xFF, 0x00, 0xFF);  // fuchsia: none of the fill colours

namespace {

const QColor Lime(0x00, 0xFF, 0x00);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Aqua(0x00, 0xFF, 0xFF);
const QColor Orange(0xFF, 0xA5, 0x00);
// The loss count the ring label's colour and tool tip last showed.
int64_t ShownLoss = 0;

const QString BuildText = QStringLiteral("(build: 4-sept-2019)      *** TEST VERSION ***");

// What each label's text was last made from. A tick with the same inputs
// does not format the text again: most ticks change nothing, and the idle
// window should cost next to nothing.
constexpr int64_t NoKey = INT64_MIN;
int64_t ShownKey[StatusSlots];

// The texts the window's labels hold when it is created.
void InitialLabelTexts() {
  for (QString& t : ShownLabelText) t.clear();
  for (int64_t& k : ShownKey) k = NoKey;
  ShownLabelText[int(StatusSlot::Online)] = QStringLiteral("  online  ");
  ShownLabelText[int(StatusSlot::Logging)] = QStringLiteral("logging");
}

StatusLabel& Write(HousekeepingView& v, StatusSlot slot, const QString& text) {
  StatusLabel& l = v.label(slot);
  QString& shown = ShownLabelText[int(slot)];
  l.text = text;
  l.textChanged = shown != text;
  if (l.textChanged) shown = text;
  return l;
}

template <typename MakeText>
StatusLabel& WriteKeyed(HousekeepingView& v, StatusSlot slot, int64_t key, MakeText text) {
  if (key != ShownKey[int(slot)]) {
    ShownKey[int(slot)] = key;
    return Write(v, slot, text());
  }
  StatusLabel& l = v.label(slot);
  l.text = ShownLabelText[int(slot)];
  l.textChanged = false;
  return l;
}

// The part of an elapsed time ElapsedText shows.
int64_t ElapsedKey(int64_t e) {
  if (e < 0) e = 0;
  if (e < 60000) return e / 100;
  if (e < 3600000) return 1000000 + e / 1000;
  return -1;
}

}  // namespace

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
  if (percent < 10) return QColor(0xC0, 0xC0, 0xC0);  // silver
  if (percent < 40) return QColor(0x00, 0xFF, 0xFF);  // aqua
  if (percent < 70) return QColor(0xFF, 0xFF, 0x00);  // yellow
  return QColor(0xFF, 0x00, 0x00);                    // red
}

QString MouseLabelText() {
  return QString::asprintf("(%.2d,%.2d)", std::clamp(MouseCol, 1, ScreenCols), std::clamp(MouseRow, 1, ScreenRows));
}

QString PasteLabelText() {
  const int64_t count = std::clamp<int64_t>(int64_t(PasteBuffer.size()) - PasteNext + 1, 0, 999999);
  return QString::asprintf("[%.6d]", int(count));
}

QString PasteStatusText() {
  if (PasteInProgress()) return PasteLabelText() + QString::asprintf(" %2d%%", PasteDonePercent());
  return PasteSummaryShown ? PasteSummaryText() : PasteLabelText();
}

QString WindowCaption() {
  if (LinkState == LinkSerial)
    return SerialPortName + ':' + QString::number(SerialBaud) + QStringLiteral("   Vantrel   ") + BuildText;
  if (LinkState == LinkNetwork)
    return NetworkHost + ':' + QString::number(NetworkPort) + QStringLiteral("   Vantrel   ") + BuildText;
  if (ReconnectWaiting)
    return QStringLiteral("waiting for ") + ReconnectLinkName() + QStringLiteral("   Vantrel   ") + BuildText;
  return QStringLiteral("Vantrel   ") + BuildText;
}

QString ApplicationTitleText() {
  if (LinkState == LinkSerial) return SerialPortName + ':' + QString::number(SerialBaud);
  if (LinkState == LinkNetwork) return NetworkHost + ':' + QString::number(NetworkPort);
  if (ReconnectWaiting) return QStringLiteral("waiting for ") + ReconnectLinkName();
  return QStringLiteral("offline");
}

bool BlinkStep(uint32_t tick) {
  BlinkPhase = (tick % 1000) < 500;
  if (BlinkPhase == PrevBlinkPhase) return false;
  BlinkCursorMark(CursorEnabled && (BlinkPhase || CursorMoved));
  PrevBlinkPhase = BlinkPhase;
  return true;
}

void BreakStep() {
  if (BreakTimer == -1) return;
  if (BreakTimer == 0 && LinkState == LinkSerial && Links.SetBreak) Links.SetBreak(true);
  AdvanceBreak(HousekeepingIntervalMs);
  if (BreakTimer > BreakHoldMs) {
    if (LinkState == LinkSerial && Links.SetBreak) Links.SetBreak(false);
    EndBreak();
  }
}

HousekeepingView HousekeepingTick() {
  HousekeepingView v;
  // 1. Cursor blink; at each phase change the network watchdog.
  if (BlinkStep(TickSource()) && LinkState == LinkNetwork && Links.NetworkWatchdog) Links.NetworkWatchdog();
  // 2. Caption and title follow the link, and the wait for a device.
  const bool waiting = ReconnectWaiting && LinkState == LinkOffline;
  if (LinkState != ShownLinkState || waiting != ShownWaiting) {
    v.captionChanged = true;
    v.caption = WindowCaption();
    v.title = ApplicationTitleText();
    if (LinkState == LinkOffline) {
      ForgetSerialLinkName();
    }
    if (LinkState != LinkOffline || waiting) {
      v.label(StatusSlot::Online).recolour = true;
      v.label(StatusSlot::Online).colour = waiting ? Orange : LinkState == LinkSerial ? Lime : Yellow;
    }
    ShownLinkState = LinkState;
    ShownWaiting = waiting;
  }
  const bool online = LinkState != LinkOffline;
  // 3. Last character, cursor, last key; a file transfer's progress or
  // result instead, over the room of the two times.
  TransferTick();
  const QString transfer = TransferStatusText();
  v.wideLabel1 = !transfer.isEmpty();
  if (v.wideLabel1) {
    ShownKey[int(StatusSlot::Cursor)] = NoKey;
    Write(v, StatusSlot::Cursor, transfer);
  } else {
    WriteKeyed(v, StatusSlot::Cursor,
               int64_t(LastScreenChar) | int64_t(uint8_t(CursorRow)) << 8 | int64_t(uint8_t(CursorCol)) << 16 |
                   int64_t(uint32_t(LastKeyCode)) << 24,
               Label1Text);
  }
  // 4, 5. Times since the last received and sent data.
  const int64_t rx = ElapsedMs(LastRxTime), tx = ElapsedMs(LastTxTime);
  WriteKeyed(v, StatusSlot::RxAge, ElapsedKey(rx), [rx] { return ElapsedText(rx); }).visible = online && !v.wideLabel1;
  WriteKeyed(v, StatusSlot::TxAge, ElapsedKey(tx), [tx] { return ElapsedText(tx); }).visible = online && !v.wideLabel1;
  // 6. Ring use; once data was lost, the loss colour with the count in the
  // tool tip, so that no loss goes unseen.
  UpdateSkipDrawing();
  const int percent = RingFillPercent();
  StatusLabel& ring = WriteKeyed(v, StatusSlot::Ring, percent, [percent] { return RingLabelText(percent); });
  const int64_t lost = LostTotal();
  if (lost != ShownLoss) {
    ring.retip = true;
    ring.tip = LossText();
  }
  if (ring.textChanged || (lost > 0) != (ShownLoss > 0)) {
    ring.recolour = true;
    ring.colour = lost > 0 ? LossColour : RingLabelColour(percent);
  }
  ShownLoss = lost;
  // 7. Link and log.
  WriteKeyed(v, StatusSlot::Online, waiting, [waiting] {
    return waiting ? QStringLiteral(" waiting  ") : QStringLiteral("  online  ");
  }).visible = online || waiting;
  WriteKeyed(v, StatusSlot::Logging, 0, [] { return ShownLabelText[int(StatusSlot::Logging)]; }).visible = LoggingOn;
  // The plain log's collected bytes reach the file: one write per tick at most.
  LogFlushTick();
  // 8. Paste queue and share done: lime once the host has been quiet for
  // half a second. A long paste's summary stays until the next key. With no
  // paste and no summary the text follows the count alone.
  // A line hot key's note takes the label's place for a moment while no
  // paste shows; then "watch and send" names the file it watches. The watch
  // runs first: a save starts its upload.
  WatchSendTick();
  const bool pasteShown = PasteInProgress() || PasteSummaryShown;
  const QString note = pasteShown ? QString() : StatusNote();
  const bool watchShown = !pasteShown && note.isEmpty() && WatchSendOn();
  if (pasteShown || !note.isEmpty() || watchShown) ShownKey[int(StatusSlot::Paste)] = NoKey;
  StatusLabel& paste = pasteShown        ? Write(v, StatusSlot::Paste, PasteStatusText())
                       : !note.isEmpty() ? Write(v, StatusSlot::Paste, note)
                       : watchShown
                           ? Write(v, StatusSlot::Paste, WatchSendStatusText())
                           : WriteKeyed(v, StatusSlot::Paste, int64_t(PasteBuffer.size()) - PasteNext, PasteStatusText);
  if (paste.textChanged) {
    paste.recolour = true;
    paste.colour = ElapsedMs(LastEscTime) > 500 ? Lime : Aqua;
  }
  paste.visible = pasteShown || !note.isEmpty() || watchShown;
  // The modem lines, read while the link is serial.
  v.modemChanged = ModemLinesStep();
  v.modemActive = ModemActive;
  v.modemKnown = ModemKnown;
  if (v.modemChanged) v.modemTip = ModemLinesText();
  // 9. Cell under the mouse.
  WriteKeyed(v, StatusSlot::Mouse, int64_t(MouseCol) << 32 | uint32_t(MouseRow), MouseLabelText);
  // 10. Cursor mark placement.
  v.cursorVisible = CursorLabelVisible;
  v.cursorRect = CursorMarkRect();
  // 11. Trace window status, only while it shows.
  v.traceStatus = TraceVisible;
  // 12. Serial poll.
  if (LinkState == LinkSerial && Links.SerialPoll) Links.SerialPoll();
  // Also offline: what the socket had received when an error took it down.
  if (LinkState != LinkSerial && Links.NetworkPoll) Links.NetworkPoll();
  // 13. Break signal.
  BreakStep();
  // 14. Start-up connection; the command clears AutoConnect first.
  if (AutoConnect != 0 && ElapsedMs(LastRxTime) > StartUpConnectDelayMs) ConnectCommand(false);
  // 15. The keyboard stays with the terminal.
  v.keepFocus = AppActive;
  return v;
}

void RefreshCaption() { ShownLinkState = -1; }

void ResetHousekeeping() {
  BlinkPhase = PrevBlinkPhase = false;
  ShownLinkState = -1;
  ShownWaiting = false;
  AppActive = true;
  ShownLoss = 0;
  InitialLabelTexts();
}
