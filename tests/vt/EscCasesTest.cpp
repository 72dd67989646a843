// Runs the escape sequence cases of tests/vt/cases/*.txt (the format is
// described in tests/vt/cases/README). Every case runs four ways: straight
// into VtFilter, and through the receive ring drained whole, byte by byte
// and in chunks of three, so each one also checks that a sequence may be
// split across reads and drain ticks.
#include "app/StartUp.h"
#include "gfx/GfxFilter.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/Scroll.h"
#include "screen/TextLayer.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"
#include "vt/VtFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The number is the 1-based line in the case file, so a failure can point at the exact step. The
// text has its outer blanks trimmed, and a step that needs a blank at the end of its bytes keeps
// it inside the quotes.
struct CaseLine {
  int number;
  QByteArray text;
};

// One "case" line and the steps up to the next one. The line number of the title also goes into
// the test name, which keeps two cases with the same title in one file apart.
struct Case {
  QString file;
  int line = 0;
  QByteArray title;
  std::vector<CaseLine> steps;
};

enum class FeedMode { Direct, RingWhole, RingBytes, RingChunks };

// These names end up both in failure messages and as the suffix of gtest names, so they must stay
// distinct and hold only letters, digits and underscores.
const char* ModeName(FeedMode m) {
  switch (m) {
    case FeedMode::Direct: return "direct";
    case FeedMode::RingWhole: return "ring";
    case FeedMode::RingBytes: return "bytewise";
    case FeedMode::RingChunks: return "chunks3";
  }
  return "?";
}

// ---- parsing ----

// One quoted string with \e \r \n \t \b \s \0 \\ \" and \xHH escapes.
bool Unescape(const QByteArray& in, int& pos, QByteArray& out, QString& error) {
  // pos must stand on the opening quote. On success it is left just behind the closing one, so
  // that ParseBytes can go on with the next piece.
  if (pos >= in.size() || in[pos] != '"') {
    error = "expected a quoted string";
    return false;
  }
  ++pos;
  while (pos < in.size() && in[pos] != '"') {
    char c = in[pos++];
    if (c != '\\') {
      out.append(c);
      continue;
    }
    // A backslash as the last character leaves the loop with pos at the end, which the check below
    // reports as an unterminated string.
    if (pos >= in.size()) break;
    c = in[pos++];
    switch (c) {
      case 'e': out.append('\x1b'); break;
      case 'r': out.append('\r'); break;
      case 'n': out.append('\n'); break;
      case 't': out.append('\t'); break;
      case 'b': out.append('\b'); break;
      case 's': out.append(' '); break;
      case '0': out.append('\0'); break;
      case '\\': out.append('\\'); break;
      case '"': out.append('"'); break;
      case 'x': {
        bool ok = false;
        // Two hex digits are needed: \x1b appends byte 27, while \x4 just before the closing quote
        // takes the quote as its second digit and fails.
        const int v = in.mid(pos, 2).toInt(&ok, 16);
        if (!ok) {
          error = "bad \\x escape";
          return false;
        }
        out.append(char(v));
        pos += 2;
        break;
      }
      default: error = QString("unknown escape \\%1").arg(c); return false;
    }
  }
  if (pos >= in.size()) {
    error = "unterminated string";
    return false;
  }
  // Steps over the closing quote.
  ++pos;
  return true;
}

// A byte argument: quoted strings, each optionally repeated as N*"...",
// concatenated.
bool ParseBytes(const QByteArray& in, int pos, QByteArray& out, QString& error) {
  // Each round reads one piece and appends it, so 2*"ab" "c" gives ababc. An argument that is
  // empty or missing succeeds with no bytes, which lets a step such as a bare "reply" state that
  // nothing was sent.
  for (;;) {
    while (pos < in.size() && in[pos] == ' ') ++pos;
    if (pos >= in.size()) return true;
    int repeat = 1;
    if (in[pos] >= '0' && in[pos] <= '9') {
      const int star = in.indexOf('*', pos);
      if (star < 0) {
        error = "expected N*\"...\"";
        return false;
      }
      repeat = in.mid(pos, star - pos).toInt();
      pos = star + 1;
    }
    QByteArray piece;
    if (!Unescape(in, pos, piece, error)) return false;
    for (int i = 0; i < repeat; ++i) out.append(piece);
  }
}

