/*
 * Maps menu items and hot keys to the functions that carry them out, as one constant table of
 * rows. Small templates wrap functions of differing signatures into the single form a row can
 * hold, and the entry helpers fill in the fields that rows of one submenu share. A caller takes a
 * row from CommandTable or FindCommand and passes it to RunCommand, which returns what is left for
 * the window to do. The table itself holds no state: marks, visibility and captions come from
 * functions that read the current settings when called.
 */
#include "services/CommandTable.h"

#include "input/Paste.h"
#include "input/WatchSend.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "link/Reconnect.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "screen/Zoom.h"
#include "services/Commands.h"
#include "services/LogFile.h"
#include "services/XmodemTransfer.h"

#include <cstring>
#include <iterator>

namespace {

using enum MenuKind;

// The core function of a row: F called with Args (the row's data and the
// check state are not needed), with the row's data, or with a Check row's
// new state; Box gives F's text as the window's box.
template <auto F, auto... Args>
CommandOutcome Call(int, bool) {
  // The arguments are part of the template, so each use is a plain function whose address fits
  // Command::run: Call<SetModemLine, 1, true> calls SetModemLine(1, true). Whatever F returns is
  // dropped; use Box when its text is to be shown.
  F(Args...);
  return {};
}
template <auto F>
CommandOutcome WithData(int data, bool) {
  // The row's data is the argument: the row "Item5C" holds 3, so it calls ChooseFontColour(3).
  F(data);
  return {};
}
template <auto F>
CommandOutcome WithCheck(int, bool checked) {
  // The new state comes from the caller of RunCommand, which has to pass it: left out, it is false
  // and the option is switched off.
  F(checked);
  return {};
}
template <auto F, auto... Args>
CommandOutcome Box(int, bool) {
  // An empty text opens no box, so F can return one to stay silent.
  return {.message = F(Args...)};
}

bool Offline() { return LinkState == LinkOffline; }
// While a device is awaited both CONNECT and DISCONNECT show: CONNECT to
// choose another link, DISCONNECT to stop waiting.
bool OnlineOrWaiting() { return LinkState != LinkOffline || ReconnectWaiting; }
// These pairs are exact opposites, so one of the two rows sharing a place shows at a time. Offline
// and OnlineOrWaiting are not: both hold while a device is awaited offline.
bool NotLogging() { return !LoggingOn; }
bool Logging() { return LoggingOn; }
bool NotPasting() { return !PasteInProgress(); }
bool Pasting() { return PasteInProgress(); }
// Hides the four send and receive rows together while a transfer runs; the cancel row then shows
// in their place.
bool NoTransfer() { return !TransferRunning(); }
bool Transfer() { return TransferRunning(); }

// "screen font": entries 1..10 of FontTable, 11 the manual selection,
// checked for any font not in the table; all through the window's dialogs.
bool FontChecked(int tag) { return tag == (FontIndex >= 1 && FontIndex <= 10 ? FontIndex : 11); }
// Entry 8 alone can be greyed out; the others are always enabled.
bool FontEnabled(int tag) { return tag != 8 || !FontEntry8Disabled; }
// The tag indexes FontTable directly. The manual row, 11, has its own menuText and does not come
// through here.
const char* FontCaption(int tag) { return FontTable[tag].caption; }
// No core function: RunCommand just returns the FontMenu step, and the window makes the choice
// with the tag in data. The caption is a function because the table is constant while FontTable is
// read when the menu needs it.
constexpr Command FontEntry(const char* name, int tag) {
  return {.name = name,
          .kind = Radio,
          .menuTextOf = FontCaption,
          .submenu = "Item4",
          .data = tag,
          .enabled = FontEnabled,
          .checked = FontChecked,
          .step = WindowStep::FontMenu};
}

// "font colour" 1..7.
bool ColourChecked(int colour) { return DefaultFg == colour; }
// The mark follows DefaultFg, not the colour the host has currently set. Colour 0 has no row.
constexpr Command ColourEntry(const char* name, const char* text, int colour) {
  return {.name = name,
          .kind = Radio,
          .menuText = text,
          .submenu = "Item5",
          .data = colour,
          .checked = ColourChecked,
          .run = WithData<ChooseFontColour>};
}

// "dimmable text" 0..2.
bool DimChecked(int option) { return DimOption == option; }
// The option is the DimOption that PutCell reads: 0 leaves dim text in its plain colour, 1 draws
// all text bright, and 2 also brightens backgrounds other than 0.
constexpr Command DimEntry(const char* name, const char* text, int option) {
  return {.name = name,
          .kind = Radio,
          .menuText = text,
          .submenu = "Item6",
          .data = option,
          .checked = DimChecked,
          .run = WithData<ChooseDimOption>};
}

// "zoom" 1x..3x: the window is laid out again at the new zoom.
bool ZoomChecked(int zoom) { return ScreenZoom == zoom; }
CommandOutcome Zoom(int zoom, bool) {
  // The result can be ignored because the rows pass 1 to 3, all within MaxZoom. A row for a larger
  // factor needs MaxZoom raised too, or the choice is refused while the window is still laid out
  // again.
  ChooseZoom(zoom);
  return {.step = WindowStep::Relayout};
}
// The row leaves its own step unset, as the step comes from Zoom's outcome.
constexpr Command ZoomEntry(const char* name, const char* text, int zoom) {
  return {.name = name,
          .kind = Radio,
          .menuText = text,
          .submenu = "ItemZoom",
          .data = zoom,
          .checked = ZoomChecked,
          .run = Zoom};
}

// "clear": the window repaints at once (Item7Click counts the picture as painted).
CommandOutcome Clear(int target, bool) {
  // The hot keys for clearing do not pass through here: they run their own functions by Call,
  // whose outcome asks for no immediate repaint.
  Item7Click(target);
  return {.repaint = true};
}
// The target travels as the int in data, and Clear hands it on to Item7Click.
constexpr Command ClearEntry(const char* name, const char* text, ClearTarget target) {
  return {.name = name, .kind = Item, .menuText = text, .submenu = "Item7", .data = target, .run = Clear};
}

// A hot key the menu does not have: Alt, or Ctrl.
constexpr Command AltKey(const char* name, HotKey hot, int key, CommandOutcome (*run)(int, bool)) {
  // The kind stays None, which keeps the row out of the menu, and ctrl stays false, which means
  // Alt.
  return {.name = name, .hot = hot, .key = key, .run = run};
}
// The same key may stand in both groups, because ctrl tells them apart: Alt+1 raises DTR, while
// Ctrl+1 turns double buffering off.
constexpr Command CtrlKey(const char* name, HotKey hot, int key, CommandOutcome (*run)(int, bool)) {
  return {.name = name, .hot = hot, .key = key, .ctrl = true, .run = run};
}

// What is drawn keeps its colours; only later drawing and the frame change.
CommandOutcome FrameChanged(int, bool) {
  InvertPaletteEnds();
  return {.frameChanged = true};
}

// The order is the menu's order, so moving a row moves its item. A submenu field must spell the
// name of its Submenu row exactly, and names must be unique, since FindCommand stops at the first
// match. Submenu, Separator and Info rows have neither run nor step. The menu's connect and
// logging rows pass true where the hot keys for the same functions pass false, so the two are not
// interchangeable. Lambdas used in a row must capture nothing, or they would not convert to
// function pointers.
constexpr Command Table[] = {
    {.name = "Item1A", .kind = Item, .menuText = "CONNECT", .shown = Offline, .run = Call<ConnectCommand, true>},
    {.name = "item1B",
     .kind = Item,
     .menuText = "DISCONNECT",
     .shown = OnlineOrWaiting,
     .run = Call<DisconnectCommand>},
    {.name = "Item2A", .kind = Item, .menuText = "LOG to file", .shown = NotLogging, .run = Call<Item2Click, true>},
    {.name = "Item2B", .kind = Item, .menuText = "STOP logging", .shown = Logging, .run = Call<Item2Click, true>},
    {.name = "Item3A", .kind = Submenu, .menuText = "paste", .shown = NotPasting},
    {.name = "Item3A1",
     .kind = Item,
     .menuText = "from clipboard",
     .submenu = "Item3A",
     .hot = HotKey::PasteFromClipboard,
     .key = Qt::Key_P,
     .run = Call<PasteFromClipboard>},
    {.name = "Item3A2", .kind = Item, .menuText = "from text file", .submenu = "Item3A", .step = WindowStep::PasteFile},
    {.name = "Item3A3",
     .kind = Item,
     .menuText = "file as it is",
     .submenu = "Item3A",
     .run = Call<SendFileAsItIsCommand>},
    // A second choice stops watching: the command looks at the watch, not the mark.
    {.name = "Item3A4",
     .kind = Check,
     .menuText = "watch and send",
     .submenu = "Item3A",
     .checked = [](int) { return WatchSendOn(); },
     .run = Call<WatchSendCommand>},
    {.name = "N4", .kind = Separator, .submenu = "Item3A"},
    {.name = "Item3A5",
     .kind = Item,
     .menuText = "wait for the prompt...",
     .submenu = "Item3A",
     .run = Call<PastePromptCommand>},
    {.name = "Item3A6",
     .kind = Item,
     .menuText = "delay after each character...",
     .submenu = "Item3A",
     .run = Call<RawDelayCommand, false>},
    {.name = "Item3A7",
     .kind = Item,
     .menuText = "delay after each line...",
     .submenu = "Item3A",
     .run = Call<RawDelayCommand, true>},
    {.name = "Item3A8",
     .kind = Item,
     .menuText = "preamble of watch and send...",
     .submenu = "Item3A",
     .run = Call<WatchTextCommand, false>},
    {.name = "Item3A9",
     .kind = Item,
     .menuText = "postamble of watch and send...",
     .submenu = "Item3A",
     .run = Call<WatchTextCommand, true>},
    {.name = "Item3B",
     .kind = Item,
     .menuText = "CANCEL paste",
     .hot = HotKey::CancelPaste,
     .key = Qt::Key_Z,
     .shown = Pasting,
     .run = Call<PasteCancel>},
    {.name = "N1", .kind = Separator},
    {.name = "Item4", .kind = Submenu, .menuText = "screen font"},
    FontEntry("Item4A", 1),
    FontEntry("Item4B", 2),
    FontEntry("Item4C", 3),
    FontEntry("Item4D", 4),
    FontEntry("Item4E", 5),
    FontEntry("Item4F", 6),
    FontEntry("Item4G", 7),
    FontEntry("Item4H", 8),
    FontEntry("Item4I", 9),
    FontEntry("Item4J", 10),
    {.name = "Item4K",
     .kind = Radio,
     .menuText = "... manual selection",
     .submenu = "Item4",
     .data = 11,
     .checked = FontChecked,
     .step = WindowStep::FontMenu},
    {.name = "Item5", .kind = Submenu, .menuText = "font colour"},
    ColourEntry("Item5A", "Red", 1),
    ColourEntry("Item5B", "Green", 2),
    ColourEntry("Item5C", "Yellow", 3),
    ColourEntry("Item5D", "Blue", 4),
    ColourEntry("Item5E", "Magenta", 5),
    ColourEntry("Item5F", "Cyan", 6),
    ColourEntry("Item5G", "WHITE", 7),
    {.name = "Item6", .kind = Submenu, .menuText = "dimmable text"},
    DimEntry("Item6A", "enabled", 0),
    DimEntry("Item6B", "bright #1", 1),
    DimEntry("Item6C", "bright #2", 2),
    {.name = "Item7", .kind = Submenu, .menuText = "clear"},
    ClearEntry("Item7A", "GFX layer", ClearGfxLayer),
    ClearEntry("Item7B", "text layer", ClearTextLayer),
    ClearEntry("Item7C", "ring buffer", ClearRingBuffer),
    {.name = "N2", .kind = Separator},
    {.name = "Item8", .kind = Item, .menuText = "select and copy", .step = WindowStep::SelectCopy},
    {.name = "Item9", .kind = Item, .menuText = "command window", .step = WindowStep::TraceWindow},
    {.name = "ItemReconnect",
     .kind = Check,
     .menuText = "reconnect automatically",
     .checked = [](int) { return AutoReconnect; },
     .run = WithCheck<ChooseAutoReconnect>},
    {.name = "ItemSavePicture", .kind = Item, .menuText = "save screen as picture", .step = WindowStep::SavePicture},
    {.name = "ItemCopyPicture", .kind = Item, .menuText = "copy screen as picture", .step = WindowStep::CopyPicture},
    // Later additions between the pictures and the transfers: the places of
    // the items before them, counted from the top, and of those after them,
    // counted from the end, stay.
    {.name = "ItemLineSettings",
     .kind = Item,
     .menuText = "line settings",
     .enabled = [](int) { return LinkState != LinkOffline; },
     .run = Call<LineSettingsCommand>},
    {.name = "ItemLogStamps",
     .kind = Check,
     .menuText = "time stamps in the log",
     .checked = [](int) { return LogTimeStamps; },
     .run = WithCheck<SetLogTimeStamps>},
    {.name = "ItemZoom", .kind = Submenu, .menuText = "zoom"},
    ZoomEntry("ItemZoom1", "1\xD7", 1),
    ZoomEntry("ItemZoom2", "2\xD7", 2),
    ZoomEntry("ItemZoom3", "3\xD7", 3),
    {.name = "Item15",
     .kind = Item,
     .menuText = "send file (YMODEM)",
     .shown = NoTransfer,
     .run = Call<YmodemSendCommand>},
    {.name = "Item16",
     .kind = Item,
     .menuText = "receive files (YMODEM)",
     .shown = NoTransfer,
     .run = Call<YmodemReceiveCommand>},
    {.name = "Item11",
     .kind = Item,
     .menuText = "send file (XMODEM)",
     .shown = NoTransfer,
     .run = Call<XmodemSendCommand>},
    {.name = "Item12",
     .kind = Item,
     .menuText = "receive file (XMODEM)",
     .shown = NoTransfer,
     .run = Call<XmodemReceiveCommand>},
    {.name = "Item13", .kind = Item, .menuText = "CANCEL transfer", .shown = Transfer, .run = Call<TransferCancel>},
    {.name = "Item14", .kind = Submenu, .menuText = "XMODEM options"},
    {.name = "Item14A",
     .kind = Check,
     .menuText = "1K blocks",
     .submenu = "Item14",
     .checked = [](int) { return TransferUse1K; },
     .run = WithCheck<SetTransferUse1K>},
    {.name = "Item14B",
     .kind = Check,
     .menuText = "strip trailing SUB",
     .submenu = "Item14",
     .checked = [](int) { return TransferStripSub; },
     .run = WithCheck<SetTransferStripSub>},
    {.name = "N3", .kind = Separator},
    {.name = "Item10", .kind = Info},

    AltKey("Connect", HotKey::Connect, Qt::Key_Space, Call<ConnectCommand, false>),
    AltKey("RaiseDtr", HotKey::RaiseDtr, Qt::Key_1, Call<SetModemLine, 0, true>),
    AltKey("DropDtr", HotKey::DropDtr, Qt::Key_2, Call<SetModemLine, 0, false>),
    AltKey("RaiseRts", HotKey::RaiseRts, Qt::Key_3, Call<SetModemLine, 1, true>),
    AltKey("DropRts", HotKey::DropRts, Qt::Key_4, Call<SetModemLine, 1, false>),
    AltKey("ClearRing", HotKey::ClearRing, Qt::Key_A, Call<ClearRingCommand>),
    // The housekeeping tick holds the break; it does nothing on a network link.
    AltKey("Break", HotKey::Break, Qt::Key_B, Call<BreakCommand>),
    AltKey("ClearGfx", HotKey::ClearGfx, Qt::Key_C, Call<ClearGfxCommand>),
    AltKey("ClearText", HotKey::ClearText, Qt::Key_D, Call<ClearTextCommand>),
    AltKey("Logging", HotKey::Logging, Qt::Key_L, Call<Item2Click, false>),
    {.name = "PopupMenu", .hot = HotKey::PopupMenu, .key = Qt::Key_M, .step = WindowStep::PopupMenu},
    AltKey("ResetTerminal", HotKey::ResetTerminal, Qt::Key_R, Call<TerminalReset>),
    AltKey("ToggleCursor", HotKey::ToggleCursor, Qt::Key_U, Call<ToggleCursor>),
    CtrlKey("DoubleBufferingOff", HotKey::DoubleBufferingOff, Qt::Key_1, Box<SetDoubleBuffering, false>),
    CtrlKey("DoubleBufferingOn", HotKey::DoubleBufferingOn, Qt::Key_2, Box<SetDoubleBuffering, true>),
    CtrlKey("InvertPalette", HotKey::InvertPalette, Qt::Key_3, FrameChanged),
    CtrlKey("CloseSocket", HotKey::CloseSocket, Qt::Key_4, Box<CloseSocketCommand>),
    CtrlKey("InfoBox", HotKey::InfoBox, Qt::Key_6, Box<InfoBoxText>),
    CtrlKey("ToggleExtendedLog", HotKey::ToggleExtendedLog, Qt::Key_7, Box<ToggleExtendedLog>),
    CtrlKey("ClearSettings", HotKey::ClearSettings, Qt::Key_9, Box<ClearSettingsCommand>),
};

}  // namespace

// The count may be left out with a null pointer. The array is constant and lives as long as the
// program, so callers may keep pointers to its rows.
const Command* CommandTable(size_t* count) {
  if (count) *count = std::size(Table);
  return Table;
}

// The comparison is case-sensitive and takes names as they stand in the table: "item1B" is found,
// "Item1B" is not. The name must not be null, and the result has to be checked before it goes to
// RunCommand, which takes a reference.
const Command* FindCommand(const char* name) {
  for (const Command& c : Table)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

// Neither shown nor enabled is consulted, so a hot key such as Alt+P works even while its menu row
// is hidden.
CommandOutcome RunCommand(const Command& c, bool checked) {
  // Rows without a core function, such as the font entries, start from an empty outcome.
  CommandOutcome out = c.run ? c.run(c.data, checked) : CommandOutcome{};
  // The row's step wins over the one from run, but None must not erase it: the zoom rows have no
  // step of their own, and their Relayout would be lost.
  if (c.step != WindowStep::None) out.step = c.step;
  return out;
}
