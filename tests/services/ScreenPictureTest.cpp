/*
 * Puts coloured text and a graphics line on the screen, then compares the composed picture with
 * what the save and copy commands produce. Host bytes go through the ring and are drained into the
 * layers before a test starts. The save dialog is replaced by a function that hands out queued
 * answers and records how it was called. Tests queue a path, run the command, then look at the
 * file on disk, the clipboard or the pending message.
 */
#include "app/Messages.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "gfx/GfxLayer.h"
#include "screen/Drain.h"
#include "screen/Ring.h"
#include "screen/TextPixels.h"
#include "services/ScreenPicture.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// These outlive a single test because they are globals, so SetUp empties them; a leftover answer
// would otherwise be handed to the next test's dialog.
QStringList Answers, Folders, Titles, Filters;
QString Answer(const QString& title, const QString& startFolder, const QString& filters) {
  Titles << title;
  Folders << startFolder;
  Filters << filters;
  // With no answer queued the null string plays the part of a cancelled dialog.
  return Answers.isEmpty() ? QString() : Answers.takeFirst();
}

class ScreenPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    ASSERT_TRUE(dir.isValid());
    Answers.clear();
    Folders.clear();
    Titles.clear();
    Filters.clear();
    Window.SaveFile = Answer;
    StartFolder = dir.filePath("start");
    // Text in colour and a graphics line over it.
    const QByteArray host =
        "\x1b[2J\x1b[1;33mHELLO\x1b[0m\r\n\x1b[44m blue \x1b[0m\r\n"
        "\x10INK 255 0 255 1\r\n\x10LINE 0 0 639 383\r\n";
    RingPutBytes(reinterpret_cast<const uint8_t*>(host.constData()), int(host.size()));
    DrainRing(-1);
    // Without a visible graphics layer the comparisons of the two layers would prove nothing, so
    // the test stops here.
    ASSERT_TRUE(GfxVisible);
  }
  void TearDown() override {
    StartFolder.clear();
    ResetAll();
  }
  // QImage equality also compares the pixel format, and a decoded PNG or a clipboard image may
  // come back in another one.
  static QImage Rgb(const QImage& i) { return i.convertToFormat(QImage::Format_RGB32); }
  QTemporaryDir dir;
};

TEST_F(ScreenPictureTest, BothLayersAtTheScreensSize) {
  const QImage picture = ScreenPicture();
  ASSERT_EQ(picture.size(), TextLayer.size());
  EXPECT_EQ(picture, ComposeScreen());
  // The graphics line is in it, over the text layer.
  EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0xFF00FFu);
  FlushTextLayer();
  EXPECT_NE(picture, TextLayer.convertToFormat(QImage::Format_RGB32));
  // A hidden layer is not shown, and so not in the picture.
  GfxVisible = false;
  EXPECT_EQ(ScreenPicture(), TextLayer.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ScreenPictureTest, SavedAsPngInTheLastPicturesFolder) {
  EXPECT_EQ(PictureDialogFolder(), StartFolder);
  // The folder has to exist first: saving into a missing one ends in a warning, as a later test
  // shows.
  QDir(dir.path()).mkdir("pictures");
  const QString first = dir.filePath("pictures/one.png");
  Answers << first;
  SavePictureCommand();
  EXPECT_EQ(Folders.value(0), StartFolder);
  EXPECT_EQ(Titles.value(0), "save screen as picture");
  EXPECT_EQ(Filters.value(0), "PNG Pictures (*.png)");
  ASSERT_TRUE(QFileInfo::exists(first));
  QImage read(first);
  EXPECT_EQ(QImageReader::imageFormat(first), "png");
  EXPECT_EQ(Rgb(read), ScreenPicture());
  // The next dialog starts where the last picture went; a cancel writes
  // nothing and keeps that folder.
  SavePictureCommand();
  EXPECT_EQ(Folders.value(1), dir.filePath("pictures"));
  // Still one file: the second command found no queued answer and was cancelled.
  EXPECT_EQ(QDir(dir.filePath("pictures")).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(PictureDialogFolder(), dir.filePath("pictures"));
  // A name typed without a suffix gets the PNG one.
  Answers << dir.filePath("pictures/two");
  SavePictureCommand();
  EXPECT_EQ(QImageReader::imageFormat(dir.filePath("pictures/two.png")), "png");
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("pictures/two")));
  EXPECT_TRUE(PendingMessage.isEmpty());
}

TEST_F(ScreenPictureTest, AFileThatCannotBeWrittenGivesAWarning) {
  // The parent folders were never created, so the file cannot be opened for writing.
  Answers << dir.filePath("no/such/folder/x.png");
  SavePictureCommand();
  EXPECT_TRUE(PendingMessage.startsWith("Could not write file:")) << PendingMessage.toStdString();
  EXPECT_TRUE(PendingMessage.contains("x.png"));
  EXPECT_EQ(PendingMessageType, MsgWarning);
}

TEST_F(ScreenPictureTest, CopiedToTheClipboardAsAnImage) {
  // Cleared first, so that an image left from earlier cannot satisfy the comparison.
  QGuiApplication::clipboard()->clear();
  CopyPictureCommand();
  EXPECT_EQ(Rgb(QGuiApplication::clipboard()->image()), ScreenPicture());
}

}  // namespace
