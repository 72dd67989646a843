/*
 * Runs the select-and-copy view, a read-only text widget laid over the screen panel, inside a real
 * form. Tests write bytes into the screen buffer, and in one case rows into the history, then
 * Item8Click turns them into the widget's text. Key and wheel events are sent straight to the
 * widget, and the outcome is read from its document, scroll bars, focus and the clipboard. SetUp
 * installs the view before a test opens it; releasing Enter or Esc, or calling CloseSelectCopy,
 * closes it again.
 */
#include "app/InstallWindow.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/Unit1.h"
#include "input/Keyboard.h"
#include "link/LinkState.h"
#include "screen/FontFaces.h"
#include "screen/History.h"
#include "screen/Scroll.h"
#include "screen/TextLayer.h"
#include "services/Commands.h"
#include "services/SelectCopy.h"
#include "services/SelectCopyView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Collects what is written to the serial link, so a key that slips past the view leaves a trace;
// SetUp empties it.
QByteArray SerialSent;
bool RecordSerial(const QByteArray& b) {
  SerialSent += b;
  return true;
}

// Counts the wheel events that reach a widget.
class WheelCounter : public QObject {
 public:
  int seen = 0;
  // Returning false lets the event go on to the widget, so counting does not change what is being
  // tested.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Wheel) ++seen;
    return false;
  }
};

// Gives each test a fresh form with the view installed on its memo. The memo belongs to the form,
// so TearDown deletes the form alone, and does so before resetting the program state.
class SelectCopyView : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSettingsStore();
    ClearSettingsKey();
    ResetAll();
    InstallWindow();
    form = new TForm1;
    memo = form->Memo1;
    InstallSelectCopyView(memo, form->Panel1);
    form->show();  // geometry and layout are settled for shown widgets only
    SerialSent.clear();
  }
  void TearDown() override {
    delete form;
    ResetAll();
    ClearSettingsKey();
  }
  // sendEvent delivers at once and to the memo itself, whichever widget has the focus, so results
  // can be checked on the next line. The text is passed separately because a real key event
  // carries it too, such as \x03 for Ctrl+C.
  void Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {},
           bool autoRepeat = false) {
    QKeyEvent e(type, key, mods, text, autoRepeat);
    QApplication::sendEvent(memo, &e);
  }
  void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    Key(QEvent::KeyPress, key, mods, text);
  }
  void Release(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    Key(QEvent::KeyRelease, key, mods, text);
  }
  // Rows count from 1, so row 3 starts at offset 2 * ScreenCols. Just the given bytes are
  // overwritten and the rest of the row stays; more than the remaining columns would spill into
  // the next row.
  static void PutRow(int row, const QByteArray& bytes) {
    std::memcpy(ScreenChars + (row - 1) * ScreenCols, bytes.constData(), size_t(bytes.size()));
  }
  // Where the character at column `col` of row `row` starts in the view.
  QPoint CharAt(int col, int row) {
    // One text block stands for one row, so this relies on lines not wrapping. With history the
    // count starts at the oldest history row. The column must lie within the line's text, since
    // moving right past its end would enter the next block.
    QTextCursor c(memo->document()->findBlockByNumber(row - 1));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, col - 1);
    // The cursor rectangle has a width of its own, so its centre is used for the character's edge;
    // callers allow one pixel of difference in x. The result is relative to the viewport.
    const QRect r = memo->cursorRect(c);
    return QPoint(r.center().x(), r.top());
  }
  TForm1* form = nullptr;
  QPlainTextEdit* memo = nullptr;
};

