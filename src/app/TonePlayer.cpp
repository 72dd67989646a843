// Window code: belongs to the UI library (vantrel_ui).
#include "app/TonePlayer.h"

#include <QApplication>

#include <algorithm>
#include <cstring>

#ifdef VANTREL_TONE_MODULE
#include <QLibrary>
#endif

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mmsystem.h>

#include <cmath>

namespace {

// A sine tone as a WAV file in memory (16-bit mono, 5 ms ramps: no clicks).
QByteArray ToneWave(int hz, int ms) {
  const int rate = 22050;
  const int frames = rate * ms / 1000;
  const int fade = std::max(1, rate / 200);
  const uint32_t dataBytes = uint32_t(frames) * 2;
  QByteArray out(44 + qsizetype(dataBytes), Qt::Uninitialized);
  char* p = out.data();
  auto put32 = [&p](uint32_t v) {
    std::memcpy(p, &v, 4);
    p += 4;
  };
  auto put16 = [&p](uint16_t v) {
    std::memcpy(p, &v, 2);
    p += 2;
  };
  std::memcpy(p, "RIFF", 4);
  p += 4;
  put32(36 + dataBytes);
  std::memcpy(p, "WAVEfmt ", 8);
  p += 8;
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  std::memcpy(p, "data", 4);
  p += 4;
  put32(dataBytes);
  for (int i = 0; i < frames; ++i) {
    const double ramp = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
    put16(uint16_t(int16_t(std::lround(0.3 * ramp * std::sin(2.0 * 3.14159265358979323846 * hz * i / rate) * 32767))));
  }
  return out;
}

}  // namespace

void PlayBeep(int hz, int ms) {
  // PlaySound plays from memory without blocking; the buffer must live
  // until the next tone replaces this one, so the sound is stopped first.
  static QByteArray wave;
  PlaySoundW(nullptr, nullptr, 0);
  wave = ToneWave(std::clamp(hz, 20, 20000), std::clamp(ms, 1, 2000));
  if (!PlaySoundW(reinterpret_cast<LPCWSTR>(wave.constData()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT))
    QApplication::beep();
}

#else

#ifdef VANTREL_TONE_MODULE
namespace {

using PlayTone = bool (*)(int hz, int ms);

// The sound module lies beside the program (a build tree) or in the
// installed module folder; without it the system's beep.
PlayTone LoadToneModule() {
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& path : {dir + "/vantrel-tone", dir + "/" VANTREL_MODULE_SUBDIR "/vantrel-tone"}) {
    QLibrary module(path);
    if (auto* play = reinterpret_cast<PlayTone>(module.resolve("VantrelPlayTone"))) return play;
  }
  return nullptr;
}

PlayTone Player = nullptr;
bool PlayerLoaded = false;

}  // namespace
#endif

void PlayBeep(int hz, int ms) {
#ifdef VANTREL_TONE_MODULE
  // Loaded and opened at the first BEL, so a program that never beeps never
  // maps the sound system's libraries or touches the sound server.
  if (!PlayerLoaded) {
    PlayerLoaded = true;
    Player = LoadToneModule();
  }
  if (Player && Player(hz, ms)) return;
#endif
  QApplication::beep();
}
#endif

bool ToneModuleLoaded() {
#ifdef VANTREL_TONE_MODULE
  return Player != nullptr;
#else
  return false;
#endif
}
