// The trace window: its layout, opening and closing, the list following the
// trace model, the menu commands and the status line.
#include "app/StartUp.h"
#include "screen/TextLayer.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"
#include "vt/Unit2.h"
#include "vt/VtFilter.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// The session is started before the window is made, and the window is deleted before ResetAll, so
// each test gets a new TForm2 over a newly started trace model.
class TraceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    Form2 = new TForm2;
  }
  void TearDown() override {
    delete Form2;  // clears Form2 and TraceVisible
    ResetAll();
  }

  static QStringList ListLines() {
    QStringList lines;
    const QTextDocument* doc = Form2->RichEdit1->document();
    // An empty QTextDocument still has one block, which would otherwise be returned as one empty
    // line and never match an empty model.
    if (doc->isEmpty()) return lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
  }

  // What the list must show: the model, line for line.
  static QStringList ModelLines() {
    QStringList lines;
    for (const QByteArray& l : TraceLines) lines << TForm2::DisplayLine(l);
    return lines;
  }

  // Bytes go through the filter one at a time, as unsigned values, so those above 0x7F don't turn
  // negative. A literal argument ends at its first NUL; sequences containing one need an explicit
  // length.
  static void Feed(const QByteArray& bytes) {
    CountedString result;
    for (const char ch : bytes) VtFilter(uint8_t(ch), result);
  }
};

TEST_F(TraceWindowTest, LayoutOfTheWindow) {
  EXPECT_EQ(Form2->windowTitle(), "VT and GFX  Commands");
  EXPECT_EQ(Form2->Label1->size(), QSize(273, 13));
  EXPECT_EQ(Form2->Label1->pos(), QPoint(0, 0));
  EXPECT_EQ(Form2->RichEdit1->size(), QSize(273, 137));
  EXPECT_EQ(Form2->RichEdit1->pos(), QPoint(0, 15));
  EXPECT_EQ(Form2->minimumSize(), Form2->maximumSize()) << "the window must not be resizable";
  // The height follows from the parts: the list starts at 15 and is 137 high, which makes 152.
  EXPECT_EQ(Form2->size(), QSize(273, 152));
  EXPECT_EQ(Form2->Label1->font().family(), "Courier New");
  EXPECT_EQ(Form2->Label1->font().pointSize(), 8);
  EXPECT_TRUE(Form2->RichEdit1->isReadOnly());
  EXPECT_EQ(Form2->RichEdit1->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(Form2->RichEdit1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Form2->RichEdit1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  const Qt::WindowFlags flags = Form2->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  QStringList items;
  for (QAction* a : Form2->PopupMenu1->actions()) items << a->text();
  EXPECT_EQ(items, QStringList({"clear command list", "insert blank line", "copy to clipboard"}));
}

TEST_F(TraceWindowTest, OpensHiddenAndClosingOnlyHides) {
  EXPECT_FALSE(Form2->isVisible());
  EXPECT_FALSE(TraceVisible);
  // Sequences that arrive before the window is opened are neither listed nor counted, so the first
  // one after opening gets number 1.
  Feed("\x1b[2J");
  EXPECT_EQ(TraceCounter, 0);

  Item9Click();
  EXPECT_TRUE(Form2->isVisible());
  EXPECT_TRUE(TraceVisible);
  Feed("\x1b[2J");
  SyncTraceWindow();
  EXPECT_EQ(ListLines(), QStringList({"000001  PASS: <ESC>[2J"}));

  EXPECT_TRUE(Form2->close());
  EXPECT_FALSE(Form2->isVisible());
  EXPECT_FALSE(TraceVisible);
  EXPECT_NE(Form2, nullptr);
  // Fed while the window is closed, this leaves the counter at 1, and the sequence after reopening
  // becomes number 2 with no gap.
  Feed("\x1b[A");
  EXPECT_EQ(TraceCounter, 1);

  Item9Click();  // the list of earlier open periods is still there
  Feed("\x1b[B");
  SyncTraceWindow();
  EXPECT_EQ(ListLines(), QStringList({"000001  PASS: <ESC>[2J", "000002  PASS: <ESC>[B"}));
}

TEST_F(TraceWindowTest, WindowIsCentredOnTheScreen) {
  Item9Click();
  const QRect area = Form2->screen()->availableGeometry();
  const QPoint centre = Form2->geometry().center();
  // The tolerance of 2 pixels allows for integer rounding in both centre calculations.
  EXPECT_LE(std::abs(centre.x() - area.center().x()), 2);
  EXPECT_LE(std::abs(centre.y() - area.center().y()), 2);
}

// The model stores the raw byte and only DisplayLine turns it into hex. A raw line feed in the
// list could split one trace line over two rows and break the row-for-row match with the model.
TEST_F(TraceWindowTest, ControlBytesShowInOneRowAndTheModelKeepsThem) {
  Item9Click();
  Feed("\x1b[1\r");
  Feed("\x1b[5\n");
  Feed(QByteArray("\x1b[\0", 3));
  // The second ESC ends the first sequence as a failure and is itself the byte shown as <1B>.
  Feed("\x1b\x1b");
  SyncTraceWindow();
  const QStringList lines = ListLines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "000001  FAIL: <ESC>[1<0D>");
  EXPECT_EQ(lines[1], "000002  FAIL: <ESC>[5<0A>");
  EXPECT_EQ(lines[2], "000003  FAIL: <ESC>[<00>");
  EXPECT_EQ(lines[3], "000004  FAIL: <ESC><1B>");
  EXPECT_EQ(TraceLines[0], QByteArray("000001  FAIL: <ESC>[1\r"));
  // 0x7F and the C1 byte 0x85 become hex, while 0xE9 is shown as the Latin-1 character of that
  // code.
  EXPECT_EQ(TForm2::DisplayLine(QByteArray("A\x7f\x85\xe9~")), QString("A<7F><85>") + QChar(0xE9) + "~");
}

// The list follows the model through appends, trimming, clearing and
// separators, and ends up exactly as a fresh window would show it.
TEST_F(TraceWindowTest, ListFollowsTheModelIncrementally) {
  Item9Click();
  int n = 0;
  auto add = [&](int count) {
    for (int i = 0; i < count; ++i) AddTraceLine("PASS: <ESC>[" + QByteArray::number(++n) + "A");
  };
  // The first three steps fill the list to 1000, the next reaches 1001, and from then on each
  // added line trims one. The step of 1200 replaces more than the whole list between two syncs, so
  // no row already shown survives it.
  const int steps[] = {3, 0, 997, 1, 1, 2, 500, 1200, 1};
  for (const int count : steps) {
    add(count);
    SyncTraceWindow();
    ASSERT_EQ(ListLines(), ModelLines()) << "after adding " << count;
    ASSERT_LE(ListLines().size(), 1001);
  }
  // The menu handlers update the list themselves, so no SyncTraceWindow call is needed here. At
  // the bound this leaves 1003 lines; the next append trims them back.
  Form2->Item2Click();
  ASSERT_EQ(ListLines(), ModelLines());
  add(5);
  SyncTraceWindow();
  ASSERT_EQ(ListLines(), ModelLines());
  EXPECT_EQ(ListLines().size(), 1001);
  Form2->Item1Click();
  EXPECT_TRUE(ListLines().isEmpty());
  add(2);
  SyncTraceWindow();
  ASSERT_EQ(ListLines(), ModelLines());
  // The local n is not reset by the clear, so this also checks that numbering carried on.
  EXPECT_TRUE(ListLines().last().startsWith(QString::asprintf("%.6d  ", n)));
}

TEST_F(TraceWindowTest, AFloodIsShownOnceAndBounded) {
  Item9Click();
  for (int i = 0; i < 100000; ++i) AddTraceLine("PASS: <ESC>[m");
  SyncTraceWindow();
  EXPECT_EQ(Form2->RichEdit1->document()->blockCount(), 1001);
  EXPECT_EQ(ListLines().last(), "100000  PASS: <ESC>[m");
  // With 1001 rows kept, the first is number 100000 - 1000 = 99000.
  EXPECT_EQ(ListLines().first(), "099000  PASS: <ESC>[m");
  QScrollBar* bar = Form2->RichEdit1->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum()) << "scrolled to the last line";
}

