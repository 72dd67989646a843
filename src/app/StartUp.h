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

// Resets every module's state to its start-up value.
void ResetAll();

// The window-free part of start-up: palette (from paletteFile when it is not
// empty), fonts, stored settings (when readSettings), both layers, cursor
// home, clock stamps.
void CoreStartUp(const QString& paletteFile, bool readSettings);
void CoreShutDown();
