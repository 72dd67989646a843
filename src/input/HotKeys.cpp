/*
 * Turns a key release into a command: HotKeyUp filters the event, HotKeyFor finds the hot key in
 * the command table, and the matching row goes to RunCommand. What is left for the window comes
 * back in a HotKeyResult. The other functions are actions on the link, log, cursor and settings;
 * some report in the status row, others return the text of a box.
 */
#include "input/HotKeys.h"

#include "app/Settings.h"
#include "link/LinkState.h"
#include "link/ModemLines.h"
#include "screen/Palette.h"
#include "services/CommandTable.h"
#include "services/LogFile.h"
#include "vt/EscSet.h"

bool DoubleBuffered = true;

HotKey HotKeyFor(int qtKey, Qt::KeyboardModifiers mods) {
  // The keypad's digits are not the main keyboard's.
  if (mods & (Qt::ShiftModifier | Qt::KeypadModifier)) return HotKey::None;
  const bool alt = mods & Qt::AltModifier, ctrl = mods & Qt::ControlModifier;
  // Equal means neither or both are held; Windows reports AltGr as both, so typing with it fires
  // no hot key.
  if (alt == ctrl) return HotKey::None;
  size_t count = 0;
  const Command* rows = CommandTable(&count);
  // The ctrl flag tells apart rows that share a key, such as Alt+1 and Ctrl+1.
  for (size_t i = 0; i < count; ++i)
    if (rows[i].hot != HotKey::None && rows[i].key == qtKey && rows[i].ctrl == ctrl) return rows[i].hot;
  return HotKey::None;
}

HotKeyResult HotKeyUp(int qtKey, Qt::KeyboardModifiers mods, bool autoRepeat, bool selectViewOpen) {
  HotKeyResult r;
  if (autoRepeat || selectViewOpen) return r;
  r.key = HotKeyFor(qtKey, mods);
  if (r.key == HotKey::None) return r;
  size_t count = 0;
  const Command* rows = CommandTable(&count);
  for (size_t i = 0; i < count; ++i) {
    // Only the first row with this hot key runs, because the loop breaks after it.
    if (rows[i].hot != r.key) continue;
    const CommandOutcome done = RunCommand(rows[i]);
    if (done.step == WindowStep::PopupMenu) r.action = HotKey::PopupMenu;
    r.message = done.message;
    r.frameChanged = done.frameChanged;
    break;
  }
  return r;
}

// The line set on a serial port, and a word in the status row either way.
void SetModemLine(int line, bool raised) {
  if (LinkState != LinkSerial) {
    ShowStatusNote(QStringLiteral("not serial"));
    return;
  }
  if (Links.SetLine) Links.SetLine(line, raised);
  ModemOutputsSet(line == 0 ? ModemDtr : ModemRts, raised);
  ShowStatusNote(QLatin1String(line == 0 ? "DTR " : "RTS ") + QLatin1String(raised ? "on" : "off"));
}

// The housekeeping tick holds the break; it does nothing on a network link.
void BreakCommand() {
  StartBreak();
  ShowStatusNote(LinkState == LinkSerial ? QStringLiteral("BREAK") : QStringLiteral("not serial"));
}

void ToggleCursor() { SetCursorEnabled(!CursorEnabled); }

QString SetDoubleBuffering(bool on) {
  DoubleBuffered = on;
  return on ? QStringLiteral("Double Buffering is ON") : QStringLiteral("Double Buffering is OFF");
}

QString CloseSocketCommand() {
  if (LinkState == LinkNetwork) CloseLink();
  return QStringLiteral("Client Socket has been CLOSED");
}

QString ToggleExtendedLog() {
  SetExtendedLog(!ExtendedLog);
  // Read after the switch, so the text names the new state.
  return ExtendedLog ? QStringLiteral("Extended Logging Format is ENABLED")
                     : QStringLiteral("Extended Logging Format is DISABLED");
}

QString ClearSettingsCommand() {
  ClearSettingsKey();
  return QStringLiteral("Registry Data has been CLEARED");
}

void ResetHotKeys() { DoubleBuffered = true; }
