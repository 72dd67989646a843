// Throughput of the receive pipeline (ring, both interpreters, text and
// graphics layers, pixels made current once per drain tick) on the corpora,
// beside libvterm parsing the same bytes into its own screen model.
//
//   vantrel-bench [--corpus-kb=N] [--write-corpora=DIR] [benchmark flags]
#include "Corpus.h"

#include "app/StartUp.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "vt/Trace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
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

std::map<std::string, QByteArray> Corpora;

enum class Path { Pipeline, Serial, Naive, Trace };

void FreshTerminal() {
  ResetAll();
  CoreStartUp(QString(), false);
  SelectBuiltinFont(BenchFont);
  RebuildScreen();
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

void SetNaive(bool on) {
#ifdef VANTREL_HAVE_NAIVE_DRAWING
  NaiveDrawing = on;
#else
  (void)on;
#endif
}

void PipelineBenchmark(benchmark::State& state, const std::string& corpusName, Path path) {
  const QByteArray& corpus = Corpora.at(corpusName);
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

void VtermBenchmark(benchmark::State& state, const std::string& corpusName) {
  const QByteArray& corpus = Corpora.at(corpusName);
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
      const QByteArray& corpus = Corpora.at(name.substr(name.find('/') + 1));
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
#ifndef VANTREL_HAVE_NAIVE_DRAWING
  std::printf("(this build has no naive drawing switch: the naive column repeats the pipeline)\n");
#endif
  std::printf("%-10s %7s %9s %8s %8s %8s %9s %10s %10s  %s\n", "corpus", "KB", "pipeline", "serial", "naive",
              "trace", "libvterm", "pipe/vterm", "gfx cmd/s", "target");
  for (const CorpusKind& kind : CorpusKinds()) {
    const std::string c = kind.name;
    if (!Corpora.count(c)) continue;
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
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus-kb=", 12) == 0) corpusKb = std::max(1, std::atoi(argv[i] + 12));
    else if (std::strncmp(argv[i], "--write-corpora=", 16) == 0) writeFolder = QString::fromLocal8Bit(argv[i] + 16);
    else rest.push_back(argv[i]);
  }
  int restCount = int(rest.size());
  rest.push_back(nullptr);
  QGuiApplication app(restCount, rest.data());

  for (const CorpusKind& kind : CorpusKinds()) Corpora[kind.name] = kind.make(corpusKb * 1024);
  if (!writeFolder.isEmpty()) {
    if (!WriteCorpora(writeFolder)) {
      std::fprintf(stderr, "vantrel-bench: cannot write the corpora to '%s'\n", qPrintable(writeFolder));
      return 1;
    }
    return 0;
  }

  for (const CorpusKind& kind : CorpusKinds()) {
    const std::string c = kind.name;
    benchmark::RegisterBenchmark(("pipeline/" + c).c_str(), [c](benchmark::State& s) { PipelineBenchmark(s, c, Path::Pipeline); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("serial/" + c).c_str(), [c](benchmark::State& s) { PipelineBenchmark(s, c, Path::Serial); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("naive/" + c).c_str(), [c](benchmark::State& s) { PipelineBenchmark(s, c, Path::Naive); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("trace/" + c).c_str(), [c](benchmark::State& s) { PipelineBenchmark(s, c, Path::Trace); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("libvterm/" + c).c_str(), [c](benchmark::State& s) { VtermBenchmark(s, c); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
