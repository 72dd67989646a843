// The table of DLE commands against the interpreter that reads it: every row
// is reached by its word and its letter, takes exactly its numbers, and has
// the pen and position effects its row gives.
#include "app/StartUp.h"
#include "gfx/DleCommands.h"
#include "gfx/GfxFilter.h"
#include "gfx/GfxLayer.h"
#include "link/LinkState.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

#include <set>

namespace {

QByteArray Replies;
bool CaptureReply(const QByteArray& bytes) {
  Replies += bytes;
  return true;
}

// What GfxFilter hands on: nothing for a command it carried out.
QByteArray Feed(const QByteArray& line) {
  QByteArray out;
  CountedString result;
  for (char c : "\x10" + line + "\r") {
    GfxFilter(uint8_t(c), result);
    out.append(reinterpret_cast<const char*>(result.bytes), result.len);
  }
  return out;
}

// Numbers a command of any row may take: small, distinct, on the layer.
QByteArray Numbers(int count) {
  QByteArray out;
  for (int k = 0; k < count; ++k) out += " " + QByteArray::number(3 + 2 * k);
  return out;
}

class DleCommandTable : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    Replies.clear();
    Links.SocketWrite = CaptureReply;
    LinkState = LinkNetwork;
  }
  void TearDown() override { ResetAll(); }
};

TEST_F(DleCommandTable, EveryRowIsReachedByItsWordAndLetterWithItsNumbers) {
  size_t count = 0;
  const DleCommand* rows = DleCommands(&count);
  ASSERT_GT(count, 0u);
  std::set<char> letters;
  std::set<QByteArray> words;
  std::set<int> draws;
  for (size_t i = 0; i < count; ++i) {
    const DleCommand& c = rows[i];
    SCOPED_TRACE(c.letter);
    EXPECT_TRUE(letters.insert(c.letter).second) << "letter twice";
    if (c.word) {
      EXPECT_TRUE(words.insert(c.word).second) << "word twice";
    }
    draws.insert(int(c.draw));
    ASSERT_LE(c.count, DleMaxNumbers);
    const QByteArray names(c.names);
    EXPECT_EQ(names.isEmpty() ? 0 : int(names.split(' ').size()), c.count) << c.names;
    if (c.movesTo >= 0) {
      EXPECT_LE(c.movesTo + 2, c.count);
    }
    QList<QByteArray> forms{QByteArray(1, c.letter), QByteArray(1, c.letter).toLower()};
    if (c.word)
      forms << c.word << QByteArray(c.word).toLower()
            << QByteArray(c.word).left(1) + QByteArray(c.word).mid(1).toLower();
    for (const QByteArray& form : forms) {
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(form.constData());
      EXPECT_EQ(FindDleCommand(bytes, int(form.size())), &c) << form.constData();
      SetUp();
      const QByteArray line = form + Numbers(c.count);
      EXPECT_EQ(Feed(line), QByteArray()) << line.constData();
      if (c.movesTo >= 0) {
        EXPECT_EQ(GfxPosX, 3 + 2 * c.movesTo) << line.constData();
        EXPECT_EQ(GfxPosY, 5 + 2 * c.movesTo) << line.constData();
      } else {
        EXPECT_EQ(GfxPosX, 0) << line.constData();
        EXPECT_EQ(GfxPosY, 0) << line.constData();
      }
      EXPECT_EQ(GfxPenColor == qRgb(3, 5, 7) && GfxPenWidth == 9, c.setsPen) << line.constData();
      EXPECT_EQ(!Replies.isEmpty(), c.repliesSize) << line.constData();
      if (c.count > 0) {
        const QByteArray shorter = form + Numbers(c.count - 1);
        EXPECT_EQ(Feed(shorter), "\x10" + shorter + "\r") << "one number short";
      }
    }
  }
  // Every drawing the pixel library has belongs to a row.
  for (int d = 0; d < int(DleDraw::Count); ++d) EXPECT_TRUE(draws.count(d)) << "DleDraw " << d << " unused";
  EXPECT_EQ(FindDleCommand(reinterpret_cast<const uint8_t*>("LINES"), 5), nullptr);
  EXPECT_EQ(FindDleCommand(reinterpret_cast<const uint8_t*>("X"), 1), nullptr);
}

}  // namespace