TEST_F(SelectCopyView, CoversTheScreenCellForCellInEveryBuiltinFont) {
  for (int entry = 1; entry <= 7; ++entry) {
    SCOPED_TRACE(FontTable[entry].caption);
    SelectBuiltinFont(entry);
    ScreenFont.setBold(true);  // the view shows the font without style
    ScreenFont.setUnderline(true);
    form->LayoutScreen();
    // Blanks the screen so that rows from the previous font do not remain in this round.
    std::memset(ScreenChars, ' ', sizeof ScreenChars);
    // A full row makes small width errors add up: half a pixel too much per character would put
    // column 80 almost 40 pixels off.
    PutRow(1, QByteArray(80, 'M'));
    // Line-drawing bytes at columns 5 to 7, where a glyph taken from a different font could break
    // the cell grid.
    PutRow(12, "    \xC9\xCD\xBB");
    PutRow(24, QByteArray(80, 'W'));
    Item8Click(memo);

    EXPECT_EQ(memo->parentWidget(), form->Panel1);
    EXPECT_EQ(memo->geometry(), QRect(0, 0, 80 * CellWidth, 24 * CellHeight));
    EXPECT_EQ(memo->viewport()->geometry(), memo->rect());
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    // Qt's default document margin would shift the text off the cells by a few pixels.
    EXPECT_EQ(memo->document()->documentMargin(), 0);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->font().family(), ScreenFont.family());
    EXPECT_EQ(memo->font().pointSizeF(), ScreenFont.pointSizeF());
    EXPECT_FALSE(memo->font().bold());
    EXPECT_FALSE(memo->font().italic());
    EXPECT_FALSE(memo->font().underline());
    EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::black));

    // Each character on its cell; the whole text fits without scrolling.
    for (const QPoint cell :
         {QPoint(1, 1), QPoint(80, 1), QPoint(5, 12), QPoint(7, 12), QPoint(1, 24), QPoint(80, 24)}) {
      const QPoint at = CharAt(cell.x(), cell.y());
      EXPECT_NEAR(at.x(), (cell.x() - 1) * CellWidth, 1) << cell.x() << "," << cell.y();
      EXPECT_EQ(at.y(), (cell.y() - 1) * CellHeight) << cell.x() << "," << cell.y();
    }
    // A range of zero means that nothing lies outside the view, so the text cannot move against
    // the screen below it.
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
    CloseSelectCopy(memo, form->Panel1);
  }
}

TEST_F(SelectCopyView, ManualFontKeepsItsCellsAndShowsAnsiCharacters) {
  // A built-in face chosen by hand with 12-pixel cells, not as code page 437.
  ASSERT_TRUE(SelectManualFont(BuiltinFont(4), false, "12", false));
  // The expected positions rest on this width: column 4 has to start at 3 * 12 = 36 pixels and
  // column 80 at 948.
  ASSERT_EQ(CellWidth, 12);
  ASSERT_EQ(ScreenCharset, AnsiCharset);
  form->LayoutScreen();
  // The same byte \xC9 that is a box corner under the built-in fonts must come out as an accented
  // E here, and \x80 as the euro sign.
  PutRow(2, "\x80x\xE9\xC9");
  PutRow(3, QByteArray(80, 'H'));
  Item8Click(memo);
  EXPECT_EQ(memo->document()->findBlockByNumber(1).text().toStdU16String(), u"\u20ACx\u00E9\u00C9");
  for (const QPoint cell : {QPoint(2, 2), QPoint(4, 2), QPoint(40, 3), QPoint(80, 3)}) {
    const QPoint at = CharAt(cell.x(), cell.y());
    EXPECT_NEAR(at.x(), (cell.x() - 1) * CellWidth, 1) << cell.x() << "," << cell.y();
    EXPECT_EQ(at.y(), (cell.y() - 1) * CellHeight) << cell.x() << "," << cell.y();
  }
}

