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
#include "services/LogReplay.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"

#include <QBuffer>
#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The ring keeps one slot free, so this is the most one drain can be handed
// without dropping bytes.
constexpr int MaxChunk = RingSize - 1;

struct Options {
  int font = 4;
  bool online = false;
  int chunk = 4096;
  bool trace = true;
  QString jsonFile, textFile, pngFile;
  bool bench = false;
  QStringList inputs;
  QStringList logs;  // extended logs, read instead of INPUT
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
  QCommandLineParser p;
  p.setApplicationDescription(
      "Feeds the bytes of the INPUT files (standard input for \"-\" or when none), or the\n"
      "blocks of the --log files, through the terminal's receive pipeline, from the\n"
      "start-up state with no stored settings.\n"
      "FILE \"-\" is standard output. With no output option the text goes to standard output.");
  const QCommandLineOption help = p.addHelpOption();
  const QCommandLineOption version = p.addVersionOption();
  const QCommandLineOption font("font", QString("Built-in screen font entry 1..7 (default %1).").arg(Options().font), "N");
  const QCommandLineOption online("online", "Behave as if a network link were up: replies to the host are recorded.");
  const QCommandLineOption chunk(
      "chunk", QString("Bytes put into the receive ring per drain, 1..%1 (default %2).").arg(MaxChunk).arg(Options().chunk), "N");
  const QCommandLineOption noTrace("no-trace", "The trace window counts as closed: no trace lines.");
  const QCommandLineOption json("json", "Screen rows, cursor, margins, attributes, modes, trace and replies.", "FILE");
  const QCommandLineOption text("text", "The 24 screen rows, each 80 bytes and a line feed.", "FILE");
  const QCommandLineOption png("png", "The composed picture: text layer with the graphics layer over it.", "FILE");
  const QCommandLineOption bench("bench", "Throughput on standard error.");
  const QCommandLineOption log(
      "log", "An extended-format log: its blocks' bytes instead of INPUT. May be given again; in order.", "FILE");
  p.addOptions({font, online, chunk, noTrace, json, text, png, bench, log});
  p.addPositionalArgument("INPUT", "Files to feed, in order; \"-\" is standard input.", "[INPUT...]");

  if (!p.parse(QStringList{"vantrel-render"} + args)) {
    // Qt names an unknown option without its dashes; name it as typed.
    const QStringList unknown = p.unknownOptionNames();
    if (!unknown.isEmpty()) {
      const QString& name = unknown.first();
      Fail(QString("unknown option '%1%2'").arg(name.size() == 1 ? "-" : "--", name), 2);
    }
    Fail(p.errorText(), 2);
  }
  if (p.isSet(help)) p.showHelp(0);
  if (p.isSet(version)) p.showVersion();

  Options o;
  if (p.isSet(font)) o.font = ParseInt("--font", p.value(font), 1, 7);
  o.online = p.isSet(online);
  if (p.isSet(chunk)) o.chunk = ParseInt("--chunk", p.value(chunk), 1, MaxChunk);
  o.trace = !p.isSet(noTrace);
  const std::pair<const QCommandLineOption*, QString*> files[] = {{&json, &o.jsonFile}, {&text, &o.textFile}, {&png, &o.pngFile}};
  for (const auto& [option, file] : files) {
    if (!p.isSet(*option)) continue;
    *file = p.value(*option);
    if (file->isEmpty()) Fail(QString("option --%1 needs a file name").arg(option->names().first()), 2);
  }
  o.bench = p.isSet(bench);
  o.inputs = p.positionalArguments();
  o.logs = p.values(log);
  if (o.logs.contains(QString())) Fail("option --log needs a file name", 2);
  if (!o.logs.isEmpty() && !o.inputs.isEmpty()) Fail("--log and INPUT files cannot be combined", 2);
  if (o.inputs.isEmpty() && o.logs.isEmpty()) o.inputs << "-";
  return o;
}

QByteArray ReadFile(const QString& name) {
  QFile f;
  bool opened;
  if (name == "-") {
#ifdef Q_OS_WIN
    // QFile cannot take a pipe as standard input there: read it directly.
    QByteArray bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, qsizetype(n));
    if (std::ferror(stdin)) Fail(QString("cannot read '-': %1").arg(QString::fromLocal8Bit(std::strerror(errno))), 1);
    return bytes;
#else
    opened = f.open(stdin, QIODevice::ReadOnly);
#endif
  } else {
    f.setFileName(name);
    opened = f.open(QIODevice::ReadOnly);
  }
  if (!opened) Fail(QString("cannot read '%1': %2").arg(name, f.errorString()), 1);
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) Fail(QString("cannot read '%1': %2").arg(name, f.errorString()), 1);
  return bytes;
}