// Filled by LoadCases, which runs while the test parameters are being built and so outside any
// test that could fail. AreFoundAndEveryCaseHasSteps reports the entries later.
std::vector<std::string> LoadErrors;

std::vector<Case> LoadCases() {
  std::vector<Case> cases;
  QDir dir(QStringLiteral(VANTREL_SOURCE_DIR "/tests/vt/cases"));
  // Sorting by name gives the cases the same order whatever order the file system lists them in.
  for (const QString& name : dir.entryList({"*.txt"}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    int number = 0;
    while (!f.atEnd()) {
      QByteArray line = f.readLine();
      // Counted before blank lines and comments are skipped, so the numbers match what an editor
      // shows.
      ++number;
      while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
      const QByteArray trimmed = line.trimmed();
      if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
      if (trimmed.startsWith("case ")) {
        Case c;
        c.file = name;
        c.line = number;
        c.title = trimmed.mid(5);
        cases.push_back(c);
      } else if (!cases.empty()) {
        cases.back().steps.push_back({number, trimmed});
      } else {
        LoadErrors.push_back(name.toStdString() + ":" + std::to_string(number) + ": step before the first case");
      }
    }
  }
  return cases;
}

// Loads the files on the first call and keeps the one list. The tests refer to cases by index and
// Runner holds a reference into it, so the list must not change afterwards.
const std::vector<Case>& AllCases() {
  static const std::vector<Case> cases = LoadCases();
  return cases;
}

// ---- running ----

QByteArray Replies;
// Stands in for the socket write: it collects the bytes for the "reply" steps and returns true as
// if the write had succeeded.
bool RecordReply(const QByteArray& bytes) {
  Replies.append(bytes);
  return true;
}

// Rows count from 1 while ScreenChars is one flat array, so row 2 starts at offset ScreenCols. The
// row is not checked here and must lie in 1 to ScreenRows.
QByteArray ScreenRow(int row) {
  return QByteArray(reinterpret_cast<const char*>(ScreenChars) + (row - 1) * ScreenCols, ScreenCols);
}

// Lets a case give only the start of a row. Longer text is not cut, so in a "row" check it can
// never match.
QByteArray Padded(QByteArray text) {
  if (text.size() < ScreenCols) text.append(QByteArray(ScreenCols - text.size(), ' '));
  return text;
}

// Shows control bytes readably in failure messages.
std::string Visible(const QByteArray& bytes) {
  std::string s;
  for (const char ch : bytes) {
    const uint8_t b = uint8_t(ch);
    if (b == 0x1b) s += "\\e";
    else if (b == '\r') s += "\\r";
    else if (b == '\n') s += "\\n";
    else if (b < 0x20 || b >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      s += hex;
    } else s += char(b);
  }
  return s;
}

class Runner {
 public:
  Runner(const Case& c, FeedMode mode) : c_(c), mode_(mode) {}

  void Run() {
    // The session starts first, so that the trace and link settings below have the last word.
    // Replies is shared by all runs and has to be emptied for each.
    StartSession();
    TraceVisible = true;
    LinkState = LinkNetwork;
    Links.SocketWrite = RecordReply;
    Replies.clear();
    for (const CaseLine& step : c_.steps) {
      where_ = c_.file.toStdString() + ":" + std::to_string(step.number) + " [" + ModeName(mode_) + "] " +
               c_.title.toStdString();
      SCOPED_TRACE(where_);
      // Consecutive "trace" steps only collect expected lines. The first other step triggers the
      // comparison, before it runs, so that a following "feed" cannot add lines to the list being
      // checked.
      if (!step.text.startsWith("trace ")) CheckTrace();
      Step(step.text);
    }
    SCOPED_TRACE(where_);
    // Covers a case that ends with "trace" steps, since no later step would trigger the
    // comparison.
    CheckTrace();
  }

 private:
  // Also splits inside quoted strings, which does no harm because byte arguments are read from the
  // full text through After. Words missing at the end come back from value() as empty, and Number
  // then fails the test.
  static QList<QByteArray> Words(const QByteArray& text) { return text.split(' '); }

  // Where the byte argument starts: after the first n words.
  static int After(const QByteArray& text, int n) {
    // For row 5 "ab" and n = 2, pos goes from 0 to 4 to 6, the opening quote. If there are fewer
    // words, the end of the text is returned, which ParseBytes reads as no bytes.
    int pos = 0;
    for (int i = 0; i < n && pos >= 0; ++i) {
      pos = text.indexOf(' ', pos);
      if (pos >= 0) ++pos;
    }
    return pos < 0 ? int(text.size()) : pos;
  }

  static int Number(const QByteArray& word) {
    bool ok = false;
    // Takes decimal, or hex after 0x, so 0x0110 gives 272. A bad number records a failure and the
    // step carries on with 0.
    const int v = word.startsWith("0x") ? word.mid(2).toInt(&ok, 16) : word.toInt(&ok);
    EXPECT_TRUE(ok) << "not a number: " << word.toStdString();
    return v;
  }

  QByteArray Bytes(const QByteArray& text, int from) {
    QByteArray out;
    QString error;
    EXPECT_TRUE(ParseBytes(text, from, out, error)) << error.toStdString();
    return out;
  }

  void Feed(const QByteArray& bytes) {
    switch (mode_) {
      case FeedMode::Direct: {
        CountedString vt, gfx;
        for (const char ch : bytes) {
          VtFilter(uint8_t(ch), vt);
          // Captures what VtFilter hands on before GfxFilter sees it, for the "out" steps. The
          // same bytes then go on to the screen, so that screen checks work in this mode too.
          out_.append(reinterpret_cast<const char*>(vt.bytes), vt.len);
          for (int i = 0; i < vt.len; ++i) {
            GfxFilter(vt.bytes[i], gfx);
            for (int j = 0; j < gfx.len; ++j) PutChar(gfx.bytes[j]);
          }
        }
        break;
      }
      case FeedMode::RingWhole:
        RingPutBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
        DrainRing(-1);
        break;
      case FeedMode::RingBytes:
      case FeedMode::RingChunks: {
        const int chunk = mode_ == FeedMode::RingBytes ? 1 : 3;
        for (int i = 0; i < bytes.size(); i += chunk) {
          // The last chunk may be short: 7 bytes in chunks of three go in as 3, 3 and 1. Draining
          // after each chunk makes a sequence continue from the state the previous drain left.
          RingPutBytes(reinterpret_cast<const uint8_t*>(bytes.constData()) + i,
                       int(std::min<qsizetype>(chunk, bytes.size() - i)));
          DrainRing(-1);
        }
        break;
      }
    }
  }

  // Attribute words: fg=N bg=N bold=B underline=B dim=B reverse=B.
  void Attributes(const QList<QByteArray>& words, bool set) {
    // Starts at 1 because word 0 is the verb. Set passes its words from "attr" on to keep the same
    // layout.
    for (int i = 1; i < words.size(); ++i) {
      const QList<QByteArray> kv = words[i].split('=');
      if (kv.size() != 2) {
        ADD_FAILURE() << "bad attribute " << words[i].toStdString();
        continue;
      }
      const QByteArray& k = kv[0];
      const int v = Number(kv[1]);
      auto flag = [&](uint8_t bit) {
        if (set) CurStyle = v ? (CurStyle | bit) : (CurStyle & ~bit);
        else EXPECT_EQ(bool(CurStyle & bit), bool(v)) << k.toStdString();
      };
      auto value = [&](auto& var) {
        // decltype(+var) is the promoted value type, so a bool is assigned by way of int. The
        // check compares as int, which means a bool must be written as 0 or 1, while flag accepts
        // any nonzero number as set.
        if (set) var = decltype(+var)(v);
        else EXPECT_EQ(int(var), v) << k.toStdString();
      };
      if (k == "fg") value(CurFg);
      else if (k == "bg") value(CurBg);
      else if (k == "bold") flag(StyleBold);
      else if (k == "underline") flag(StyleUnderline);
      else if (k == "dim") value(CurDim);
      else if (k == "reverse") value(CurReverse);
      else ADD_FAILURE() << "unknown attribute " << k.toStdString();
    }
  }

  void CheckTrace() {
    // Without a "trace" step since the last comparison there is nothing to compare, so a case that
    // does not mention the trace is not held to it.
    if (!traceChecked_) return;
    traceChecked_ = false;
    std::vector<std::string> actual, expected;
    for (const QByteArray& l : TraceLines) actual.push_back(Visible(l));
    for (const QByteArray& l : expectedTrace_) expected.push_back(Visible(l));
    EXPECT_EQ(actual, expected) << "trace lines";
    // Only the expected lines are dropped here. A later group of "trace" steps is again compared
    // with all of TraceLines as it then stands.
    expectedTrace_.clear();
  }

  void Set(const QList<QByteArray>& w, const QByteArray& text) {
    const QByteArray& what = w.value(1);
    if (what == "cursor") {
      // The values of "set" go straight into the globals with no range check, so a case can start
      // from any state without feeding sequences first.
      CursorRow = Number(w.value(2));
      CursorCol = Number(w.value(3));
    } else if (what == "margins") {
      MarginTop = Number(w.value(2));
      MarginBottom = Number(w.value(3));
    } else if (what == "mouse") {
      MouseMode = Number(w.value(2));
    } else if (what == "insert") {
      InsertMode = Number(w.value(2));
    } else if (what == "cursoron") {
      CursorEnabled = Number(w.value(2));
    } else if (what == "attr") {
      Attributes(w.mid(1), true);
    } else if (what == "defaultfg") {
      DefaultFg = Number(w.value(2));
    } else if (what == "row") {
      const int row = Number(w.value(2));
      const QByteArray bytes = Padded(Bytes(text, After(text, 3)));
      // Copies exactly ScreenCols bytes. Padded guarantees at least that many, and anything beyond
      // is left out.
      std::memcpy(ScreenChars + (row - 1) * ScreenCols, bytes.constData(), ScreenCols);
    } else if (what == "lettered") {
      // Row r holds 80 times the letter 'A' + r - 1, so moved rows are easy to spot.
      for (int r = 1; r <= ScreenRows; ++r) std::memset(ScreenChars + (r - 1) * ScreenCols, 'A' + r - 1, ScreenCols);
    } else if (what == "offline") {
      LinkState = LinkOffline;
    } else if (what == "paste") {
      PasteBuffer = "x";
      PasteNext = 1;
    } else if (what == "hidden") {
      TraceVisible = false;
    } else if (what == "visible") {
      TraceVisible = true;
    } else if (what == "counter") {
      TraceCounter = Number(w.value(2));
    } else {
      ADD_FAILURE() << "unknown set " << what.toStdString();
    }
  }

  void Step(const QByteArray& text) {
    const QList<QByteArray> w = Words(text);
    const QByteArray& verb = w[0];
    const int quote = After(text, 1);  // the byte argument of most steps
    if (verb == "set") {
      Set(w, text);
    } else if (verb == "feed") {
      Feed(Bytes(text, quote));
    } else if (verb == "cursor") {
      EXPECT_EQ(CursorRow, Number(w.value(1))) << "cursor row";
      EXPECT_EQ(CursorCol, Number(w.value(2))) << "cursor column";
    } else if (verb == "margins") {
      EXPECT_EQ(MarginTop, Number(w.value(1))) << "top margin";
      EXPECT_EQ(MarginBottom, Number(w.value(2))) << "bottom margin";
    } else if (verb == "mouse") {
      EXPECT_EQ(MouseMode, Number(w.value(1))) << "mouse mode";
    } else if (verb == "insert") {
      EXPECT_EQ(InsertMode, bool(Number(w.value(1)))) << "insert mode";
    } else if (verb == "cursoron") {
      EXPECT_EQ(CursorEnabled, bool(Number(w.value(1)))) << "cursor enabled";
    } else if (verb == "attr") {
      Attributes(w, false);
    } else if (verb == "saved") {
      // Column first, then row, the reverse of the "cursor" step.
      EXPECT_EQ(SavedCursor.col, Number(w.value(1))) << "saved column";
      EXPECT_EQ(SavedCursor.row, Number(w.value(2))) << "saved row";
    } else if (verb == "row") {
      const int row = Number(w.value(1));
      EXPECT_EQ(Visible(ScreenRow(row)), Visible(Padded(Bytes(text, After(text, 2))))) << "row " << row;
    } else if (verb == "blank") {
      // Both ends are included, so a single row is written as "blank 5 5".
      for (int r = Number(w.value(1)); r <= Number(w.value(2)); ++r) {
        EXPECT_EQ(Visible(ScreenRow(r)), Visible(Padded(QByteArray()))) << "row " << r;
      }
    } else if (verb == "out") {
      // Only the direct mode fills out_, so the ring modes skip the comparison and the same case
      // file serves all four.
      if (mode_ == FeedMode::Direct) {
        EXPECT_EQ(Visible(out_), Visible(Bytes(text, quote))) << "bytes handed on";
      }
      out_.clear();
    } else if (verb == "reply") {
      EXPECT_EQ(Visible(Replies), Visible(Bytes(text, quote))) << "replies";
      // Each "reply" step therefore covers just the replies since the previous one.
      Replies.clear();
    } else if (verb == "trace") {
      // Nothing is compared yet; Run calls CheckTrace once the group of "trace" steps is complete.
      expectedTrace_.push_back(Bytes(text, quote));
      traceChecked_ = true;
    } else if (verb == "notrace") {
      EXPECT_TRUE(TraceLines.empty()) << "trace lines: " << TraceLines.size();
    } else if (verb == "counter") {
      EXPECT_EQ(TraceCounter, Number(w.value(1))) << "trace counter";
    } else if (verb == "active") {
      EXPECT_EQ(EscActive, bool(Number(w.value(1)))) << "EscActive";
    } else if (verb == "escbuf") {
      // Built with an explicit length, so zero bytes in the buffer are compared as well.
      EXPECT_EQ(Visible(QByteArray(reinterpret_cast<const char*>(EscBuffer.bytes), EscBuffer.len)),
                Visible(Bytes(text, quote)))
          << "EscBuffer";
    } else {
      ADD_FAILURE() << "unknown step " << verb.toStdString();
    }
  }

  // Refers into the list of AllCases, which outlives every Runner.
  const Case& c_;
  FeedMode mode_;
  std::string where_;
  QByteArray out_;
  std::vector<QByteArray> expectedTrace_;
  bool traceChecked_ = false;
};

// The parameter is an index into AllCases together with the feed mode.
class EscCases : public ::testing::TestWithParam<std::tuple<size_t, FeedMode>> {};

TEST_P(EscCases, Run) {
  const auto [index, mode] = GetParam();
  Runner(AllCases()[index], mode).Run();
}

// With no case files this list is empty and no parameterized test exists, so the absence shows up
// only in the separate test at the end.
std::vector<size_t> CaseIndices() {
  std::vector<size_t> v(AllCases().size());
  for (size_t i = 0; i < v.size(); ++i) v[i] = i;
  return v;
}

std::string CaseName(const ::testing::TestParamInfo<EscCases::ParamType>& info) {
  const Case& c = AllCases()[std::get<0>(info.param)];
  std::string name = QFileInfo(c.file).completeBaseName().toStdString() + "_" + std::to_string(c.line) + "_";
  for (const char ch : c.title) name += std::isalnum(uint8_t(ch)) ? ch : '_';
  return name + "_" + ModeName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Files, EscCases,
                         ::testing::Combine(::testing::ValuesIn(CaseIndices()),
                                            ::testing::Values(FeedMode::Direct, FeedMode::RingWhole,
                                                              FeedMode::RingBytes, FeedMode::RingChunks)),
                         CaseName);

TEST(EscCaseFiles, AreFoundAndEveryCaseHasSteps) {
  ASSERT_FALSE(AllCases().empty()) << "no case files under tests/vt/cases";
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(LoadErrors.empty()) << LoadErrors.front();
  // A case without steps would otherwise pass unnoticed, as Run would have nothing to check.
  for (const Case& c : AllCases()) EXPECT_FALSE(c.steps.empty()) << c.file.toStdString() << ":" << c.line;
}

}  // namespace
