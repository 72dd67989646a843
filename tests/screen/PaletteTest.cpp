/*
 * Checks the loading of the 16 screen colours from a text file and the storing of the font colour
 * and dim choices. The file tests write a file, load it and compare Palette16 with Sample or,
 * after a refusal, with DefaultPalette; a refusal also leaves a warning that the first drain tick
 * hands out. The settings tests compare the running state with the stored values, and clear the
 * stored key before and after, so no choice reaches another test.
 */
#include "app/Settings.h"
#include "app/StartUp.h"
#include "screen/Drain.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Compared as a whole, so the padding blanks and the CR in the middle count.
const char* const PaletteWarning = "    Error reading .PAL file,   \r    using default VT palette    ";

using Colours = std::array<uint32_t, 16>;

Colours Current() {
  Colours c;
  for (int i = 0; i < 16; ++i) c[i] = Palette16[i];
  return c;
}

Colours Defaults() {
  Colours c;
  for (int i = 0; i < 16; ++i) c[i] = DefaultPalette[i];
  return c;
}

// All entries differ, so a swapped or shifted one shows. The cases below edit by position and rely
// on entry 1 being 1, entry 2 being 255 and entry 7 being 16777215.
const Colours Sample = {0,       1,        255,     65280,   16711680, 8421504, 12632256, 16777215,
                        1193046, 11259375, 3355443, 6710886, 10066329, 65535,   16776960, 16711935};

QByteArray Lines(const std::vector<QByteArray>& lines, const char* end = "\n") {
  QByteArray out;
  for (const QByteArray& l : lines) out += l + end;
  return out;
}

std::vector<QByteArray> Decimal() {
  std::vector<QByteArray> v;
  for (uint32_t c : Sample) v.push_back(QByteArray::number(c));
  return v;
}

std::vector<QByteArray> Hex(const char* prefix) {
  std::vector<QByteArray> v;
  // Only the digits are put in upper case, the prefix stays as given: 11259375 with 0x becomes
  // 0xABCDEF.
  for (uint32_t c : Sample) v.push_back(prefix + QByteArray::number(c, 16).toUpper());
  return v;
}

struct FileCase {
  const char* name;
  QByteArray content;
  bool valid;
  Colours expected;  // when valid
};

class PaletteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    ASSERT_TRUE(dir.isValid());
    // This only names the file; nothing exists there until a test creates it, which the
    // missing-file test relies on.
    path = dir.filePath("vantrel.PAL");
  }
  void Write(const QByteArray& content) {
    // The file closes when f goes out of scope, so the content is on disk before the test loads
    // it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }
  QTemporaryDir dir;
  QString path;
};

