#include "FuzzPipeline.h"

#include "app/StartUp.h"
#include "gfx/GfxFilter.h"
#include "gfx/GfxLayer.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/InstallPixels.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/TextPixels.h"
#include "services/Housekeeping.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"
#include "vt/VtFilter.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QSize StartSize;
int64_t RepliedBytes = 0;

bool ReplySink(const QByteArray& bytes) {
  RepliedBytes += bytes.size();
  return true;
}

// Each input starts from the start-up state (the font registrations are
// the process's and are kept).
void ResetSession() {
  InstallPixels();
  StartSession();
  // Online with the trace window open, so replies and trace lines are made.
  TraceVisible = true;
  Links.SocketWrite = ReplySink;
  LinkState = LinkNetwork;
  DrainMeasureWorst = true;
}

}  // namespace

void PipelineInit() {
  static QTemporaryDir* settings = nullptr;
  if (!settings) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    settings = new QTemporaryDir;
    setenv("XDG_CONFIG_HOME", qPrintable(settings->path()), 1);
  }
  static int argc = 1;
  static char name[] = "vantrel-fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = nullptr;
  if (!app) {
    app = new QGuiApplication(argc, argv);
    QGuiApplication::setOrganizationName("Osmwick");
    QGuiApplication::setApplicationName("Vantrel");
  }
  StartSession();
  StartSize = TextLayer.size();
}

void PipelineRun(const uint8_t* data, size_t size) {
  // VANTREL_FUZZ_KEEP_STATE: inputs follow one another like reads of one
  // long session (findings then need the inputs before them to replay).
  static const bool keepState = std::getenv("VANTREL_FUZZ_KEEP_STATE") != nullptr;
  static bool started = false;
  if (!keepState || !started || TextLayer.size() != StartSize) ResetSession();
  started = true;
  static const bool composeAlways = std::getenv("VANTREL_FUZZ_COMPOSE") != nullptr;
  const bool compose = composeAlways || (size & 15) == 0;
  while (size > 0) {
    const int n = int(std::min<size_t>(size, RingSize - 1));
    RingPutBytes(data, n);
    DrainRing(-1);
    data += n;
    size -= size_t(n);
  }
  // VANTREL_FUZZ_SLOW_BYTE_MS: a byte that keeps the drain longer than
  // this is reported as a finding.
  static const int64_t slowNs = [] {
    const char* v = std::getenv("VANTREL_FUZZ_SLOW_BYTE_MS");
    return v ? int64_t(std::atof(v) * 1e6) : int64_t(0);
  }();
  if (slowNs > 0 && DrainWorstByteNs > slowNs) {
    std::fprintf(stderr, "slow byte: %.3f ms in the drain\n", DrainWorstByteNs / 1e6);
    std::abort();
  }
  FlushTextLayer();
  // Composing costs more than most inputs; one in sixteen (chosen by the
  // input's length, so replays match) is enough to cover it.
  if (compose) {
    (void)GfxOverlayImage();
    (void)ComposeScreen();
  }
}

int64_t PipelineWorstByteNs() { return DrainWorstByteNs; }
