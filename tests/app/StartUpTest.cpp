/*
 * Checks how command-line arguments become start-up state, first inside the test process and then
 * in the built program. ParseCommandLine returns a CommandLineEffect, and ApplyCommandLine carries
 * it into globals such as AutoConnect and ExtendedLog; what StartSession leaves is read from
 * globals too. The tests of one process share these, so the tests that change them end with
 * ResetAll. The last two tests run the program as a child process and judge it by its output and
 * its exit or running state, so nothing set here reaches them except through arguments and
 * environment.
 */
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "link/LinkState.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/TextPixels.h"
#include "services/Housekeeping.h"
#include "services/LogFile.h"
#include "vt/VtFilter.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CommandLine, Table) {
  struct Case {
    QStringList args;
    bool extended;
    // As the rows pair them: 0 without a target, 1 for one given with /S, 2 for one given with /N.
    int autoConnect;
    const char* target;
    bool ignored = true;  // every argument named as ignored (else none)
  };
  // Parsing is all or nothing: {"/E", "/S", "dev"} starts with a valid /E, yet the row expects
  // extended false, no target and all three arguments returned as ignored.
  const Case cases[] = {
      {{}, false, 0, "", false},
      {{"/E"}, true, 0, "", false},
      {{"-E"}, true, 0, "", false},
      {{"/e"}, true, 0, "", false},
      {{"-e"}, true, 0, "", false},
      {{"/E", "x"}, false, 0, ""},
      {{"/EX"}, false, 0, ""},
      {{"E"}, false, 0, ""},
      {{"/S", "COM3:115200"}, false, 1, "COM3:115200", false},
      {{"-s", "/dev/ttyUSB0:9600"}, false, 1, "/dev/ttyUSB0:9600", false},
      {{"/S", "ttyUSB0"}, false, 1, "ttyUSB0", false},
      {{"/S", "ttyUSB0:57600:8N2:xonxoff"}, false, 1, "ttyUSB0:57600:8N2:xonxoff", false},
      {{"/S", "ttyUSB0:5760x:8N2"}, false, 0, ""},
      {{"/N", "board.local:23"}, false, 2, "board.local:23", false},
      {{"-n", "10.0.0.2:5000"}, false, 2, "10.0.0.2:5000", false},
      {{"/N", "127.0.0.1"}, false, 2, "127.0.0.1", false},  // the dialog completes it
      {{"/S", "ttyS0:12345x"}, false, 0, ""},
      {{"/S", "ttyS0:0"}, false, 0, ""},
      {{"/S", "ttyS0:"}, false, 0, ""},
      {{"/S", "ttyS0: 9600"}, false, 0, ""},
      {{"--bogus"}, false, 0, ""},
      {{"/X"}, false, 0, ""},
      {{"/E", "/S", "dev"}, false, 0, ""},
      {{"/S"}, false, 0, ""},
      {{"/N"}, false, 0, ""},
      {{"/S", "COM1", "extra"}, false, 0, ""},
      {{"/X", "COM1"}, false, 0, ""},
      {{"COM1", "/S"}, false, 0, ""},
      {{"/E", "/S"}, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLineEffect e = ParseCommandLine(c.args);
    EXPECT_EQ(e.extendedLog, c.extended);
    EXPECT_EQ(e.autoConnect, c.autoConnect);
    EXPECT_EQ(e.target.toStdString(), c.target);
    EXPECT_EQ(e.ignored, c.ignored ? c.args : QStringList());
  }
}

TEST(CommandLine, AppliesToTheSharedState) {
  ResetAll();
  ApplyCommandLine(ParseCommandLine({"/n", "host:23"}));
  EXPECT_EQ(AutoConnect, 2);
  EXPECT_EQ(AutoConnectTarget, "host:23");
  EXPECT_FALSE(ExtendedLog);
  // A second application replaces the first instead of adding to it: /n had set AutoConnect to 2,
  // and -E alone takes it back to 0.
  ApplyCommandLine(ParseCommandLine({"-E"}));
  EXPECT_TRUE(ExtendedLog);
  EXPECT_EQ(AutoConnect, 0);
  ResetAll();
}

