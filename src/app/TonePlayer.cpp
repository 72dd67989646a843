// Window code: belongs to the UI library (vantrel_ui).
#include "app/TonePlayer.h"

#include <QApplication>

#include <algorithm>
#include <cstring>

#ifdef VANTREL_HAVE_AUDIO
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <cmath>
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

#ifdef VANTREL_HAVE_AUDIO
namespace {

// Plays a sine tone without blocking: a new tone replaces one still
// sounding, so a flood of BELs costs nothing but the restart.
class TonePlayer : public QObject {
 public:
  explicit TonePlayer(QObject* parent) : QObject(parent), buffer_(this) {}

  bool Play(int hz, int ms) {
    if (!opened_) Open();
    if (!sink_) return false;
    sink_->stop();
    buffer_.close();
    buffer_.setData(Tone(std::clamp(hz, 20, 20000), std::clamp(ms, 1, 2000)));
    buffer_.open(QIODevice::ReadOnly);
    sink_->start(&buffer_);
    return sink_->error() == QAudio::NoError;
  }

 private:
  void Open() {
    opened_ = true;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(f)) f = device.preferredFormat();
    if (f.sampleFormat() != QAudioFormat::Int16 && f.sampleFormat() != QAudioFormat::Float) return;
    if (f.sampleRate() <= 0 || f.channelCount() <= 0) return;
    format_ = f;
    sink_ = new QAudioSink(device, f, this);
  }

  QByteArray Tone(int hz, int ms) const {
    const int rate = format_.sampleRate(), channels = format_.channelCount();
    const int frames = rate * ms / 1000;
    const int fade = std::max(1, rate / 200);  // 5 ms ramps: no clicks
    const bool isFloat = format_.sampleFormat() == QAudioFormat::Float;
    QByteArray out(qsizetype(frames) * channels * (isFloat ? 4 : 2), Qt::Uninitialized);
    char* p = out.data();
    for (int i = 0; i < frames; ++i) {
      const double ramp = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
      const double v = 0.3 * ramp * std::sin(2.0 * 3.14159265358979323846 * hz * i / rate);
      for (int c = 0; c < channels; ++c) {
        if (isFloat) {
          const float f = float(v);
          std::memcpy(p, &f, 4);
          p += 4;
        } else {
          const int16_t s = int16_t(std::lround(v * 32767));
          std::memcpy(p, &s, 2);
          p += 2;
        }
      }
    }
    return out;
  }

  bool opened_ = false;
  QAudioSink* sink_ = nullptr;
  QAudioFormat format_;
  QBuffer buffer_;
};

}  // namespace
#endif

void PlayBeep(int hz, int ms) {
#ifdef VANTREL_HAVE_AUDIO
  // Opened at the first BEL, so a program that never beeps never touches
  // the sound system.
  static TonePlayer* player = new TonePlayer(qApp);
  if (player->Play(hz, ms)) return;
#endif
  QApplication::beep();
}
#endif
