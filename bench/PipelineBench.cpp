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
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "vt/Trace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

std::map<std::string, QByteArray> Corpora;       // the main corpora by name
std::map<std::string, QByteArray> KindCorpora;   // one kind of graphics command each
std::map<std::string, const QByteArray*> BenchCorpus;   // benchmark name -> its bytes

enum class Path { Pipeline, Serial, Naive, Trace };

void FreshTerminal() {
  StartSession({.font = BenchFont});
}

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
  FreshTerminal();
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
    state.counters["gfx_cmds"] = benchmark::Counter(double(commands) * double(state.iterations()), benchmark::Counter::kIsRate);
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

// Prints the usual lines and keeps the results for the summary table.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> mbPerSecond;   // "<path>/<corpus>"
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
  std::printf("\nThroughput in MB/s (10^6 bytes per second); font entry %d, cell %d x %d.\n"
              "pipeline, naive, trace: ticks handed a full ring (%d bytes); serial: %d-byte ticks.\n",
              BenchFont, CellWidth, CellHeight, FloodTickBytes, SerialTickBytes);
  std::printf("%-10s %7s %9s %8s %8s %8s %9s %10s %10s  %s\n", "corpus", "KB", "pipeline", "serial", "naive",
              "trace", "libvterm", "pipe/vterm", "gfx cmd/s", "target");
  for (const CorpusKind& kind : CorpusKinds()) {
    const std::string c = kind.name;
    bool measured = false;
    for (const char* path : {"pipeline/", "serial/", "naive/", "trace/", "libvterm/"})
      measured = measured || r.mbPerSecond.count(path + c);
    if (!measured) continue;
    const auto pipe = r.mbPerSecond.find("pipeline/" + c);
    const auto vterm = r.mbPerSecond.find("libvterm/" + c);
    std::string ratio = "-", target;
    if (pipe != r.mbPerSecond.end() && vterm != r.mbPerSecond.end()) {
      const double q = pipe->second / vterm->second;
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", q);
      ratio = text;
      if (c == "dense" || c == "colour" || c == "cursor") target = q >= 1.0 ? ">= libvterm: met" : ">= libvterm: NOT MET";
    }
    std::printf("%-10s %7lld %9s %8s %8s %8s %9s %10s %10s  %s\n", kind.name,
                static_cast<long long>(Corpora[c].size() / 1024), Figure(r.mbPerSecond, "pipeline/" + c, "%.2f").c_str(),
                Figure(r.mbPerSecond, "serial/" + c, "%.2f").c_str(), Figure(r.mbPerSecond, "naive/" + c, "%.2f").c_str(),
                Figure(r.mbPerSecond, "trace/" + c, "%.2f").c_str(), Figure(r.mbPerSecond, "libvterm/" + c, "%.2f").c_str(),
                ratio.c_str(), Figure(r.cmdsPerSecond, "pipeline/" + c, "%.0f").c_str(), target.c_str());
  }
}

void PrintGraphicsSummary(const SummaryReporter& r) {
  bool any = false;
  for (const GfxKindInfo& kind : GfxKinds()) {
    const auto it = r.cmdsPerSecond.find(std::string("gfx/") + kind.name);
    if (it == r.cmdsPerSecond.end()) continue;
    if (!any) std::printf("\nGraphics commands by kind, pipeline, whole 720 x 384 layer:\n%-10s %12s %10s  %s\n", "kind", "cmd/s", "us/cmd", "commands");
    any = true;
    std::printf("%-10s %12.0f %10.2f  %s\n", kind.name, it->second, 1e6 / it->second, kind.what);
  }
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
      RingPutBytes(reinterpret_cast<const uint8_t*>(corpus.constData()) + at, int(std::min<qsizetype>(Piece, corpus.size() - at)));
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
    std::printf("check %-9s %7lld bytes, %6d sequences and commands, %d failed%s%s\n", kind.name,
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
    benchmark::RegisterBenchmark(name.c_str(), [&corpus, run](benchmark::State& s) { run(s, corpus); })
        ->Unit(benchmark::kMillisecond);
  };
  auto path = [](Path p) { return [p](benchmark::State& s, const QByteArray& c) { PipelineBenchmark(s, c, p); }; };
  for (const CorpusKind& kind : CorpusKinds()) {
    const std::string c = kind.name;
    const QByteArray& corpus = Corpora[c];
    add("pipeline/" + c, corpus, path(Path::Pipeline));
    add("serial/" + c, corpus, path(Path::Serial));
    add("naive/" + c, corpus, path(Path::Naive));
    add("trace/" + c, corpus, path(Path::Trace));
    add("libvterm/" + c, corpus, VtermBenchmark);
  }
  for (const GfxKindInfo& kind : GfxKinds()) {
    const QByteArray& corpus = KindCorpora[kind.name] = GraphicsKindCorpus(kind.kind, std::max(1, corpusKb / 4) * 1024);
    add(std::string("gfx/") + kind.name, corpus, path(Path::Pipeline));
  }
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  PrintGraphicsSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
