/*
 * Feeds key events to the keyboard code and checks which bytes reach the host, which reach the
 * screen and what is left for the window. Tests enter at two levels: KeyPressed, KeyDown and
 * KeyReleased return a KeyResult that can be inspected before DeliverKey carries it out, while
 * WindowKeyPress and WindowKeyRelease run the whole path and return a CommandOutcome. Host bytes
 * end up in Sent through the recording link writer. The link state, last key code and paste
 * position are globals, so every test starts from a new session and resets at its end.
 */
#include "HostRecorder.h"

#include "app/StartUp.h"
#include "input/Keyboard.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/TextLayer.h"
#include "services/Housekeeping.h"
#include "services/SelectCopy.h"
#include "services/XmodemTransfer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    // Sent is a global that outlives a test, so bytes of the test before must go.
    Sent.clear();
    // Both writers record, so a test may switch between serial and network and still find its
    // bytes in Sent. They are assigned after StartSession so that these values stand whatever the
    // start sets.
    Links.SerialWrite = Links.SocketWrite = Record;
    LinkState = LinkNetwork;
  }
  void TearDown() override { ResetAll(); }
  // One press and its release, as the window hands them over.
  static QByteArray Stroke(int key, Qt::KeyboardModifiers mods, const QString& text) {
    // Each stroke starts empty, so the rows of a table don't depend on each other.
    Sent.clear();
    WindowKeyPress(key, mods, text);
    // The last argument says whether the release is an auto-repeat; false is the real letting go
    // of the key.
    WindowKeyRelease(key, mods, false);
    return Sent;
  }
};

// These have the flags type, not the bare enum type, so a braced list such as {Ctrl, Alt, Ctrl |
// Shift} has one element type and can be looped over.
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier, Ctrl = Qt::ControlModifier, Alt = Qt::AltModifier,
                                Keypad = Qt::KeypadModifier;