TEST_F(PaletteFile, FileCases) {
  std::vector<FileCase> cases;
  cases.push_back({"decimal", Lines(Decimal()), true, Sample});
  cases.push_back({"dollar hex", Lines(Hex("$")), true, Sample});
  cases.push_back({"0x hex", Lines(Hex("0x")), true, Sample});
  // Lowering the text also turns 0X into 0x, so the replace puts the capital X back.
  cases.push_back({"0X hex, lower case digits", Lines(Hex("0X")).toLower().replace("0x", "0X"), true, Sample});
  cases.push_back({"CR LF line ends", Lines(Decimal(), "\r\n"), true, Sample});
  cases.push_back({"CR line ends", Lines(Decimal(), "\r"), true, Sample});
  cases.push_back({"no line end after the last", Lines(Decimal()).chopped(1), true, Sample});
  {
    std::vector<QByteArray> v = Decimal();
    QByteArray spaced;
    for (const QByteArray& l : v) spaced += "\n" + l + "\n";  // one empty line before each entry
    cases.push_back({"single empty lines between entries", spaced, true, Sample});
    QByteArray doubled = Lines(v);
    // The first line feed ends the entry before, and the other two are the empty lines; one is
    // skipped, two in a row make the file invalid.
    doubled.replace("\n255\n", "\n\n\n255\n");
    cases.push_back({"two empty lines in a row", doubled, false, {}});
  }
  {
    std::vector<QByteArray> v = Decimal();
    v[7] = "16777215 bright white, the rest is a comment";
    cases.push_back({"blank starts a comment", Lines(v), true, Sample});
    v[7] = "16777215\tbright white";
    cases.push_back({"tab is no separator", Lines(v), false, {}});
    v[7] = " 16777215";
    cases.push_back({"line beginning with a blank", Lines(v), false, {}});
    v[7] = "12abc";
    cases.push_back({"not a number", Lines(v), false, {}});
    v[7] = "$";
    cases.push_back({"prefix without digits", Lines(v), false, {}});
    // The largest 32-bit value is 4294967295, so this must be refused rather than wrapped.
    v[7] = "99999999999";
    cases.push_back({"beyond 32 bits", Lines(v), false, {}});
  }
  {
    std::vector<QByteArray> v = Decimal();
    v.pop_back();
    cases.push_back({"15 lines", Lines(v), false, {}});
    v = Decimal();
    v.push_back("this 17th line is never read");
    cases.push_back({"17 lines", Lines(v), true, Sample});
  }
  {
    std::vector<QByteArray> v = Decimal();
    v[1] = "+1";
    v[7] = "-1";  // all 32 bits set; only the colour's 24 are kept
    // The sign comes before the prefix, and the result is again all bits set, cut to 0xFFFFFF. The
    // +1 above needs no change in expected, as that entry is 1 anyway.
    v[8] = "-$1";
    Colours expected = Sample;
    expected[7] = 0xFFFFFF;
    expected[8] = 0xFFFFFF;
    cases.push_back({"signs", Lines(v), true, expected});
    v = Decimal();
    // Cut to its low 24 bits, 0x1FF0000 leaves 0xFF0000.
    v[0] = "0x1FF0000";
    expected = Sample;
    expected[0] = 0xFF0000;
    cases.push_back({"bits above the colour are dropped", Lines(v), true, expected});
  }
  cases.push_back({"empty file", "", false, {}});
  {
    std::vector<QByteArray> v = Decimal();
    v[3] = QByteArray(5000, '7');
    cases.push_back({"a very long line", Lines(v), false, {}});
  }

  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Good and bad files are mixed, so a warning from one case must not be pending when the next
    // one checks for none.
    ResetAll();
    Write(c.content);
    Palette16[3] = 0x123456;  // anything loaded before is replaced
    EXPECT_EQ(LoadPalette(path), c.valid);
    if (c.valid) {
      EXPECT_EQ(Current(), c.expected);
      EXPECT_TRUE(PendingMessage.isEmpty());
    } else {
      // No entry read before the bad line may stay: a refused file gives all 16 defaults.
      EXPECT_EQ(Current(), Defaults());
      EXPECT_EQ(PendingMessage.toStdString(), PaletteWarning);
      EXPECT_EQ(PendingMessageType, 0);
    }
  }
}

TEST_F(PaletteFile, MissingFileIsNoError) {
  // Both a path with no file and an empty path count as success, with the default colours and no
  // message.
  EXPECT_TRUE(LoadPalette(path));
  EXPECT_TRUE(LoadPalette(QString()));
  EXPECT_EQ(Current(), Defaults());
  EXPECT_TRUE(PendingMessage.isEmpty());
}

TEST_F(PaletteFile, UnreadableFileWarns) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("vantrel.PAL"));  // exists, cannot be read as a file
  // Unlike a missing file, one that exists but cannot be read counts as a bad file.
  EXPECT_FALSE(LoadPalette(path));
  EXPECT_EQ(Current(), Defaults());
  EXPECT_EQ(PendingMessage.toStdString(), PaletteWarning);
}

TEST_F(PaletteFile, WarningIsShownOnceByTheFirstDrainTick) {
  std::vector<QByteArray> v = Decimal();
  v.pop_back();
  Write(Lines(v));
  StartSession({.paletteFile = path});
  QString text;
  // Starts at a value the message type does not have, so the 0 below proves that the step set it.
  int kind = -1;
  ASSERT_TRUE(DrainTickStep(text, kind));
  EXPECT_EQ(text.toStdString(), PaletteWarning);
  EXPECT_EQ(kind, 0);
  EXPECT_FALSE(DrainTickStep(text, kind));
}

