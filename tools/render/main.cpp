// vantrel-render: feeds a byte stream through the terminal's receive
// pipeline with no window and writes what it left behind: the screen text,
// the terminal state as JSON, the composed picture, the throughput.
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "services/Commands.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const Usage =
    "usage: vantrel-render [--font N] [--online] [--chunk N] [--json FILE] [--text FILE]\n"
    "                      [--png FILE] [--bench] [INPUT...]\n"
    "\n"
    "Feeds the bytes of the INPUT files (standard input for \"-\" or when none) through\n"
    "the terminal's receive pipeline, from the start-up state with no stored settings.\n"
    "\n"
    "  --font N     built-in screen font entry 1..7 (default 4)\n"
    "  --online     behave as if a network link were up: replies to the host are recorded\n"
    "  --chunk N    bytes put into the receive ring per drain, 1..65535 (default 4096)\n"
    "  --json FILE  screen rows, cursor, margins, attributes, modes, trace and replies\n"
    "  --text FILE  the 24 screen rows, each 80 bytes and a line feed\n"
    "  --png FILE   the composed picture: text layer with the graphics layer over it\n"
    "  --bench      throughput on standard error\n"
    "FILE \"-\" is standard output. With no output option the text goes to standard output.\n";

// The ring keeps one slot free, so this is the most one drain can be handed
// without dropping bytes.
constexpr int MaxChunk = RingSize - 1;

struct Options {
  int font = 4;
  bool online = false;
  int chunk = 4096;
  QString jsonFile, textFile, pngFile;
  bool bench = false;
  QStringList inputs;
};

[[noreturn]] void Fail(const QString& message, int code) {
  std::fprintf(stderr, "vantrel-render: %s\n", qPrintable(message));
  if (code == 2) std::fputs("Try 'vantrel-render --help'.\n", stderr);
  std::exit(code);
}

int ParseInt(const QString& option, const QString& text, int lo, int hi) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < lo || v > hi)
    Fail(QString("%1 wants a whole number from %2 to %3, not '%4'").arg(option).arg(lo).arg(hi).arg(text), 2);
  return v;
}

Options ParseArguments(const QStringList& args) {
  Options o;
  bool optionsEnded = false;
  for (int i = 0; i < args.size(); ++i) {
    QString a = args[i];
    if (optionsEnded || a == "-" || !a.startsWith('-')) {
      o.inputs << a;
      continue;
    }
    if (a == "--") { optionsEnded = true; continue; }
    if (a == "--help" || a == "-h") {
      std::fputs(Usage, stdout);
      std::exit(0);
    }
    QString value;
    bool inlineValue = false;
    const int eq = a.indexOf('=');
    if (a.startsWith("--") && eq > 2) {
      value = a.mid(eq + 1);
      a = a.left(eq);
      inlineValue = true;
    }
    const bool takesValue = a == "--font" || a == "--chunk" || a == "--json" || a == "--text" || a == "--png";
    if (!takesValue) {
      if (inlineValue) Fail(QString("option %1 takes no value").arg(a), 2);
      if (a == "--online") o.online = true;
      else if (a == "--bench") o.bench = true;
      else Fail(QString("unknown option '%1'").arg(a), 2);
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) Fail(QString("option %1 needs a value").arg(a), 2);
      value = args[++i];
    }
    if (a == "--font") o.font = ParseInt(a, value, 1, 7);
    else if (a == "--chunk") o.chunk = ParseInt(a, value, 1, MaxChunk);
    else {
      if (value.isEmpty()) Fail(QString("option %1 needs a file name").arg(a), 2);
      (a == "--json" ? o.jsonFile : a == "--text" ? o.textFile : o.pngFile) = value;
    }
  }
  if (o.inputs.isEmpty()) o.inputs << "-";
  return o;
}

QByteArray ReadInputs(const QStringList& inputs) {
  QByteArray all;
  for (const QString& name : inputs) {
    QFile f;
    bool opened;
    if (name == "-") {
      opened = f.open(stdin, QIODevice::ReadOnly);
    } else {
      f.setFileName(name);
      opened = f.open(QIODevice::ReadOnly);
    }
    if (!opened) Fail(QString("cannot read '%1': %2").arg(name, f.errorString()), 1);
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) Fail(QString("cannot read '%1': %2").arg(name, f.errorString()), 1);
    all += bytes;
  }
  return all;
}

