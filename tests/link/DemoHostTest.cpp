// The demo host's programs (examples/*.bas) run in bwBASIC without error,
// and what they print is drawn by the terminal with every graphics command
// and escape sequence accepted.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// What bwBASIC prints for `program` given `input`, with LF made CR LF as the
// demo's pseudo terminal does.
QByteArray RunBasic(const QString& program, const QByteArray& input) {
  QTemporaryDir cwd;  // no profile.bas here
  QProcess basic;
  basic.setWorkingDirectory(cwd.path());
  basic.setProcessChannelMode(QProcess::MergedChannels);
  basic.start("bwbasic", {program});
  if (!basic.waitForStarted(10000)) return {};
  basic.write(input);
  basic.closeWriteChannel();
  if (!basic.waitForFinished(60000)) {
    basic.kill();
    basic.waitForFinished();
    return {};
  }
  QByteArray out = basic.readAll();
  out.replace("\n", "\r\n");
  return out;
}

QJsonObject Render(const QByteArray& bytes) {
  QProcess render;
  render.start(VANTREL_RENDER_TOOL, {"--online", "--json", "-", "-"});
  if (!render.waitForStarted(10000)) return {};
  render.write(bytes);
  render.closeWriteChannel();
  if (!render.waitForFinished(60000)) return {};
  return QJsonDocument::fromJson(render.readAllStandardOutput()).object();
}

TEST(DemoHost, ExamplesRunInBwBasicAndDrawWithoutAFailedCommand) {
#ifdef _WIN32
  GTEST_SKIP() << "bwbasic runs on the Linux side (scripts/windows.sh test connects the window to it)";
#endif
  ASSERT_FALSE(QStandardPaths::findExecutable("bwbasic").isEmpty())
      << "bwbasic is not installed (scripts/deps.sh installs it)";
  const struct {
    const char* file;
    QByteArray input;
    std::vector<QByteArray> printed;  // lines the program must print
    int row;                          // a screen row (1..24) and text on it
    QString text;
  } cases[] = {
      // The drawing programs ask the layer's size first (DLE ?) and scale a
      // 640 x 384 drawing to it.
      {"hello.bas",
       "640, 384\n",
       {"\x10?\r\n", "\x10INK 0 255 255 2\r\n",
        "\x10"
        "DRAWTO 400 232\r\n",
        "\x1b[37mHello, board\r\n"},
       13,
       "Vantrel + bwBASIC"},
      {"hello.bas",
       "640, 288\n",
       {"\x10"
        "DRAWTO 400 174\r\n",
        "\x10"
        "MOVETO 64 30\r\n"},
       13,
       "Vantrel + bwBASIC"},
      {"shapes.bas",
       "640, 384\n",
       {"\x10LINE 110 330 10 130\r\n",
        "\x10"
        "ARC 220 100 420 300 90 270\r\n",
        "\x10"
        "FILL 320 200\r\n",
        "\x10PLOT 638 ",
        "\x10"
        "DRAWTO 530 110\r\n"},
       9,
       "rings"},
      {"shapes.bas",
       "720, 288\n",
       {"\x10LINE 123 247 11 97\r\n", "\x10PLOT 717 ",
        "\x10"
        "CLEAR 0 0 719 287\r\n"},
       9,
       "rings"},
      {"scroll.bas",
       "640, 384\n",
       {"\x10SCROLL 0 160 639 223 -8 0\r\n",
        "\x10"
        "CLEAR 632 160 639 223\r\n"},
       1,
       "SCROLL"},
      {"scroll.bas",
       "720, 288\n",
       {"\x10SCROLL 0 120 719 167 -9 0\r\n",
        "\x10"
        "CLEAR 711 120 719 167\r\n"},
       1,
       "SCROLL"},
      // The replies to ESC [ 6 n and DLE ? as one line (see the program).
      {"cursor.bas",
       "\x1b[12;51R640, 384\n",
       {"\x1b[6n\x10?\r\n",
        "\x10"
        "ARC 380 152 428 216 0 0\r\n",
        "\x10"
        "DRAWTO 639 383\r\n"},
       16,
       "row 12 column 51"},
      {"profile.bas", "", {"RUN \"shapes.bas\""}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QByteArray out = RunBasic(QStringLiteral(VANTREL_SOURCE_DIR "/examples/") + c.file, c.input);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_FALSE(out.contains("ERROR")) << out.right(400).constData();
    for (const QByteArray& line : c.printed) EXPECT_TRUE(out.contains(line)) << line.constData();

    const QJsonObject state = Render(out);
    ASSERT_TRUE(state.contains("trace"));
    int passed = 0;
    for (const QJsonValue& line : state["trace"].toArray()) {
      EXPECT_FALSE(line.toString().contains("FAIL:")) << qPrintable(line.toString());
      passed += line.toString().contains("PASS:");
    }
    EXPECT_GT(passed, 0);
    if (c.row) {
      EXPECT_TRUE(state["rows"].toArray()[c.row - 1].toString().contains(c.text));
    }
  }
}

// The program's stand-in replies are the very bytes the terminal sends back
// for its requests at that point.
TEST(DemoHost, CursorExampleReadsTheRepliesTheTerminalGives) {
#ifdef _WIN32
  GTEST_SKIP() << "bwbasic runs on the Linux side (scripts/windows.sh test connects the window to it)";
#endif
  ASSERT_FALSE(QStandardPaths::findExecutable("bwbasic").isEmpty())
      << "bwbasic is not installed (scripts/deps.sh installs it)";
  const QByteArray replies = "\x1b[12;51R640, 384\r";
  QByteArray input = replies;
  input.replace('\r', '\n');  // the pseudo terminal makes the CR an LF
  const QByteArray out = RunBasic(QStringLiteral(VANTREL_SOURCE_DIR "/examples/cursor.bas"), input);
  const qsizetype asked = out.indexOf("\x10?\r\n");
  ASSERT_GT(asked, 0);
  const QJsonObject state = Render(out.left(asked + 4));
  EXPECT_EQ(state["replies"].toString().toLatin1(), replies.toHex());
}

}  // namespace
