#include "app/InstallWindow.h"
#include "app/Messages.h"
#include "app/RegularFile.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/Unit1.h"
#include "link/Links.h"
#include "link/Unit3.h"
#include "screen/InstallPixels.h"
#include "vt/Unit2.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

const char Usage[] =
    "Usage: vantrel [/E | /S <port>[:<baud>] | /N <host>:<port>]\n"
    "\n"
    "A terminal for small host computers on a serial port or a TCP connection.\n"
    "\n"
    "  /E                 log in the extended, time-stamped format\n"
    "  /S <port>[:<baud>] connect to a serial port shortly after start\n"
    "                     (a name such as ttyUSB0, or a device path such as\n"
    "                     /dev/serial/by-id/...; baud 38400 when none is given)\n"
    "  /N <host>:<port>   connect to a TCP server shortly after start\n"
    "  -h, --help         show this text and exit\n"
    "  -v, --version      show the version and exit\n"
    "\n"
    "The options may also be written -E, -S and -N, in either case. Only one\n"
    "option is taken: a command line of anything else, a second option\n"
    "included, has no effect, and each of its arguments is named on standard\n"
    "error (\"vantrel: ignored: ...\").\n";

#ifdef Q_OS_UNIX
// SIGTERM, SIGHUP and SIGINT close the main window as its close button
// does, so the link and the log are closed in order (a log keeps all that
// was received). The handler only writes to a pipe; the event loop reads it.
int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &b, 1);
}

void CloseOnSignals() {
  IgnoreFileSizeSignal();
  if (::pipe(SignalPipe) != 0) return;
  ::fcntl(SignalPipe[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(SignalPipe[1], F_SETFD, FD_CLOEXEC);
  auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char b;
    [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &b, 1);
    if (Form1) Form1->close();
    else QCoreApplication::quit();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window: a user tries these first.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
      std::printf("vantrel %s\n", VANTREL_VERSION);
      return 0;
    }
  }
  // All sizes are device pixels: the screen is 80 x 24 cells of the font's
  // own pixels, whatever the display's scale.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
#ifdef Q_OS_WIN
  // The built-in faces are bitmap fonts (BDF), which the Windows font
  // database (GDI) cannot load: FreeType draws them, as on Linux.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
#endif
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Osmwick"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
  SetStartFolder(QDir::currentPath());
  // The window starts as without them; the user hears why.
  for (const QString& arg : ParseCommandLine(QCoreApplication::arguments().mid(1)).ignored)
    std::fprintf(stderr, "vantrel: ignored: %s\n", qPrintable(arg));
  InitSettingsStore();
  InstallPixels();
  InstallLinks();
  InstallWindow();
#ifdef Q_OS_UNIX
  CloseOnSignals();
#endif
  // Form1's creation must not touch the other two windows.
  CreateForm1();
  CreateForm2();
  CreateForm3();
  Form1->show();
  const int rc = app.exec();
  delete Form3;
  delete Form2;
  delete Form1;
  return rc;
}