void WriteOutput(const QString& name, const QByteArray& bytes) {
  QFile f;
  const bool opened = name == "-" ? f.open(stdout, QIODevice::WriteOnly)
                                  : (f.setFileName(name), f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  if (!opened || f.write(bytes) != bytes.size() || !f.flush())
    Fail(QString("cannot write '%1': %2").arg(name, f.errorString()), 1);
}

QByteArray Replies;
bool RecordReply(const QByteArray& bytes) {
  Replies += bytes;
  return true;
}

// Text of the JSON output: each byte as the Latin-1 character of that code.
void AppendJsonString(QByteArray& out, const char* p, int n) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (int i = 0; i < n; ++i) {
    const uint8_t b = uint8_t(p[i]);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += "\\u00";
          out += hex[b >> 4];
          out += hex[b & 15];
        } else if (b < 0x80) {
          out += char(b);
        } else {
          out += char(0xC0 | (b >> 6));
          out += char(0x80 | (b & 0x3F));
        }
    }
  }
  out += '"';
}

QByteArray ScreenText() {
  QByteArray text;
  text.reserve(ScreenRows * (ScreenCols + 1));
  for (int r = 0; r < ScreenRows; ++r) {
    text.append(reinterpret_cast<const char*>(ScreenChars) + r * ScreenCols, ScreenCols);
    text += '\n';
  }
  return text;
}

QByteArray StateJson() {
  QByteArray j = "{\n  \"rows\": [\n";
  for (int r = 0; r < ScreenRows; ++r) {
    j += "    ";
    AppendJsonString(j, reinterpret_cast<const char*>(ScreenChars) + r * ScreenCols, ScreenCols);
    j += r + 1 < ScreenRows ? ",\n" : "\n";
  }
  j += "  ],\n";
  auto number = [&j](const char* key, long long v) { j += QByteArray("  \"") + key + "\": " + QByteArray::number(v) + ",\n"; };
  auto flag = [&j](const char* key, bool v) { j += QByteArray("  \"") + key + "\": " + (v ? "true" : "false") + ",\n"; };
  number("cursorCol", CursorCol);
  number("cursorRow", CursorRow);
  number("marginTop", MarginTop);
  number("marginBottom", MarginBottom);
  number("curFg", CurFg);
  number("curBg", CurBg);
  flag("bold", CurStyle & StyleBold);
  flag("underline", CurStyle & StyleUnderline);
  flag("dim", CurDim);
  flag("reverse", CurReverse);
  flag("insertMode", InsertMode);
  number("mouseMode", MouseMode);
  flag("cursorEnabled", CursorEnabled);
  flag("gfxVisible", GfxVisible);
  number("gfxWidth", GfxWidth);
  number("gfxHeight", GfxHeight);
  number("lastScreenChar", LastScreenChar);
  j += "  \"trace\": [";
  bool first = true;
  for (const QByteArray& line : TraceLines) {
    j += first ? "\n    " : ",\n    ";
    first = false;
    AppendJsonString(j, line.constData(), int(line.size()));
  }
  j += first ? "],\n" : "\n  ],\n";
  j += "  \"replies\": \"" + Replies.toHex() + "\"\n}\n";
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  // The tool never needs a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  QStringList args = QGuiApplication::arguments();
  args.removeFirst();
  Options o = ParseArguments(args);
  if (o.jsonFile.isEmpty() && o.textFile.isEmpty() && o.pngFile.isEmpty() && !o.bench) o.textFile = "-";
  const QByteArray input = ReadInputs(o.inputs);

  // The start-up state with no stored settings, then the chosen font.
  StartSession();
  SelectBuiltinFont(o.font);
  RebuildScreen();
  TraceVisible = true;
  if (o.online) {
    LinkState = LinkNetwork;
    Links.SocketWrite = RecordReply;
  }

  // Each chunk is drained completely before the next one goes into the
  // ring, so nothing is dropped; the pixels are made current after every
  // drain, as the window does before it paints.
  const auto t0 = std::chrono::steady_clock::now();
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.constData());
  for (qsizetype at = 0; at < input.size(); at += o.chunk) {
    RingPutBytes(bytes + at, int(std::min<qsizetype>(o.chunk, input.size() - at)));
    DrainRing(-1);
    FlushTextLayer();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  if (o.bench) {
    std::fprintf(stderr, "vantrel-render: %lld bytes in %.3f ms, %.2f MB/s (font %d, chunk %d)\n",
                 static_cast<long long>(input.size()), seconds * 1e3,
                 seconds > 0 ? input.size() / seconds / 1e6 : 0.0, o.font, o.chunk);
  }
  if (!o.textFile.isEmpty()) WriteOutput(o.textFile, ScreenText());
  if (!o.jsonFile.isEmpty()) WriteOutput(o.jsonFile, StateJson());
  if (!o.pngFile.isEmpty()) {
    const QImage picture = ComposeScreen();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
      Fail(QString("cannot encode the picture for '%1'").arg(o.pngFile), 1);
    WriteOutput(o.pngFile, png);
  }
  CoreShutDown();
  return 0;
}
