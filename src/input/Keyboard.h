// Keyboard translation: Qt key events in, host bytes out. The window hands
// each key event to one of WindowKeyPress, WindowKeyRelease and
// WindowTypedText, which the tests drive too; the functions below them
// translate (KeyPressed, KeyReleased, TypedText) and deliver (DeliverKey).
// Nothing here touches a window.
#pragma once
#include "services/CommandTable.h"

#include <QByteArray>
#include <QString>
#include <Qt>
#include <cstdint>

extern uint8_t LastKeyCode;  // last character typed

struct KeyResult {
  QByteArray toHost;           // for SendToHost (which drops it offline and while pasting)
  QByteArray toScreen;         // echo of typed characters (offline, or online with local echo): each byte to PutChar
  bool cancelConnect = false;  // Esc: a network connect wait, if one runs, is abandoned
  // The Linux terminals' copy and paste keys, which send nothing: Shift+
  // Insert and Ctrl+Shift+V paste the clipboard (DeliverKey starts it),
  // Ctrl+Shift+C opens select and copy (the window does). Both at the
  // press, as in those terminals, so the order in which the keys are let go
  // does not matter; a held key's repeats do nothing.
  bool pasteClipboard = false;
  bool openSelectCopy = false;
};

// Shift+Insert, Ctrl+Shift+V, Ctrl+Shift+C: keys that send nothing.
bool IsCopyPasteKey(int qtKey, Qt::KeyboardModifiers modifiers);

// The editing and cursor keys, Alt+Enter and Alt+0 of one press
// (auto-repeated presses included, so held keys repeat), and the copy and
// paste keys' commands (a first press only). Any press ends a finished
// paste's summary in the status row.
KeyResult KeyDown(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);

// The characters of the same press, from the text Qt gives. Delete's byte
// comes from KeyDown only, Esc's from here only; Alt combinations give none;
// Ctrl combinations give their control codes whatever text the platform
// made of them. Sets LastKeyCode, also while a paste runs (which sends and
// echoes nothing).
KeyResult KeyPress(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

// One Qt key press: KeyDown then KeyPress, their bytes in that order.
KeyResult KeyPressed(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

// Text that arrives without a key (an input method's commit: composed and
// dead-key characters): typed characters like any other.
KeyResult TypedText(const QString& text);

// One Qt key release: the function keys (sent on release, so a held one
// sends once). Auto-repeat releases are ignored. The hot keys of the same release are HotKeyUp's
// (input/HotKeys.h), which the window calls next.
KeyResult KeyReleased(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat);

// What the window does with a result: SendToHost, then PutChar for the
// echo, then the clipboard paste (PasteFromClipboard, with its rules).
void DeliverKey(const KeyResult& result);

// The window's key events, one call each, returning what is left to the
// window (select and copy to open, the hot key's menu, box or frame).
// A press: Esc ends a running file transfer, else the wait for a network
// connection (through Links), and is sent only when it did neither; the
// key's bytes are delivered; the copy and paste keys act (a first press).
CommandOutcome WindowKeyPress(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat = false);
// A release: its bytes delivered (KeyReleased), then its hot key
// (HotKeyUp).
CommandOutcome WindowKeyRelease(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat);
// An input method's commit: typed characters, delivered.
void WindowTypedText(const QString& text);

void ResetKeyboard();