TEST_F(SelectCopyView, OpensWithTheScreenTextAndTheFocus) {
  // The blanks after the text must not appear in the view, or every copied line would drag them
  // along.
  PutRow(1, "abc      ");
  // The literal is split because a hex escape takes all hex digits that follow, so "\x1Bb" would
  // be read as one number. The two control bytes show as blanks, which gives "a  b".
  PutRow(2, QByteArray("a\x01\x1B"
                       "b",
                       4));
  PutRow(3, "\xC4\xB3");
  EXPECT_FALSE(SelectCopyOpen());
  Item8Click(memo);
  EXPECT_TRUE(SelectCopyOpen());
  EXPECT_TRUE(memo->isVisibleTo(form));
  EXPECT_TRUE(memo->isEnabled());
  // The form's own focus widget is asked, which does not depend on the window being active on the
  // desktop.
  EXPECT_EQ(form->focusWidget(), memo);
  EXPECT_EQ(memo->document()->blockCount(), 24);
  // Two line breaks within the text and 21 after it make 23, the number between 24 rows; empty
  // rows are kept as empty lines.
  EXPECT_EQ(memo->toPlainText().toStdU16String(),
            (QString::fromUtf16(u"abc\na  b\n\u2500\u2502") + QString("\n").repeated(21)).toStdU16String());

  // A snapshot: what arrives while it is open goes to the screen only.
  PutChar('Z');
  EXPECT_FALSE(memo->toPlainText().contains('Z'));
}

TEST_F(SelectCopyView, CtrlCCopiesTheSelectionWithLineFeeds) {
  PutRow(1, "\xC9\xCD\xBB  x");
  PutRow(2, "ab");
  Item8Click(memo);
  QApplication::clipboard()->clear();
  QTextCursor c(memo->document()->findBlockByNumber(0));
  // The selection runs from behind the first character of row 1 to behind the first of row 2, so
  // it crosses a line end.
  c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 1);
  c.setPosition(memo->document()->findBlockByNumber(1).position() + 1, QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
  Press(Qt::Key_C, Qt::ControlModifier, "\x03");
  Release(Qt::Key_C, Qt::ControlModifier, "\x03");
  EXPECT_EQ(QApplication::clipboard()->text().toStdU16String(),
            QString::fromUtf16(u"\u2550\u2557  x\na").toStdU16String());

  Press(Qt::Key_A, Qt::ControlModifier, "\x01");
  Press(Qt::Key_C, Qt::ControlModifier, "\x03");
  const QString all = QApplication::clipboard()->text();
  // 24 rows have 23 breaks between them, and none after the last.
  EXPECT_EQ(all.count('\n'), 23);
  EXPECT_FALSE(all.contains('\r'));
  EXPECT_TRUE(all.startsWith(QString::fromUtf16(u"\u2554\u2550\u2557  x\nab\n")));
  EXPECT_TRUE(SelectCopyOpen());
}

TEST_F(SelectCopyView, EnterOrEscReleasedClosesAndNothingReachesTheTerminal) {
  LinkState = LinkSerial;
  // With a serial link in place, a key that got through to the terminal would be recorded in
  // SerialSent.
  Links.SerialWrite = RecordSerial;
  // The main Enter key and the one on the keypad have different Qt key codes, so both are tried.
  const std::pair<int, const char*> keys[] = {{Qt::Key_Return, "\r"}, {Qt::Key_Enter, "\r"}, {Qt::Key_Escape, "\x1B"}};
  for (const auto& [key, text] : keys) {
    SCOPED_TRACE(key);
    PutRow(1, "hello");
    Item8Click(memo);
    const uint8_t lastKey = LastKeyCode;
    Press(key, Qt::NoModifier, text);
    // A held key arrives as repeated press and release pairs marked as auto-repeat. Closing on
    // such a release would hand the repeats that follow to the terminal.
    Key(QEvent::KeyPress, key, Qt::NoModifier, text, true);
    Key(QEvent::KeyRelease, key, Qt::NoModifier, text, true);  // held down: still open
    EXPECT_TRUE(SelectCopyOpen());
    EXPECT_TRUE(memo->isVisibleTo(form));
    Release(key, Qt::NoModifier, text);
    EXPECT_FALSE(SelectCopyOpen());
    EXPECT_FALSE(memo->isVisibleTo(form));
    EXPECT_FALSE(memo->isEnabled());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // The focus has to go back to the panel, or typing would no longer reach the terminal after
    // closing.
    EXPECT_EQ(form->focusWidget(), form->Panel1);
    EXPECT_EQ(LastKeyCode, lastKey);
  }
  EXPECT_TRUE(SerialSent.isEmpty()) << SerialSent.toHex().toStdString();
  LinkState = LinkOffline;
}