TEST(StartUp, LeavesTheStartState) {
  // These two readings bracket the call. The other three stamps must equal LastRxTime, so checking
  // that one against the bracket bounds all four.
  const int64_t before = MsClock();
  StartSession();
  const int64_t after = MsClock();
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_EQ(MarginTop, 1);
  EXPECT_EQ(MarginBottom, 24);
  EXPECT_EQ(CurFg, 7);
  EXPECT_EQ(CurBg, 0);
  EXPECT_EQ(DimOption, 0);
  EXPECT_EQ(RxHead, 0);
  EXPECT_EQ(RxTail, 0);
  EXPECT_FALSE(SkipDrawing);
  EXPECT_TRUE(PendingMessage.isEmpty());
  EXPECT_EQ(PendingMessageType, 4);
  EXPECT_FALSE(GfxVisible);
  EXPECT_EQ(TextLayer.size(), QSize(80 * CellWidth, 24 * CellHeight));
  EXPECT_EQ(GfxLayer.size(), TextLayer.size());
  // ASSERT stops at the first wrong cell, where EXPECT would report one failure per cell.
  for (uint8_t c : ScreenChars) ASSERT_EQ(c, ' ');
  // One reading at the end of start-up stamps all four.
  for (int64_t stamp : {LastTxTime, LastEscTime, ConnectTime}) EXPECT_EQ(stamp, LastRxTime);
  EXPECT_GE(LastRxTime, before);
  EXPECT_LE(LastRxTime, after);
  EXPECT_EQ(AutoConnect, 0);
  EXPECT_TRUE(AppActive);
  EXPECT_EQ(ShownLinkState, -1);
  EXPECT_EQ(BreakTimer, -1);
  EXPECT_FALSE(LoggingOn);
  ResetAll();
}

}  // namespace

namespace {

// A Linux user tries these first; they must answer without a window.
TEST(ProgramCommandLine, HelpAndVersionAnswerAndExit) {
  const struct {
    const char* argument;
    const char* expected;
  } cases[] = {{"--help", "/S <port>[:<baud>]"}, {"--help", "/N <host>:<port>"}, {"--help", "/E"},
               {"-h", "/S <port>[:<baud>]"},     {"--version", "vantrel 0.1"},   {"-v", "vantrel 0.1"}};
  for (const auto& c : cases) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "vnc-none-such");  // would fail if a window were made
    p.setProcessEnvironment(env);
    p.start(VANTREL_APP, {c.argument});
    // This is also false when the program could not be started, so the exit code is compared only
    // after a real run.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << c.argument;
    EXPECT_TRUE(p.readAllStandardOutput().contains(c.expected)) << c.argument << " " << c.expected;
  }
}

// Arguments without effect are named, each on its line, and the window
// starts as without them.
TEST(ProgramCommandLine, IgnoredArgumentsAreNamedOnStandardError) {
  const struct {
    QStringList args;
    QByteArray err;
  } cases[] = {{{"--bogus"}, "vantrel: ignored: --bogus\n"},
               {{"/E", "/S", "dev"}, "vantrel: ignored: /E\nvantrel: ignored: /S\nvantrel: ignored: dev\n"},
               {{"/S", "x:12345x"}, "vantrel: ignored: /S\nvantrel: ignored: x:12345x\n"},
               {{"/E"}, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // Declared before the process, so it is destroyed after it: on an early return QProcess first
    // ends the child, and only then does its folder go.
    QTemporaryDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("XDG_RUNTIME_DIR", config.path());
    p.setProcessEnvironment(env);
    p.start(VANTREL_APP, c.args);
    ASSERT_TRUE(p.waitForStarted(30000));
    // The window is up once the start-up has read the command line.
    QByteArray err;
    // Waits at most 100 times 100 ms, about 10 s, for the first full line. A case that expects no
    // output skips the loop, as it would only run out the time.
    for (int i = 0; i < 100 && !err.contains("\n") && !c.err.isEmpty(); ++i) {
      p.waitForReadyRead(100);
      err += p.readAllStandardError();
    }
    // The loop stops at the first line end, but {"/E", "/S", "dev"} gives three lines; this wait
    // collects the rest, and gives unexpected output time to appear in the /E case.
    p.waitForReadyRead(500);
    err += p.readAllStandardError();
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();  // the window need not close in order here
    ASSERT_TRUE(p.waitForFinished(30000));
    err += p.readAllStandardError();
    err.replace("\r", "");  // Windows ends its lines in CR LF
    QByteArray named;
    // Keeps the program's own lines, in order, and drops other messages on standard error, such as
    // those of Qt. The split removes the line ends, so each kept line gets its own back to match
    // the expected text.
    for (const QByteArray& line : err.split('\n'))
      if (line.startsWith("vantrel:")) named += line + '\n';
    EXPECT_EQ(named, c.err) << err.constData();
  }
}

}  // namespace