TEST_F(TraceWindowTest, ClearKeepsTheNumbering) {
  Item9Click();
  Feed("\x1b[A\x1b[A");
  SyncTraceWindow();
  Form2->Item1Click();
  EXPECT_TRUE(ListLines().isEmpty());
  EXPECT_TRUE(TraceLines.empty());
  Feed("\x1b[B");
  SyncTraceWindow();
  EXPECT_EQ(ListLines(), QStringList({"000003  PASS: <ESC>[B"}));
}

TEST_F(TraceWindowTest, BlankLineAddsTwoUnnumberedLines) {
  Item9Click();
  Feed("\x1b[A");
  Form2->Item2Click();
  Feed("\x1b[B");
  SyncTraceWindow();
  EXPECT_EQ(ListLines(),
            QStringList({"000001  PASS: <ESC>[A", "________________________", "", "000002  PASS: <ESC>[B"}));
}

TEST_F(TraceWindowTest, CopyPutsTheListOnTheClipboardWithCrLf) {
  Item9Click();
  Feed("\x1b[A");
  Form2->Item2Click();
  Feed("\x1b(");
  // No sync ran after the last sequence, yet the copy must include it, so it can't rely on what
  // the list shows at that moment.
  Form2->Item3Click();
  EXPECT_EQ(QApplication::clipboard()->text(),
            "000001  PASS: <ESC>[A\r\n________________________\r\n\r\n000002  FAIL: <ESC>(");
}

TEST_F(TraceWindowTest, StatusLineIsRefreshedOnlyWhileShown) {
  // Nothing is written while the window is hidden, so the label is still empty.
  UpdateTraceStatus();
  EXPECT_EQ(Form2->Label1->text(), "");
  Item9Click();
  UpdateTraceStatus();
  EXPECT_EQ(Form2->Label1->text(), "FG=7 BG=0 TM=01 BM=24 ovr mouse=off");
  // In order: insert mode, VT200 tracking, URXVT encoding, foreground 2 on background 1, and
  // margins 3 to 9. Each changes one part of the text below.
  Feed("\x1b[4h\x1b[?1000h\x1b[?1015h\x1b[32;41m\x1b[3;9r");
  UpdateTraceStatus();
  EXPECT_EQ(Form2->Label1->text(), "FG=2 BG=1 TM=03 BM=09 ins VT200+URXVT");
  Form2->hide();
  // This resets the colours, so an unchanged label proves that hiding the window, without closing
  // it, already stops the refresh.
  Feed("\x1b[0m");
  UpdateTraceStatus();
  EXPECT_EQ(Form2->Label1->text(), "FG=2 BG=1 TM=03 BM=09 ins VT200+URXVT");
}

}  // namespace