TEST_F(SelectCopyView, OtherKeysReleasesAndTheWheelDoNothing) {
  PutRow(1, "hello");
  Item8Click(memo);
  const QString text = memo->toPlainText();
  // Taken after opening, so the comparison below covers just the keys sent from here on.
  const uint8_t lastKey = LastKeyCode, lastShown = LastScreenChar;
  // The Enter that chose the menu item comes up after the view has opened.
  Release(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_TRUE(SelectCopyOpen());
  // Offline, a key that reached the terminal would show on the screen.
  for (const auto& [key, s] :
       {std::pair{Qt::Key_X, "x"}, std::pair{Qt::Key_Space, " "}, std::pair{Qt::Key_Backspace, "\b"},
        std::pair{Qt::Key_PageDown, ""}, std::pair{Qt::Key_Down, ""}, std::pair{Qt::Key_Delete, ""},
        std::pair{Qt::Key_Tab, "\t"}}) {
    Press(key, Qt::NoModifier, s);
    Release(key, Qt::NoModifier, s);
  }
  EXPECT_TRUE(SelectCopyOpen());
  EXPECT_EQ(memo->toPlainText(), text);
  EXPECT_EQ(LastKeyCode, lastKey);
  EXPECT_EQ(LastScreenChar, lastShown);
  // The screen buffer has no terminating zero, so the length is given.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ScreenChars), 5), "hello");

  WheelCounter panel;
  // Qt passes a wheel event that a widget ignores on to its parent. Counting at the panel
  // therefore shows whether the view swallowed it, even with nothing to scroll.
  form->Panel1->installEventFilter(&panel);
  for (int delta : {120, -120}) {
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &wheel);
  }
  EXPECT_EQ(panel.seen, 0);
  EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
}

