#include "input/HotKeys.h"

#include "app/Settings.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Palette.h"
#include "services/Commands.h"
#include "services/LogFile.h"
#include "vt/EscSet.h"

bool DoubleBuffered = true;

namespace {

struct HotKeyRow {
  int key;
  bool ctrl;  // false: Alt
  HotKey hot;
};

constexpr HotKeyRow HotKeyTable[] = {
    {Qt::Key_Space, false, HotKey::Connect},
    {Qt::Key_1, false, HotKey::RaiseDtr},
    {Qt::Key_2, false, HotKey::DropDtr},
    {Qt::Key_3, false, HotKey::RaiseRts},
    {Qt::Key_4, false, HotKey::DropRts},
    {Qt::Key_A, false, HotKey::ClearRing},
    {Qt::Key_B, false, HotKey::Break},
    {Qt::Key_C, false, HotKey::ClearGfx},
    {Qt::Key_D, false, HotKey::ClearText},
    {Qt::Key_L, false, HotKey::Logging},
    {Qt::Key_M, false, HotKey::PopupMenu},
    {Qt::Key_P, false, HotKey::PasteFromClipboard},
    {Qt::Key_R, false, HotKey::ResetTerminal},
    {Qt::Key_U, false, HotKey::ToggleCursor},
    {Qt::Key_Z, false, HotKey::CancelPaste},
    {Qt::Key_1, true, HotKey::DoubleBufferingOff},
    {Qt::Key_2, true, HotKey::DoubleBufferingOn},
    {Qt::Key_3, true, HotKey::InvertPalette},
    {Qt::Key_4, true, HotKey::CloseSocket},
    {Qt::Key_6, true, HotKey::InfoBox},
    {Qt::Key_7, true, HotKey::ToggleExtendedLog},
    {Qt::Key_9, true, HotKey::ClearSettings},
};

void SetLine(int line, bool raised) {
  if (Links.SetLine) Links.SetLine(line, raised);
}

}  // namespace

HotKey HotKeyFor(int qtKey, Qt::KeyboardModifiers mods) {
  // The keypad's digits are not the main keyboard's.
  if (mods & (Qt::ShiftModifier | Qt::KeypadModifier)) return HotKey::None;
  const bool alt = mods & Qt::AltModifier, ctrl = mods & Qt::ControlModifier;
  if (alt == ctrl) return HotKey::None;
  for (const HotKeyRow& row : HotKeyTable)
    if (row.key == qtKey && row.ctrl == ctrl) return row.hot;
  return HotKey::None;
}

HotKeyResult HotKeyUp(int qtKey, Qt::KeyboardModifiers mods, bool autoRepeat, bool selectViewOpen) {
  HotKeyResult r;
  if (autoRepeat || selectViewOpen) return r;
  r.key = HotKeyFor(qtKey, mods);
  switch (r.key) {
    case HotKey::None: break;
    case HotKey::Connect: ConnectCommand(false); break;
    case HotKey::RaiseDtr: SetLine(0, true); break;
    case HotKey::DropDtr: SetLine(0, false); break;
    case HotKey::RaiseRts: SetLine(1, true); break;
    case HotKey::DropRts: SetLine(1, false); break;
    case HotKey::ClearRing: ClearRingCommand(); break;
    // The housekeeping tick holds the break; it does nothing on a network link.
    case HotKey::Break: StartBreak(); break;
    case HotKey::ClearGfx: ClearGfxCommand(); break;
    case HotKey::ClearText: ClearTextCommand(); break;
    case HotKey::ResetTerminal: TerminalReset(); break;
    case HotKey::ToggleCursor: SetCursorEnabled(!CursorEnabled); break;
    case HotKey::Logging: Item2Click(false); break;
    case HotKey::PopupMenu: r.action = r.key; break;
    case HotKey::PasteFromClipboard: PasteFromClipboard(); break;
    case HotKey::CancelPaste: PasteCancel(); break;
    case HotKey::DoubleBufferingOff:
      DoubleBuffered = false;
      r.message = QStringLiteral("Double Buffering is OFF");
      break;
    case HotKey::DoubleBufferingOn:
      DoubleBuffered = true;
      r.message = QStringLiteral("Double Buffering is ON");
      break;
    case HotKey::InvertPalette:
      // What is drawn keeps its colours; only later drawing and the frame change.
      InvertPaletteEnds();
      r.frameChanged = true;
      break;
    case HotKey::CloseSocket:
      if (LinkState == LinkNetwork) CloseLink();
      r.message = QStringLiteral("Client Socket has been CLOSED");
      break;
    case HotKey::InfoBox: r.message = InfoBoxText(); break;
    case HotKey::ToggleExtendedLog:
      SetExtendedLog(!ExtendedLog);
      r.message = ExtendedLog ? QStringLiteral("Extended Logging Format is ENABLED")
                              : QStringLiteral("Extended Logging Format is DISABLED");
      break;
    case HotKey::ClearSettings:
      ClearSettingsKey();
      r.message = QStringLiteral("Registry Data has been CLEARED");
      break;
  }
  return r;
}

void ResetHotKeys() { DoubleBuffered = true; }
