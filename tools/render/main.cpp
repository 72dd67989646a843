// vantrel-render: feeds a byte stream through the terminal's receive
// pipeline with no window and writes what it left behind: the screen text,
// the terminal state as JSON, the composed picture, the throughput.
#include "app/StartUp.h"
#include "gfx/GfxState.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "services/Commands.h"
#include "services/LogFile.h"
#include "services/LogReplay.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"

#include "RenderPixels.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif
#ifdef VANTREL_RENDER_MODULE
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

// The ring keeps one slot free, so this is the most one drain can be handed
// without dropping bytes.
constexpr int MaxChunk = RingSize - 1;

struct Options {
  int font = 4;
  bool fontGiven = false;  // --font: the logs' screen font markers are not followed
  bool online = false;
  int chunk = 4096;
  // The trace lines show only in the JSON output: counted as open when one
  // is written (or --trace asks for it), so other runs do not make them.
  bool trace = false;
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
  const QCommandLineOption font(
      "font",
      QString("Built-in screen font entry 1..10 (default %1; with --log the log's own font).").arg(Options().font),
      "N");
  const QCommandLineOption online("online", "Behave as if a network link were up: replies to the host are recorded.");
  const QCommandLineOption chunk(
      "chunk",
      QString("Bytes put into the receive ring per drain, 1..%1 (default %2).").arg(MaxChunk).arg(Options().chunk),
      "N");
  const QCommandLineOption traceOpt("trace",
                                    "The trace window counts as open (the default with --json): trace lines are made.");
  const QCommandLineOption noTrace("no-trace",
                                   "The trace window counts as closed (the default without --json): no trace lines.");
  const QCommandLineOption json("json", "Screen rows, cursor, margins, attributes, modes, trace and replies.", "FILE");
  const QCommandLineOption text("text", "The 24 screen rows, each 80 bytes and a line feed.", "FILE");
  const QCommandLineOption png("png", "The composed picture: text layer with the graphics layer over it.", "FILE");
  const QCommandLineOption bench("bench", "Throughput on standard error.");
  const QCommandLineOption log(
      "log", "An extended-format log: its blocks' bytes instead of INPUT. May be given again; in order.", "FILE");
  p.addOptions({font, online, chunk, traceOpt, noTrace, json, text, png, bench, log});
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
  // Written here rather than by showHelp and showVersion: on Windows those
  // put up a message box whenever no console window is attached, so a
  // script's pipe would get nothing.
  if (p.isSet(help) && !p.isSet("help-all")) {
    std::fputs(p.helpText().toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    std::exit(0);
  }
  if (p.isSet(help)) p.showHelp(0);
  if (p.isSet(version)) {
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    std::fflush(stdout);
    std::exit(0);
  }

  Options o;
  if (p.isSet(font)) o.font = ParseInt("--font", p.value(font), 1, 10);
  o.fontGiven = p.isSet(font);
  o.online = p.isSet(online);
  if (p.isSet(chunk)) o.chunk = ParseInt("--chunk", p.value(chunk), 1, MaxChunk);
  if (p.isSet(traceOpt) && p.isSet(noTrace)) Fail("--trace and --no-trace cannot be combined", 2);
  o.trace = (p.isSet(traceOpt) || p.isSet(json)) && !p.isSet(noTrace);
  const std::pair<const QCommandLineOption*, QString*> files[] = {
      {&json, &o.jsonFile}, {&text, &o.textFile}, {&png, &o.pngFile}};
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

// Bytes go into the ring in chunks of the chosen size, each drained
// completely before the next, so nothing is dropped. The chunks run on
// across reads and files: the drains are the same however the input
// arrives, and only one chunk is held at a time.
class Feeder {
 public:
  explicit Feeder(int chunk) : chunk_(chunk) { pending_.reserve(chunk); }
  void feed(QByteArrayView bytes) {
    total_ += bytes.size();
    while (!bytes.isEmpty()) {
      const qsizetype take = std::min<qsizetype>(chunk_ - pending_.size(), bytes.size());
      pending_.append(bytes.first(take));
      bytes = bytes.sliced(take);
      if (pending_.size() == chunk_) drain();
    }
  }
  void finish() {
    if (!pending_.isEmpty()) drain();
  }
  qint64 total() const { return total_; }

 private:
  void drain() {
    RingPutBytes(reinterpret_cast<const uint8_t*>(pending_.constData()), int(pending_.size()));
    DrainRing(-1);
    pending_.clear();
  }
  int chunk_;
  QByteArray pending_;
  qint64 total_ = 0;
};

// Reads a file (standard input for "-") piece by piece, handing each piece
// on as it comes.
template <class Take>
void ReadInPieces(const QString& name, Take take) {
  QFile f;
  bool opened;
  if (name == "-") {
#ifdef Q_OS_WIN
    // QFile cannot take a pipe as standard input there: read it directly.
    static char piece[64 * 1024];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, stdin)) > 0) take(QByteArrayView(piece, qsizetype(n)));
    if (std::ferror(stdin)) Fail(QString("cannot read '-': %1").arg(QString::fromLocal8Bit(std::strerror(errno))), 1);
    return;
#else
    opened = f.open(stdin, QIODevice::ReadOnly);
#endif
  } else {
    f.setFileName(name);
    opened = f.open(QIODevice::ReadOnly);
  }
  if (!opened) Fail(QString("cannot read '%1': %2").arg(name, f.errorString()), 1);
  constexpr qint64 Piece = 64 * 1024;
  QByteArray buffer(Piece, Qt::Uninitialized);
  for (;;) {
    const qint64 n = f.read(buffer.data(), Piece);
    if (n < 0 || f.error() != QFileDevice::NoError) Fail(QString("cannot read '%1': %2").arg(name, f.errorString()), 1);
    if (n == 0) break;
    take(QByteArrayView(buffer.constData(), n));
  }
}

