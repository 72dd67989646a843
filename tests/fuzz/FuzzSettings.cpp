// libFuzzer target: the settings file's reader. Whatever the file holds it
// reads within its bounds, and what it read, written back by the writer,
// reads again as the same values (a value the writer's escapes would take
// past the reader's length limit aside).
#include "app/Settings.h"

#include <QBuffer>
#include <QMetaType>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

QSettings::SettingsMap Read(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer device(&copy);
  device.open(QIODevice::ReadOnly);
  QSettings::SettingsMap map;
  Check(ReadTypedSettings(device, map));
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
  const QSettings::SettingsMap map = Read(file);
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    Check(!it.key().isEmpty());
    const int type = it.value().metaType().id();
    Check(type == QMetaType::Int || type == QMetaType::QString);
    if (type == QMetaType::QString) Check(it.value().toString().size() <= SettingsValueLimit);
  }
  QByteArray written;
  QBuffer out(&written);
  out.open(QIODevice::WriteOnly);
  Check(WriteTypedSettings(out, map));
  if (written.size() > SettingsFileLimit) return 0;
  const QSettings::SettingsMap again = Read(written);
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const auto back = again.constFind(it.key());
    if (back == again.cend()) {
      // Only a string whose escaped form is longer than the reader takes
      // may stay behind.
      Check(it.value().metaType().id() == QMetaType::QString);
      QByteArray one;
      QBuffer line(&one);
      line.open(QIODevice::WriteOnly);
      WriteTypedSettings(line, QSettings::SettingsMap{{it.key(), it.value()}});
      Check(one.size() - (one.indexOf("=s:") + 3) - 1 > SettingsValueLimit);
      continue;
    }
    Check(back.value() == it.value());
    Check(back.value().metaType() == it.value().metaType());
  }
  for (auto it = again.cbegin(); it != again.cend(); ++it) Check(map.contains(it.key()));
  return 0;
}