// Only the last extension of the file name is replaced: vantrel.test.bin gives vantrel.test.PAL.
// The dot in the directory v.2 does not count, so .PAL is appended there.
TEST(PaletteFilePath, ReplacesOrAppendsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/vantrel/vantrel", "/opt/vantrel/vantrel.PAL"},   {"/opt/vantrel/Vantrel.exe", "/opt/vantrel/Vantrel.PAL"},
      {"/opt/v.2/vantrel", "/opt/v.2/vantrel.PAL"},           {"/opt/v/vantrel.test.bin", "/opt/v/vantrel.test.PAL"},
      {"C:/Programs/Vantrel.EXE", "C:/Programs/Vantrel.PAL"},
  };
  for (const auto& [program, pal] : cases) EXPECT_EQ(PaletteFilePath(program).toStdString(), pal);
}

class ColourChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSettingsStore();
    ClearSettingsKey();
    StartSession();
  }
  void TearDown() override { ClearSettingsKey(); }
};

TEST_F(ColourChoice, FontColourSetsStateAndIsStored) {
  ChooseFontColour(4);  // "Blue"
  EXPECT_EQ(DefaultFg, 4);
  EXPECT_EQ(CurFg, 4);
  EXPECT_EQ(ReadSettingInt("DefaultFG"), 4);
  // Valid choices run from 1 to 7. These lie outside, and a refused choice must leave the state
  // and the stored value at 4.
  for (int bad : {0, 8, -1}) {
    ChooseFontColour(bad);
    EXPECT_EQ(DefaultFg, 4);
    EXPECT_EQ(CurFg, 4);
    EXPECT_EQ(ReadSettingInt("DefaultFG"), 4);
  }
}

TEST_F(ColourChoice, DimOptionSetsStateAndIsStored) {
  ChooseDimOption(2);
  EXPECT_EQ(DimOption, 2);
  EXPECT_EQ(ReadSettingInt("DimOption"), 2);
  // 3 and -1 are the nearest values outside 0..2, and both leave the earlier 2 in place.
  ChooseDimOption(3);
  ChooseDimOption(-1);
  EXPECT_EQ(DimOption, 2);
  EXPECT_EQ(ReadSettingInt("DimOption"), 2);
}

TEST_F(ColourChoice, AfterClearingAChoiceRecreatesTheKeyWithOnlyItsValue) {
  ChooseDimOption(1);
  ClearSettingsKey();
  ChooseFontColour(2);
  // Reads the store through an object of its own; a DimOption surviving the clearing would appear
  // in the key list.
  QSettings s(SettingsFileName(), SettingsFormat());
  EXPECT_EQ(s.allKeys(), QStringList{"DefaultFG"});
  EXPECT_EQ(DimOption, 1);  // clearing changes nothing in the running program
}

TEST_F(ColourChoice, StartUpTakesOnlyValidStoredValues) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so each case can carry its own
    // way of filling the store.
    void (*store)();
    int fg, dim;
  };
  const Case cases[] = {
      {"nothing stored", [] {}, 7, 0},
      {"valid",
       [] {
         WriteSettingInt("DefaultFG", 3);
         WriteSettingInt("DimOption", 2);
       },
       3, 2},
      {"limits",
       [] {
         WriteSettingInt("DefaultFG", 1);
         WriteSettingInt("DimOption", 0);
       },
       1, 0},
      {"upper limits",
       [] {
         WriteSettingInt("DefaultFG", 7);
         WriteSettingInt("DimOption", 2);
       },
       7, 2},
      {"too low",
       [] {
         WriteSettingInt("DefaultFG", 0);
         WriteSettingInt("DimOption", -1);
       },
       7, 0},
      {"too high",
       [] {
         WriteSettingInt("DefaultFG", 8);
         WriteSettingInt("DimOption", 3);
       },
       7, 0},
      {"strings",
       [] {
         // Both texts spell numbers in range, yet are refused for being stored as strings, so the
         // defaults 7 and 0 apply.
         WriteSettingString("DefaultFG", "4");
         WriteSettingString("DimOption", "1");
       },
       7, 0},
      {"one bad, one good",
       [] {
         // Each value is judged alone: the bad colour falls back to 7 while the dim option 1 is
         // still taken.
         WriteSettingString("DefaultFG", "4");
         WriteSettingInt("DimOption", 1);
       },
       7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSettingsKey();
    c.store();
    // Every start must also put the defaults back first: the upper limits case leaves DimOption at
    // 2, and the next case expects 0.
    StartSession({.readSettings = true});
    EXPECT_EQ(DefaultFg, c.fg);
    EXPECT_EQ(CurFg, c.fg);
    EXPECT_EQ(DimOption, c.dim);
  }
}

}  // namespace
