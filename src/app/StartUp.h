// Start-up and shutdown steps that need no window, shared by the main
// window, the render tool, tests and benchmarks.
#pragma once
#include <QString>
#include <QStringList>

// Command line effects.
struct CommandLineEffect {
  bool extendedLog = false;
  int autoConnect = 0;      // 0 none, 1 serial, 2 network
  QString target;           // the entry of /S or /N
};
CommandLineEffect ParseCommandLine(const QStringList& args);  // args without the program name
// Sets ExtendedLog, AutoConnect and AutoConnectTarget from the effect.
void ApplyCommandLine(const CommandLineEffect& effect);

// Resets every module's state to its start-up value.
void ResetAll();

// The window-free part of start-up: palette (from paletteFile when it is not
// empty), fonts, stored settings (when readSettings), both layers, cursor
// home, clock stamps. The main window runs the same steps one by one,
// interleaved with its own.
void CoreStartUp(const QString& paletteFile, bool readSettings);
// The pieces, in start-up order.
void StartUpPalette(const QString& paletteFile);
void StartUpFonts();                          // registers the built-in faces
void StartUpFontAndColours(bool readSettings);  // start-up font, stored font, "DefaultFG", "DimOption"
void StartUpLayers();                         // new bitmaps, both cleared, cursor home, graphics hidden
void StartUpStamps();                         // LastRxTime, LastTxTime, LastEscTime, ConnectTime

// Shutdown without the wait: link, log, fonts.
void CoreShutDown();
// The pieces: the link goes offline (and closes), the log closes; then,
// after the window's wait, the fonts are released.
void ShutDownLinkAndLog();
void ShutDownFonts();
