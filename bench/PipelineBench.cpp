// Throughput of the receive pipeline (ring, both interpreters, text and
// graphics layers, pixels made current once per drain tick) on the corpora,
// beside libvterm parsing the same bytes into its own screen model.
//
//   vantrel-bench [--corpus-kb=N] [--write-corpora=DIR] [--check-corpora=KB] [benchmark flags]
#include "Corpus.h"

#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/InstallPixels.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "vt/Trace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// What one drain tick finds in the ring. Under a flood the link keeps the
// ring full, so each tick is handed the whole ring (65535 bytes) and may
// spend its 30 ms on it; a 921600-baud serial link delivers about 4096
// bytes in the 45 ms between two ticks. The pixels are made current after
// every tick, as the window does before it paints.
constexpr int FloodTickBytes = RingSize - 1;
constexpr int SerialTickBytes = 4096;
// The screen font of the figures: entry 5, VGA 9 x 16.
constexpr int BenchFont = 5;
// Fed once, untimed, before each measurement.
constexpr int WarmUpBytes = 128 * 1024;

std::map<std::string, QByteArray> Corpora;             // the main corpora by name
std::map<std::string, QByteArray> KindCorpora;         // one kind of graphics command each
std::map<std::string, const QByteArray*> BenchCorpus;  // benchmark name -> its bytes

// Drain: the pipeline's path without pixels, as the render tool runs it
// without --png (no text-layer pixels made, nothing to flush).
enum class Path { Pipeline, Serial, Naive, Trace, Drain };

void FreshTerminal(bool pixels = true) { StartSession({.font = BenchFont, .pixels = pixels}); }

void FeedTicks(const QByteArray& corpus, int tickBytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(corpus.constData());
  const int n = int(corpus.size());
  int at = 0;
  while (at < n || RingUsed() > 0) {
    const int put = std::min({tickBytes, RingSize - 1 - RingUsed(), n - at});
    RingPutBytes(p + at, put);
    at += put;
    DrainRing(30);
    FlushTextLayer();
  }
}

void SetNaive(bool on) { NaiveDrawing = on; }

void PipelineBenchmark(benchmark::State& state, const QByteArray& corpus, Path path) {
  FreshTerminal(path != Path::Drain);
  SetNaive(path == Path::Naive);
  TraceVisible = path == Path::Trace;
  // Caches and allocations settle before timing starts.
  const int tickBytes = path == Path::Serial ? SerialTickBytes : FloodTickBytes;
  FeedTicks(corpus.left(WarmUpBytes), tickBytes);
  for (auto _ : state) FeedTicks(corpus, tickBytes);
  SetNaive(false);
  TraceVisible = false;
  state.SetBytesProcessed(int64_t(state.iterations()) * corpus.size());
  if (const int commands = CountGraphicsCommands(corpus))
    state.counters["gfx_cmds"] =
        benchmark::Counter(double(commands) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void VtermBenchmark(benchmark::State& state, const QByteArray& corpus) {
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 0);  // one byte, one character, as on the terminal
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, corpus.constData(), size_t(std::min<qsizetype>(WarmUpBytes, corpus.size())));
  for (auto _ : state) {
    for (qsizetype at = 0; at < corpus.size(); at += FloodTickBytes)
      vterm_input_write(vt, corpus.constData() + at, size_t(std::min<qsizetype>(FloodTickBytes, corpus.size() - at)));
  }
  vterm_free(vt);
  state.SetBytesProcessed(int64_t(state.iterations()) * corpus.size());
}

