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
#include <QIcon>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QKeyEvent>
#include <QWidget>

#include <windows.h>
#endif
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
    "  -h, --help, /?     show this text and exit\n"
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

#ifdef Q_OS_WIN
// The window is a GUI program, which Windows starts without a console: the
// answer to --help and --version goes to the console of the command prompt
// that started it, unless its output was redirected into a file or a pipe.
// Only for these answers: a program attached to a console would be ended
// by a Ctrl+C typed there.
void AttachParentConsole() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!std::freopen("CONOUT$", "w", stdout)) return;
  std::fputc('\n', stdout);  // the prompt has already been written on the current line
}

// Qt's key mapper opens the window's system menu by itself on Alt+Space,
// before any widget sees the key; the hot key table gives Alt+Space to the
// program (the system menu stays on the title bar's icon). The press goes to
// the focused widget as Qt would have sent it, and is kept from Windows; so
// does its release, which Qt drops for a press it did not see itself.
class AltSpaceFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->wParam != VK_SPACE) return false;
    const bool press = msg->message == WM_SYSKEYDOWN;
    const bool release = msg->message == WM_SYSKEYUP || msg->message == WM_KEYUP;
    if (press) {
      for (const int other : {VK_CONTROL, VK_SHIFT, VK_LWIN, VK_RWIN})
        if (GetKeyState(other) < 0) return false;
    } else if (!release || !taken_) {
      return false;
    }
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    taken_ = press && target;
    if (!target) return false;
    Qt::KeyboardModifiers mods;
    if (GetKeyState(VK_MENU) < 0) mods |= Qt::AltModifier;
    if (GetKeyState(VK_CONTROL) < 0) mods |= Qt::ControlModifier;
    if (GetKeyState(VK_SHIFT) < 0) mods |= Qt::ShiftModifier;
    const bool repeat = press && (msg->lParam & (1 << 30)) != 0;
    QKeyEvent key(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Space, mods, QStringLiteral(" "), repeat);
    QCoreApplication::sendEvent(target, &key);
    return true;
  }

 private:
  bool taken_ = false;  // the last Space press was ours, so its release is too
};
#else
void AttachParentConsole() {}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window: a user tries these first.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "/?") == 0) {
      AttachParentConsole();
      std::fputs(Usage, stdout);
      std::fflush(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
      AttachParentConsole();
      std::printf("vantrel %s\n", VANTREL_VERSION);
      std::fflush(stdout);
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
  // The desktop entry's name lets a Wayland or X11 desktop match the window
  // to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.osmwick.Vantrel"));
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/resources/icons/vantrel-%1.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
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
#ifdef Q_OS_WIN
  AltSpaceFilter altSpace;
  app.installNativeEventFilter(&altSpace);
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