TEST_F(SelectCopyView, HistoryAboveTheScreenOpensAtTheBottomAndScrollsUp) {
  // A face whose QFont has the cell's lines on every platform: on Windows
  // Qt gives the start-up entry's "Terminal" its 10 x 18 strike whatever the
  // entry's cell (a known gap there, see the README).
  SelectBuiltinFont(5);
  RebuildScreen();
  const int kept = 30;
  for (int i = 1; i <= kept; ++i) {
    QByteArray row = "h" + QByteArray::number(i);
    // HistoryPush gets a bare pointer without a length, so the row is padded to the full screen
    // width first.
    row.resize(ScreenCols, ' ');
    HistoryPush(reinterpret_cast<const uint8_t*>(row.constData()));
  }
  PutRow(1, QByteArray(80, 'M'));
  PutRow(24, "last");
  Item8Click(memo);
  QScrollBar* bar = memo->verticalScrollBar();
  ASSERT_EQ(memo->document()->blockCount(), kept + ScreenRows);
  // The bar counts lines: 54 rows with 24 in view leave 30 steps, and the last of them shows
  // exactly the screen.
  EXPECT_EQ(bar->maximum(), kept);
  EXPECT_EQ(bar->value(), kept);
  // The view over the screen as without history; the bar covers one cell
  // at the right edge.
  EXPECT_EQ(memo->geometry(), QRect(0, 0, 80 * CellWidth, 24 * CellHeight));
  EXPECT_TRUE(bar->isVisibleTo(memo));
  EXPECT_EQ(QRect(bar->mapTo(memo, QPoint(0, 0)), bar->size()), QRect(79 * CellWidth, 0, CellWidth, 24 * CellHeight));
  // Column 79 is the last one checked, as the bar lies over column 80.
  for (const QPoint cell : {QPoint(1, 1), QPoint(79, 1), QPoint(1, 24), QPoint(4, 24)}) {
    // Screen row 1 is document row 31 here, yet it must appear at the top of the view.
    const QPoint at = CharAt(cell.x(), kept + cell.y());
    EXPECT_NEAR(at.x(), (cell.x() - 1) * CellWidth, 1) << cell.x() << "," << cell.y();
    EXPECT_EQ(at.y(), (cell.y() - 1) * CellHeight) << cell.x() << "," << cell.y();
  }
  EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);

  // Page Up, the wheel and the bar scroll up; the wheel never reaches the panel.
  Press(Qt::Key_PageUp);
  Release(Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), kept - bar->pageStep());
  WheelCounter panel;
  form->Panel1->installEventFilter(&panel);
  const int before = bar->value();
  for (int delta : {120, 120, -120, 120}) {
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &wheel);
  }
  // Three notches up and one down leave two up; at three lines a notch that is six lines.
  EXPECT_EQ(bar->value(), before - 2 * QApplication::wheelScrollLines());
  for (int i = 0; i < 20; ++i) {  // past the top: stays there, still nothing for the panel
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &wheel);
  }
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(panel.seen, 0);
  EXPECT_EQ(CharAt(1, 1).y(), 0);  // the oldest row on top
  bar->setValue(kept);
  // Scrolled back to the bottom, the last screen row sits on the last cell line again.
  EXPECT_EQ(CharAt(1, kept + 24).y(), 23 * CellHeight);
  // Never below the screen: Page Down at the bottom stays.
  Press(Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), kept);

  // One selection across history and screen.
  QApplication::clipboard()->clear();
  // Blocks count from 0, so number 28 is "h29" and number 30 is the first screen row, of which
  // three characters are taken.
  QTextCursor c(memo->document()->findBlockByNumber(kept - 2));
  c.setPosition(memo->document()->findBlockByNumber(kept).position() + 3, QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
  Press(Qt::Key_C, Qt::ControlModifier, "\x03");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "h29\nh30\nMMM");
  // Ctrl+Shift+C copies as well, as in Linux terminals.
  Press(Qt::Key_A, Qt::ControlModifier, "\x01");
  QApplication::clipboard()->clear();
  Press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03");
  const QString all = QApplication::clipboard()->text();
  EXPECT_TRUE(all.startsWith("h1\nh2\n"));
  EXPECT_TRUE(all.endsWith("\nlast"));
  // 30 history rows and 24 screen rows make 54 lines, hence 53 breaks.
  EXPECT_EQ(all.count('\n'), kept + 23);

  // Closed and reopened without history: no bar, no scrolling.
  CloseSelectCopy(memo, form->Panel1);
  HistoryClear();
  Item8Click(memo);
  QApplication::processEvents();  // the bar shows or hides on a queued call
  EXPECT_EQ(bar->maximum(), 0);
  EXPECT_FALSE(bar->isVisibleTo(memo));
  // With the bar gone the viewport gets column 80 back.
  EXPECT_EQ(memo->viewport()->geometry(), memo->rect());
}

TEST_F(SelectCopyView, InstallingTwiceActsOnce) {
  // SetUp has already installed the view on this memo, so this is the second time; opening,
  // closing and reopening must work as after one.
  InstallSelectCopyView(memo, form->Panel1);
  Item8Click(memo);
  Press(Qt::Key_Escape);
  Release(Qt::Key_Escape);
  EXPECT_FALSE(SelectCopyOpen());
  // Reopened, it shows the screen as it is now.
  PutRow(3, "later");
  Item8Click(memo);
  // The text is built anew at each opening, so a row written while the view was closed is in it.
  EXPECT_EQ(memo->document()->findBlockByNumber(2).text(), "later");
}

}  // namespace
