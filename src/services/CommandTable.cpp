#include "services/CommandTable.h"

#include "input/Paste.h"
#include "link/LinkState.h"
#include "link/Reconnect.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "services/Commands.h"
#include "services/LogFile.h"
#include "services/Xmodem.h"

#include <cstring>
#include <iterator>

namespace {

using enum MenuKind;

CommandOutcome Done() { return {}; }
CommandOutcome Repaint() { return {.repaint = true}; }
CommandOutcome Message(const QString& text) { return {.message = text}; }

bool Offline() { return LinkState == LinkOffline; }
// While a device is awaited both CONNECT and DISCONNECT show: CONNECT to
// choose another link, DISCONNECT to stop waiting.
bool OnlineOrWaiting() { return LinkState != LinkOffline || ReconnectWaiting; }
bool NotLogging() { return !LoggingOn; }
bool Logging() { return LoggingOn; }
bool NotPasting() { return !PasteInProgress(); }
bool Pasting() { return PasteInProgress(); }
bool NoTransfer() { return !TransferRunning(); }
bool Transfer() { return TransferRunning(); }

// Entry 11 is the manual selection, checked for any font not in the table.
bool FontChecked(int tag) { return tag == (FontIndex >= 1 && FontIndex <= 10 ? FontIndex : 11); }
bool FontEnabled(int tag) { return tag != 8 || !FontEntry8Disabled; }
const char* FontCaption(int tag) { return FontTable[tag].caption; }

constexpr auto ChooseFont = WindowStep::FontMenu;

bool ColourChecked(int colour) { return DefaultFg == colour; }
CommandOutcome ChooseColour(int colour, bool) {
  ChooseFontColour(colour);
  return Done();
}
bool DimChecked(int option) { return DimOption == option; }
CommandOutcome ChooseDim(int option, bool) {
  ChooseDimOption(option);
  return Done();
}
// The window repaints at once (Item7Click counts the picture as painted).
CommandOutcome Clear(int target, bool) {
  Item7Click(target);
  return Repaint();
}

constexpr Command Table[] = {
    {.name = "Item1A",
     .kind = Item,
     .menuText = "CONNECT",
     .shown = Offline,
     .run =
         [](int, bool) {
           ConnectCommand(true);
           return Done();
         }},
    {.name = "item1B",
     .kind = Item,
     .menuText = "DISCONNECT",
     .shown = OnlineOrWaiting,
     .run =
         [](int, bool) {
           DisconnectCommand();
           return Done();
         }},
    {.name = "Item2A",
     .kind = Item,
     .menuText = "LOG to file",
     .shown = NotLogging,
     .run =
         [](int, bool) {
           Item2Click(true);
           return Done();
         }},
    {.name = "Item2B",
     .kind = Item,
     .menuText = "STOP logging",
     .shown = Logging,
     .run =
         [](int, bool) {
           Item2Click(true);
           return Done();
         }},
    {.name = "Item3A", .kind = Submenu, .menuText = "paste", .shown = NotPasting},
    {.name = "Item3A1",
     .kind = Item,
     .menuText = "from clipboard",
     .submenu = "Item3A",
     .hot = HotKey::PasteFromClipboard,
     .key = Qt::Key_P,
     .run =
         [](int, bool) {
           PasteFromClipboard();
           return Done();
         }},
    {.name = "Item3A2", .kind = Item, .menuText = "from text file", .submenu = "Item3A", .step = WindowStep::PasteFile},
    {.name = "Item3B",
     .kind = Item,
     .menuText = "CANCEL paste",
     .hot = HotKey::CancelPaste,
     .key = Qt::Key_Z,
     .shown = Pasting,
     .run =
         [](int, bool) {
           PasteCancel();
           return Done();
         }},
    {.name = "N1", .kind = Separator},

    {.name = "Item4", .kind = Submenu, .menuText = "screen font"},
    {.name = "Item4A",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 1,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4B",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 2,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4C",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 3,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4D",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 4,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4E",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 5,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4F",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 6,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4G",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 7,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4H",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 8,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4I",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 9,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4J",
     .kind = Radio,
     .menuTextOf = FontCaption,
     .submenu = "Item4",
     .data = 10,
     .enabled = FontEnabled,
     .checked = FontChecked,
     .step = ChooseFont},
    {.name = "Item4K",
     .kind = Radio,
     .menuText = "... manual selection",
     .submenu = "Item4",
     .data = 11,
     .checked = FontChecked,
     .step = ChooseFont},

    {.name = "Item5", .kind = Submenu, .menuText = "font colour"},
    {.name = "Item5A",
     .kind = Radio,
     .menuText = "Red",
     .submenu = "Item5",
     .data = 1,
     .checked = ColourChecked,
     .run = ChooseColour},
    {.name = "Item5B",
     .kind = Radio,
     .menuText = "Green",
     .submenu = "Item5",
     .data = 2,
     .checked = ColourChecked,
     .run = ChooseColour},
    {.name = "Item5C",
     .kind = Radio,
     .menuText = "Yellow",
     .submenu = "Item5",
     .data = 3,
     .checked = ColourChecked,
     .run = ChooseColour},
    {.name = "Item5D",
     .kind = Radio,
     .menuText = "Blue",
     .submenu = "Item5",
     .data = 4,
     .checked = ColourChecked,
     .run = ChooseColour},
    {.name = "Item5E",
     .kind = Radio,
     .menuText = "Magenta",
     .submenu = "Item5",
     .data = 5,
     .checked = ColourChecked,
     .run = ChooseColour},
    {.name = "Item5F",
     .kind = Radio,
     .menuText = "Cyan",
     .submenu = "Item5",
     .data = 6,
     .checked = ColourChecked,
     .run = ChooseColour},
    {.name = "Item5G",
     .kind = Radio,
     .menuText = "WHITE",
     .submenu = "Item5",
     .data = 7,
     .checked = ColourChecked,
     .run = ChooseColour},

    {.name = "Item6", .kind = Submenu, .menuText = "dimmable text"},
    {.name = "Item6A",
     .kind = Radio,
     .menuText = "enabled",
     .submenu = "Item6",
     .data = 0,
     .checked = DimChecked,
     .run = ChooseDim},
    {.name = "Item6B",
     .kind = Radio,
     .menuText = "bright #1",
     .submenu = "Item6",
     .data = 1,
     .checked = DimChecked,
     .run = ChooseDim},
    {.name = "Item6C",
     .kind = Radio,
     .menuText = "bright #2",
     .submenu = "Item6",
     .data = 2,
     .checked = DimChecked,
     .run = ChooseDim},

    {.name = "Item7", .kind = Submenu, .menuText = "clear"},
    {.name = "Item7A", .kind = Item, .menuText = "GFX layer", .submenu = "Item7", .data = ClearGfxLayer, .run = Clear},
    {.name = "Item7B",
     .kind = Item,
     .menuText = "text layer",
     .submenu = "Item7",
     .data = ClearTextLayer,
     .run = Clear},
    {.name = "Item7C",
     .kind = Item,
     .menuText = "ring buffer",
     .submenu = "Item7",
     .data = ClearRingBuffer,
     .run = Clear},
    {.name = "N2", .kind = Separator},
    {.name = "Item8", .kind = Item, .menuText = "select and copy", .step = WindowStep::SelectCopy},
    {.name = "Item9", .kind = Item, .menuText = "command window", .step = WindowStep::TraceWindow},
    {.name = "ItemReconnect",
     .kind = Check,
     .menuText = "reconnect automatically",
     .checked = [](int) { return AutoReconnect; },
     .run =
         [](int, bool on) {
           ChooseAutoReconnect(on);
           return Done();
         }},
    {.name = "ItemSavePicture", .kind = Item, .menuText = "save screen as picture", .step = WindowStep::SavePicture},
    {.name = "ItemCopyPicture", .kind = Item, .menuText = "copy screen as picture", .step = WindowStep::CopyPicture},
    {.name = "Item11",
     .kind = Item,
     .menuText = "send file (XMODEM)",
     .shown = NoTransfer,
     .run =
         [](int, bool) {
           XmodemSendCommand();
           return Done();
         }},
    {.name = "Item12",
     .kind = Item,
     .menuText = "receive file (XMODEM)",
     .shown = NoTransfer,
     .run =
         [](int, bool) {
           XmodemReceiveCommand();
           return Done();
         }},
    {.name = "Item13",
     .kind = Item,
     .menuText = "CANCEL transfer",
     .shown = Transfer,
     .run =
         [](int, bool) {
           TransferCancel();
           return Done();
         }},
    {.name = "Item14", .kind = Submenu, .menuText = "XMODEM options"},
    {.name = "Item14A",
     .kind = Check,
     .menuText = "1K blocks",
     .submenu = "Item14",
     .checked = [](int) { return TransferUse1K; },
     .run =
         [](int, bool on) {
           SetTransferUse1K(on);
           return Done();
         }},
    {.name = "Item14B",
     .kind = Check,
     .menuText = "strip trailing SUB",
     .submenu = "Item14",
     .checked = [](int) { return TransferStripSub; },
     .run =
         [](int, bool on) {
           SetTransferStripSub(on);
           return Done();
         }},
    {.name = "N3", .kind = Separator},
    {.name = "Item10", .kind = Info},

    // Hot keys the menu does not have. Alt:
    {.name = "Connect",
     .hot = HotKey::Connect,
     .key = Qt::Key_Space,
     .run =
         [](int, bool) {
           ConnectCommand(false);
           return Done();
         }},
    {.name = "RaiseDtr",
     .hot = HotKey::RaiseDtr,
     .key = Qt::Key_1,
     .run =
         [](int, bool) {
           SetModemLine(0, true);
           return Done();
         }},
    {.name = "DropDtr",
     .hot = HotKey::DropDtr,
     .key = Qt::Key_2,
     .run =
         [](int, bool) {
           SetModemLine(0, false);
           return Done();
         }},
    {.name = "RaiseRts",
     .hot = HotKey::RaiseRts,
     .key = Qt::Key_3,
     .run =
         [](int, bool) {
           SetModemLine(1, true);
           return Done();
         }},
    {.name = "DropRts",
     .hot = HotKey::DropRts,
     .key = Qt::Key_4,
     .run =
         [](int, bool) {
           SetModemLine(1, false);
           return Done();
         }},
    {.name = "ClearRing",
     .hot = HotKey::ClearRing,
     .key = Qt::Key_A,
     .run =
         [](int, bool) {
           ClearRingCommand();
           return Done();
         }},
    {.name = "Break",
     .hot = HotKey::Break,
     .key = Qt::Key_B,
     .run =
         [](int, bool) {
           StartBreak();
           return Done();
         }},
    {.name = "ClearGfx",
     .hot = HotKey::ClearGfx,
     .key = Qt::Key_C,
     .run =
         [](int, bool) {
           ClearGfxCommand();
           return Done();
         }},
    {.name = "ClearText",
     .hot = HotKey::ClearText,
     .key = Qt::Key_D,
     .run =
         [](int, bool) {
           ClearTextCommand();
           return Done();
         }},
    {.name = "Logging",
     .hot = HotKey::Logging,
     .key = Qt::Key_L,
     .run =
         [](int, bool) {
           Item2Click(false);
           return Done();
         }},
    {.name = "PopupMenu", .hot = HotKey::PopupMenu, .key = Qt::Key_M, .step = WindowStep::PopupMenu},
    {.name = "ResetTerminal",
     .hot = HotKey::ResetTerminal,
     .key = Qt::Key_R,
     .run =
         [](int, bool) {
           TerminalReset();
           return Done();
         }},
    {.name = "ToggleCursor",
     .hot = HotKey::ToggleCursor,
     .key = Qt::Key_U,
     .run =
         [](int, bool) {
           ToggleCursor();
           return Done();
         }},
    // Ctrl:
    {.name = "DoubleBufferingOff",
     .hot = HotKey::DoubleBufferingOff,
     .key = Qt::Key_1,
     .ctrl = true,
     .run = [](int, bool) { return Message(SetDoubleBuffering(false)); }},
    {.name = "DoubleBufferingOn",
     .hot = HotKey::DoubleBufferingOn,
     .key = Qt::Key_2,
     .ctrl = true,
     .run = [](int, bool) { return Message(SetDoubleBuffering(true)); }},
    {.name = "InvertPalette",
     .hot = HotKey::InvertPalette,
     .key = Qt::Key_3,
     .ctrl = true,
     .run =
         [](int, bool) {
           InvertPalette();
           return CommandOutcome{.frameChanged = true};
         }},
    {.name = "CloseSocket",
     .hot = HotKey::CloseSocket,
     .key = Qt::Key_4,
     .ctrl = true,
     .run = [](int, bool) { return Message(CloseSocketCommand()); }},
    {.name = "InfoBox",
     .hot = HotKey::InfoBox,
     .key = Qt::Key_6,
     .ctrl = true,
     .run = [](int, bool) { return Message(InfoBoxText()); }},
    {.name = "ToggleExtendedLog",
     .hot = HotKey::ToggleExtendedLog,
     .key = Qt::Key_7,
     .ctrl = true,
     .run = [](int, bool) { return Message(ToggleExtendedLog()); }},
    {.name = "ClearSettings",
     .hot = HotKey::ClearSettings,
     .key = Qt::Key_9,
     .ctrl = true,
     .run = [](int, bool) { return Message(ClearSettingsCommand()); }},
};

}  // namespace

const Command* Commands(size_t* count) {
  if (count) *count = std::size(Table);
  return Table;
}

const Command* FindCommand(const char* name) {
  for (const Command& c : Table)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

CommandOutcome RunCommand(const Command& c, bool checked) {
  CommandOutcome out = c.run ? c.run(c.data, checked) : CommandOutcome{};
  if (c.step != WindowStep::None) out.step = c.step;
  return out;
}