// The yardstick for the graphics: a plain loop that reads each command line
// (first letter, numbers by strtol) and draws it with one QPainter kept open
// on a 720 x 384 image, as a program drawing the same figures with Qt would.
// QPainter has no seed fill, so FILL fills the box of the path since the
// last MOVETO; nor can it move an image onto itself, so SCROLL is memmove
// of the rows, the fastest it can be.
void QPainterReference(benchmark::State& state, const QByteArray& corpus) {
  QImage image(CorpusLayerWidth, CorpusLayerHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  const char* const begin = corpus.constData();
  const char* const end = begin + corpus.size();
  auto run = [&] {
    QPainter p(&image);
    QColor ink(255, 0, 0);
    p.setPen(QPen(ink, 0));
    int px = 0, py = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    uint32_t* const bits = reinterpret_cast<uint32_t*>(image.bits());
    const int w = image.width(), h = image.height();
    for (const char* at = begin; at < end;) {
      const char* dle = static_cast<const char*>(std::memchr(at, 0x10, size_t(end - at)));
      if (!dle) break;
      const char* cr = static_cast<const char*>(std::memchr(dle, '\r', size_t(end - dle)));
      if (!cr) break;
      at = cr + 1;
      const char letter = dle[1];
      long n[6] = {};
      const char* q = dle + 1;
      while (q<cr&& * q> ' ') ++q;  // the word
      for (int k = 0; k < 6 && q < cr; ++k) {
        while (q < cr && (*q <= ' ' || *q == ',')) ++q;
        char* e;
        n[k] = std::strtol(q, &e, 10);
        q = e;
      }
      switch (letter) {
        case 'C':
          p.fillRect(QRect(QPoint(int(std::min(n[0], n[2])), int(std::min(n[1], n[3]))),
                           QPoint(int(std::max(n[0], n[2])), int(std::max(n[1], n[3])))),
                     Qt::black);
          break;
        case 'I':
          ink = QColor(int(n[0]), int(n[1]), int(n[2]));
          p.setPen(n[3] <= 1 ? QPen(ink, 0) : QPen(ink, double(n[3]), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
          break;
        case 'L':
          p.drawLine(int(n[0]), int(n[1]), int(n[2]), int(n[3]));
          px = int(n[2]);
          py = int(n[3]);
          break;
        case 'P': p.fillRect(QRect(int(n[0]), int(n[1]), 1, 1), ink); break;
        case 'M':
          px = bx0 = bx1 = int(n[0]);
          py = by0 = by1 = int(n[1]);
          break;
        case 'D':
          p.drawLine(px, py, int(n[0]), int(n[1]));
          px = int(n[0]);
          py = int(n[1]);
          bx0 = std::min(bx0, px);
          bx1 = std::max(bx1, px);
          by0 = std::min(by0, py);
          by1 = std::max(by1, py);
          break;
        case 'F':
          if (bx1 - bx0 > 1 && by1 - by0 > 1) p.fillRect(QRect(bx0 + 1, by0 + 1, bx1 - bx0 - 1, by1 - by0 - 1), ink);
          break;
        case 'A': {
          const QRect r{QPoint(int(n[0]), int(n[1])), QPoint(int(n[2]), int(n[3]))};
          p.drawArc(r.normalized(), int(90 - n[5]) * 16, int(((n[5] - n[4]) % 360 + 360) % 360) * 16);
          break;
        }
        case 'S': {
          const int dx = int(n[4]), dy = int(n[5]);
          const int cols = w - std::abs(dx), rows = h - std::abs(dy);
          for (int r = 0; r < rows; ++r) {
            const int y = dy > 0 ? rows - 1 - r : r;
            std::memmove(bits + (y + std::max(dy, 0)) * w + std::max(dx, 0),
                         bits + (y + std::max(-dy, 0)) * w + std::max(-dx, 0), size_t(cols) * 4);
          }
          break;
        }
      }
    }
  };
  run();
  for (auto _ : state) run();
  state.SetBytesProcessed(int64_t(state.iterations()) * corpus.size());
}

// memset of the whole layer, once per command: the floor for CLEAR of it.
void MemsetReference(benchmark::State& state, const QByteArray& corpus) {
  std::vector<uint8_t> layer(size_t(CorpusLayerWidth) * CorpusLayerHeight * 4);
  const int commands = CountGraphicsCommands(corpus);
  for (auto _ : state) {
    for (int i = 0; i < commands; ++i) {
      std::memset(layer.data(), i & 1, layer.size());
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(layer.data());
  state.SetBytesProcessed(int64_t(state.iterations()) * corpus.size());
}

// Prints the usual lines and keeps the results for the summary table.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> mbPerSecond;  // "<path>/<corpus>"
  std::map<std::string, double> cmdsPerSecond;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.real_accumulated_time <= 0) continue;
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!single && run.aggregate_name != "median") continue;
      const std::string name = run.run_name.function_name;
      const QByteArray& corpus = *BenchCorpus.at(name);
      const double seconds = run.real_accumulated_time / double(run.iterations);
      mbPerSecond[name] = double(corpus.size()) / seconds / 1e6;
      if (const int commands = CountGraphicsCommands(corpus)) cmdsPerSecond[name] = commands / seconds;
    }
  }
};

std::string Figure(const std::map<std::string, double>& m, const std::string& key, const char* format) {
  const auto it = m.find(key);
  if (it == m.end()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, it->second);
  return text;
}