QByteArray ReadInputs(const QStringList& inputs) {
  QByteArray all;
  for (const QString& name : inputs) all += ReadFile(name);
  return all;
}

// The received bytes of each log in turn. A malformed block is named the way
// compilers name a line, so that editors can jump to it.
QByteArray ReadLogs(const QStringList& logs) {
  QByteArray all;
  for (const QString& name : logs) {
    LogReplayError error;
    QList<LogReplayGap> gaps;
    if (!DecodeExtendedLog(ReadFile(name), all, &error, &gaps)) {
      std::fprintf(stderr, "%s:%lld: %s\n", qPrintable(name), static_cast<long long>(error.line), qPrintable(error.what));
      std::exit(1);
    }
    // The terminal lost bytes here while logging: the screen drawn on may differ from the host's.
    for (const LogReplayGap& g : gaps)
      std::fprintf(stderr, "%s:%lld: warning: %lld bytes were lost here while logging; the replay goes on without them\n",
                   qPrintable(name), static_cast<long long>(g.line), static_cast<long long>(g.bytes));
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

// The session the window would start with no stored settings.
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
  // Bytes go into JSON strings as the Latin-1 characters of their codes.
  QJsonArray rows;
  for (int r = 0; r < ScreenRows; ++r)
    rows.append(QString::fromLatin1(reinterpret_cast<const char*>(ScreenChars) + r * ScreenCols, ScreenCols));
  QJsonArray trace;
  for (const QByteArray& line : TraceLines) trace.append(QString::fromLatin1(line));
  const QJsonObject j{
      {"rows", rows},
      {"cursorCol", CursorCol},
      {"cursorRow", CursorRow},
      {"marginTop", MarginTop},
      {"marginBottom", MarginBottom},
      {"curFg", CurFg},
      {"curBg", CurBg},
      {"bold", bool(CurStyle & StyleBold)},
      {"underline", bool(CurStyle & StyleUnderline)},
      {"dim", CurDim},
      {"reverse", CurReverse},
      {"insertMode", InsertMode},
      {"mouseMode", MouseMode},
      {"cursorEnabled", CursorEnabled},
      {"gfxVisible", GfxVisible},
      {"gfxWidth", GfxWidth},
      {"gfxHeight", GfxHeight},
      {"lastScreenChar", LastScreenChar},
      {"trace", trace},
      {"replies", QString::fromLatin1(Replies.toHex())},
  };
  return QJsonDocument(j).toJson(QJsonDocument::Indented);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
  // Bytes in and out as they are: no CR LF translation, no end at Ctrl+Z.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // The tool never needs a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName("vantrel-render");
  QGuiApplication::setApplicationVersion(VANTREL_VERSION);

  QStringList args = QGuiApplication::arguments();
  args.removeFirst();
  Options o = ParseArguments(args);
  if (o.jsonFile.isEmpty() && o.textFile.isEmpty() && o.pngFile.isEmpty() && !o.bench) o.textFile = "-";
  const QByteArray input = o.logs.isEmpty() ? ReadInputs(o.inputs) : ReadLogs(o.logs);

  // The start-up state with no stored settings, in the chosen font.
  StartSession({.font = o.font});
  TraceVisible = o.trace;
  if (o.online) {
    LinkState = LinkNetwork;
    Links.SocketWrite = RecordReply;
  }

  // Each chunk is drained completely before the next one goes into the
  // ring, so nothing is dropped. The pixels are made current only when a
  // picture is wanted, once at the end: the recorded cells come out the same
  // however many drains they were recorded over, and drawing after every
  // chunk made the run as slow as the chunks were small.
  const auto t0 = std::chrono::steady_clock::now();
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.constData());
  for (qsizetype at = 0; at < input.size(); at += o.chunk) {
    RingPutBytes(bytes + at, int(std::min<qsizetype>(o.chunk, input.size() - at)));
    DrainRing(-1);
  }
  if (!o.pngFile.isEmpty()) FlushTextLayer();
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
