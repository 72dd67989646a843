/*
 * Drives the Alt and Ctrl shortcuts from key code to visible effect. HotKeyFor is tested as a
 * plain table, while the fixture's tests go through HotKeyUp, which runs the command and returns a
 * message, an action left to the window or a changed-frame flag. Effects are read back from the
 * program's globals and from Rec, which the lambdas in Links fill in place of a real link. All
 * this state is shared by the process, so the fixture sets it up before its tests and resets it
 * afterwards, and tests that change LinkState put it back to offline.
 */
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "gfx/GfxLayer.h"
#include "input/HotKeys.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/Scroll.h"
#include "screen/TextLayer.h"
#include "services/Commands.h"
#include "services/LogFile.h"
#include "vt/EscSet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace hotkeystest {

constexpr Qt::KeyboardModifiers Alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

// What the link rooms were asked to do.
struct LinkRecord {
  std::vector<std::pair<int, bool>> lines;
  // The fromMenu argument of each connect request, so the size is also the number of requests.
  std::vector<bool> connects;
  std::vector<bool> breaks;
  int disconnects = 0;
  QByteArray sent;
};
LinkRecord Rec;

class HotKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rec outlives a test, so calls left from the previous one must go before anything is counted.
    Rec = {};
    // Both writers append to the same buffer, so a stray byte is caught whichever kind of link is
    // up. They return true to report the write as done.
    Links.SerialWrite = [](const QByteArray& b) {
      Rec.sent += b;
      return true;
    };
    Links.SocketWrite = [](const QByteArray& b) {
      Rec.sent += b;
      return true;
    };
    Links.SetLine = [](int line, bool raised) { Rec.lines.emplace_back(line, raised); };
    Links.SetBreak = [](bool on) { Rec.breaks.push_back(on); };
    Links.Connect = [](bool fromMenu) { Rec.connects.push_back(fromMenu); };
    Links.Disconnect = [] { ++Rec.disconnects; };
    StartSession();
  }
  void TearDown() override { ResetAll(); }
  // A genuine release: neither an auto-repeat nor made while the select view is open, the two
  // cases in which HotKeyUp must do nothing.
  static HotKeyResult Up(int key, Qt::KeyboardModifiers mods) { return HotKeyUp(key, mods, false, false); }
};

// Runs without the fixture: no session is started and no hook is set, so just the mapping from key
// and modifiers is looked at. The modifiers must match exactly, which is why an added Shift or
// Keypad flag turns a hit into None.
TEST(HotKeyTable, EveryRowAndWhatMustNotAct) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    HotKey hot;
  };
  const Case cases[] = {
      {Qt::Key_Space, Alt, HotKey::Connect},
      {Qt::Key_1, Alt, HotKey::RaiseDtr},
      {Qt::Key_2, Alt, HotKey::DropDtr},
      {Qt::Key_3, Alt, HotKey::RaiseRts},
      {Qt::Key_4, Alt, HotKey::DropRts},
      {Qt::Key_A, Alt, HotKey::ClearRing},
      {Qt::Key_B, Alt, HotKey::Break},
      {Qt::Key_C, Alt, HotKey::ClearGfx},
      {Qt::Key_D, Alt, HotKey::ClearText},
      {Qt::Key_L, Alt, HotKey::Logging},
      {Qt::Key_M, Alt, HotKey::PopupMenu},
      {Qt::Key_P, Alt, HotKey::PasteFromClipboard},
      {Qt::Key_R, Alt, HotKey::ResetTerminal},
      {Qt::Key_U, Alt, HotKey::ToggleCursor},
      {Qt::Key_Z, Alt, HotKey::CancelPaste},
      {Qt::Key_1, Ctrl, HotKey::DoubleBufferingOff},
      {Qt::Key_2, Ctrl, HotKey::DoubleBufferingOn},
      {Qt::Key_3, Ctrl, HotKey::InvertPalette},
      {Qt::Key_4, Ctrl, HotKey::CloseSocket},
      {Qt::Key_6, Ctrl, HotKey::InfoBox},
      {Qt::Key_7, Ctrl, HotKey::ToggleExtendedLog},
      {Qt::Key_9, Ctrl, HotKey::ClearSettings},
      // Shift, both of Alt and Ctrl, or neither: nothing.
      {Qt::Key_R, Alt | Shift, HotKey::None},
      {Qt::Key_R, Ctrl | Alt, HotKey::None},
      {Qt::Key_6, Ctrl | Shift, HotKey::None},
      {Qt::Key_6, Ctrl | Alt, HotKey::None},
      {Qt::Key_R, Qt::NoModifier, HotKey::None},
      {Qt::Key_R, Shift, HotKey::None},
      {Qt::Key_1, Qt::NoModifier, HotKey::None},
      // The keypad's digits are not the main keyboard's.
      {Qt::Key_1, Alt | Keypad, HotKey::None},
      {Qt::Key_6, Ctrl | Keypad, HotKey::None},
      {Qt::Key_9, Ctrl | Keypad, HotKey::None},
      // Keys of the other modifier's table, and keys in neither.
      {Qt::Key_R, Ctrl, HotKey::None},
      {Qt::Key_Space, Ctrl, HotKey::None},
      {Qt::Key_6, Alt, HotKey::None},
      {Qt::Key_9, Alt, HotKey::None},
      {Qt::Key_0, Alt, HotKey::None},
      {Qt::Key_5, Alt, HotKey::None},
      {Qt::Key_5, Ctrl, HotKey::None},
      {Qt::Key_8, Ctrl, HotKey::None},
      {Qt::Key_E, Alt, HotKey::None},
      {Qt::Key_F1, Alt, HotKey::None},
      {Qt::Key_Return, Alt, HotKey::None},
  };
  for (const Case& c : cases) EXPECT_EQ(HotKeyFor(c.key, c.mods), c.hot) << std::hex << c.key << " " << c.mods.toInt();
}

