// Replays files (or every file under folders) through the receive pipeline
// without sanitizers and reports the longest time one byte took in the
// drain. Usage: vantrel-fuzz-replay <file or folder>...
#include "FuzzPipeline.h"

#include "gfx/GfxLayer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
  PipelineInit();
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (QFileInfo(arg).isDir()) {
      QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) files << it.next();
    } else {
      files << arg;
    }
  }
  files.sort();
  int64_t worst = 0, bytes = 0;
  QString worstFile;
  QElapsedTimer total;
  total.start();
  for (const QString& path : files) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray data = f.readAll();
    PipelineRun(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    bytes += data.size();
    if (PipelineWorstByteNs() > worst) {
      worst = PipelineWorstByteNs();
      worstFile = path;
    }
  }
  std::printf("layer %dx%d; inputs %lld, bytes %lld, %.1f s; worst byte %.3f ms in %s\n", int(GfxWidth), int(GfxHeight),
              (long long)files.size(), (long long)bytes, total.elapsed() / 1000.0, worst / 1e6, qPrintable(worstFile));
  return 0;
}
