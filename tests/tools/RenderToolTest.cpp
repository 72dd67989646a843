// The render tool as a script uses it: the built program, run on small
// fixtures in a temporary folder.
#include "app/Settings.h"
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "services/Commands.h"
#include "services/LogFile.h"
#include "services/LogReplay.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>

// Readable failure messages: texts as quoted, escaped strings.
void PrintTo(const QByteArray& b, std::ostream* os) {
  *os << '"';
  for (const char c : b) {
    const auto u = uint8_t(c);
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') *os << c;
    else
      *os << "\\x"
          << "0123456789abcdef"[u >> 4] << "0123456789abcdef"[u & 15];
  }
  *os << '"';
}
void PrintTo(const QString& s, std::ostream* os) { PrintTo(s.toLatin1(), os); }

namespace {

struct ToolRun {
  int exitCode = -1;
  bool crashed = false;
  QByteArray out, err;
};

ToolRun RunTool(const QStringList& args, const QByteArray& stdinBytes = QByteArray()) {
  QProcess p;
  p.start(VANTREL_RENDER_TOOL, args);
  EXPECT_TRUE(p.waitForStarted(10000));
  p.write(stdinBytes);
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(60000));
  return {p.exitCode(), p.exitStatus() == QProcess::CrashExit, p.readAllStandardOutput(), p.readAllStandardError()};
}

class RenderTool : public ::testing::Test {
 protected:
  QTemporaryDir dir;