// Every byte of a press and its release, with the text Qt gives for it:
// none twice, none missing.
TEST_F(Keyboard, PressesGiveTheirBytes) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    // The text alone doesn't decide the bytes: Ctrl+Z sends 1a though its text is missing, and
    // Ctrl+3 sends nothing though its text is ESC.
    QString text;
    QByteArray bytes;
  };
  // Built from a count and a character, because a QByteArray made from the literal "\0" would stop
  // at the NUL and hold no byte.
  const QByteArray nul(1, '\0');
  const Case cases[] = {
      {"letter", Qt::Key_A, None, "a", "a"},
      {"shifted letter", Qt::Key_A, Shift, "A", "A"},
      {"digit", Qt::Key_5, None, "5", "5"},
      {"Ctrl+A", Qt::Key_A, Ctrl, "\x01", "\x01"},
      {"Ctrl+Z without text", Qt::Key_Z, Ctrl, "", "\x1a"},
      {"Ctrl+Shift+C opens select and copy instead", Qt::Key_C, Ctrl | Shift, "\x03", ""},
      {"Ctrl+Shift+V pastes instead", Qt::Key_V, Ctrl | Shift, "\x16", ""},
      {"Ctrl+Shift+B is still 02", Qt::Key_B, Ctrl | Shift, "\x02", "\x02"},
      {"Shift+Insert pastes instead", Qt::Key_Insert, Shift, "", ""},
      {"Ctrl+Shift+Insert is still Insert", Qt::Key_Insert, Ctrl | Shift, "", "\x1b[2~"},
      {"Ctrl+Alt+Shift+V types nothing", Qt::Key_V, Ctrl | Alt | Shift, "", ""},
      {"Ctrl+M is CR", Qt::Key_M, Ctrl, "\r", "\r"},
      {"Ctrl+[", Qt::Key_BracketLeft, Ctrl, "\x1b", "\x1b"},
      {"Ctrl+]", Qt::Key_BracketRight, Ctrl, "\x1d", "\x1d"},
      {"Ctrl+@", Qt::Key_At, Ctrl | Shift, QString(QChar(0)), nul},
      {"Ctrl+3 types nothing (X11 text ESC)", Qt::Key_3, Ctrl, "\x1b", ""},
      {"Ctrl+1 types nothing", Qt::Key_1, Ctrl, "1", ""},
      {"Ctrl+Enter is LF", Qt::Key_Return, Ctrl, "\r", "\n"},
      {"Ctrl+Backspace is DEL", Qt::Key_Backspace, Ctrl, "\b", "\x7f"},
      {"Alt+letter types nothing", Qt::Key_A, Alt, "a", ""},
      {"AltGr (Ctrl+Alt) character", Qt::Key_BraceLeft, Ctrl | Alt, "{", "{"},
      {"Ctrl+Alt+letter types nothing", Qt::Key_Q, Ctrl | Alt, "\x11", ""},
      {"Enter", Qt::Key_Return, None, "\r", "\r"},
      {"Shift+Enter", Qt::Key_Return, Shift, "\r", "\r"},
      {"keypad Enter", Qt::Key_Enter, Keypad, "\r", "\r"},
      {"Alt+Enter", Qt::Key_Return, Alt, "\r", "\r\n"},
      {"Alt+Shift+Ctrl+Enter", Qt::Key_Return, Alt | Shift | Ctrl, "\r", "\r\n"},
      {"Alt+keypad Enter", Qt::Key_Enter, Alt | Keypad, "\r", "\r\n"},
      {"Alt+0", Qt::Key_0, Alt, "0", nul},
      {"Ctrl+Alt+0", Qt::Key_0, Ctrl | Alt, "0", nul},
      {"Alt+keypad 0 is not the digit key", Qt::Key_0, Alt | Keypad, "0", ""},
      {"Backspace", Qt::Key_Backspace, None, "\b", "\b"},
      {"Tab", Qt::Key_Tab, None, "\t", "\t"},
      {"Shift+Tab without text", Qt::Key_Backtab, Shift, "", "\t"},
      {"Esc", Qt::Key_Escape, None, "\x1b", "\x1b"},
      {"Esc without text", Qt::Key_Escape, None, "", "\x1b"},
      {"Delete (Qt text DEL)", Qt::Key_Delete, None, "\x7f", "\x7f"},
      {"keypad Delete", Qt::Key_Delete, Keypad, "\x7f", "\x7f"},
      {"Page Up", Qt::Key_PageUp, None, "", "\x1b[5~"},
      {"Ctrl+Page Up as Page Up", Qt::Key_PageUp, Ctrl, "", "\x1b[5~"},
      {"Page Down", Qt::Key_PageDown, Shift, "", "\x1b[6~"},
      {"End", Qt::Key_End, None, "", "\x1b[4~"},
      {"keypad Home (NumLock off)", Qt::Key_Home, Keypad, "", "\x1b[1~"},
      {"keypad 7 (NumLock on)", Qt::Key_7, Keypad, "7", "7"},
      {"left", Qt::Key_Left, None, "", "\x1b[D"},
      {"up", Qt::Key_Up, Alt, "", "\x1b[A"},
      {"right", Qt::Key_Right, None, "", "\x1b[C"},
      {"down", Qt::Key_Down, None, "", "\x1b[B"},
      {"Insert", Qt::Key_Insert, None, "", "\x1b[2~"},
      {"keypad 5 (NumLock off)", Qt::Key_Clear, Keypad, "", ""},
      {"Latin-1 letter", Qt::Key_Eacute, None, QString::fromUtf8("é"), "\xe9"},
      {"euro sign", Qt::Key_unknown, None, QString::fromUtf8("€"), "\x80"},
      {"no Windows-1252 byte", Qt::Key_unknown, None, QString::fromUtf8("ā"), ""},
      {"two characters of one event", Qt::Key_unknown, None, "ab", "ab"},
      {"F10 on press", Qt::Key_F10, Shift, "", "\x1b[34~"},
  };
  // Compared as hex so that control bytes and NUL can be read in a failure message. EXPECT lets
  // the remaining rows run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(Hex(Stroke(c.key, c.mods, c.text)), Hex(c.bytes)) << c.name;
}