void PrintSummary(const SummaryReporter& r) {
  std::printf(
      "\nThroughput in MB/s (10^6 bytes per second); font entry %d, cell %d x %d.\n"
      "pipeline, naive, trace, drain: ticks handed a full ring (%d bytes); serial: %d-byte ticks;\n"
      "drain: the pipeline without the text layer's pixels (the render tool without --png).\n",
      BenchFont, CellWidth, CellHeight, FloodTickBytes, SerialTickBytes);
  std::printf("%-10s %7s %9s %8s %8s %8s %8s %9s %10s %11s %10s  %s\n", "corpus", "KB", "pipeline", "serial", "naive",
              "trace", "drain", "libvterm", "pipe/vterm", "drain/vterm", "gfx cmd/s", "target");
  for (const CorpusKind& kind : CorpusKinds()) {
    const std::string c = kind.name;
    bool measured = false;
    for (const char* path : {"pipeline/", "serial/", "naive/", "trace/", "drain/", "libvterm/"})
      measured = measured || r.mbPerSecond.count(path + c);
    if (!measured) continue;
    const auto pipe = r.mbPerSecond.find("pipeline/" + c);
    const auto vterm = r.mbPerSecond.find("libvterm/" + c);
    const auto drain = r.mbPerSecond.find("drain/" + c);
    std::string ratio = "-", drainRatio = "-", target;
    const bool text = c == "dense" || c == "colour" || c == "cursor" || c == "basic";
    if (pipe != r.mbPerSecond.end() && vterm != r.mbPerSecond.end()) {
      const double q = pipe->second / vterm->second;
      char t[32];
      std::snprintf(t, sizeof t, "%.2f", q);
      ratio = t;
      if (c == "dense" || c == "colour" || c == "cursor")
        target = q >= 1.0 ? ">= libvterm: met" : ">= libvterm: NOT MET";
    }
    if (drain != r.mbPerSecond.end() && vterm != r.mbPerSecond.end()) {
      const double q = drain->second / vterm->second;
      char t[32];
      std::snprintf(t, sizeof t, "%.2f", q);
      drainRatio = t;
      if (text)
        target +=
            std::string(target.empty() ? "" : "; ") + (q >= 2.5 ? "drain >= 2.5x: met" : "drain >= 2.5x: NOT MET");
    }
    std::printf(
        "%-10s %7lld %9s %8s %8s %8s %8s %9s %10s %11s %10s  %s\n", kind.name,
        static_cast<long long>(Corpora[c].size() / 1024), Figure(r.mbPerSecond, "pipeline/" + c, "%.2f").c_str(),
        Figure(r.mbPerSecond, "serial/" + c, "%.2f").c_str(), Figure(r.mbPerSecond, "naive/" + c, "%.2f").c_str(),
        Figure(r.mbPerSecond, "trace/" + c, "%.2f").c_str(), Figure(r.mbPerSecond, "drain/" + c, "%.2f").c_str(),
        Figure(r.mbPerSecond, "libvterm/" + c, "%.2f").c_str(), ratio.c_str(), drainRatio.c_str(),
        Figure(r.cmdsPerSecond, "pipeline/" + c, "%.0f").c_str(), target.c_str());
  }
}

void PrintGraphicsSummary(const SummaryReporter& r) {
  bool any = false;
  auto line = [&](const std::string& name, const std::string& key, const char* what) {
    const auto it = r.cmdsPerSecond.find("gfx/" + key);
    if (it == r.cmdsPerSecond.end()) return;
    if (!any)
      std::printf(
          "\nGraphics commands, pipeline beside a plain parse loop and QPainter (memset for clearall), whole 720 x 384 "
          "layer:\n"
          "%-10s %12s %10s %10s %9s  %s\n",
          "kind", "cmd/s", "us/cmd", "ref us/cmd", "ref/pipe", "commands");
    any = true;
    const auto ref = r.cmdsPerSecond.find("ref/" + key);
    const double refUs = ref == r.cmdsPerSecond.end() ? 0 : 1e6 / ref->second;
    char refText[32] = "-", ratio[32] = "-";
    if (refUs > 0) {
      std::snprintf(refText, sizeof refText, "%.2f", refUs);
      std::snprintf(ratio, sizeof ratio, "%.2f", it->second / ref->second);
    }
    std::printf("%-10s %12.0f %10.2f %10s %9s  %s\n", name.c_str(), it->second, 1e6 / it->second, refText, ratio, what);
  };
  line("graphics", "graphics", "the mixed corpus");
  for (const GfxKindInfo& kind : GfxKinds()) line(kind.name, kind.name, kind.what);
  const auto clearall = r.cmdsPerSecond.find("gfx/clearall");
  const auto memsetAll = r.cmdsPerSecond.find("ref/memset");
  if (clearall != r.cmdsPerSecond.end() && memsetAll != r.cmdsPerSecond.end())
    std::printf("clearall against memset of the %d bytes: %.2f us against %.2f us, %.2fx memset's time\n",
                CorpusLayerWidth * CorpusLayerHeight * 4, 1e6 / clearall->second, 1e6 / memsetAll->second,
                memsetAll->second / clearall->second);
}

