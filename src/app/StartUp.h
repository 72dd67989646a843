// Start-up and shutdown steps that need no window, shared by the main
// window, the render tool, tests and benchmarks.
#pragma once
#include <QString>
#include <QStringList>

// Command line effects.
struct CommandLineEffect {
  bool extendedLog = false;
  int autoConnect = 0;  // 0 none, 1 serial, 2 network
  QString target;       // the entry of /S or /N
  // The arguments that have no effect, each as given: all of them unless
  // the line is exactly one option ("/E", or "/S" or "/N" with its entry);
  // a "/S" entry whose baud rate is not a whole number of at least 1 too.
  QStringList ignored;
};
CommandLineEffect ParseCommandLine(const QStringList& args);  // args without the program name
// Sets ExtendedLog, AutoConnect and AutoConnectTarget from the effect.
void ApplyCommandLine(const CommandLineEffect& effect);

// Resets every module's state to its start-up value. A module added later
// is added here and nowhere else.
void ResetAll();

struct SessionOptions {
  QString paletteFile{};      // empty: the default palette
  bool readSettings = false;  // the stored font, "DefaultFG", "DimOption" and "AutoReconnect"
  QStringList arguments{};    // the command line, without the program name
  int font = 0;               // 0: the start-up choice; 1..10 that built-in entry instead
  // false: nobody will look at the text layer's pixels (see TextPixels).
  // With a built-in face 1..7 and no stored settings no font is loaded
  // either way: the face's cell comes from its table, its glyphs from its
  // bitmap.
  bool pixels = true;
};
// Starts a session from the start-up state: every module reset, then the
// window-free start-up steps in their order (palette, command line, fonts,
// font and colours, both layers cleared, cursor home, the clock stamps).
// The program, the render tool, the fuzz target, the benchmarks and the
// tests all start here.
void StartSession(const SessionOptions& options = {});

// Shutdown without the wait: link, log, fonts.
void CoreShutDown();
// The pieces: the link goes offline (and closes), the log closes; then,
// after the window's wait, the fonts are released.
void ShutDownLinkAndLog();
void ShutDownFonts();