TEST_F(Keyboard, FunctionKeysOnRelease) {
  // The numbers have gaps, so they can't be computed from the index: F5 is 15 but F6 is 17, and
  // F10 is 21 but F11 is 23.
  const char* plain[12] = {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21", "23", "24"};
  const char* shifted[12] = {"", "", "25", "26", "28", "29", "31", "32", "33", "34", "", ""};
  for (int i = 0; i < 12; ++i) {
    // Qt numbers its function keys consecutively, so i = 4 gives Key_F5.
    const int key = Qt::Key_F1 + i;
    EXPECT_EQ(KeyPressed(key, None, "").toHost, QByteArray()) << "F" << i + 1 << " press";
    EXPECT_EQ(KeyReleased(key, None, false).toHost, QByteArray("\x1b[") + plain[i] + "~") << "F" << i + 1;
    // An entry with no characters expects no bytes at all, not an ESC [ ~ without a number. For i
    // = 2 the entry is 25, so Shift+F3 must give ESC [ 25 ~.
    const QByteArray s = *shifted[i] ? QByteArray("\x1b[") + shifted[i] + "~" : QByteArray();
    EXPECT_EQ(KeyReleased(key, Shift, false).toHost, s) << "Shift+F" << i + 1;
    // Only the plain and the Shift form send a sequence; Ctrl or Alt silences the key, and adding
    // Shift to Ctrl doesn't bring it back.
    for (const auto mods : {Ctrl, Alt, Ctrl | Shift, Alt | Ctrl})
      EXPECT_EQ(KeyReleased(key, mods, false).toHost, QByteArray()) << "F" << i + 1 << " with " << int(mods);
  }
  // Other keys have sent their bytes at the press, so a byte here would double them.
  EXPECT_EQ(KeyReleased(Qt::Key_A, None, false).toHost, QByteArray());
  EXPECT_EQ(KeyReleased(Qt::Key_PageDown, None, false).toHost, QByteArray());
}

TEST_F(Keyboard, HeldKeysRepeatOnPressFunctionKeysSendOnceOnRelease) {
  for (int i = 0; i < 3; ++i) {
    // A held key arrives as pairs of press and release. Three pairs and the final release must
    // give exactly three sequences, one for each press.
    DeliverKey(KeyPressed(Qt::Key_PageDown, None, ""));
    DeliverKey(KeyReleased(Qt::Key_PageDown, None, true));
  }
  DeliverKey(KeyReleased(Qt::Key_PageDown, None, false));
  EXPECT_EQ(Sent, "\x1b[6~\x1b[6~\x1b[6~");

  Sent.clear();
  for (int i = 0; i < 3; ++i) {
    DeliverKey(KeyPressed(Qt::Key_F5, None, ""));
    DeliverKey(KeyReleased(Qt::Key_F5, None, true));  // auto-repeat release
  }
  // Checked before the real release, to show that neither the presses nor the repeated releases
  // sent anything.
  EXPECT_EQ(Sent, QByteArray());
  DeliverKey(KeyReleased(Qt::Key_F5, None, false));
  EXPECT_EQ(Sent, "\x1b[15~");
}

TEST_F(Keyboard, LastKeyCodeAndTheStatusRow) {
  // The results in this test are not delivered: KeyPressed itself sets LastKeyCode.
  KeyPressed(Qt::Key_A, Ctrl, "\x01");
  EXPECT_EQ(LastKeyCode, 0x01);
  KeyPressed(Qt::Key_PageUp, None, "");  // not a character: unchanged
  EXPECT_EQ(LastKeyCode, 0x01);
  KeyPressed(Qt::Key_unknown, None, QString::fromUtf8("ā"));  // nothing typed
  EXPECT_EQ(LastKeyCode, 0x01);
  KeyPressed(Qt::Key_Eacute, None, QString::fromUtf8("é"));
  EXPECT_EQ(LastKeyCode, 0xE9);
  // Alt+0 types a NUL, so 0 is a real key code here and doesn't mean that no key was pressed.
  KeyPressed(Qt::Key_0, Alt, "0");
  EXPECT_EQ(LastKeyCode, 0);
  EXPECT_TRUE(Label1Text().endsWith("key=00"));
}

TEST_F(Keyboard, EscAbandonsAConnectWait) {
  // Only a request in the result: it is set although this test has started no connect wait, and
  // ending one is left to the caller.
  EXPECT_TRUE(KeyPressed(Qt::Key_Escape, None, "\x1b").cancelConnect);
  EXPECT_FALSE(KeyPressed(Qt::Key_A, None, "a").cancelConnect);
}

TEST_F(Keyboard, OfflineTypedCharactersShowAndNothingIsSent) {
  LinkState = LinkOffline;
  // The link state decides where the typed byte goes: offline it is put into toScreen instead of
  // toHost. Nothing is drawn until DeliverKey gets the result.
  const KeyResult r = KeyPressed(Qt::Key_H, Shift, "H");
  EXPECT_EQ(r.toHost, QByteArray());
  EXPECT_EQ(r.toScreen, "H");
  DeliverKey(r);
  DeliverKey(KeyPressed(Qt::Key_I, None, "i"));
  EXPECT_EQ(ScreenChars[0], 'H');
  EXPECT_EQ(ScreenChars[1], 'i');
  // Columns count from 1, so two characters move the cursor from 1 to 3.
  EXPECT_EQ(CursorCol, 3);
  // Esc goes to PutChar, not to the interpreter: nothing shows, and what
  // follows is plain text.
  DeliverKey(KeyPressed(Qt::Key_Escape, None, "\x1b"));
  // After an interpreted ESC, these three keys would complete the sequence that clears the screen,
  // and the H and i would be gone.
  DeliverKey(KeyPressed(Qt::Key_BracketLeft, None, "["));
  DeliverKey(KeyPressed(Qt::Key_2, None, "2"));
  DeliverKey(KeyPressed(Qt::Key_J, Shift, "J"));
  // Five characters and a blank: the ESC took no cell. The length is given because the screen
  // cells have no terminator.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ScreenChars), 6), "Hi[2J ");
  // Editing and function keys neither send nor show.
  DeliverKey(KeyPressed(Qt::Key_PageUp, None, ""));
  DeliverKey(KeyReleased(Qt::Key_F1, None, false));
  EXPECT_EQ(ScreenChars[6], ' ');
  EXPECT_EQ(Sent, QByteArray());
}

TEST_F(Keyboard, WhilePastingNothingIsSentOrShownButTheKeyCodeChanges) {
  // A running paste is set up by hand: PasteNext is the position of the next character counted
  // from 1, and 0 means no paste. PasteTick is not called, so whatever turned up in Sent would
  // come from the keys.
  PasteBuffer = "LIST\r";
  PasteNext = 1;
  // Online a key would go to the host and offline to the screen, so both ways have to be seen
  // blocked.
  for (const int link : {int(LinkNetwork), int(LinkSerial), int(LinkOffline)}) {
    LinkState = link;
    const KeyResult r = KeyPressed(Qt::Key_X, None, "x");
    EXPECT_EQ(r.toHost, QByteArray());
    EXPECT_EQ(r.toScreen, QByteArray());
    EXPECT_EQ(LastKeyCode, 'x');
    DeliverKey(r);
    DeliverKey(KeyPressed(Qt::Key_PageDown, None, ""));
    DeliverKey(KeyPressed(Qt::Key_Delete, None, "\x7f"));
    DeliverKey(KeyReleased(Qt::Key_F5, None, false));
  }
  EXPECT_EQ(Sent, QByteArray());
  EXPECT_EQ(ScreenChars[0], ' ');
  PasteNext = 0;  // the paste over, the keyboard is free at once
  // The loop ended offline, where the x would go to the screen instead of the host.
  LinkState = LinkNetwork;
  DeliverKey(KeyPressed(Qt::Key_X, None, "x"));
  EXPECT_EQ(Sent, "x");
}

// The Linux terminals' copy and paste keys: nothing to the host, their
// command once at the first press (not its repeats, not at release, so the
// order of letting go does not matter), only with exactly their modifiers.
TEST_F(Keyboard, CopyAndPasteKeysActAtThePressAndSendNothing) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    // Which command the press must ask for. Rows with both false are near misses, with a modifier
    // too few or too many.
    bool paste, view;
  };
  const Case cases[] = {
      {"Ctrl+Shift+V", Qt::Key_V, Ctrl | Shift, true, false},
      {"Shift+Insert", Qt::Key_Insert, Shift, true, false},
      {"keypad Shift+Insert", Qt::Key_Insert, Shift | Keypad, true, false},
      {"Ctrl+Shift+C", Qt::Key_C, Ctrl | Shift, false, true},
      {"Ctrl+V", Qt::Key_V, Ctrl, false, false},
      {"Insert", Qt::Key_Insert, None, false, false},
      {"Alt+Shift+Insert", Qt::Key_Insert, Alt | Shift, false, false},
      {"Ctrl+Alt+Shift+C", Qt::Key_C, Ctrl | Alt | Shift, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyResult down = KeyPressed(c.key, c.mods, "");
    EXPECT_EQ(down.pasteClipboard, c.paste);
    EXPECT_EQ(down.openSelectCopy, c.view);
    // The third argument marks the press as an auto-repeat; without this distinction a held key
    // would ask for its command again and again.
    const KeyResult repeat = KeyDown(c.key, c.mods, true);
    EXPECT_FALSE(repeat.pasteClipboard || repeat.openSelectCopy);
    // Released with the modifiers held, or after them (the key alone).
    for (const Qt::KeyboardModifiers held : {c.mods, Qt::KeyboardModifiers(None)}) {
      const KeyResult up = KeyReleased(c.key, held, false);
      EXPECT_FALSE(up.pasteClipboard || up.openSelectCopy);
      // The near misses are left out, since they may send bytes as ordinary keys: Insert alone
      // gives ESC [ 2 ~.
      if (c.paste || c.view) {
        EXPECT_EQ(up.toHost, QByteArray());
      }
    }
    if (c.paste || c.view) {
      EXPECT_EQ(down.toHost + repeat.toHost, QByteArray());
      EXPECT_EQ(down.toScreen, QByteArray());
    }
  }
}