  QString Path(const QString& name) const { return dir.filePath(name); }
  QString Fixture(const QString& name, const QByteArray& bytes) const {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  QByteArray Slurp(const QString& name) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Runs the tool on one input and returns the --text output, checked for
  // its shape (24 rows of exactly 80 bytes, each ended by LF).
  QByteArray Text(const QByteArray& input, const QStringList& extra = {}) {
    const ToolRun r = RunTool(QStringList{"--text", Path("out.txt"), Fixture("in.bin", input)} << extra);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QByteArray text = Slurp("out.txt");
    EXPECT_EQ(text.size(), 24 * 81);
    for (int row = 0; row < 24 && text.size() == 24 * 81; ++row)
      EXPECT_EQ(text[row * 81 + 80], '\n') << "row " << row + 1;
    return text;
  }
  QJsonObject Json(const QByteArray& input, const QStringList& extra = {}) {
    const ToolRun r = RunTool(QStringList{"--json", Path("out.json"), Fixture("in.bin", input)} << extra);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Slurp("out.json"), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    return doc.object();
  }
};

QByteArray Row(const QByteArray& text, int row) { return text.mid((row - 1) * 81, 80); }
QByteArray Padded(const QByteArray& s) { return s + QByteArray(80 - s.size(), ' '); }
QString Latin1(const QByteArray& b) { return QString::fromLatin1(b); }

TEST_F(RenderTool, TextShowsWhatTheStreamWrote) {
  QByteArray eighty;
  for (int i = 0; i < 80; ++i) eighty += char('A' + i % 26);
  QByteArray thirty;
  for (int i = 1; i <= 30; ++i) thirty += "line " + QByteArray::number(i) + "\r\n";
  struct Case {
    const char* name;
    QByteArray input;
    std::vector<std::pair<int, QByteArray>> rows;  // row number, its text (padded to 80)
  } cases[] = {
      {"CR LF starts the next row", "hello\r\nworld", {{1, "hello"}, {2, "world"}, {3, ""}}},
      {"LF alone keeps the column", "ab\ncd", {{1, "ab"}, {2, "  cd"}}},
      {"the 81st character wraps", eighty + "xyz", {{1, eighty}, {2, "xyz"}}},
      {"exactly 80 characters leave the wrap pending", eighty + "\r\nnext", {{1, eighty}, {2, "next"}}},
      {"the bottom row scrolls the screen", thirty, {{1, "line 8"}, {23, "line 30"}, {24, ""}}},
      {"TAB goes to the next multiple of 8", "a\tb\tc", {{1, "a       b       c"}}},
      {"BS and CR overwrite", "abc\bX\rY", {{1, "YbX"}}},
      {"colours and erase leave only the text", "\x1b[31mred\x1b[0m \x1b[1;44mbold\x1b[2K", {{1, ""}}},
      {"cursor positioning", "\x1b[5;10Hhere\x1b[Hhome", {{1, "home"}, {5, "         here"}}},
      {"bytes above 127 are kept", "\xb0\xc9\xcd\xbb", {{1, "\xb0\xc9\xcd\xbb"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray text = Text(c.input);
    for (const auto& [row, expected] : c.rows) EXPECT_EQ(Row(text, row), Padded(expected)) << "row " << row;
  }
}

TEST_F(RenderTool, JsonReportsTheTerminalState) {
  const QJsonObject j = Json("\x1b[3;20r\x1b[1;4;33;44mAB\x1b[2m\x1b[7m\x1b[4h\x1b[?25l\x1b[?1000h\x1b[?1006h\xb0");
  const QJsonArray rows = j["rows"].toArray();
  ASSERT_EQ(rows.size(), 24);
  for (const auto& row : rows) EXPECT_EQ(row.toString().size(), 80);
  // DECSTBM homes the cursor; the three characters follow in row 1.
  EXPECT_EQ(rows[0].toString(), Latin1(Padded("AB\xb0")));
  EXPECT_EQ(j["cursorCol"].toInt(), 4);
  EXPECT_EQ(j["cursorRow"].toInt(), 1);
  EXPECT_EQ(j["marginTop"].toInt(), 3);
  EXPECT_EQ(j["marginBottom"].toInt(), 20);
  EXPECT_EQ(j["curFg"].toInt(), 3);
  EXPECT_EQ(j["curBg"].toInt(), 4);
  EXPECT_TRUE(j["bold"].toBool());
  EXPECT_TRUE(j["underline"].toBool());
  EXPECT_TRUE(j["dim"].toBool());
  EXPECT_TRUE(j["reverse"].toBool());
  EXPECT_TRUE(j["insertMode"].toBool());
  EXPECT_EQ(j["mouseMode"].toInt(), 0x0110);
  EXPECT_FALSE(j["cursorEnabled"].toBool());
  EXPECT_EQ(j["lastScreenChar"].toInt(), 0xb0);
  EXPECT_FALSE(j["gfxVisible"].toBool());
  EXPECT_EQ(j["replies"].toString(), "");
}

TEST_F(RenderTool, JsonStartsFromTheStartUpState) {
  const QJsonObject j = Json("");
  const struct {
    const char* key;
    int value;
  } numbers[] = {{"cursorCol", 1}, {"cursorRow", 1}, {"marginTop", 1},      {"marginBottom", 24}, {"curFg", 7},
                 {"curBg", 0},     {"mouseMode", 0}, {"lastScreenChar", 0}, {"gfxWidth", 640},    {"gfxHeight", 384}};
  for (const auto& n : numbers) EXPECT_EQ(j[n.key].toInt(-1), n.value) << n.key;
  for (const char* key : {"bold", "underline", "dim", "reverse", "insertMode", "gfxVisible"})
    EXPECT_EQ(j[key], QJsonValue(false)) << key;
  EXPECT_EQ(j["cursorEnabled"], QJsonValue(true));
  EXPECT_EQ(j["trace"], QJsonValue(QJsonArray()));
  EXPECT_EQ(j["rows"].toArray().size(), 24);
  EXPECT_EQ(j["rows"].toArray()[23].toString(), QString(80, ' '));
}

TEST_F(RenderTool, JsonTraceKeepsNumberingAndControlBytes) {
  // An accepted sequence, a failed one ended by CR, an accepted graphics
  // command, a failed one, and a failed sequence ended by a byte above 127:
  // the trace window is open from the start.
  const QJsonObject j = Json("\x1b[2J\x1b[1\r\x10PLOT 1 2\r\n\x10HELLO 1\r\x1b\xb0");
  const QJsonArray trace = j["trace"].toArray();
  ASSERT_EQ(trace.size(), 5);
  EXPECT_EQ(trace[0].toString(), "000001  PASS: <ESC>[2J");
  EXPECT_EQ(trace[1].toString(), "000002  FAIL: <ESC>[1\r");
  EXPECT_EQ(trace[2].toString(), "000003  PASS: <DLE>PLOT 1 2");
  EXPECT_EQ(trace[3].toString(), "000004  FAIL: <DLE>HELLO 1");
  EXPECT_EQ(trace[4].toString(), Latin1("000005  FAIL: <ESC>\xb0"));
  EXPECT_TRUE(j["gfxVisible"].toBool());
  // The failed texts reach the screen; the LF after the command is dropped.
  EXPECT_EQ(j["rows"].toArray()[0].toString(), Latin1(Padded("\xb0"
                                                             "ELLO 1")));
}

TEST_F(RenderTool, JsonTraceHoldsNoMoreThanTheWindowKeeps) {
  QByteArray flood;
  for (int i = 0; i < 1500; ++i) flood += "\x1b[m";
  const QJsonArray trace = Json(flood)["trace"].toArray();
  ASSERT_EQ(trace.size(), 1001);
  EXPECT_EQ(trace.last().toString(), "001500  PASS: <ESC>[m");
}

TEST_F(RenderTool, RepliesAreRecordedOnlyOnline) {
  struct Case {
    const char* name;
    QByteArray input;
    const char* online;  // the replies as text
  } cases[] = {
      {"cursor position report", "\x1b[12;40H\x1b[6n", "\x1b[12;40R"},
      {"report in the pending-wrap column", QByteArray(80, 'x') + "\x1b[6n", "\x1b[1;81R"},
      {"answerback", "\x05", "\x06"},
      {"graphics size query", "\x10?\r", "640, 384\r"},
      {"in stream order", "\x05\x1b[6n\x05", "\x06\x1b[1;1R\x06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Json(c.input, {"--online"})["replies"].toString(), QString(QByteArray(c.online).toHex()));
    EXPECT_EQ(Json(c.input)["replies"].toString(), "");
  }
}

TEST_F(RenderTool, OutputDoesNotDependOnTheChunkSize) {
  QByteArray stream = "\x1b[2J\x1b[1;1H\x1b[1;33;44mTitle\x1b[0m\r\n";
  for (int i = 0; i < 40; ++i) {
    stream += "\x1b[3" + QByteArray::number(i % 8) + "mline " + QByteArray::number(i) + "\t" + QByteArray(i * 3, '=') +
              "\r\n";
    if (i % 7 == 0) stream += "\x10LINE 0 " + QByteArray::number(i * 9) + " 639 383\r\n";
    if (i % 11 == 0) stream += "\x1b[5;10r\x1b[?25l\x1b[6n\x05\x1b[99;99H";
  }
  stream +=
      "\x1b[r\x10INK 0 255 0 3\r\n\x10"
      "ARC 100 100 300 300 0 90\r\n\x10"
      "FILL 5 5\r\n\x1b[20;70HEND\x1b[3";
  const QString input = Fixture("stream.bin", stream);
  QByteArray firstText, firstJson;
  QImage firstPng;
  for (const char* chunk : {"1", "7", "4096"}) {
    SCOPED_TRACE(chunk);
    const ToolRun r = RunTool(
        {"--online", "--chunk", chunk, "--text", Path("t"), "--json", Path("j"), "--png", Path("p.png"), input});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QImage png(Path("p.png"));
    ASSERT_FALSE(png.isNull());
    if (firstText.isNull()) {
      firstText = Slurp("t");
      firstJson = Slurp("j");
      firstPng = png;
      continue;
    }
    EXPECT_EQ(Slurp("t"), firstText);
    EXPECT_EQ(Slurp("j"), firstJson);
    EXPECT_TRUE(png == firstPng);
  }
  // Without a picture no font is loaded and no pixel made: the rest is the same.
  for (const char* chunk : {"1", "4096"}) {
    SCOPED_TRACE(chunk);
    const ToolRun r = RunTool({"--online", "--chunk", chunk, "--text", Path("t"), "--json", Path("j"), input});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(Slurp("t"), firstText);
    EXPECT_EQ(Slurp("j"), firstJson);
  }
}

// Each face's cell sizes both layers, so the graphics size and its reply
// are the same whether the face is loaded (a picture) or taken from its table.
TEST_F(RenderTool, EveryFaceGivesTheSameStateWithoutAPicture) {
  const QString input = Fixture("size.bin", "\x10?\r\x10LINE 0 0 5000 5000\r\nab\x1b[6n");
  for (int font = 1; font <= 7; ++font) {
    SCOPED_TRACE(font);
    const QStringList common{"--online", "--font", QString::number(font), "--json", Path("j"), input};
    ASSERT_EQ(RunTool(common + QStringList{"--png", Path("p.png")}).exitCode, 0);
    const QByteArray withPicture = Slurp("j");
    ASSERT_EQ(RunTool(common).exitCode, 0);
    EXPECT_EQ(Slurp("j"), withPicture);
    const QImage png(Path("p.png"));
    const QJsonObject j = QJsonDocument::fromJson(withPicture).object();
    EXPECT_EQ(j["gfxWidth"].toInt(), png.width());
    EXPECT_EQ(j["gfxHeight"].toInt(), png.height());
  }
}

// A session long enough for many drains of the largest chunk: text in all
// colours and styles, bytes above 127, regions that scroll, inserts and
// deletes, erases, and graphics drawn over the text.
QByteArray MixedSession(int bytes) {
  std::mt19937 rng(20251);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto num = [&](int lo, int hi) { return QByteArray::number(pick(lo, hi)); };
  QByteArray s;
  while (s.size() < bytes) {
    const int k = pick(0, 99);
    if (k < 40) {
      const int n = pick(1, 90);
      for (int i = 0; i < n; ++i) s += char(pick(0, 5) ? pick(0x20, 0x7e) : pick(0x80, 0xff));
      s += "\r\n";
    } else if (k < 55) {
      static const char* const sgr[] = {"0", "1", "2", "4", "7", "22", "24", "27"};
      s += "\x1b[" + QByteArray(sgr[pick(0, 7)]) + ";3" + num(0, 7) + ";4" + num(0, 7) + "m";
    } else if (k < 62) {
      const int top = pick(1, 20);
      s += "\x1b[" + QByteArray::number(top) + ";" + num(top + 1, 24) + "r\x1b[24;1H";
      for (int i = pick(1, 30); i > 0; --i) s += "scroll " + num(0, 999) + "\r\n";
      s += pick(0, 1) ? "\x1b[r"
                      : "\x1bM\x1bM\x1b"
                        "D";
    } else if (k < 72) {
      s += "\x1b[" + num(1, 24) + ";" + num(1, 80) + "H";
      static const char* const edit[] = {"\x1b[K",
                                         "\x1b[1K",
                                         "\x1b[2K",
                                         "\x1b[J",
                                         "\x1b[3P",
                                         "\x1b[2L",
                                         "\x1b[M",
                                         "\x1b[4hINS\xdb\xb1\x1b[4l",
                                         "\x1b[5C\x1b[2Ax",
                                         "\x1b"
                                         "7\x1b[1;1Hsave\x1b"
                                         "8"};
      s += edit[pick(0, 9)];
    } else if (k < 80) {
      // Thin strokes, so that most of the text stays in sight.
      static const char* const gfx[] = {"LINE", "PLOT", "INK", "ARC", "CLEAR", "MOVETO", "DRAWTO"};
      const int g = pick(0, 6);
      s += "\x10" + QByteArray(gfx[g]);
      switch (g) {
        case 0: s += " " + num(0, 719) + " " + num(0, 383) + " " + num(0, 719) + " " + num(0, 383); break;
        case 1:
        case 5:
        case 6: s += " " + num(0, 719) + " " + num(0, 383); break;
        case 2: s += " " + num(0, 255) + " " + num(0, 255) + " " + num(0, 255) + " 1"; break;
        case 3:
          s += " " + num(0, 700) + " " + num(0, 370) + " " + num(0, 700) + " " + num(0, 370) + " " + num(0, 359) + " " +
               num(0, 359);
          break;
        case 4: s += " " + num(0, 600) + " " + num(0, 300) + " " + num(1, 200) + " " + num(1, 100); break;
      }
      s += "\r\n";
    } else if (k < 99) {
      s += "\x1b[" + num(1, 24) + ";1H";
    } else {
      s += pick(0, 1) ? "\x1b[2J"
                      : "\x10"
                        "CLEAR 0 0 720 384\r\n";
    }
  }
  return s;
}

// The picture as the naive path draws it (a drawText per character, pixels
// moved on every scroll) after the whole stream: the reference the tool's
// picture, drawn once at the end, must match.
QImage NaivePicture(const QByteArray& stream, int font) {
  StartSession({.font = font});
  NaiveDrawing = true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.constData());
  for (qsizetype at = 0; at < stream.size(); at += RingSize - 1) {
    RingPutBytes(bytes + at, int(std::min<qsizetype>(RingSize - 1, stream.size() - at)));
    DrainRing(-1);
  }
  const QImage picture = ComposeScreen().convertToFormat(QImage::Format_RGB32);
  CoreShutDown();
  ResetAll();
  return picture;
}

TEST_F(RenderTool, PngAfterManySmallChunksIsThePictureOfTheWholeStream) {
  const QByteArray stream = MixedSession(300000);
  const QString input = Fixture("session.bin", stream);
  for (const int font : {5, 1}) {
    SCOPED_TRACE(font);
    const QImage reference = NaivePicture(stream, font);
    ASSERT_FALSE(reference.isNull());
    for (const char* chunk : {"1", "4096", "65535"}) {
      SCOPED_TRACE(chunk);
      const ToolRun r = RunTool({"--font", QString::number(font), "--chunk", chunk, "--png", Path("p.png"), input});
      ASSERT_EQ(r.exitCode, 0) << r.err.constData();
      const QImage png = QImage(Path("p.png")).convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(png.size(), reference.size());
      EXPECT_TRUE(png == reference);
    }
  }
}

TEST_F(RenderTool, NoTraceLeavesTheTraceEmptyAndTheScreenAlone) {
  const QByteArray stream = "\x1b[2J\x1b[3;5HAB\x1b[1\r\x10PLOT 1 2\r\n\x10HELLO 1\r\x1b[31mred\x1b[6n\x05";
  const QJsonObject open = Json(stream, {"--online"});
  QJsonObject closed = Json(stream, {"--online", "--no-trace"});
  EXPECT_EQ(open["trace"].toArray().size(), 7);
  EXPECT_EQ(closed["trace"], QJsonValue(QJsonArray()));
  // Everything else is as with the trace open.
  closed["trace"] = open["trace"];
  EXPECT_EQ(closed, open);
}

TEST_F(RenderTool, JsonStringsHoldEachByteAsItsLatin1Character) {
  // Rows: every byte the screen shows. Trace lines: a failed sequence ended
  // by each control byte, which the line carries as it is.
  QByteArray shown;
  for (int b = 0x20; b <= 0xff; ++b) shown += char(b);
  const QJsonArray rows = Json(shown)["rows"].toArray();
  ASSERT_EQ(rows.size(), 24);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(rows[r].toString(), Latin1(Padded(shown.mid(r * 80, 80)))) << "row " << r + 1;
  for (int b = 0; b < 0x20; ++b) {
    SCOPED_TRACE(b);
    const QByteArray failed = "\x1b[1" + QByteArray(1, char(b));
    const QJsonArray trace = Json(failed)["trace"].toArray();
    ASSERT_GE(trace.size(), 1);
    EXPECT_EQ(trace[0].toString(), Latin1("000001  FAIL: <ESC>[1" + QByteArray(1, char(b))));
  }
}

TEST_F(RenderTool, InputsAreJoinedInOrderAndStdinIsTheDefault) {
  // A sequence split across two files still works, and "-" reads stdin.
  const QString a = Fixture("a", "one\x1b[");
  const QString b = Fixture("b", "2;1Htwo");
  const ToolRun files = RunTool({"--text", "-", a, b, "-"}, "\x1b[3;1Hstdin");
  ASSERT_EQ(files.exitCode, 0) << files.err.constData();
  EXPECT_EQ(Row(files.out, 1), Padded("one"));
  EXPECT_EQ(Row(files.out, 2), Padded("two"));
  EXPECT_EQ(Row(files.out, 3), Padded("stdin"));
  // With no input and no output option: stdin in, text out.
  const ToolRun plain = RunTool({}, "plain");
  ASSERT_EQ(plain.exitCode, 0) << plain.err.constData();
  ASSERT_EQ(plain.out.size(), 24 * 81);
  EXPECT_EQ(Row(plain.out, 1), Padded("plain"));
}

TEST_F(RenderTool, BadArgumentsAndFilesFailWithAMessage) {
  const QString input = Fixture("in.bin", "x");
  struct Case {
    QStringList args;
    QByteArray message;  // a part of the message on stderr
    int exitCode;        // 2 arguments, 1 files
  } cases[] = {
      {{"--font", "0", input}, "--font", 2},
      {{"--font", "11", input}, "--font", 2},
      {{"--font", "four", input}, "--font", 2},
      {{"--font=-1", input}, "--font", 2},
      {{"--chunk", "0", input}, "--chunk", 2},
      {{"--chunk", "65536", input}, "--chunk", 2},
      {{"--chunk", "-3", input}, "--chunk", 2},
      {{"--json"}, "--json", 2},
      {{input, "--text"}, "--text", 2},
      {{"--png=", input}, "--png", 2},
      {{"--bogus", input}, "--bogus", 2},
      {{"-x", input}, "-x", 2},
      {{"--online=yes", input}, "--online", 2},
      {{"--no-trace=1", input}, "--no-trace", 2},
      {{"--trace", "--no-trace", input}, "--trace and --no-trace", 2},
      {{"--log"}, "--log", 2},
      {{"--log=", input}, "--log", 2},
      {{"--log", input, input}, "INPUT", 2},
      {{input, "--log", input}, "INPUT", 2},
      {{"--log", Path("missing.log")}, "missing.log", 1},
      {{Path("missing.bin")}, "missing.bin", 1},
      {{dir.path()}, dir.path().toLocal8Bit(), 1},
      {{"--text", Path("no/such/folder/out.txt"), input}, "out.txt", 1},
      {{"--png", Path("no/such/folder/out.png"), input}, "out.png", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.args.join(' ')));
    const ToolRun r = RunTool(c.args);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
  }
}

TEST_F(RenderTool, HelpAndVersionExitZeroOnStandardOutput) {
  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err.constData();
  for (const char* part : {"vantrel-render", "INPUT", "--font", "--online", "--chunk", "--no-trace", "--json", "--text",
                           "--png", "--bench", "--log", "--version"})
    EXPECT_TRUE(help.out.contains(part)) << part << " in " << help.out.constData();
  // Help wins over the rest of the line; nothing is read or written.
  const ToolRun withOthers = RunTool({"--text", Path("t"), "-h", Path("missing.bin")});
  EXPECT_EQ(withOthers.exitCode, 0) << withOthers.err.constData();
  EXPECT_EQ(withOthers.out, help.out);
  EXPECT_FALSE(QFile::exists(Path("t")));

  const ToolRun version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0) << version.err.constData();
  EXPECT_TRUE(QRegularExpression("^vantrel-render \\d+\\.\\d+(\\.\\d+)*\\n$")
                  .match(QString::fromLatin1(version.out))
                  .hasMatch())
      << version.out.constData();
}

TEST_F(RenderTool, PngIsTheScreenOfEachFont) {
  const struct {
    int font, cw, ch;
  } fonts[] = {{1, 8, 12}, {2, 8, 14}, {3, 9, 14}, {4, 8, 16},  {5, 9, 16},
               {6, 8, 16}, {7, 9, 16}, {8, 8, 12}, {9, 12, 16}, {10, 10, 18}};
  const QString input = Fixture("in.bin", "x");
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.font);
    const ToolRun r = RunTool({"--font", QString::number(f.font), "--png", Path("p.png"), input});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QImage png(Path("p.png"));
    EXPECT_EQ(png.size(), QSize(80 * f.cw, 24 * f.ch));
  }
}

