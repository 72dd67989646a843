// Window code: belongs to the UI library (vantrel_ui).
// The main window's context menu, made from the command table
// (services/CommandTable.h): its items in the table's order, and the
// open-time rules the rows give.
#pragma once
#include <QString>

#include <utility>
#include <vector>

struct Command;

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

// The items by their names; a submenu's item is its menu action. Radio
// items sit in exclusive groups, one per submenu, so checking one clears
// the others. The named members are for those who reach one item (tests);
// a new row needs none.
struct PopupMenuItems {
  QMenu* PopupMenu1 = nullptr;
  std::vector<std::pair<const Command*, QAction*>> Actions;  // every row of the menu, in order
  QAction* Item1A = nullptr;                                 // "CONNECT"
  QAction* item1B = nullptr;                                 // "DISCONNECT"
  QAction* Item2A = nullptr;                                 // "LOG to file"
  QAction* Item2B = nullptr;                                 // "STOP logging"
  QAction* Item3A = nullptr;                                 // "paste" submenu
  QAction* Item3A1 = nullptr;                                // "from clipboard"
  QAction* Item3A2 = nullptr;                                // "from text file"
  QAction* Item3B = nullptr;                                 // "CANCEL paste"
  QAction* N1 = nullptr;
  QAction* Item4 = nullptr;   // "screen font" submenu
  QAction* Item4X[12] = {};   // [1..11] = Item4A .. Item4K (tags 1..11)
  QAction* Item5 = nullptr;   // "font colour" submenu
  QAction* Item5X[8] = {};    // [1..7] = Item5A .. Item5G (colour numbers)
  QAction* Item6 = nullptr;   // "dimmable text" submenu
  QAction* Item6X[3] = {};    // [0..2] = Item6A .. Item6C (DimOption)
  QAction* Item7 = nullptr;   // "clear" submenu
  QAction* Item7A = nullptr;  // "GFX layer"
  QAction* Item7B = nullptr;  // "text layer"
  QAction* Item7C = nullptr;  // "ring buffer"
  QAction* N2 = nullptr;
  QAction* Item8 = nullptr;            // "select and copy"
  QAction* Item9 = nullptr;            // "command window"
  QAction* ItemReconnect = nullptr;    // "reconnect automatically", a check item
  QAction* ItemSavePicture = nullptr;  // "save screen as picture"
  QAction* ItemCopyPicture = nullptr;  // "copy screen as picture"
  QAction* Item11 = nullptr;           // "send file (XMODEM)"
  QAction* Item12 = nullptr;           // "receive file (XMODEM)"
  QAction* Item13 = nullptr;           // "CANCEL transfer"
  QAction* Item14 = nullptr;           // "XMODEM options" submenu
  QAction* Item14A = nullptr;          // "1K blocks" (sending)
  QAction* Item14B = nullptr;          // "strip trailing SUB" (receiving)
  QAction* N3 = nullptr;
  QAction* Item10 = nullptr;  // informational line, no action
  // The item of a row's name; nullptr: none.
  QAction* Find(const char* name) const;
};

// Builds the menu from the table's rows; the screen font items take their
// captions from FontTable. Nothing is connected: the window wires the
// clicks (each row's RunCommand).
PopupMenuItems CreatePopupMenu1(QWidget* parent);

// Before the menu opens: which items show, which are enabled and which are
// checked, by the rows' rules.
void PopupMenu1Popup(const PopupMenuItems& items);

// The text of the last item: the program, its version and what it is.
QString InfoLineText();
