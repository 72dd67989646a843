// The floor under the window's idle cost: a Qt window that does nothing but
// run two precise timers of 15 and 45 ms with empty slots, as the window's
// housekeeping and drain ticks run. bench/idle/run.sh measures it beside
// the terminal: what the terminal costs above it is its own work.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(644, 404);
  window.setWindowTitle("timer floor");
  window.show();
  QTimer housekeeping, drain;
  for (QTimer* t : {&housekeeping, &drain}) {
    t->setTimerType(Qt::PreciseTimer);
    QObject::connect(t, &QTimer::timeout, [] {});
  }
  housekeeping.start(15);
  drain.start(45);
  return app.exec();
}
