#include "app/StartUp.h"

#include "app/MsClock.h"
#include "gfx/GfxFilter.h"
#include "gfx/GfxLayer.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "services/Housekeeping.h"
#include "services/LogFile.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"
#include "vt/VtFilter.h"

CommandLineEffect ParseCommandLine(const QStringList& args) {
  CommandLineEffect e;
  if (args.isEmpty()) return e;
  const QString first = args[0].toUpper();
  if (args.size() == 1 && (first == "/E" || first == "-E")) e.extendedLog = true;
  if (args.size() == 2 && (first == "/S" || first == "-S")) { e.autoConnect = 1; e.target = args[1]; }
  if (args.size() == 2 && (first == "/N" || first == "-N")) { e.autoConnect = 2; e.target = args[1]; }
  return e;
}

void ResetAll() {
  ResetMsClock();
  ResetRing();
  ResetDrain();
  ResetPalette();
  ResetFonts();
  ResetTextLayer();
  ResetVtFilter();
  ResetEscSet();
  ResetTrace();
  ResetGfxFilter();
  ResetGfxLayer();
  ResetLinkState();
  ResetPaste();
  ResetMouse();
  ResetKeyboard();
  ResetLogFile();
  ResetHousekeeping();
}

void ApplyCommandLine(const CommandLineEffect& effect) {
  if (effect.extendedLog) ExtendedLog = true;
  AutoConnect = effect.autoConnect;
  AutoConnectTarget = effect.target;
}

void StartUpPalette(const QString& paletteFile) { LoadPalette(paletteFile); }

void StartUpFonts() { RegisterFonts(); }

void StartUpFontAndColours(bool readSettings) {
  StartupFontChoice(readSettings);
  if (readSettings) ReadColourSettings();
  CurFg = DefaultFg;
}

void StartUpLayers() {
  ResizeTextLayer();
  ResizeGfxLayer();
  EraseCells(1, 1, 80, 24);
  GfxClearRect(0, 0, GfxWidth, GfxHeight);
  GotoCell(1, 1);
  GfxVisible = false;
}

void StartUpStamps() {
  const int64_t now = MsClock();
  LastRxTime = LastTxTime = LastEscTime = ConnectTime = now;
}

void CoreStartUp(const QString& paletteFile, bool readSettings) {
  StartUpPalette(paletteFile);
  StartUpFonts();
  StartUpFontAndColours(readSettings);
  StartUpLayers();
  StartUpStamps();
}

void ShutDownLinkAndLog() {
  if (LinkState != LinkOffline) LinkState = LinkOffline;
  CloseLogFile();
}

void ShutDownFonts() { UnregisterFonts(); }

void CoreShutDown() {
  ShutDownLinkAndLog();
  ShutDownFonts();
}
