// Hot keys: the Alt and Ctrl combinations acted on at key release. They act
// in every link state and during a paste and never send anything to the host.
// Which key runs which command is the command table's (services/
// CommandTable.*); the commands only the hot keys have are here.
#pragma once
#include <QString>
#include <Qt>

enum class HotKey {
  None,
  // Alt
  Connect,             // Space
  RaiseDtr,            // 1
  DropDtr,             // 2
  RaiseRts,            // 3
  DropRts,             // 4
  ClearRing,           // A
  Break,               // B
  ClearGfx,            // C
  ClearText,           // D
  Logging,             // L
  PopupMenu,           // M
  PasteFromClipboard,  // P
  ResetTerminal,       // R
  ToggleCursor,        // U
  CancelPaste,         // Z
  // Ctrl
  DoubleBufferingOff,  // 1
  DoubleBufferingOn,   // 2
  InvertPalette,       // 3
  CloseSocket,         // 4
  InfoBox,             // 6
  ToggleExtendedLog,   // 7
  ClearSettings,       // 9
};

// Panel1's double buffering as the hot keys switch it. Qt paints every
// widget through the window's back buffer and offers no unbuffered painting
// for QPainter, so this is a flag only: the keys and their messages behave
// as before, the picture does not change.
extern bool DoubleBuffered;

// The hot key of a key code (Qt::Key_*, which Caps Lock does not change) and
// modifiers: exactly one of Alt and Ctrl, no Shift, not from the keypad;
// looked up in the command table.
HotKey HotKeyFor(int qtKey, Qt::KeyboardModifiers mods);

struct HotKeyResult {
  HotKey key = HotKey::None;  // the hot key that acted
  // Left to the window: PopupMenu (open it at the pointer). None when
  // everything is done.
  HotKey action = HotKey::None;
  QString message;            // not empty: a plain modal box with OK
  bool frameChanged = false;  // the frame takes Palette16[0]: repaint it
};

// A key release. Auto-repeated releases and releases while the
// select-and-copy view is open do nothing.
HotKeyResult HotKeyUp(int qtKey, Qt::KeyboardModifiers mods, bool autoRepeat, bool selectViewOpen);

// The commands of the hot keys alone; those that give a box return its text.
void SetModemLine(int line, bool raised);  // 0 DTR, 1 RTS; the status row says which, or "not serial"
void BreakCommand();                       // a break; the status row says "BREAK", or "not serial"
void ToggleCursor();
QString SetDoubleBuffering(bool on);
QString CloseSocketCommand();
QString ToggleExtendedLog();
QString ClearSettingsCommand();

void ResetHotKeys();