void FeedInputs(const QStringList& inputs, Feeder& feeder) {
  for (const QString& name : inputs) ReadInPieces(name, [&](QByteArrayView piece) { feeder.feed(piece); });
}

// A setting block of a log, where it stands: the screen font in use (a
// different one is taken as the session's start in it would be: the layers
// rebuilt), or a font chosen in the session (the layers rebuilt as the
// window did). An explicit --font keeps its font and only rebuilds. A
// number this tool does not know is a later program's, skipped.
void ApplyFontSetting(const QString& name, const LogReplayMarker& s, const Options& o) {
  if (s.setting != LogSettingScreenFont && s.setting != LogSettingFontChosen) return;
  const bool chosen = s.setting == LogSettingFontChosen;
  if (s.value < 1 || s.value > 10) {
    std::fprintf(stderr, "%s:%lld: warning: the session's screen font is not a built-in entry; drawn in entry %d\n",
                 qPrintable(name), static_cast<long long>(s.line), int(FontIndex));
    if (chosen) RebuildScreen();
    return;
  }
  if (o.fontGiven || (!chosen && s.value == FontIndex)) {
    if (chosen) RebuildScreen();
    return;
  }
  SelectBuiltinFont(s.value);
  RebuildScreen();
}

// The received bytes of each log in turn, block by block, and its setting
// markers where they stand. A malformed block is named the way compilers
// name a line, so that editors can jump to it.
void FeedLogs(const QStringList& logs, Feeder& feeder, const Options& o) {
  for (const QString& name : logs) {
    ExtendedLogReader reader;
    QByteArray blocks;
    QList<LogReplayGap> gaps;
    const auto fault = [&] {
      std::fprintf(stderr, "%s:%lld: %s\n", qPrintable(name), static_cast<long long>(reader.error.line),
                   qPrintable(reader.error.what));
      std::exit(1);
    };
    ReadInPieces(name, [&](QByteArrayView piece) {
      if (!reader.feed(piece, blocks, &gaps)) fault();
      // A marker applies from its place on: what came before it is drawn
      // first. Setting blocks (the screen font, the received line ends) in
      // the order the log holds them; a marker line of a later program is
      // named and skipped.
      qsizetype from = 0;
      for (const LogReplayMarker& m : reader.markers) {
        feeder.feed(QByteArrayView(blocks).sliced(from, m.at - from));
        from = m.at;
        feeder.finish();
        if (m.word.isEmpty()) {
          if (!ApplyLogSetting(m)) ApplyFontSetting(name, m, o);
        } else {
          std::fprintf(stderr, "%s:%lld: warning: marker %s not known; skipped\n", qPrintable(name),
                       static_cast<long long>(m.line), (m.word + ' ' + m.text).constData());
        }
      }
      reader.markers.clear();
      feeder.feed(QByteArrayView(blocks).sliced(from));
      blocks.clear();
      // The terminal lost bytes here while logging: the screen drawn on may differ from the host's.
      for (const LogReplayGap& g : gaps)
        std::fprintf(stderr,
                     "%s:%lld: warning: %lld bytes were lost here while logging; the replay goes on without them\n",
                     qPrintable(name), static_cast<long long>(g.line), static_cast<long long>(g.bytes));
      gaps.clear();
    });
    if (!reader.finish()) fault();
  }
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

// The pixel half of the tool: linked in, or (VANTREL_RENDER_MODULE) the
// module of that name beside the tool, loaded when a picture is wanted.
struct PixelHalf {
  QCoreApplication* (*start)(int& argc, char** argv) = nullptr;
  bool (*png)(QByteArray& png) = nullptr;
};

#ifdef VANTREL_RENDER_MODULE
PixelHalf LoadPixelHalf() {
  // Beside the executable, wherever it was started from (a build tree), else
  // in the installed module folder relative to it.
  std::string path = VANTREL_RENDER_MODULE;
  std::string dir;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = 0;
    dir = self;
    dir.erase(dir.rfind('/') + 1);
    path = dir + path;
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module && !dir.empty()) {
    const std::string installed = dir + VANTREL_MODULE_SUBDIR "/" VANTREL_RENDER_MODULE;
    if (access(installed.c_str(), F_OK) == 0) {
      path = installed;
      module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  }
  if (!module) {
    std::fprintf(stderr, "vantrel-render: --png needs %s, which cannot be loaded: %s\n", path.c_str(), dlerror());
    std::exit(1);
  }
  PixelHalf p;
  p.start = reinterpret_cast<decltype(p.start)>(dlsym(module, "RenderPixelsStart"));
  p.png = reinterpret_cast<decltype(p.png)>(dlsym(module, "RenderPixelsPng"));
  if (!p.start || !p.png) {
    std::fprintf(stderr, "vantrel-render: %s is not the pixel module of this tool\n", path.c_str());
    std::exit(1);
  }
  return p;
}
#else
PixelHalf LoadPixelHalf() { return {RenderPixelsStart, RenderPixelsPng}; }
#endif

// Whether the arguments ask for a picture; only then is the GUI part of Qt
// (fonts, the offscreen platform) started.
bool WantsPicture(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArrayView a(argv[i]);
    if (a == "--") break;
    if (a == "--png" || a.startsWith("--png=")) return true;
  }
  return false;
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
  const bool wantPicture = WantsPicture(argc, argv);
  PixelHalf pixels;
  if (wantPicture) pixels = LoadPixelHalf();
  std::unique_ptr<QCoreApplication> app(wantPicture ? pixels.start(argc, argv) : new QCoreApplication(argc, argv));
  QCoreApplication::setApplicationName("vantrel-render");
  QCoreApplication::setApplicationVersion(VANTREL_VERSION);

  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  Options o = ParseArguments(args);
  if (o.jsonFile.isEmpty() && o.textFile.isEmpty() && o.pngFile.isEmpty() && !o.bench) o.textFile = "-";

  // The start-up state with no stored settings, in the chosen font; without
  // a picture the text layer's pixels are never made.
  StartSession({.font = o.font, .pixels = wantPicture});
  TraceWindowShown(o.trace);
  if (o.online) {
    SetLinkState(LinkNetwork);
    LinkHooks links = Links;
    links.SocketWrite = RecordReply;
    SetLinkHooks(links);
  }

  // The pixels are made current only when a picture is wanted, once at the
  // end: the recorded cells come out the same however many drains they were
  // recorded over, and drawing after every chunk made the run as slow as the
  // chunks were small.
  const auto t0 = std::chrono::steady_clock::now();
  Feeder feeder(o.chunk);
  if (o.logs.isEmpty()) FeedInputs(o.inputs, feeder);
  else FeedLogs(o.logs, feeder, o);
  feeder.finish();
  if (!o.pngFile.isEmpty()) FlushTextLayer();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  if (o.bench) {
    std::fprintf(stderr, "vantrel-render: %lld bytes in %.3f ms, %.2f MB/s (font %d, chunk %d)\n",
                 static_cast<long long>(feeder.total()), seconds * 1e3,
                 seconds > 0 ? feeder.total() / seconds / 1e6 : 0.0, int(FontIndex), o.chunk);
  }
  if (!o.textFile.isEmpty()) WriteOutput(o.textFile, ScreenText());
  if (!o.jsonFile.isEmpty()) WriteOutput(o.jsonFile, StateJson());
  if (!o.pngFile.isEmpty()) {
    QByteArray png;
    if (!pixels.png || !pixels.png(png)) Fail(QString("cannot encode the picture for '%1'").arg(o.pngFile), 1);
    WriteOutput(o.pngFile, png);
  }
  CoreShutDown();
  if (wantPicture) {
    // Everything is written and flushed. Tearing the GUI application down
    // would start fontconfig only to close its font database (about 10 ms
    // a run); the process's end frees it all.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}