// Caps Lock changes the text of the event, not its key code.
TEST(HotKeyTable, CapsLockMakesNoDifference) {
  for (const char* text : {"r", "R"}) {
    const QKeyEvent e(QEvent::KeyRelease, Qt::Key_R, Qt::AltModifier, QString::fromLatin1(text));
    EXPECT_EQ(HotKeyFor(e.key(), e.modifiers()), HotKey::ResetTerminal) << text;
  }
}

TEST_F(HotKeys, AutoRepeatAndTheSelectViewDoNothing) {
  ASSERT_TRUE(CursorEnabled);
  // Each pair is (auto-repeat, select view): either flag alone must block the key, and so must
  // both together.
  for (const auto& [repeat, view] : {std::pair{true, false}, {false, true}, {true, true}}) {
    const HotKeyResult r = HotKeyUp(Qt::Key_U, Alt, repeat, view);
    EXPECT_EQ(r.key, HotKey::None);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_TRUE(CursorEnabled);
    EXPECT_TRUE(DoubleBuffered);
    // Ctrl+1 would switch double buffering off if it acted, so it covers the Ctrl table as Alt+U
    // covers the Alt table.
    EXPECT_EQ(HotKeyUp(Qt::Key_1, Ctrl, repeat, view).key, HotKey::None);
    EXPECT_TRUE(DoubleBuffered);
  }
  // The same key works once both flags are false, which shows that the flags held it back above.
  EXPECT_EQ(Up(Qt::Key_U, Alt).key, HotKey::ToggleCursor);
  EXPECT_FALSE(CursorEnabled);
}

// Every hot key acts in every link state, also during a paste, and none
// sends a byte. (Ctrl+9 is left out: it would clear this process's store.)
TEST_F(HotKeys, ActInEveryLinkStateAndDuringAPasteSendingNothing) {
  // With three link states and two paste states, these 21 keys make 126 releases.
  const std::pair<int, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Space, Alt}, {Qt::Key_1, Alt},  {Qt::Key_2, Alt},  {Qt::Key_3, Alt},  {Qt::Key_4, Alt},
      {Qt::Key_A, Alt},     {Qt::Key_B, Alt},  {Qt::Key_C, Alt},  {Qt::Key_D, Alt},  {Qt::Key_L, Alt},
      {Qt::Key_M, Alt},     {Qt::Key_P, Alt},  {Qt::Key_R, Alt},  {Qt::Key_U, Alt},  {Qt::Key_Z, Alt},
      {Qt::Key_1, Ctrl},    {Qt::Key_2, Ctrl}, {Qt::Key_3, Ctrl}, {Qt::Key_4, Ctrl}, {Qt::Key_6, Ctrl},
      {Qt::Key_7, Ctrl},
  };
  for (const int32_t state : {LinkOffline, LinkSerial, LinkNetwork}) {
    for (const bool pasting : {false, true}) {
      for (const auto& [key, mods] : keys) {
        // Set again before each key, because the keys themselves change it: Ctrl+4 takes a network
        // link offline, Alt+R ends a paste and Alt+Z empties the buffer.
        LinkState = state;
        PasteBuffer = "PRINT 1\r";
        // The buffer is filled in both rounds; the position decides whether a paste counts as
        // running, with 0 meaning none.
        PasteNext = pasting ? 1 : 0;
        EXPECT_NE(Up(key, mods).key, HotKey::None) << state << " " << pasting << " " << key;
      }
    }
  }
  // Rec is not cleared inside the loops, so one check covers every release.
  EXPECT_TRUE(Rec.sent.isEmpty());
  LinkState = LinkOffline;
}

