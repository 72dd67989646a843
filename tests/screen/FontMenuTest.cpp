// The "screen font" menu with its real dialogs, answered the way a user
// would answer them.
#include "app/Settings.h"
#include "app/StartUp.h"
#include "screen/FontFaces.h"
#include "screen/FontMenu.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// What the user does in each of the three boxes; nullopt cancels it.
struct Answers {
  std::optional<QFont> font;
  std::optional<QString> width;
  std::optional<bool> oem;
};

// What the boxes showed.
struct Seen {
  int boxes = 0;
  QFont preset;
  QString widthTitle, widthPrompt, widthPreset;
  QString question;
  QMessageBox::StandardButtons buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers each modal box as it opens, from a timer of the box's own loop.
class User : public QObject {
 public:
  User(const Answers& a, Seen& s) : answers_(a), seen_(s) {
    // The menu call blocks in each dialog's own event loop, so this repeating timer is what gets a
    // turn while a box is open. It has to be running before the menu item is clicked.
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &User::Poll);
    timer_.start();
  }

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    // The timer goes on firing while a box is up or closing, so a box already handled is skipped
    // and is neither counted nor answered twice. The pointer is only compared with the active one.
    if (!w || w == last_) return;
    last_ = w;
    // Counted before the answer is given, so a box that gets cancelled is included.
    ++seen_.boxes;
    if (auto* d = qobject_cast<QFontDialog*>(w)) {
      // What the box offers has to be read first, because setting the answer overwrites it.
      seen_.preset = d->currentFont();
      if (!answers_.font) return d->reject();
      d->setCurrentFont(*answers_.font);
      d->accept();
    } else if (auto* d = qobject_cast<QInputDialog*>(w)) {
      seen_.widthTitle = d->windowTitle();
      seen_.widthPrompt = d->labelText();
      seen_.widthPreset = d->textValue();
      if (!answers_.width) return d->reject();
      d->setTextValue(*answers_.width);
      d->accept();
    } else if (auto* b = qobject_cast<QMessageBox*>(w)) {
      seen_.question = b->text();
      seen_.buttons = b->standardButtons();
      seen_.icon = b->icon();
      // Clicking the real button lets the message box report which one was chosen. An unset answer
      // clicks No.
      b->button(answers_.oem.value_or(false) ? QMessageBox::Yes : QMessageBox::No)->click();
    }
  }
  Answers answers_;
  // A reference to the caller's object, which must outlive this one; the results are read after
  // the User is gone.
  Seen& seen_;
  QTimer timer_;
  QWidget* last_ = nullptr;
};

class FontMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettingsKey();
    StartSession();
    // Entry 4 (Bm437 IBM VGA8) is the known starting font, which the cancelling cases expect to
    // find untouched.
    SelectBuiltinFont(4);
  }
  void TearDown() override { ClearSettingsKey(); }

  static bool Click(int tag, const Answers& answers, Seen& seen) {
    // Lives just as long as the menu call, so its timer stops before the caller looks at the
    // results.
    User user(answers, seen);
    return Item4Click(tag, nullptr);
  }
};

QFont Face(const char* face, int points, bool underline = false) {
  QFont f(face, points);
  f.setUnderline(underline);
  return f;
}

TEST_F(FontMenuTest, BuiltinEntriesNeedNoDialog) {
  Seen seen;
  EXPECT_TRUE(Click(5, {}, seen));
  EXPECT_EQ(seen.boxes, 0);
  EXPECT_EQ(FontIndex, 5);
  EXPECT_EQ(CellWidth, 9);
  EXPECT_EQ(ReadSettingInt("FontIndex"), 5);
}

TEST_F(FontMenuTest, ManualSelectionAsksThreeQuestionsAndApplies) {
  Seen seen;
  EXPECT_TRUE(Click(0, {Face("Bm437 IBM EGA9", 11), QString(" 12 "), true}, seen));
  EXPECT_EQ(seen.boxes, 3);
  // The font dialog starts from the current screen font, here entry 4 from SetUp.
  EXPECT_EQ(seen.preset.family(), "Bm437 IBM VGA8");
  EXPECT_EQ(seen.preset.pointSize(), 12);
  EXPECT_EQ(seen.widthTitle, "CELL WIDTH");
  EXPECT_EQ(seen.widthPrompt, "enter cell width (0=auto, or 8..32)");
  EXPECT_EQ(seen.widthPreset, "0");
  EXPECT_EQ(seen.question, "force codepage 437 (OEM/DOS) ?");
  EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(FontIndex, 0);
  EXPECT_EQ(ScreenFont.family(), "Bm437 IBM EGA9");
  EXPECT_EQ(ScreenCharset, OemCharset);
  EXPECT_EQ(CellWidth, 12);
  EXPECT_EQ(CellHeight, 14);
  // The fields are the quoted face, the character set (255 after Yes), the point size and the cell
  // width, with the blanks around the typed 12 gone.
  EXPECT_EQ(ReadSettingString("FontInfo"), "\"Bm437 IBM EGA9\", 255, 11, 12");
}

TEST_F(FontMenuTest, NoKeepsTheDialogsCharacterSetAndUnderlineAddsAPixel) {
  Seen seen;
  EXPECT_TRUE(Click(0, {Face("Bm437 IBM VGA9", 12, true), QString("0"), false}, seen));
  EXPECT_EQ(ScreenCharset, AnsiCharset);
  EXPECT_EQ(CellWidth, 9);
  // The face's 16 rows plus one for the underline.
  EXPECT_EQ(CellHeight, 17);
  EXPECT_FALSE(ScreenFont.underline());  // the style is not the screen font's
  // The width stored is the resolved 9, not the 0 that was typed.
  EXPECT_EQ(ReadSettingString("FontInfo"), "\"Bm437 IBM VGA9\", 0, 12, 9");
}

TEST_F(FontMenuTest, CancellingAnyBoxChangesNothing) {
  struct Case {
    const char* name;
    Answers answers;
    int boxes;
  };
  const Case kCases[] = {
      {"font dialog", {std::nullopt, QString("12"), true}, 1},
      {"width box", {Face("Bm437 IBM VGA9", 12), std::nullopt, true}, 2},
  };
  // The cases share one session without a reset, so each also depends on the one before having
  // changed nothing.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    EXPECT_FALSE(Click(0, c.answers, seen));
    EXPECT_EQ(seen.boxes, c.boxes);
    EXPECT_EQ(FontIndex, 4);
    EXPECT_EQ(ScreenFont.family(), "Bm437 IBM VGA8");
    EXPECT_FALSE(SettingsKeyExists());
  }
  // A width that is not a number stops silently after all three boxes.
  Seen seen;
  EXPECT_FALSE(Click(0, {Face("Bm437 IBM VGA9", 12), QString("wide"), true}, seen));
  EXPECT_EQ(seen.boxes, 3);
  EXPECT_EQ(FontIndex, 4);
  EXPECT_FALSE(SettingsKeyExists());
}

TEST_F(FontMenuTest, DialogOpensWithTheScreenFontInPointsWithoutStyle) {
  SelectBuiltinFont(9);  // the program's own "Terminal" is asked for in pixels
  QFont preset = FontDialogPreset();
  EXPECT_EQ(preset.family(), "Terminal");
  // Qt's pointSize() gives -1 for a font set in pixels, so 12 shows that the preset was converted.
  EXPECT_EQ(preset.pointSize(), 12);
  EXPECT_FALSE(preset.bold() || preset.italic() || preset.underline() || preset.strikeOut());
}

}  // namespace
