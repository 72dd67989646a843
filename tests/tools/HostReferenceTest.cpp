// The host programmer's reference, docs/host-reference.md, held to the
// program: its tables against the sets the two interpreters know, its
// examples against what bwBASIC prints for them, and its pictures against
// what the render tool draws from those bytes today. The page's own section
// "Reading this page" gives the markup read here.
#include "app/StartUp.h"
#include "gfx/DleCommands.h"
#include "screen/Drain.h"
#include "screen/Ring.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <span>

namespace {

// The graphics commands as the interpreter knows them: the one place that
// names the interpreter's table.
struct KnownCommand {
  QByteArray word;  // empty for the size query, which has only its letter
  char letter;
  int count;
  QByteArray names;  // its numbers' names, as the page writes them
};
QList<KnownCommand> KnownCommands() {
  size_t n = 0;
  const DleCommand* rows = DleCommands(&n);
  QList<KnownCommand> known;
  for (const DleCommand& c : std::span(rows, n)) known.append({c.word ? c.word : "", c.letter, c.count, c.names});
  return known;
}

const QString Docs = QStringLiteral(VANTREL_SOURCE_DIR "/docs");

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The cells of a table row "| a | b |"; none when the line is no row.
QList<QByteArray> RowCells(const QByteArray& line) {
  if (!line.startsWith("| ") || !line.endsWith(" |")) return {};
  QList<QByteArray> cells = line.mid(2, line.size() - 4).split('|');
  for (QByteArray& c : cells) c = c.trimmed();
  return cells;
}

// The texts in backticks in a cell.
QList<QByteArray> Spans(const QByteArray& cell) {
  QList<QByteArray> spans;
  const QList<QByteArray> parts = cell.split('`');
  for (int i = 1; i < parts.size(); i += 2) spans.append(parts[i]);
  return spans;
}

// A placeholder of a form: a word in lower case (n, row, x1).
bool IsPlaceholder(const QByteArray& token) { return !token.isEmpty() && token[0] >= 'a' && token[0] <= 'z'; }

// A documented sequence, read from its form "ESC [ row ; col H": the bytes
// to send with every placeholder left out (an empty field), and its parts.
struct Sequence {
  QByteArray form;
  bool control = false;  // ESC [ ... final, else ESC and one byte
  char last = 0;         // the final byte, or the second byte
  QByteArray params;     // the literal parameter text (mode texts)
  QByteArray bytes;
};

std::optional<Sequence> ParseSequence(const QByteArray& form) {
  const QList<QByteArray> t = form.split(' ');
  Sequence s;
  s.form = form;
  if (t.size() < 2 || t[0] != "ESC" || t.last().size() != 1) return std::nullopt;
  s.last = t.last()[0];
  s.control = t.size() > 2 && t[1] == "[";
  if (!s.control) {
    if (t.size() != 2) return std::nullopt;
  } else {
    for (int i = 2; i < t.size() - 1; ++i) {
      if (IsPlaceholder(t[i])) continue;
      if (!QRegularExpression("^[0-9;?]+$").match(QString::fromLatin1(t[i])).hasMatch()) return std::nullopt;
      s.params += t[i];
    }
  }
  s.bytes = "\x1b" + QByteArray(s.control ? "[" : "") + s.params + s.last;
  return s;
}

// A documented graphics command, from its form "DLE LINE x1 y1 x2 y2 CR"
// and the letter in the row's second cell.
struct Command {
  QByteArray form, word;
  char letter = 0;
  int count = 0;
  QByteArray names;  // the placeholders, parted by blanks
};

struct Example {
  QByteArray name, program, replies;
  bool picture = false;
};

struct Page {
  QList<Sequence> sequences;
  QList<QByteArray> badForms;  // beginning with ESC or DLE but not read
  QList<Command> commands;
  QList<QByteArray> commandExamples;  // named in the commands table
  QList<Example> examples;
  QList<QByteArray> badExamples;
};

QByteArray DecodeReplies(const QByteArray& text) {
  QByteArray out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
    } else if (text[i + 1] == 'e') {
      out += '\x1b', ++i;
    } else if (text[i + 1] == 'r') {
      out += '\r', ++i;
    } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
      out += char(text.mid(i + 2, 2).toInt(nullptr, 16)), i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

Page ReadPage() {
  Page page;
  const QList<QByteArray> lines = ReadFile(Docs + "/host-reference.md").split('\n');
  const QRegularExpression bytesLine(
      "^Bytes: \\[`host-reference/(\\w+)\\.bin`\\]\\(host-reference/\\1\\.bin\\); the terminal replies "
      "(nothing|`([^`]*)`)\\.$");
  for (int i = 0; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    if (line.startsWith("```basic ")) {
      Example e;
      e.name = line.mid(9);
      for (++i; i < lines.size() && lines[i] != "```"; ++i) e.program += lines[i] + '\n';
      for (++i; i < lines.size() && lines[i].isEmpty(); ++i) {}
      const auto m = bytesLine.match(QString::fromLatin1(i < lines.size() ? lines[i] : QByteArray()));
      if (!m.hasMatch() || m.captured(1).toLatin1() != e.name) {
        page.badExamples.append(e.name);
        continue;
      }
      e.replies = DecodeReplies(m.captured(3).toLatin1());
      for (int k = i + 1; k < lines.size() && k <= i + 2; ++k)
        if (lines[k].contains("(host-reference/" + e.name + ".png)")) e.picture = true;
      page.examples.append(e);
      continue;
    }
    const QList<QByteArray> cells = RowCells(line);
    if (cells.isEmpty()) continue;
    for (const QByteArray& form : Spans(cells[0])) {
      if (form.startsWith("ESC ")) {
        if (const std::optional<Sequence> s = ParseSequence(form)) page.sequences.append(*s);
        else page.badForms.append(form);
      } else if (form.startsWith("DLE ")) {
        const QList<QByteArray> t = form.split(' ');
        const QList<QByteArray> letter = cells.size() > 1 ? Spans(cells[1]) : QList<QByteArray>();
        bool placeholders = t.size() >= 3 && t.last() == "CR";
        for (int k = 2; placeholders && k < t.size() - 1; ++k) placeholders = IsPlaceholder(t[k]);
        if (!placeholders || letter.size() != 1 || letter[0].size() != 1) {
          page.badForms.append(form);
          continue;
        }
        page.commands.append({form, t[1], letter[0][0], int(t.size()) - 3, t.mid(2, t.size() - 3).join(' ')});
        const QList<QByteArray> example = Spans(cells.last());
        page.commandExamples.append(example.size() == 1 ? example[0] : QByteArray());
      }
    }
  }
  return page;
}

const Page& ThePage() {
  static const Page page = ReadPage();
  return page;
}

// The last trace line after the bytes went through the receive pipeline
// from the start-up state, without its number.
QByteArray TraceOf(const QByteArray& bytes) {
  StartSession();
  TraceVisible = true;
  RingPutBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
  DrainRing(-1);
  return TraceLines.empty() ? QByteArray() : TraceLines.back().mid(8);
}

TEST(HostReference, PageIsReadWhole) {
  const Page& page = ThePage();
  EXPECT_FALSE(page.sequences.isEmpty());
  EXPECT_FALSE(page.commands.isEmpty());
  EXPECT_FALSE(page.examples.isEmpty());
  for (const QByteArray& form : page.badForms)
    ADD_FAILURE() << "a form the page's markup does not allow: " << form.constData();
  for (const QByteArray& name : page.badExamples)
    ADD_FAILURE() << "example " << name.constData() << " has no \"Bytes:\" line right after its block";
}

TEST(HostReference, EverySequenceTheSetCarriesOutIsDocumented) {
  const Page& page = ThePage();
  auto documented = [&](bool control, char last, const QByteArray* params = nullptr) {
    for (const Sequence& s : page.sequences)
      if (s.control == control && s.last == last && (!params || s.params == *params)) return true;
    return false;
  };
  for (const char f : ControlSequenceFinals()) EXPECT_TRUE(documented(true, f)) << "ESC [ ... " << f;
  for (const char b : TwoByteSequenceSeconds()) EXPECT_TRUE(documented(false, b)) << "ESC " << b;
  for (const QByteArray& mode : ModeTexts()) {
    EXPECT_TRUE(documented(true, 'h', &mode)) << "ESC [ " << mode.constData() << " h";
    EXPECT_TRUE(documented(true, 'l', &mode)) << "ESC [ " << mode.constData() << " l";
  }
}

TEST(HostReference, EveryDocumentedSequenceIsInTheSetAndPasses) {
  const QByteArray finals = ControlSequenceFinals(), seconds = TwoByteSequenceSeconds();
  const QList<QByteArray> modes = ModeTexts();
  for (const Sequence& s : ThePage().sequences) {
    SCOPED_TRACE(s.form.constData());
    EXPECT_TRUE(s.control ? finals.contains(s.last) : seconds.contains(s.last));
    if (s.control && (s.last == 'h' || s.last == 'l')) {
      EXPECT_TRUE(modes.contains(s.params));
    }
    EXPECT_EQ(TraceOf(s.bytes), "PASS: <ESC>" + s.bytes.mid(1));
  }
}

TEST(HostReference, EveryGraphicsCommandIsDocumentedWithItsLetterAndNumbers) {
  const Page& page = ThePage();
  const QList<KnownCommand> known = KnownCommands();
  for (const KnownCommand& k : known) {
    const QByteArray word = k.word.isEmpty() ? QByteArray(1, k.letter) : k.word;
    bool found = false;
    for (const Command& c : page.commands) {
      if (c.word != word) continue;
      found = true;
      EXPECT_EQ(c.letter, k.letter) << c.form.constData();
      EXPECT_EQ(c.count, k.count) << c.form.constData();
      EXPECT_EQ(c.names, k.names) << c.form.constData();
    }
    EXPECT_TRUE(found) << "DLE " << word.constData();
  }
  for (const Command& c : page.commands) {
    SCOPED_TRACE(c.form.constData());
    bool found = false;
    for (const KnownCommand& k : known)
      found = found || (k.word.isEmpty() ? QByteArray(1, k.letter) : k.word) == c.word;
    EXPECT_TRUE(found) << "not a command of the interpreter";
    // Carried out by its word and by its letter, with a number for each of its numbers.
    QByteArray numbers;
    for (int i = 0; i < c.count; ++i) numbers += " 1";
    for (const QByteArray& word : {c.word, QByteArray(1, c.letter)})
      EXPECT_EQ(TraceOf("\x10" + word + numbers + "\r"), "PASS: <DLE>" + word + numbers);
  }
}

TEST(HostReference, EveryGraphicsCommandHasAnExampleWithAPicture) {
  const Page& page = ThePage();
  for (int i = 0; i < page.commands.size(); ++i) {
    SCOPED_TRACE(page.commands[i].form.constData());
    bool pictured = false;
    for (const Example& e : page.examples) pictured = pictured || (e.name == page.commandExamples[i] && e.picture);
    EXPECT_TRUE(pictured) << "its row names no example with a picture";
  }
}

TEST(HostReference, ExampleFilesAreTheExamplesOfThePage) {
  QSet<QString> expected;
  for (const Example& e : ThePage().examples) {
    expected << e.name + ".bin";
    if (e.picture) expected << e.name + ".png";
  }
  const QStringList present = QDir(Docs + "/host-reference").entryList(QDir::Files);
  for (const QString& f : present)
    EXPECT_TRUE(expected.contains(f)) << "no example of the page makes " << qPrintable(f);
  for (const QString& f : expected)
    EXPECT_TRUE(present.contains(f)) << "missing: docs/host-reference/" << qPrintable(f);
}

// The picture of each example is, byte for byte, what the render tool draws
// from the example's bytes in font 1, and the tool records the replies the
// page names.
TEST(HostReference, PicturesAreWhatTheRenderToolDrawsToday) {
  QTemporaryDir dir;
  for (const Example& e : ThePage().examples) {
    SCOPED_TRACE(e.name.constData());
    const QString bin = Docs + "/host-reference/" + e.name + ".bin";
    const QString png = dir.filePath(e.name + ".png"), json = dir.filePath(e.name + ".json");
    QProcess tool;
    tool.start(VANTREL_RENDER_TOOL, {"--font", "1", "--online", "--json", json, "--png", png, bin});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    const QJsonObject state = QJsonDocument::fromJson(ReadFile(json)).object();
    EXPECT_EQ(QByteArray::fromHex(state["replies"].toString().toLatin1()), e.replies);
    if (!e.picture) continue;
    const QByteArray stored = ReadFile(Docs + "/host-reference/" + e.name + ".png");
#ifdef Q_OS_WIN
    // Another PNG encoder there: the same pixels.
    EXPECT_TRUE(QImage::fromData(ReadFile(png)).convertToFormat(QImage::Format_RGB32) ==
                QImage::fromData(stored).convertToFormat(QImage::Format_RGB32));
#else
    EXPECT_TRUE(ReadFile(png) == stored) << "run tools/reference/make-pictures.sh";
#endif
  }
}

// What the demo host sends for a program: bwBASIC's output after its
// banner and before its prompt, every LF sent as CR LF by the pseudo
// terminal, given the terminal's replies as input (CR read as LF).
QByteArray HostBytes(const QString& bwbasic, const Example& e, QString& error) {
  QTemporaryDir dir;
  QFile program(dir.filePath(e.name + ".bas"));
  if (!program.open(QIODevice::WriteOnly) || program.write(e.program) != e.program.size())
    return error = "cannot write", QByteArray();
  program.close();
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.start(bwbasic, {e.name + ".bas"});
  QByteArray input = e.replies;
  input.replace('\r', '\n');
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) return error = "bwbasic did not end", QByteArray();
  QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
  if (lines.size() < 5 || !lines[0].contains("Bywater BASIC")) return error = "not bwBASIC's output", QByteArray();
  QByteArray text = lines.mid(4).join('\n');
  if (text.endsWith("bwBASIC: ")) text.chop(9);
  if (text.contains("ERROR")) error = "bwBASIC reports an error";
  return text.replace("\n", "\r\n");
}

TEST(HostReference, ExampleBytesAreWhatBwbasicPrintsForTheExample) {
  const QString bwbasic = QStandardPaths::findExecutable("bwbasic");
#ifdef Q_OS_LINUX
  ASSERT_FALSE(bwbasic.isEmpty()) << "bwbasic is needed (bash scripts/deps.sh)";
#else
  if (bwbasic.isEmpty()) GTEST_SKIP() << "no bwbasic here: the examples are checked on Linux";
#endif
  for (const Example& e : ThePage().examples) {
    SCOPED_TRACE(e.name.constData());
    QString error;
    const QByteArray bytes = HostBytes(bwbasic, e, error);
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error) << ": " << bytes.constData();
    EXPECT_TRUE(bytes == ReadFile(Docs + "/host-reference/" + e.name + ".bin"))
        << "run tools/reference/make-pictures.sh";
  }
}

}  // namespace