// Before the figures mean anything: every sequence and command of the
// corpora is carried out (none ends as failed, so no failure path is
// measured), and the fast path leaves the same picture as the naive one.
bool CheckCorpora(int checkBytes) {
  bool ok = true;
  for (const CorpusKind& kind : CorpusKinds()) {
    const QByteArray corpus = Corpora[kind.name].left(checkBytes);
    int failed = 0, traced = 0;
    QByteArray firstFail;
    FreshTerminal();
    TraceVisible = true;
    // Small pieces, so that the trace list never trims a line unseen.
    constexpr int Piece = 256;
    for (qsizetype at = 0; at < corpus.size(); at += Piece) {
      RingPutBytes(reinterpret_cast<const uint8_t*>(corpus.constData()) + at,
                   int(std::min<qsizetype>(Piece, corpus.size() - at)));
      DrainRing(-1);
      for (const QByteArray& line : TraceLines) {
        ++traced;
        if (line.mid(8, 5) == "FAIL:" && !failed++) firstFail = line;
      }
      TraceClearList();
    }
    TraceVisible = false;
    const QImage fast = ComposeScreen();
    FreshTerminal();
    SetNaive(true);
    FeedTicks(corpus, FloodTickBytes);
    SetNaive(false);
    const QImage naive = ComposeScreen();
    const bool same = fast == naive;
    std::printf(
        "check %-9s %7lld bytes, %6d sequences and commands, %d failed%s%s\n", kind.name,
        static_cast<long long>(corpus.size()), traced, failed, same ? "" : ", PICTURE DIFFERS from naive drawing",
        failed ? qPrintable(" (first: " + QString::fromLatin1(firstFail.toPercentEncoding(" :<>;[]?,.-")) + ")") : "");
    ok = ok && !failed && same;
  }
  return ok;
}

bool WriteCorpora(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  for (const auto& [name, bytes] : Corpora) {
    QFile f(QDir(folder).filePath(QString::fromStdString(name) + ".bin"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int corpusKb = 1024;
  QString writeFolder;
  int checkKb = 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus-kb=", 12) == 0) corpusKb = std::max(1, std::atoi(argv[i] + 12));
    else if (std::strncmp(argv[i], "--write-corpora=", 16) == 0) writeFolder = QString::fromLocal8Bit(argv[i] + 16);
    else if (std::strncmp(argv[i], "--check-corpora=", 16) == 0) checkKb = std::max(1, std::atoi(argv[i] + 16));
    else rest.push_back(argv[i]);
  }
  int restCount = int(rest.size());
  rest.push_back(nullptr);
  QGuiApplication app(restCount, rest.data());
  InstallPixels();

  for (const CorpusKind& kind : CorpusKinds()) Corpora[kind.name] = kind.make(corpusKb * 1024);
  if (checkKb > 0) return CheckCorpora(checkKb * 1024) ? 0 : 1;
  if (!writeFolder.isEmpty()) {
    if (!WriteCorpora(writeFolder)) {
      std::fprintf(stderr, "vantrel-bench: cannot write the corpora to '%s'\n", qPrintable(writeFolder));
      return 1;
    }
    return 0;
  }

  auto add = [](const std::string& name, const QByteArray& corpus, auto run) {
    BenchCorpus[name] = &corpus;
    benchmark::RegisterBenchmark(name.c_str(), [&corpus, run](benchmark::State& s) {
      run(s, corpus);
    })->Unit(benchmark::kMillisecond);
  };
  auto path = [](Path p) { return [p](benchmark::State& s, const QByteArray& c) { PipelineBenchmark(s, c, p); }; };
  for (const CorpusKind& kind : CorpusKinds()) {
    const std::string c = kind.name;
    const QByteArray& corpus = Corpora[c];
    add("pipeline/" + c, corpus, path(Path::Pipeline));
    add("serial/" + c, corpus, path(Path::Serial));
    add("naive/" + c, corpus, path(Path::Naive));
    add("trace/" + c, corpus, path(Path::Trace));
    add("drain/" + c, corpus, path(Path::Drain));
    add("libvterm/" + c, corpus, VtermBenchmark);
  }
  for (const GfxKindInfo& kind : GfxKinds()) {
    const QByteArray& corpus = KindCorpora[kind.name] = GraphicsKindCorpus(kind.kind, std::max(1, corpusKb / 4) * 1024);
    add(std::string("gfx/") + kind.name, corpus, path(Path::Pipeline));
    add(std::string("ref/") + kind.name, corpus, QPainterReference);
  }
  // The mixed corpus by the same two ways, and the floor of a whole-layer CLEAR.
  add("gfx/graphics", Corpora["graphics"], path(Path::Pipeline));
  add("ref/graphics", Corpora["graphics"], QPainterReference);
  add("ref/memset", KindCorpora["clearall"], MemsetReference);
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  PrintGraphicsSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