TEST_F(HotKeys, ConnectWithoutAMenuSource) {
  const HotKeyResult r = Up(Qt::Key_Space, Alt);
  EXPECT_EQ(Rec.connects, std::vector<bool>{false});
  EXPECT_EQ(r.action, HotKey::None);
  EXPECT_TRUE(r.message.isEmpty());
}

TEST_F(HotKeys, ModemLines) {
  LinkState = LinkSerial;
  for (const int key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4}) EXPECT_TRUE(Up(key, Alt).message.isEmpty());
  // Raise before drop for each line, in the order of the keys 1 to 4.
  const std::vector<std::pair<int, bool>> expected = {{0, true}, {0, false}, {1, true}, {1, false}};
  EXPECT_EQ(Rec.lines, expected);
  LinkState = LinkOffline;
}

TEST_F(HotKeys, BreakOnANetworkLinkOnlyStartsTheTimer) {
  LinkState = LinkNetwork;
  // At rest the timer is -1. The 0 expected after the key can therefore come only from Alt+B.
  ASSERT_EQ(BreakTimer, -1);
  Up(Qt::Key_B, Alt);
  EXPECT_EQ(BreakTimer, 0);
  // SetBreak is not called on a network link, and the link itself stays up.
  EXPECT_TRUE(Rec.breaks.empty());
  EXPECT_EQ(Rec.disconnects, 0);
  EXPECT_EQ(LinkState, LinkNetwork);
  LinkState = LinkOffline;
}

// The three commands run on one shared state, so each step checks both that its own store is
// emptied and that the stores whose turn is still to come are untouched.
TEST_F(HotKeys, ClearCommands) {
  const uint8_t unread[] = {'1', '2'};
  RingPutBytes(unread, 2);
  PutChar('Q');
  GfxVisible = true;
  GfxPlot(3, 3);

  Up(Qt::Key_A, Alt);
  EXPECT_EQ(RingUsed(), 0);
  EXPECT_EQ(ScreenChars[0], 'Q');
  EXPECT_TRUE(GfxVisible);

  Up(Qt::Key_C, Alt);
  EXPECT_FALSE(GfxVisible);
  // The mask drops the alpha byte, so an opaque black 0xFF000000 counts as 0.
  EXPECT_EQ(GfxLayer.pixel(3, 3) & 0xFFFFFF, 0u);
  EXPECT_EQ(ScreenChars[0], 'Q');

  Up(Qt::Key_D, Alt);
  EXPECT_EQ(ScreenChars[0], ' ');
}

TEST_F(HotKeys, ResetEndsAPasteAndTheLog) {
  QTemporaryDir dir;
  // The log has to be open first, or finding LoggingOn false after the reset would prove nothing.
  ASSERT_TRUE(OpenLogFile(dir.filePath("a.log"), false));
  PasteBuffer = "10 PRINT\r";
  PasteNext = 3;
  // Moved off its starting value, so that the return to 1 is visible.
  MarginTop = 4;
  const HotKeyResult r = Up(Qt::Key_R, Alt);
  EXPECT_EQ(r.key, HotKey::ResetTerminal);
  EXPECT_FALSE(PasteInProgress());
  EXPECT_FALSE(LoggingOn);
  EXPECT_EQ(MarginTop, 1);
  EXPECT_TRUE(r.message.isEmpty());
}

