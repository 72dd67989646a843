/*
 * Turns the arguments into a session's starting state and takes the session down at the end.
 * ParseCommandLine only describes what was asked; ApplyCommandLine carries it out. StartSession
 * resets the modules, loads the palette, applies the arguments, chooses the font with or without
 * stored settings, and only then builds the screen and stamps the times.
 */
#include "app/StartUp.h"

#include "app/MsClock.h"
#include "gfx/GfxFilter.h"
#include "gfx/GfxState.h"
#include "input/HotKeys.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "input/WatchSend.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "link/ModemLines.h"
#include "link/Reconnect.h"
#include "screen/CellCanvas.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/History.h"
#include "screen/Palette.h"
#include "screen/PixelHooks.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "screen/Zoom.h"
#include "services/Commands.h"
#include "services/Housekeeping.h"
#include "services/LogFile.h"
#include "services/SelectCopy.h"
#include "services/XmodemTransfer.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"
#include "vt/VtFilter.h"

#include <limits>

namespace {

// A serial entry's baud text as the connect command takes it: none (the
// default rate), or a decimal number of at least 1.
bool BaudTextTaken(const QString& entry) {
  // For "COM3:9600:8N1" the text tested is "9600"; "COM3" alone passes with no rate.
  const qsizetype colon = entry.indexOf(u':');
  if (colon < 0) return true;
  // "port:baud", or with the line settings after it ("port:baud:8N1:rtscts").
  const QString baud = entry.mid(colon + 1).section(u':', 0, 0);
  qsizetype i = baud.startsWith(u'+') || baud.startsWith(u'-') ? 1 : 0;
  // Refuses an empty rate, as in "COM3:", and a lone sign.
  if (i == baud.size()) return false;
  // Checked by hand because toLongLong also accepts surrounding spaces. "-5" gets through this
  // loop but fails the range test below.
  for (; i < baud.size(); ++i)
    if (baud[i] < u'0' || baud[i] > u'9') return false;
  bool ok = false;
  const qlonglong rate = baud.toLongLong(&ok, 10);
  return ok && rate >= 1 && rate <= std::numeric_limits<int>::max();
}

}  // namespace

CommandLineEffect ParseCommandLine(const QStringList& args) {
  CommandLineEffect e;
  if (args.isEmpty()) return e;
  // Only the switch is upper-cased; the target is taken from args[1] as typed.
  const QString first = args[0].toUpper();
  if (args.size() == 1 && (first == "/E" || first == "-E")) e.extendedLog = true;
  if (args.size() == 2 && (first == "/S" || first == "-S") && BaudTextTaken(args[1])) {
    e.autoConnect = 1;
    e.target = args[1];
  }
  if (args.size() == 2 && (first == "/N" || first == "-N")) {
    e.autoConnect = 2;
    e.target = args[1];
  }
  // A refused baud text ends here too: "/S COM3:abc" connects nothing and both arguments are
  // reported as ignored.
  if (!e.extendedLog && e.autoConnect == 0) e.ignored = args;
  return e;
}

void ResetAll() {
  ResetMsClock();
  ResetRing();
  ResetDrain();
  ResetPalette();
  ResetPixels();
  ResetFonts();
  ResetCellCanvas();
  ResetTextLayer();
  ResetHistory();
  ResetZoom();
  ResetVtFilter();
  ResetEscSet();
  ResetTrace();
  ResetGfxFilter();
  ResetGfxLayer();
  ResetLinkState();
  ResetLineSettings();
  ResetModemLines();
  ResetReconnect();
  ResetPaste();
  ResetWatchSend();
  ResetMouse();
  ResetKeyboard();
  ResetLogFile();
  ResetHousekeeping();
  ResetHotKeys();
  ResetCommands();
  ResetSelectCopy();
  ResetXmodem();
}

void ApplyCommandLine(const CommandLineEffect& effect) {
  if (effect.extendedLog) SetExtendedLog(true);
  // Called without a connect switch as well, passing 0 and an empty target.
  SetAutoConnect(effect.autoConnect, effect.target);
}

void StartSession(const SessionOptions& o) {
  // Comes before the loading calls, so that no reset can undo what they set.
  ResetAll();
  LoadPalette(o.paletteFile);
  ApplyCommandLine(ParseCommandLine(o.arguments));
  SetTextPixels(o.pixels);
  // Without stored settings, fonts 1 to 7 are selected directly. Font 9 takes the other branch:
  // StartupFontChoice(false), no reads, then SelectBuiltinFont(9).
  if (!o.readSettings && o.font >= 1 && o.font <= 7) {
    SelectBuiltinCell(o.font);
  } else {
    StartupFontChoice(o.readSettings);
    if (o.readSettings) ReadColourSettings();
    if (o.readSettings) ReadReconnectSetting();
    if (o.readSettings) ReadZoomSetting();
    if (o.readSettings) ReadLogTimeStamps();
    if (o.readSettings) LoadTransferSettings();
    if (o.readSettings) LoadPasteSettings();
    if (o.readSettings) LoadWatchSettings();
    // Runs after the stored choice, so a font asked for in the options has the last word; 0 leaves
    // that choice standing.
    if (o.font >= 1 && o.font <= 10) SelectBuiltinFont(o.font);
  }
  SetForeground(DefaultFg);
  RebuildScreen();
  HideGfxLayer();
  // Stamped last with a single reading, so the time spent loading is not in it.
  StampAllTimes(MsClock());
}

void ShutDownLinkAndLog() {
  // Must precede CloseLink, since the CANs travel over the link.
  TransferCancel();  // the other end hears CANs; a half-received file is dropped
  CloseLink();
  CloseLogFile();
}

void ShutDownFonts() { UnregisterFonts(); }

void CoreShutDown() {
  ShutDownLinkAndLog();
  ShutDownFonts();
}
