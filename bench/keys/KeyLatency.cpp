// Key to host: the real main window, offscreen, on the real serial link (a
// pty of a socat pair). Each key event goes in with QApplication::sendEvent
// as the platform would deliver it; the far end is read in a tight poll.
// Two times per key, from just before the event: until the event returned
// (the write into the device done) and until the last byte was read at
// the far end (socat's copy between the two ptys included).
//   vantrel-key-latency DEVICE FAR_END [KEYS]
#include "app/InstallWindow.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/Unit1.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/SerialLink.h"
#include "link/Unit3.h"
#include "screen/InstallPixels.h"
#include "vt/Unit2.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Key {
  const char* name;
  QEvent::Type type;  // the event that sends: press, or release for F5
  int key;
  QString text;
  std::string bytes;  // what the host must get
};

struct Times {
  std::vector<double> written, arrived;
};

void Report(const char* name, Times& t) {
  auto line = [&](const char* what, std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2], p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    std::printf("%-10s %-22s %6zu %10.1f %10.1f %10.1f\n", name, what, v.size(), median, p99, v.back());
  };
  line("event returned", t.written);
  line("at the far end", t.arrived);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vantrel-key-latency DEVICE FAR_END [KEYS]\n");
    return 2;
  }
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1000;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Osmwick"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
  InitSettingsStore();
  InstallPixels();
  InstallLinks();
  InstallWindow();
  Form1 = new TForm1;
  Form2 = new TForm2;
  Form3 = new TForm3;
  Form1->show();
  app.processEvents();

  const int far = open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (far < 0) {
    std::perror(argv[2]);
    return 1;
  }
  termios raw{};
  tcgetattr(far, &raw);
  cfmakeraw(&raw);
  tcsetattr(far, TCSANOW, &raw);

  SerialOpen(QString::fromLocal8Bit(argv[1]), QStringLiteral("baud=115200 parity=n data=8 stop=1"));
  if (LinkState != LinkSerial) {
    std::fprintf(stderr, "the serial link did not come up\n");
    return 1;
  }
  const Key keys[] = {
      {"a", QEvent::KeyPress, Qt::Key_A, QStringLiteral("a"), "a"},
      {"Enter", QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), "\r"},
      {"Left", QEvent::KeyPress, Qt::Key_Left, QString(), "\x1b[D"},
      {"F5", QEvent::KeyRelease, Qt::Key_F5, QString(), "\x1b[15~"},
  };
  std::vector<Times> times(std::size(keys));
  char buffer[256];
  int lost = 0, wrong = 0;
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < std::size(keys); ++k) {
      const Key& key = keys[k];
      // The window's own ticks run between keys, as they would between keystrokes.
      app.processEvents();
      while (read(far, buffer, sizeof buffer) > 0) {}
      QKeyEvent press(QEvent::KeyPress, key.key, Qt::NoModifier, key.text);
      QKeyEvent release(QEvent::KeyRelease, key.key, Qt::NoModifier, key.text);
      if (key.type == QEvent::KeyRelease) QApplication::sendEvent(Form1, &press);
      const Clock::time_point start = Clock::now();
      QApplication::sendEvent(Form1, key.type == QEvent::KeyPress ? &press : &release);
      const Clock::time_point written = Clock::now();
      std::string got;
      const Clock::time_point limit = written + std::chrono::seconds(1);
      while (got.size() < key.bytes.size() && Clock::now() < limit) {
        const ssize_t n = read(far, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, size_t(n));
      }
      const Clock::time_point arrived = Clock::now();
      if (key.type == QEvent::KeyPress) QApplication::sendEvent(Form1, &release);
      if (got.size() < key.bytes.size()) {
        ++lost;
        continue;
      }
      if (got != key.bytes) ++wrong;
      times[k].written.push_back(Us(written - start));
      times[k].arrived.push_back(Us(arrived - start));
    }
  }
  std::printf("%-10s %-22s %6s %10s %10s %10s\n", "key", "until", "keys", "median us", "p99 us", "max us");
  for (size_t k = 0; k < std::size(keys); ++k) Report(keys[k].name, times[k]);
  std::printf("lost %d, wrong bytes %d\n", lost, wrong);
  SerialClose();
  delete Form3;
  delete Form2;
  delete Form1;
  return lost || wrong ? 1 : 0;
}