TEST_F(HotKeys, CursorToggles) {
  Up(Qt::Key_U, Alt);
  EXPECT_FALSE(CursorEnabled);
  Up(Qt::Key_U, Alt);
  EXPECT_TRUE(CursorEnabled);
}

// Only the popup menu is left to the window.
TEST_F(HotKeys, OnlyThePopupMenuIsLeftToTheWindow) {
  // The action field names a command the window has to carry out itself. For commands already done
  // it is None, even though the key field still names them.
  const HotKeyResult menu = Up(Qt::Key_M, Alt);
  EXPECT_EQ(menu.action, HotKey::PopupMenu);
  EXPECT_TRUE(menu.message.isEmpty());
  for (const int key : {Qt::Key_Space, Qt::Key_L, Qt::Key_P, Qt::Key_R, Qt::Key_U, Qt::Key_Z})
    EXPECT_EQ(Up(key, Alt).action, HotKey::None) << key;
  EXPECT_EQ(Up(Qt::Key_6, Ctrl).action, HotKey::None);
}

TEST_F(HotKeys, PasteFromTheClipboardAndCancel) {
  QGuiApplication::clipboard()->setText("10 PRINT 1\n20 END\n");
  EXPECT_TRUE(Up(Qt::Key_P, Alt).message.isEmpty());
  EXPECT_TRUE(PasteInProgress());
  // Each line feed of the clipboard text is queued as a carriage return.
  EXPECT_EQ(PasteBuffer, "10 PRINT 1\r20 END\r");
  Up(Qt::Key_Z, Alt);
  EXPECT_FALSE(PasteInProgress());
  // Cancelling drops the queued text as well as stopping the paste.
  EXPECT_TRUE(PasteBuffer.isEmpty());
  // The clipboard belongs to the whole process, so the text must not reach later tests.
  QGuiApplication::clipboard()->clear();
}

// Alt+L stops logging, then resumes on the same file without a dialog.
TEST_F(HotKeys, LoggingWithoutTheMenu) {
  QTemporaryDir dir;
  const QString path = dir.filePath("board.log");
  ASSERT_TRUE(OpenLogFile(path, false));
  // Resuming needs the name of the last file; with it set, Alt+L has no reason to ask for one.
  LastLogFile = path;
  // This hook stands where the file dialog would be and fails the test if it is called.
  Window.ChooseLogFile = [](const QString&) {
    ADD_FAILURE() << "no dialog expected";
    return QString();
  };
  Up(Qt::Key_L, Alt);
  EXPECT_FALSE(LoggingOn);
  Up(Qt::Key_L, Alt);
  EXPECT_TRUE(LoggingOn);
}

// Ctrl+1 and Ctrl+2 each set a fixed state instead of toggling, so a second Ctrl+1 gives the same
// message and leaves buffering off.
TEST_F(HotKeys, DoubleBuffering) {
  ASSERT_TRUE(DoubleBuffered);
  EXPECT_EQ(Up(Qt::Key_1, Ctrl).message.toStdString(), "Double Buffering is OFF");
  EXPECT_FALSE(DoubleBuffered);
  EXPECT_EQ(Up(Qt::Key_1, Ctrl).message.toStdString(), "Double Buffering is OFF");
  EXPECT_FALSE(DoubleBuffered);
  EXPECT_EQ(Up(Qt::Key_2, Ctrl).message.toStdString(), "Double Buffering is ON");
  EXPECT_TRUE(DoubleBuffered);
}

// Only entries 0 and 15 are inverted, each replaced by 0xFFFFFF minus itself: 0x102030 would
// become 0xEFDFCF. Subtracting twice gives the old value back, so a second Ctrl+3 restores the
// palette.
TEST_F(HotKeys, InvertPaletteTwiceRestores) {
  uint32_t before[16];
  std::copy(std::begin(Palette16), std::end(Palette16), before);
  const HotKeyResult r = Up(Qt::Key_3, Ctrl);
  EXPECT_TRUE(r.frameChanged);
  EXPECT_TRUE(r.message.isEmpty());
  EXPECT_EQ(Palette16[0], 0xFFFFFFu - before[0]);
  EXPECT_EQ(Palette16[15], 0xFFFFFFu - before[15]);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(Palette16[i], before[i]) << i;
  Up(Qt::Key_3, Ctrl);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Palette16[i], before[i]) << i;
}