TEST_F(RenderTool, PngShowsGraphicsOverTextWithBlackTransparent) {
  // Row 1 is four reverse-video spaces (cells filled white); a green pixel
  // is plotted in cell 2 and another in an empty cell; a black pixel of the
  // layer lets the white text show through.
  const ToolRun r =
      RunTool({"--font", "4", "--png", Path("p.png"),
               Fixture("in.bin", "\x1b[7m    \x10INK 0 255 0 1\r\n\x10PLOT 12 5\r\n\x10PLOT 100 100\r\n")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const QImage png = QImage(Path("p.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(png.size(), QSize(640, 384));
  EXPECT_EQ(png.pixel(12, 5), qRgb(0, 255, 0));     // graphics over text
  EXPECT_EQ(png.pixel(100, 100), qRgb(0, 255, 0));  // graphics over the background
  EXPECT_EQ(png.pixel(3, 3), qRgb(255, 255, 255));  // text under black graphics
  EXPECT_EQ(png.pixel(200, 200), qRgb(0, 0, 0));    // neither
}

TEST_F(RenderTool, StoredSettingsAreIgnored) {
  // The tool runs in this process's private settings folder; what a user
  // stored there must not change its start-up state.
  InitSettingsStore();
  WriteSettingInt("FontIndex", 5);
  WriteSettingInt("DefaultFG", 2);
  WriteSettingInt("DimOption", 2);
  const QJsonObject j = Json("\x1b[44m ");
  const ToolRun r = RunTool({"--png", Path("p.png"), Path("in.bin")});
  ClearSettingsKey();
  EXPECT_EQ(j["curFg"].toInt(), 7);
  EXPECT_EQ(j["gfxWidth"].toInt(), 640);
  EXPECT_EQ(j["gfxHeight"].toInt(), 384);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // Background 4 stays the normal blue: dimming is "enabled", not "bright #2".
  EXPECT_EQ(QImage(Path("p.png")).pixel(0, 0), qRgb(0, 0, 128));
}

TEST_F(RenderTool, BenchReportsThroughputOnStderrOnly) {
  const ToolRun r = RunTool({"--bench", Fixture("in.bin", QByteArray(10000, 'x'))});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(r.err.contains("10000 bytes")) << r.err.constData();
  EXPECT_TRUE(r.err.contains("MB/s")) << r.err.constData();
}

// What a host sent in one session, as the blocks the link handed on: the
// mixed session cut at random sizes (one byte to a few thousand), every byte
// value, and text that reads like the log's own spellings. Such text shares
// a block with control bytes only where the block's length tells the two
// apart: "<CR><LF>" printed before a real CR LF could not be told from it.
std::vector<QByteArray> SessionBlocks() {
  std::vector<QByteArray> blocks;
  const QByteArray mixed = MixedSession(60000);
  std::mt19937 rng(4242);
  for (qsizetype at = 0; at < mixed.size();) {
    const int k = std::uniform_int_distribution<int>(0, 19)(rng);
    const int n =
        k == 0 ? std::uniform_int_distribution<int>(256, 4000)(rng) : std::uniform_int_distribution<int>(1, 255)(rng);
    blocks.push_back(mixed.mid(at, n));
    at += n;
    if (k == 1) {
      static const char* const literal[] = {
          "<ESC>[2J\r\n",           "\x1b[1;1H<\x1b>\x1b[K", "PRINT \"<TAB><0C><1B>\"",
          "<CR>\x1b[7m<CR>\x1b[0m", "<ESC>[31m<ESC",         "> <BEL"};
      blocks.push_back(literal[std::uniform_int_distribution<int>(0, 5)(rng)]);
    }
  }
  QByteArray all(256, 0);
  for (int b = 0; b < 256; ++b) all[b] = char(b);
  blocks.insert(blocks.begin() + blocks.size() / 2, all);
  blocks.push_back("\x1b[12;30H\x1b[1;33m");
  blocks.push_back("<ESC> is ESC\r\n");
  blocks.push_back("\x1b[0m\x10LINE 0 0 639 383\r\n");
  return blocks;
}

TEST_F(RenderTool, LogReplayGivesTheScreenOfTheLoggedSession) {
  // The session as the window runs it: bytes in through the link's way in,
  // logged in the extended format, drained, sometimes several blocks at once.
  // Its first part goes to one log and the rest to another.
  const std::vector<QByteArray> blocks = SessionBlocks();
  StartSession({.font = 4});
  ExtendedLog = true;
  ASSERT_TRUE(OpenLogFile(Path("a.log"), false));
  std::mt19937 rng(17);
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i == blocks.size() / 3) {
      ASSERT_TRUE(OpenLogFile(Path("b.log"), false));
    }
    if (ReceiveRoom() < blocks[i].size()) DrainRing(-1);
    ReceivedFromHost(blocks[i].constData(), int(blocks[i].size()));
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) DrainRing(-1);
  }
  DrainRing(-1);
  ASSERT_TRUE(LoggingOn);  // no write failed
  CloseLogFile();
  FlushTextLayer();
  QStringList rows;
  for (int r = 0; r < ScreenRows; ++r)
    rows << QString::fromLatin1(reinterpret_cast<const char*>(ScreenChars) + r * ScreenCols, ScreenCols);
  const int col = CursorCol, row = CursorRow;
  const QImage picture = ComposeScreen().convertToFormat(QImage::Format_RGB32);
  CoreShutDown();
  ResetAll();
  ASSERT_FALSE(rows.join("").trimmed().isEmpty());
  const QByteArray whole = Slurp("a.log") + Slurp("b.log");
  Fixture("whole.log", whole);
  // The fixture's own premise: every block reads back as it was sent.
  QByteArray sent, decoded;
  for (const QByteArray& b : blocks) sent += b;
  ASSERT_TRUE(DecodeExtendedLog(whole, decoded));
  ASSERT_TRUE(decoded == sent);

  const std::pair<const char*, QStringList> runs[] = {
      {"two logs", {"--log", Path("a.log"), "--log", Path("b.log")}},
      {"one log, byte by byte", {"--log", Path("whole.log"), "--chunk", "1"}},
  };
  for (const auto& [name, logs] : runs) {
    SCOPED_TRACE(name);
    const ToolRun r = RunTool(QStringList{"--json", Path("j"), "--png", Path("p.png")} + logs);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject j = QJsonDocument::fromJson(Slurp("j")).object();
    const QJsonArray replayed = j["rows"].toArray();
    ASSERT_EQ(replayed.size(), ScreenRows);
    for (int r = 0; r < ScreenRows; ++r) EXPECT_EQ(replayed[r].toString(), rows[r]) << "row " << r + 1;
    EXPECT_EQ(j["cursorCol"].toInt(), col);
    EXPECT_EQ(j["cursorRow"].toInt(), row);
    const QImage png = QImage(Path("p.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(png.size(), picture.size());
    EXPECT_TRUE(png == picture);
  }
}

// The log carries the screen font: a session in a "Terminal" entry that
// chooses another font half way is replayed without --font in the fonts it
// had, the screen rebuilt where the font was chosen; --font keeps its own
// font and still rebuilds there.
TEST_F(RenderTool, LogReplayDrawsInTheSessionsFonts) {
  const std::vector<QByteArray> blocks = SessionBlocks();
  StartSession({.font = 9});
  SetExtendedLog(true);
  ASSERT_TRUE(OpenLogFile(Path("s.log"), false));
  QByteArray before;  // what the screen had at the font change
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i == blocks.size() / 2) {
      DrainRing(-1);
      before = QByteArray(reinterpret_cast<const char*>(ScreenChars), ScreenRows * ScreenCols);
      ChooseBuiltinFont(2);
    }
    ReceivedFromHost(blocks[i].constData(), int(blocks[i].size()));
    DrainRing(-1);
  }
  CloseLogFile();
  FlushTextLayer();
  const QImage picture = ComposeScreen().convertToFormat(QImage::Format_RGB32);
  CoreShutDown();
  ResetAll();
  ASSERT_EQ(picture.size(), QSize(640, 336));
  ASSERT_NE(before.trimmed(), QByteArray());
  const QByteArray log = Slurp("s.log");
  ASSERT_TRUE(log.startsWith("99h 01m 00s 0009ms   0 bytes\r\n\r\n\r\n")) << log.left(80).constData();
  ASSERT_TRUE(log.contains("\r\n\r\n99h 02m 00s 0002ms   0 bytes\r\n\r\n\r\n"));

  const ToolRun r = RunTool({"--png", Path("p.png"), "--log", Path("s.log")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_FALSE(r.err.contains("warning")) << r.err.constData();
  EXPECT_TRUE(QImage(Path("p.png")).convertToFormat(QImage::Format_RGB32) == picture);

  // The first half alone ends in entry 9 with what the screen had.
  const qsizetype change = log.indexOf("99h 02m");
  Fixture("half.log", log.left(change));
  const ToolRun half = RunTool({"--png", Path("h.png"), "--text", Path("h.txt"), "--log", Path("half.log")});
  ASSERT_EQ(half.exitCode, 0) << half.err.constData();
  EXPECT_EQ(QImage(Path("h.png")).size(), QSize(960, 384));
  QByteArray text = Slurp("h.txt");
  text.replace('\n', "");
  EXPECT_EQ(text, before);

  // --font decides the font; the screen is still rebuilt at the change.
  const ToolRun forced = RunTool({"--font", "4", "--png", Path("f.png"), "--log", Path("s.log")});
  ASSERT_EQ(forced.exitCode, 0) << forced.err.constData();
  EXPECT_EQ(QImage(Path("f.png")).size(), QSize(640, 384));
}

// Markers a reader does not know, setting blocks or marker lines, and a
// session font the tool cannot draw leave the bytes as they are; the
// manual font and the unknown marker line are named in warnings.
TEST_F(RenderTool, LogReplayOfOtherSettingsAndAManualFont) {
  const QByteArray log =
      "99h 01m 00s 0000ms   0 bytes\r\n\r\n\r\n"
      "10h 00m 00s 0001ms   3 bytes\r\nab<CR>\r\n\r\n"
      "99h 42m 00s 0007ms   0 bytes\r\n\r\n\r\n"
      "10h 00m 00s 0002ms   XYZ of a later program\r\n\r\n"
      "10h 00m 00s 0003ms   2 bytes\r\ncd\r\n\r\n";
  const QString file = Fixture("other.log", log);
  const ToolRun r = RunTool({"--log", file, "--json", "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const QJsonObject j = QJsonDocument::fromJson(r.out).object();
  EXPECT_EQ(j["rows"].toArray()[0].toString(), QString::fromLatin1(Padded("cd")));
  EXPECT_EQ(j["gfxHeight"].toInt(), 384);  // the default entry 4
  EXPECT_TRUE(r.err.contains((file + ":1: warning: the session's screen font is not a built-in entry").toLocal8Bit()))
      << r.err.constData();
  EXPECT_TRUE(r.err.contains((file + ":10: warning: marker XYZ of a later program not known; skipped").toLocal8Bit()))
      << r.err.constData();
  EXPECT_EQ(r.err.count("warning"), 2);
}

TEST_F(RenderTool, LogReplayReadsTheBlocksOnlyAndStandardInput) {
  // A sequence split across two blocks; the time stamps do not matter.
  const QByteArray log =
      "23h 59m 59s 0999ms   7 bytes\r\nab<ESC>[2;1\r\n\r\n"
      "00h 00m 00s 0000ms   8 bytes\r\nH<ESC>!<CR>\r\n\r\n";
  const ToolRun r = RunTool({"--log", "-", "--text", "-"}, log);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(Row(r.out, 1), Padded("ab"));
  EXPECT_EQ(Row(r.out, 2), Padded("<ESC>!"));
}

// A gap the terminal marked while logging: the replay goes on past it and
// says where it was, with the count.
TEST_F(RenderTool, LogReplaySkipsALossMarkerWithAWarning) {
  const QByteArray log =
      "10h 00m 00s 0001ms   3 bytes\r\nab<CR>\r\n\r\n"
      "10h 00m 00s 0002ms   LOST 4096 bytes\r\n\r\n"
      "10h 00m 00s 0003ms   2 bytes\r\ncd\r\n\r\n";
  const QString file = Fixture("gap.log", log);
  const ToolRun r = RunTool({"--log", file, "--text", "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(Row(r.out, 1), Padded("cd"));  // the CR took the cursor home; nothing of the gap shows
  const QByteArray warning = (file + ":4: warning: 4096 bytes").toLocal8Bit();
  const qsizetype at = r.err.indexOf(warning);
  ASSERT_GE(at, 0) << r.err.constData();
  EXPECT_TRUE(at == 0 || r.err[at - 1] == '\n');  // a line of its own
  EXPECT_EQ(r.err.indexOf(warning, at + 1), -1);
}

TEST_F(RenderTool, AMalformedLogIsAFileErrorNamingItsLine) {
  const QByteArray block = "01h 02m 03s 0004ms   3 bytes\r\nA<CR>B\r\n\r\n";
  const QString good = Fixture("good.log", block);
  struct Case {
    const char* name;
    QByteArray log;
    const char* where;  // the start of the message after the file name
  } cases[] = {
      {"plain text after a block", block + "READY\r\n", ":4: "},
      {"a count the line does not give", block + "01h 02m 03s 0005ms   4 bytes\r\nA<CR>B\r\n\r\n", ":5: "},
      {"a huge count", "01h 02m 03s 0004ms   4294967296999999 bytes\r\nAB\r\n\r\n", ":2: "},
      {"a truncated file", block + block.left(35), ":5: "},
      {"no empty line", block.left(block.size() - 2) + "x\r\n", ":3: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString bad = Fixture("bad.log", c.log);
    const ToolRun r = RunTool({"--log", good, "--log", bad, "--text", Path("t")});
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 1);
    // One line of its own, "FILE:LINE: what", as editors read it.
    const QByteArray start = (bad + c.where).toLocal8Bit();
    const qsizetype at = r.err.indexOf(start);
    ASSERT_GE(at, 0) << r.err.constData();
    EXPECT_TRUE(at == 0 || r.err[at - 1] == '\n');
    EXPECT_GT(r.err.indexOf('\n', at), at + start.size()) << "says what is wrong";
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(QFile::exists(Path("t")));
  }
}

}  // namespace

// The peak resident size of a running process in KB, from outside.
qint64 PeakRssKb(qint64 pid) {
  QFile f(QString("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// Inputs and logs are read in pieces as they arrive: a stream of hundreds of
// megabytes through a pipe leaves the tool's memory where a small one does,
// and the screen shows the stream's end.
TEST_F(RenderTool, AStreamOfAnySizeIsReadInPiecesWithFlatMemory) {
  // One megabyte of text lines, or of log blocks carrying the same lines.
  QByteArray text;
  for (int i = 0; text.size() < (1 << 20) - 100; ++i)
    text += "line " + QByteArray::number(i % 1000) + " of the flood\r\n";
  QByteArray log;
  for (qsizetype at = 0; at < text.size(); at += 4000) {
    const QByteArray block = text.mid(at, 4000);
    log += "00h 00m 01s 0000ms   " + QByteArray::number(block.size()) + " bytes\r\n" +
           QByteArray(block).replace("\r", "<CR>").replace("\n", "<LF>") + "\r\n\r\n";
  }
  const QByteArray last = "\x1b[2J\x1b[Hthe end\r\n";
  const QByteArray lastLog =
      "00h 00m 02s 0000ms   " + QByteArray::number(last.size()) + " bytes\r\n<ESC>[2J<ESC>[Hthe end<CR><LF>\r\n\r\n";
  struct Case {
    const char* name;
    QStringList args;
    const QByteArray* megabyte;
    QByteArray end;
    int megabytes;
  } cases[] = {
      {"input", {"--no-trace", "--text", "-"}, &text, last, 208},
      {"log", {"--no-trace", "--text", "-", "--log", "-"}, &log, lastLog, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess p;
    // AddressSanitizer would keep a quarter gigabyte of freed memory in
    // quarantine, which says nothing of what the tool holds.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":quarantine_size_mb=4");
    p.setProcessEnvironment(env);
    p.start(VANTREL_RENDER_TOOL, c.args);
    ASSERT_TRUE(p.waitForStarted(10000));
    for (int i = 0; i < c.megabytes; ++i) {
      p.write(*c.megabyte);
      while (p.bytesToWrite() > 0) ASSERT_TRUE(p.waitForBytesWritten(30000));
    }
    p.write(c.end);
    while (p.bytesToWrite() > 0) ASSERT_TRUE(p.waitForBytesWritten(30000));
    // Still running: it has not seen the end of its input yet.
    const qint64 peakKb = PeakRssKb(p.processId());
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(Row(out, 1), Padded("the end"));
    // Far below the stream's size: what the program itself needs, and room
    // (AddressSanitizer's shadow and allocator take more of it).
#ifdef _WIN32
    (void)peakKb;  // no /proc there: the stream's end is checked, the peak is not measured
#else
    EXPECT_GT(peakKb, 0);
#if defined(__SANITIZE_ADDRESS__)
    const qint64 boundKb = 128 * 1024;
#else
    const qint64 boundKb = 64 * 1024;
#endif
    EXPECT_LT(peakKb, boundKb) << "peak " << peakKb << " KB after " << c.megabytes << " MB";
#endif
  }
}

#ifdef Q_OS_LINUX
// Without --png the tool loads no GUI library at all: the dynamic loader's
// own list of what it would map (LD_TRACE_LOADED_OBJECTS, as ldd asks)
// holds QtCore and no QtGui, also indirectly; the pixel module that --png
// loads sits beside the tool and does hold QtGui.
TEST_F(RenderTool, WithoutAPictureNoGuiLibraryIsLoaded) {
  const auto loaded = [](const QString& program) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_TRACE_LOADED_OBJECTS", "1");
    p.setProcessEnvironment(env);
    p.start(program, {});
    EXPECT_TRUE(p.waitForFinished(30000));
    return p.readAllStandardOutput();
  };
  const QByteArray tool = loaded(VANTREL_RENDER_TOOL);
  EXPECT_TRUE(tool.contains("libQt6Core.so")) << tool.constData();
  EXPECT_FALSE(tool.contains("libQt6Gui.so")) << tool.constData();
  const QString module = QFileInfo(VANTREL_RENDER_TOOL).dir().filePath("vantrel-render-pixels.so");
  ASSERT_TRUE(QFileInfo::exists(module));
  QProcess ldd;
  ldd.start("ldd", {module});
  ASSERT_TRUE(ldd.waitForFinished(30000));
  EXPECT_TRUE(ldd.readAllStandardOutput().contains("libQt6Gui.so"));
}

// The tool alone, its module not beside it: text and JSON as always, and
// --png fails with a message that names the missing file.
TEST_F(RenderTool, APictureWithoutThePixelModuleFailsNamingIt) {
  const QString alone = Path("vantrel-render");
  ASSERT_TRUE(QFile::copy(VANTREL_RENDER_TOOL, alone));
  ASSERT_TRUE(QFile::setPermissions(alone, QFile::permissions(alone) | QFileDevice::ExeOwner));
  const QString input = Fixture("in.bin", "alone\x10?\r");
  QProcess p;
  p.start(alone, {"--online", "--json", Path("j"), input});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  const QByteArray aloneJson = Slurp("j");
  ASSERT_EQ(RunTool({"--online", "--json", Path("j"), input}).exitCode, 0);
  EXPECT_EQ(aloneJson, Slurp("j"));

  p.start(alone, {"--png", Path("p.png"), input});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  const QByteArray err = p.readAllStandardError();
  EXPECT_TRUE(err.contains(QFile::encodeName(Path("vantrel-render-pixels.so")))) << err.constData();
  EXPECT_FALSE(QFileInfo::exists(Path("p.png")));
}
#endif
