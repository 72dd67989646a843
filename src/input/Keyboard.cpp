#include "input/Keyboard.h"

#include "input/CodePage.h"
#include "input/HotKeys.h"
#include "input/Paste.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "screen/Scroll.h"
#include "screen/TextLayer.h"
#include "services/SelectCopy.h"
#include "services/XmodemTransfer.h"

#include <QList>

#include <string_view>

uint8_t LastKeyCode = 0;

namespace {

constexpr char ESC = 0x1B;

struct Mods {
  bool shift, ctrl, alt;
};
Mods Held(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

// The key-down set, one row per key: with Alt only (and not from the
// keypad), or whatever the modifiers (they do not change these keys).
enum class DownWhen { Always, Alt, AltNotKeypad };
struct KeyDownRow {
  int key;
  DownWhen when;
  std::string_view bytes;
};

constexpr KeyDownRow KeyDownSet[] = {
    {Qt::Key_Return, DownWhen::Alt, "\r\n"},                         // Alt+Enter  CR LF
    {Qt::Key_Enter, DownWhen::Alt, "\r\n"},                          // the keypad's Enter
    {Qt::Key_0, DownWhen::AltNotKeypad, std::string_view("\0", 1)},  // Alt+0  NUL
    {Qt::Key_PageUp, DownWhen::Always, "\x1b[5~"},
    {Qt::Key_PageDown, DownWhen::Always, "\x1b[6~"},
    {Qt::Key_End, DownWhen::Always, "\x1b[4~"},
    {Qt::Key_Home, DownWhen::Always, "\x1b[1~"},
    {Qt::Key_Left, DownWhen::Always, "\x1b[D"},   // as CUB
    {Qt::Key_Up, DownWhen::Always, "\x1b[A"},     // as CUU
    {Qt::Key_Right, DownWhen::Always, "\x1b[C"},  // as CUF
    {Qt::Key_Down, DownWhen::Always, "\x1b[B"},   // as CUD
    {Qt::Key_Insert, DownWhen::Always, "\x1b[2~"},
    {Qt::Key_Delete, DownWhen::Always, "\x7f"},  // DEL
};

QByteArray DownSequence(int key, Qt::KeyboardModifiers modifiers) {
  if (IsCopyPasteKey(key, modifiers)) return {};
  const bool alt = modifiers.testFlag(Qt::AltModifier);
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  for (const KeyDownRow& row : KeyDownSet) {
    if (row.key != key) continue;
    if (row.when == DownWhen::Always || (alt && (row.when == DownWhen::Alt || !keypad)))
      return QByteArray(row.bytes.data(), qsizetype(row.bytes.size()));
  }
  return {};
}

// Ctrl without Alt: the control codes of the US layout's Ctrl column. The
// platforms disagree on the text (X11 turns Ctrl+3 into ESC, Ctrl+1 into
// "1"), so the key decides, and a Ctrl combination not listed types nothing.
int CtrlCharacter(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 1;
  switch (key) {
    case Qt::Key_At: return 0x00;
    case Qt::Key_BracketLeft: return 0x1B;
    case Qt::Key_Backslash: return 0x1C;
    case Qt::Key_BracketRight: return 0x1D;
    case Qt::Key_AsciiCircum: return 0x1E;
    case Qt::Key_Minus: return 0x1F;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0A;
    case Qt::Key_Backspace: return 0x7F;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Escape: return 0x1B;
    default: return -1;
  }
}

// A control key whose text a platform may leave empty.
int PlainControlCharacter(int key) {
  switch (key) {
    case Qt::Key_Escape: return ESC;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    default: return -1;
  }
}

// The characters of one press as bytes, before the link decides where they go.
QByteArray Characters(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  if (IsCopyPasteKey(key, modifiers)) return {};
  const Mods m = Held(modifiers);
  if (!DownSequence(key, modifiers).isEmpty()) return {};  // its byte is the key-down's
  if (m.alt && !m.ctrl) return {};
  if (m.ctrl && !m.alt) {
    const int c = CtrlCharacter(key);
    return c < 0 ? QByteArray() : QByteArray(1, char(c));
  }
  if (m.ctrl && m.alt) {
    // Windows reports AltGr as Ctrl+Alt: its printable characters count.
    QByteArray out;
    for (const uint cp : text.toUcs4())
      if (cp >= 0x20 && cp != 0x7F) {
        const int b = Windows1252Byte(cp);
        if (b >= 0) out += char(b);
      }
    return out;
  }
  if (text.isEmpty()) {
    const int c = PlainControlCharacter(key);
    return c < 0 ? QByteArray() : QByteArray(1, char(c));
  }
  return ToWindows1252(text);
}

// enter: the characters are Enter's CR, which online sends what the link's
// settings say; with local echo on, typed characters are drawn online too
// (Enter as CR LF, a new line whatever it sends).
KeyResult Typed(const QByteArray& chars, bool enter = false) {
  KeyResult r;
  for (const char c : chars) {
    LastKeyCode = uint8_t(c);
    if (PasteInProgress()) continue;
    if (LinkState == LinkOffline) {
      r.toScreen += c;
      continue;
    }
    const bool isEnter = enter && c == '\r';
    r.toHost += isEnter ? EnterBytes() : QByteArray(1, c);
    if (ActiveLine.localEcho) r.toScreen += isEnter ? QByteArray("\r\n") : QByteArray(1, c);
  }
  return r;
}

// Function keys on release: plain column, Shift column (none: nothing).
QByteArray FunctionKeySequence(int key, bool shift) {
  static const char* const plain[12] = {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21", "23", "24"};
  static const char* const shifted[12] = {nullptr, nullptr, "25", "26", "28",    "29",
                                          "31",    "32",    "33", "34", nullptr, nullptr};
  if (key < Qt::Key_F1 || key > Qt::Key_F12) return {};
  const char* n = (shift ? shifted : plain)[key - Qt::Key_F1];
  if (!n) return {};
  return QByteArray("\x1b[") + n + '~';
}

// b's bytes and commands after a's.
KeyResult Merged(KeyResult a, const KeyResult& b) {
  a.toHost += b.toHost;
  a.toScreen += b.toScreen;
  a.cancelConnect = a.cancelConnect || b.cancelConnect;
  a.pasteClipboard = a.pasteClipboard || b.pasteClipboard;
  a.openSelectCopy = a.openSelectCopy || b.openSelectCopy;
  return a;
}

// Delivers a result; what it leaves to the window.
CommandOutcome Delivered(const KeyResult& r) {
  DeliverKey(r);
  CommandOutcome out;
  if (r.openSelectCopy) out.step = WindowStep::SelectCopy;
  return out;
}

}  // namespace

bool IsCopyPasteKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  const Mods m = Held(modifiers);
  if (qtKey == Qt::Key_Insert) return m.shift && !m.ctrl && !m.alt;
  return (qtKey == Qt::Key_V || qtKey == Qt::Key_C) && m.shift && m.ctrl && !m.alt;
}

KeyResult KeyDown(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  PasteSummaryDismiss();
  KeyResult r;
  if (IsCopyPasteKey(qtKey, modifiers)) {
    if (!autoRepeat) (qtKey == Qt::Key_C ? r.openSelectCopy : r.pasteClipboard) = true;
    return r;
  }
  r.toHost = DownSequence(qtKey, modifiers);
  if (r.toHost == QByteArray(1, '\0')) LastKeyCode = 0;  // Alt+0
  r.cancelConnect = qtKey == Qt::Key_Escape;
  return r;
}

KeyResult KeyPress(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  const bool enter =
      (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
  return Typed(Characters(qtKey, modifiers, text), enter);
}

KeyResult KeyPressed(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  const KeyResult down = KeyDown(qtKey, modifiers);
  if (down.pasteClipboard || down.openSelectCopy) return down;
  return Merged(down, KeyPress(qtKey, modifiers, text));
}

KeyResult TypedText(const QString& text) { return Typed(ToWindows1252(text)); }

KeyResult KeyReleased(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  KeyResult r;
  if (autoRepeat) return r;
  const Mods m = Held(modifiers);
  if (!m.alt && !m.ctrl) r.toHost = FunctionKeySequence(qtKey, m.shift);
  return r;
}

void DeliverKey(const KeyResult& result) {
  SendToHost(result.toHost);
  for (const char c : result.toScreen) PutChar(uint8_t(c));
  if (result.pasteClipboard) PasteFromClipboard();
}

CommandOutcome WindowKeyPress(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat) {
  // An Esc that ends something is neither sent nor typed, and a transfer's
  // leaves even the paste summary alone.
  if (qtKey == Qt::Key_Escape && TransferCancel()) return {};
  const KeyResult down = KeyDown(qtKey, modifiers, autoRepeat);
  if (down.cancelConnect && Links.CancelConnectWait && Links.CancelConnectWait()) return {};
  return Delivered(Merged(down, KeyPress(qtKey, modifiers, text)));
}

CommandOutcome WindowKeyRelease(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  CommandOutcome out = Delivered(KeyReleased(qtKey, modifiers, autoRepeat));
  const HotKeyResult hot = HotKeyUp(qtKey, modifiers, autoRepeat, SelectCopyOpen());
  if (hot.action == HotKey::PopupMenu) out.step = WindowStep::PopupMenu;
  out.message = hot.message;
  out.frameChanged = hot.frameChanged;
  return out;
}

void WindowTypedText(const QString& text) { DeliverKey(TypedText(text)); }

void ResetKeyboard() { LastKeyCode = 0; }