TEST_F(HotKeys, CloseSocket) {
  // Pairs of the state before and after. The message appears in all three states, but only a
  // network link is disconnected; a serial link stays up.
  const std::pair<int32_t, int32_t> cases[] = {
      {LinkOffline, LinkOffline}, {LinkSerial, LinkSerial}, {LinkNetwork, LinkOffline}};
  for (const auto& [state, after] : cases) {
    // Cleared in each round, so the count belongs to this state alone.
    Rec.disconnects = 0;
    LinkState = state;
    EXPECT_EQ(Up(Qt::Key_4, Ctrl).message.toStdString(), "Client Socket has been CLOSED") << state;
    EXPECT_EQ(LinkState, after) << state;
    EXPECT_EQ(Rec.disconnects, state == LinkNetwork ? 1 : 0) << state;
  }
  LinkState = LinkOffline;
}

TEST_F(HotKeys, InfoBoxShowsTheInformationText) {
  for (const int32_t state : {LinkOffline, LinkNetwork}) {
    LinkState = state;
    LastPasteMs = 2345;
    const HotKeyResult r = Up(Qt::Key_6, Ctrl);
    EXPECT_EQ(r.message, InfoBoxText());
    // 2345 ms is shown as 2.3 seconds, and the line appears only while a link is up.
    EXPECT_EQ(r.message.contains("last paste took 2.3 seconds\r"), state != LinkOffline);
  }
  LinkState = LinkOffline;
}

TEST_F(HotKeys, ExtendedLogToggles) {
  EXPECT_EQ(Up(Qt::Key_7, Ctrl).message.toStdString(), "Extended Logging Format is ENABLED");
  EXPECT_TRUE(ExtendedLog);
  EXPECT_EQ(Up(Qt::Key_7, Ctrl).message.toStdString(), "Extended Logging Format is DISABLED");
  EXPECT_FALSE(ExtendedLog);
  // Started with the extended format: the other way round.
  SessionOptions o;
  // The /E argument starts the session with the extended format on, so the first release disables
  // it.
  o.arguments = {"/E"};
  StartSession(o);
  EXPECT_EQ(Up(Qt::Key_7, Ctrl).message.toStdString(), "Extended Logging Format is DISABLED");
  EXPECT_EQ(Up(Qt::Key_7, Ctrl).message.toStdString(), "Extended Logging Format is ENABLED");
}

TEST_F(HotKeys, ClearSettingsGivesTheDefaultsAtTheNextStart) {
  // The fixture's session supplies the default values that the last start must bring back.
  const int32_t fontIndex = FontIndex, defaultFg = DefaultFg, dim = DimOption;
  // The values stored below must differ from the defaults, or a start that ignored the store would
  // look the same.
  ASSERT_NE(fontIndex, 2);
  ASSERT_NE(defaultFg, 3);
  ASSERT_NE(dim, 2);
  WriteSettingInt("FontIndex", 2);
  WriteSettingInt("DefaultFG", 3);
  WriteSettingInt("DimOption", 2);
  WriteSettingString("CommPort", "ttyUSB0:115200");
  WriteSettingString("HostInfo", "board:23");
  WriteSettingInt("LastUsed", 2);
  SessionOptions stored;
  // Makes StartSession take its values from the store.
  stored.readSettings = true;
  StartSession(stored);
  ASSERT_EQ(FontIndex, 2);  // the values are really read at start

  EXPECT_EQ(Up(Qt::Key_9, Ctrl).message.toStdString(), "Registry Data has been CLEARED");
  EXPECT_FALSE(SettingsKeyExists());
  // Reads the store again after the clearing, so the values now have to fall back to those saved
  // at the top.
  StartSession(stored);
  EXPECT_EQ(FontIndex, fontIndex);
  EXPECT_EQ(DefaultFg, defaultFg);
  EXPECT_EQ(DimOption, dim);
  // No global is compared for these settings, so their absence is checked in the store itself.
  for (const char* name : {"CommPort", "HostInfo"}) EXPECT_FALSE(ReadSettingString(name).has_value()) << name;
  EXPECT_FALSE(ReadSettingInt("LastUsed").has_value());
}

}  // namespace hotkeystest