TEST_F(Keyboard, PasteKeysStartTheClipboardPasteWithItsRules) {
  QGuiApplication::clipboard()->setText("10 PRINT 1   \n20 END\n");
  // KeyDown only sets the request in its result; DeliverKey is what starts the paste.
  DeliverKey(KeyDown(Qt::Key_V, Ctrl | Shift));
  ASSERT_TRUE(PasteInProgress());
  // The three spaces before the line end are dropped and each LF becomes a CR.
  EXPECT_EQ(PasteBuffer, "10 PRINT 1\r20 END\r");  // cleaned as Alt+P cleans
  // While it runs a second paste key queues nothing more.
  QGuiApplication::clipboard()->setText("30 STOP\n");
  // The clipboard now holds another text, so a buffer replaced or extended by this key would show.
  DeliverKey(KeyDown(Qt::Key_Insert, Shift));
  EXPECT_EQ(PasteBuffer, "10 PRINT 1\r20 END\r");
  // A new paste is refused while one runs, so this one has to end before the next step.
  PasteCancel();
  // Offline it is queued as Alt+P's is, for the next link.
  LinkState = LinkOffline;
  // The clipboard still holds the 30 STOP that was refused above, and this time it is taken.
  DeliverKey(KeyDown(Qt::Key_Insert, Shift));
  EXPECT_EQ(PasteBuffer, "30 STOP\r");
  EXPECT_EQ(Sent, QByteArray());
  EXPECT_EQ(ScreenChars[0], ' ');
  PasteCancel();
}

