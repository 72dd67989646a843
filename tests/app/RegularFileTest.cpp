// Files the user names (log, paste) or that sit beside the program (the
// palette) are opened so that a FIFO never blocks the program and a device
// never streams into it without end.
#include "app/RegularFile.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "input/Paste.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "services/LogFile.h"
#include "services/ScreenPicture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    ASSERT_TRUE(dir.isValid());
    fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    zero = dir.filePath("zero.PAL");
    ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
  }
  void TearDown() override { ResetAll(); }

  // Runs `open` with a deadline; if it blocks, the FIFO's other end is
  // opened so the thread can finish, and the case fails.
  bool Within(const std::function<bool()>& open, const char* what) {
    auto result = std::async(std::launch::async, open);
    if (result.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      // Both ends for a moment: a blocked open goes on, and a read then
      // ends at the end of the FIFO.
      const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::close(fd);
      result.wait();
      ADD_FAILURE() << what << " blocked";
      return false;
    }
    return result.get();
  }

  QTemporaryDir dir;
  QString fifo, zero;
};

TEST_F(RegularFileTest, FifosAndDevicesAreRefusedWithoutBlocking) {
  const struct {
    const char* name;
    bool fifo;  // else the symlink to /dev/zero
  } kinds[] = {{"FIFO", true}, {"symlink to /dev/zero", false}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const QString path = k.fifo ? fifo : zero;
    EXPECT_FALSE(Within([&] { return PasteFromFile(path); }, "paste"));
    EXPECT_FALSE(PasteInProgress());

    PendingMessage.clear();
    EXPECT_FALSE(Within([&] { return LoadPalette(path); }, "palette"));
    EXPECT_TRUE(PendingMessage.contains("Error reading .PAL file"));

    QByteArray bytes;
    EXPECT_FALSE(Within([&] { return ReadRegularFile(path, 1 << 20, bytes); }, "read"));
    EXPECT_TRUE(bytes.isEmpty());
  }
  // A log onto a FIFO would block at open and then feed whoever reads it.
  EXPECT_FALSE(Within([&] { return OpenLogFile(fifo, false); }, "log"));
  EXPECT_FALSE(LoggingOn);
  EXPECT_FALSE(Within([&] { return OpenLogFile(fifo, true); }, "log append"));
  EXPECT_FALSE(Within([&] { return OpenLogFile(dir.path(), false); }, "log onto a folder"));
}

