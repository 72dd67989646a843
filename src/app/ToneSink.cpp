// Window code: the BEL tone's sound module (vantrel-tone), loaded by the
// window at the first BEL (TonePlayer.cpp), so Qt Multimedia, the sound
// server's client and its codecs stay out of a window that never beeps.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>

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

extern "C" Q_DECL_EXPORT bool VantrelPlayTone(int hz, int ms) {
  static TonePlayer* player = new TonePlayer(qApp);
  return player->Play(hz, ms);
}
