// What the core asks of a window, in one table. The windows live in the UI
// library; the core and the links reach them only through WindowHooks, which
// InstallWindow() fills, so they run headless without them. Every entry
// that is unset gives the headless answer written beside it, so tests and
// tools install only what they need.
#pragma once
#include <QString>
#include <Qt>

struct LineSettings;

struct WindowHooks {
  // An immediate modal box with one OK button; kind as in Messages.h.
  // Unset: the text goes to standard error.
  void (*ShowMessage)(const QString& text, int kind) = nullptr;
  // The warning box of a failed serial opening step: Abort, Retry and
  // Ignore, answered with a SerialAnswer. Unset: standard error, Abort.
  int (*AskAbortRetryIgnore)(const QString& text) = nullptr;
  // The error box of the serial link, OK only. Unset: ShowMessageNow with
  // the error kind.
  void (*SerialError)(const QString& text) = nullptr;
  // The connect dialog, modal, both entries in and out: 0 cancelled or
  // incomplete, 1 serial, 2 network; networkSide: it opens on its network
  // side (the network entry just tried did not connect). Unset: 0.
  int (*ConnectDialog)(QString& serialEntry, QString& networkEntry, bool networkSide) = nullptr;
  // The "line settings" box of the open link, modal: the settings and, on a
  // serial link, the baud in and out; true on OK. Unset: false (Cancel).
  bool (*LineSettingsDialog)(LineSettings& settings, QString& baud, bool serial) = nullptr;
  // A modal text box: true on OK with `text` edited. Unset: false (Cancel).
  bool (*InputBox)(const QString& caption, const QString& prompt, QString& text) = nullptr;
  // Whether Shift is held at this moment (asked of the keyboard, not of the
  // last event, as a menu click has none). Unset: false.
  bool (*ShiftDown)() = nullptr;
  // The terminal panel's cursor during a wait; Qt::ArrowCursor stands for
  // the panel's default. Unset: nothing.
  void (*PanelCursor)(Qt::CursorShape shape) = nullptr;
  // The serial device's folders changed: the window restarts its 45 ms
  // device probe. Unset: nothing (no probe).
  void (*SerialDeviceChanged)() = nullptr;
  // A reader has just put bytes into the ring: the window runs DrainSoon at
  // the next turn of its event loop. Unset: the drain tick finds them.
  void (*RingFilled)() = nullptr;
  // A tone that never blocks. Unset: silence.
  void (*Beep)(int hz, int ms) = nullptr;
  // The save dialog of LOG to file, starting in startFolder: the chosen
  // path. Unset: empty (cancelled).
  QString (*ChooseLogFile)(const QString& startFolder) = nullptr;
  // General open and save dialogs: a title, the start folder and Qt name
  // filters ("Text Files (*.txt);;All Files (*)"); the chosen path.
  // Unset: empty (cancelled).
  QString (*OpenFile)(const QString& title, const QString& startFolder, const QString& filters) = nullptr;
  QString (*SaveFile)(const QString& title, const QString& startFolder, const QString& filters) = nullptr;
  // A folder dialog: the chosen folder. Unset: empty (cancelled).
  QString (*ChooseFolder)(const QString& title, const QString& startFolder) = nullptr;
};
extern WindowHooks Window;
// Puts a filled table in place (InstallWindow; tests set entries directly).
void SetWindowHooks(const WindowHooks& hooks);