// The screen picture replaces only a regular file: onto a FIFO (read or
// not) or a link to a device nothing is written and nothing blocks.
TEST_F(RegularFileTest, ThePictureIsWrittenOnlyOntoARegularFile) {
  const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(Within([&] { return SaveScreenPicture(fifo); }, "picture onto a FIFO that is read"));
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "the picture went into the FIFO";
  ::close(reader);
  EXPECT_FALSE(Within([&] { return SaveScreenPicture(fifo); }, "picture onto a FIFO"));
  EXPECT_FALSE(Within([&] { return SaveScreenPicture(zero); }, "picture onto a link to /dev/zero"));
  EXPECT_EQ(QFile::symLinkTarget(zero), "/dev/zero");
  struct stat st;
  ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // A regular file, or none, takes the picture; nothing is left beside it.
  const QString png = dir.filePath("screen.png");
  ASSERT_TRUE(SaveScreenPicture(png));
  ASSERT_TRUE(SaveScreenPicture(png));
  QByteArray bytes;
  ASSERT_TRUE(ReadRegularFile(png, 1 << 20, bytes));
  EXPECT_TRUE(bytes.startsWith("\x89PNG"));
  EXPECT_EQ(QDir(dir.path()).entryList({"screen.png?*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A settings file that is a FIFO reads as empty at once, says so once on
// standard error, and is not replaced by a write; a regular file or none is.
TEST_F(RegularFileTest, ASettingsFileThatIsNotARegularFileReadsAsEmptyAndStays) {
  const QString store = SettingsFileName();  // the tests' own, put back at the end
  testing::internal::CaptureStderr();
  UseSettingsFile(fifo);
  std::optional<int> value = 1;
  EXPECT_FALSE(Within(
      [&] {
        value = ReadSettingInt("FontIndex");
        return value.has_value();
      },
      "settings read"));
  EXPECT_FALSE(value.has_value());
  EXPECT_FALSE(Within(
      [&] {
        WriteSettingInt("FontIndex", 3);
        WriteSettingString("LastNetwork", "127.0.0.1:23");
        DeleteSetting("FontIndex");
        ClearSettingsKey();
        return false;
      },
      "settings write"));
  EXPECT_FALSE(SettingsKeyExists());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(QFile::encodeName(fifo).toStdString()), std::string::npos) << said;
  struct stat st;
  ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
  // Through a link to a device as well; a regular file (or none) is the store.
  UseSettingsFile(zero);
  WriteSettingInt("FontIndex", 3);
  EXPECT_EQ(QFile::symLinkTarget(zero), "/dev/zero");
  const QString file = dir.filePath("Vantrel.settings");
  UseSettingsFile(file);
  WriteSettingInt("FontIndex", 3);
  EXPECT_EQ(ReadSettingInt("FontIndex"), 3);
  UseSettingsFile(store);
}

// The program itself with a FIFO at its settings file's name: it starts
// (and so ends on SIGTERM) instead of waiting for a writer.
TEST_F(RegularFileTest, TheProgramStartsWithAFifoForItsSettings) {
  QTemporaryDir config;
  ASSERT_TRUE(QDir(config.path()).mkpath("Osmwick"));
  ASSERT_EQ(mkfifo(QFile::encodeName(config.filePath("Osmwick/Vantrel.settings")).constData(), 0600), 0);
  QProcess app;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", config.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  app.setProcessEnvironment(env);
  app.start(VANTREL_APP, {});
  ASSERT_TRUE(app.waitForStarted(10000));
  QThread::msleep(1500);
  ASSERT_EQ(app.state(), QProcess::Running);
  ::kill(pid_t(app.processId()), SIGTERM);
  const bool ended = app.waitForFinished(5000);
  if (!ended) {
    app.kill();
    app.waitForFinished(5000);
  }
  EXPECT_TRUE(ended) << "the start was blocked";
  const QByteArray said = app.readAllStandardError();
  EXPECT_TRUE(said.contains("Vantrel.settings is not a regular file")) << said.constData();
  struct stat st;
  ASSERT_EQ(lstat(QFile::encodeName(config.filePath("Osmwick/Vantrel.settings")).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A replacement grows under NAME.part beside its name, or NAME.2.part when
// the first is someone's file, which stays; it takes the name only at Commit,
// and goes without one.
TEST_F(RegularFileTest, AReplacementGrowsBesideItsNameAndTakesItOnlyAtCommit) {
  const QString name = dir.filePath("prog.bas");
  {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    QFile user(name + ".part");
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("the user's");
  }
  {
    ReplacingFile file;
    ASSERT_EQ(file.Open(name), QString());
    EXPECT_EQ(file.TemporaryPath(), name + ".2.part");
    ASSERT_TRUE(file.Write("new"));
    QByteArray bytes;
    ASSERT_TRUE(ReadRegularFile(name + ".2.part", 100, bytes));
    EXPECT_EQ(bytes, "new");
    ASSERT_TRUE(ReadRegularFile(name, 100, bytes));
    EXPECT_EQ(bytes, "old");
  }  // dropped: the temporary file goes, the name keeps its file
  EXPECT_FALSE(QFile::exists(name + ".2.part"));
  ReplacingFile file;
  ASSERT_EQ(file.Open(name), QString());
  ASSERT_TRUE(file.Write("new"));
  ASSERT_TRUE(file.Commit());
  QByteArray bytes;
  ASSERT_TRUE(ReadRegularFile(name, 100, bytes));
  EXPECT_EQ(bytes, "new");
  ASSERT_TRUE(ReadRegularFile(name + ".part", 100, bytes));
  EXPECT_EQ(bytes, "the user's");
  EXPECT_EQ(QDir(dir.path()).entryList({"prog.bas*"}, QDir::Files), QStringList({"prog.bas", "prog.bas.part"}));
  EXPECT_EQ(file.Open(fifo), QStringLiteral("not a regular file"));
}

TEST_F(RegularFileTest, RegularFilesOpenAsBeforeAndWritesTruncateOnlyThem) {
  const QString path = dir.filePath("log.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
  }
  QFile f;
  ASSERT_TRUE(OpenRegularFile(f, path, QIODevice::WriteOnly | QIODevice::Append));
  f.write("+");
  f.close();
  QByteArray bytes;
  ASSERT_TRUE(ReadRegularFile(path, 100, bytes));
  EXPECT_EQ(bytes, "old contents+");
  ASSERT_TRUE(OpenRegularFile(f, path, QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("new");
  f.close();
  ASSERT_TRUE(ReadRegularFile(path, 100, bytes));
  EXPECT_EQ(bytes, "new");
  // A missing file is created; a device that takes writes is kept (a log
  // to /dev/null), and is not truncated.
  ASSERT_TRUE(OpenRegularFile(f, dir.filePath("new.txt"), QIODevice::WriteOnly | QIODevice::Truncate));
  f.close();
  EXPECT_TRUE(QFile::exists(dir.filePath("new.txt")));
  EXPECT_TRUE(OpenRegularFile(f, "/dev/null", QIODevice::WriteOnly | QIODevice::Truncate));
  f.close();
  EXPECT_FALSE(OpenRegularFile(f, dir.filePath("missing.txt"), QIODevice::ReadOnly));
}

TEST_F(RegularFileTest, ReadsAreBoundedBySize) {
  const QString path = dir.filePath("big.bas");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(PasteFileLimit + 1));  // sparse: costs no disk
  }
  QByteArray bytes;
  EXPECT_FALSE(ReadRegularFile(path, PasteFileLimit, bytes));
  EXPECT_TRUE(ReadRegularFile(path, PasteFileLimit + 1, bytes));
  EXPECT_EQ(bytes.size(), PasteFileLimit + 1);
  EXPECT_FALSE(PasteFromFile(path));

  const QString palette = dir.filePath("long.PAL");
  {
    QFile f(palette);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 16; ++i) f.write("1\n");
    ASSERT_TRUE(f.resize(PaletteFileLimit + 1));
  }
  PendingMessage.clear();
  EXPECT_FALSE(LoadPalette(palette));
  EXPECT_TRUE(PendingMessage.contains("Error reading .PAL file"));
}

// Under `ulimit -f` the log's write past the limit fails and logging stops,
// as on a full disk; the program goes on. Run in a child: the limit and the
// signal's disposition are the process's.
TEST_F(RegularFileTest, AFileSizeLimitStopsLoggingInsteadOfTheProgram) {
  const QString path = dir.filePath("limited.txt");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IgnoreFileSizeSignal();
    rlimit small{4096, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &small);
    if (!OpenLogFile(path, false)) _exit(2);
    ExtendedLog = true;
    const QByteArray block(1000, 'x');
    for (int i = 0; i < 20 && LoggingOn; ++i) LogBlock(block);
    _exit(LoggingOn ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(QFile(path).size(), 4096);
}

}  // namespace