TEST_F(Keyboard, ComposedTextCountsAsTyped) {
  // One call takes a whole string and converts it to Windows-1252. Three of the four characters
  // have a byte; the last has none and is dropped, so LastKeyCode stays at the 80 of the euro
  // sign.
  DeliverKey(TypedText(QString::fromUtf8("ñü€ā")));
  EXPECT_EQ(Hex(Sent), Hex("\xf1\xfc\x80"));
  EXPECT_EQ(LastKeyCode, 0x80);
  LinkState = LinkOffline;
  EXPECT_EQ(TypedText(QString::fromUtf8("ß")).toScreen, "\xdf");
}

}  // namespace

namespace {

int ConnectWaits = 0;  // waits the fake link had to end
// Stands in for the link's cancel function: true means that a wait was ended. Counting down lets
// the test see afterwards whether it was used.
bool EndConnectWait() {
  if (ConnectWaits == 0) return false;
  --ConnectWaits;
  return true;
}

}  // namespace

// Esc's three meanings, decided by the window's own entry: a running file
// transfer ends first, else a network connect wait (through Links), else
// ESC is sent. An Esc that ended something is neither sent nor typed.
TEST_F(Keyboard, EscEndsATransferOrAConnectWaitOrIsSent) {
  Links.CancelConnectWait = EndConnectWait;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    bool transfer;
    int waits;
    QByteArray sent;
    // 'q' is the value set before the press, so finding it again shows that the Esc was not
    // counted as typed.
    uint8_t lastKey;
  };
  const Case cases[] = {
      {"nothing to end: sent", false, 0, "\x1b", 0x1B},
      {"a connect wait ends", false, 1, "", 'q'},
      {"a transfer ends, with its CANs", true, 0, "\x18\x18\x18", 'q'},
      {"the transfer before the wait", true, 1, "\x18\x18\x18", 'q'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.transfer) {
      // Stops the test on failure, because without a running transfer the row would check a
      // different case.
      ASSERT_EQ(TransferReceive(dir.filePath("got.bas")), QString());
    }
    ConnectWaits = c.waits;
    LastKeyCode = 'q';
    // Cleared after the transfer has started, so that only what the Esc itself causes is compared.
    Sent.clear();
    const CommandOutcome left = WindowKeyPress(Qt::Key_Escape, None, "\x1b");
    EXPECT_EQ(left.step, WindowStep::None);
    EXPECT_EQ(Hex(Sent), Hex(c.sent));
    EXPECT_EQ(LastKeyCode, c.lastKey);
    // This matters for the next row too: a transfer left running would take its Esc.
    EXPECT_FALSE(TransferRunning());
    // A transfer uses up the Esc, so a wait beside it stays: 1 remains 1. Without a transfer the
    // wait is ended and the count is 0.
    EXPECT_EQ(ConnectWaits, c.transfer ? c.waits : 0);
  }
}

