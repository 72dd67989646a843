// Runs saved inputs (files, or every file under folders) through one of the
// small fuzz targets without libFuzzer, for compilers without it; a broken
// invariant aborts as under the fuzzer. Usage: vantrel-fuzz-<name>-replay <file or folder>...
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    QStringList files;
    if (QFileInfo(arg).isDir()) {
      QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) files << it.next();
    } else {
      files << arg;
    }
    files.sort();
    for (const QString& path : files) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QByteArray data = f.readAll();
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
      ++inputs;
    }
  }
  std::printf("%d inputs\n", inputs);
  return 0;
}
