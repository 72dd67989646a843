// The terminal's commands in one table: the popup menu's items in their
// order and the hot keys. The menu (services/PopupMenu.*), its wiring
// (app/Unit1.cpp) and the hot-key handler (input/HotKeys.*) are all made
// from it. Adding a menu item or a hot key is a row here (and a WindowStep
// when it needs a window).
#pragma once
#include "input/HotKeys.h"

#include <QString>
#include <cstddef>

// What a command leaves to the window, which has the dialogs, the views and
// the paint: done after the row's core function, or instead of it.
enum class WindowStep : uint8_t {
  None,
  PopupMenu,    // open the popup menu at the pointer (not while select and copy is open)
  FontMenu,     // "screen font" entry `data` with its dialogs (Item4Click), then lay the screen out again
  SelectCopy,   // open select and copy (Item8Click)
  TraceWindow,  // show the command window (Item9Click)
  PasteFile,    // choose a text file and paste it
  SavePicture,  // save the screen as a picture (pixels)
  CopyPicture,  // copy the screen as a picture (pixels)
  Relayout,     // the zoom changed: lay the window out again
};

struct CommandOutcome {
  WindowStep step = WindowStep::None;
  QString message = {};       // not empty: a plain modal box with OK
  bool frameChanged = false;  // the frame takes Palette16[0]: repaint it
  bool repaint = false;       // the screen panel repaints at once
};

enum class MenuKind : uint8_t {
  None,       // a hot key only
  Item,       // a command
  Check,      // a command with a check mark; it gets the new state
  Radio,      // one of the exclusive items of its submenu; it gets its data
  Submenu,    // opens the rows that name it as their submenu
  Separator,  // a line
  Info,       // the last line: the program and its version, no command
};

struct Command {
  const char* name;  // the menu item's object name; a hot key's own name
  MenuKind kind = MenuKind::None;
  const char* menuText = nullptr;
  const char* (*menuTextOf)(int data) = nullptr;  // instead of menuText, from another table
  const char* submenu = nullptr;                  // the Submenu row's name; nullptr: the menu itself
  int data = 0;                                   // handed to the functions below
  // The hot key, at release with exactly one of Alt and Ctrl and no Shift;
  // it acts in every link state, whatever the menu shows.
  HotKey hot = HotKey::None;
  int key = 0;        // Qt::Key_*
  bool ctrl = false;  // false: Alt
  // Before the menu opens. Unset: shown, enabled; a Check or Radio row
  // without checked keeps its mark (a Radio row is only ever checked).
  bool (*shown)() = nullptr;
  bool (*enabled)(int data) = nullptr;
  bool (*checked)(int data) = nullptr;
  // The core function (checked: a Check row's new state).
  CommandOutcome (*run)(int data, bool checked) = nullptr;
  WindowStep step = WindowStep::None;
};

// The rows: the menu's in menu order (a submenu's rows after their
// Submenu row), then the hot keys the menu does not have.
const Command* CommandTable(size_t* count);

// The row of a name; nullptr: none.
const Command* FindCommand(const char* name);

// Runs the row's core function and adds its window step.
CommandOutcome RunCommand(const Command& command, bool checked = false);