// What a release leaves to the window: the menu of Alt+M, the box of a
// Ctrl hot key; a plain key leaves nothing, and neither does Ctrl+Shift+C,
// whose view opened at its press (a first press, not its repeats).
TEST_F(Keyboard, ReleasesLeaveTheWindowItsPart) {
  // The press returns the step for the window to carry out; the repeat and the release after it
  // must not ask for the view a second time.
  EXPECT_EQ(WindowKeyPress(Qt::Key_C, Ctrl | Shift, "").step, WindowStep::SelectCopy);
  EXPECT_EQ(WindowKeyPress(Qt::Key_C, Ctrl | Shift, "", true).step, WindowStep::None);
  EXPECT_EQ(WindowKeyRelease(Qt::Key_C, Ctrl | Shift, false).step, WindowStep::None);
  EXPECT_EQ(WindowKeyRelease(Qt::Key_M, Alt, false).step, WindowStep::PopupMenu);
  EXPECT_EQ(WindowKeyRelease(Qt::Key_M, Alt, true).step, WindowStep::None);  // auto-repeat
  // This hot key acts at the release and hands its text back in message for the window to show.
  EXPECT_EQ(WindowKeyRelease(Qt::Key_2, Ctrl, false).message, "Double Buffering is ON");
  const CommandOutcome plain = WindowKeyRelease(Qt::Key_A, None, false);
  EXPECT_EQ(plain.step, WindowStep::None);
  EXPECT_TRUE(plain.message.isEmpty());
  EXPECT_FALSE(plain.frameChanged);
  // The select-and-copy view open: the hot keys rest.
  SelectCopyViewShown(true);
  // The same release as above, now without a message, because the open view holds the hot keys
  // back.
  EXPECT_TRUE(WindowKeyRelease(Qt::Key_2, Ctrl, false).message.isEmpty());
  SelectCopyViewShown(false);
  // Covers all the strokes above: menu key, hot key and copy key leave no bytes for the host.
  EXPECT_EQ(Sent, QByteArray());
}
