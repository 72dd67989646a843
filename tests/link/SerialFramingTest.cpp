// The serial port's framing and flow control as the device's termios holds
// them, XON/XOFF through a pseudo terminal's line discipline, a new framing
// on the open port, and the modem lines a pseudo terminal cannot report.
#include "SerialTestSupport.h"

#include "app/StartUp.h"
#include "app/Window.h"
#include "input/HotKeys.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/ModemLines.h"
#include "link/SerialLink.h"
#include "screen/Ring.h"
#include "services/Commands.h"
#include "services/Housekeeping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QStringList Asked;
int Abort(const QString& text) {
  Asked << text;
  return SerialAbort;
}

// The termios of the terminal's end as the program left it, read through a
// descriptor of our own on the same device.
termios DeviceTermios(const QString& path) {
  termios t{};
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
  }
  return t;
}

class SerialFramingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLinks();
    ResetAll();
    Asked.clear();
    Window.AskAbortRetryIgnore = Abort;
  }
  void TearDown() override {
    CloseLink();
    ResetAll();
  }
};

struct Expected {
  tcflag_t size;
  bool parenb, parodd, cmspar, cstopb, crtscts, ixon;
};

void ExpectTermios(const termios& t, const Expected& e, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(t.c_cflag & CSIZE, e.size);
  EXPECT_EQ(bool(t.c_cflag & PARENB), e.parenb);
  EXPECT_EQ(bool(t.c_cflag & PARODD), e.parodd);
  EXPECT_EQ(bool(t.c_cflag & CMSPAR), e.cmspar);
  EXPECT_EQ(bool(t.c_cflag & CSTOPB), e.cstopb);
  EXPECT_EQ(bool(t.c_cflag & CRTSCTS), e.crtscts);
  EXPECT_EQ(bool(t.c_iflag & IXON), e.ixon);
  EXPECT_EQ(bool(t.c_iflag & IXOFF), e.ixon);
}

// Recent kernels refuse fewer than 8 data bits and parity on a pseudo
// terminal (tcsetattr gives EINVAL); older ones keep them. Either way the
// port runs as asked or the open fails with the system's answer: never a
// silent 8N1.
TEST_F(SerialFramingTest, TheDevicesTermiosIsAsTheEntrySaid) {
  const struct {
    const char* framing;
    FlowControl flow;
    Expected want;
  } cases[] = {
      {"8N1", FlowControl::None, {CS8, false, false, false, false, false, false}},
      {"8N2", FlowControl::None, {CS8, false, false, false, true, false, false}},
      {"8N1", FlowControl::RtsCts, {CS8, false, false, false, false, true, false}},
      {"8N2", FlowControl::XonXoff, {CS8, false, false, false, true, false, true}},
      {"7E1", FlowControl::RtsCts, {CS7, true, false, false, false, true, false}},
      {"7O1", FlowControl::XonXoff, {CS7, true, true, false, false, false, true}},
      {"8M1", FlowControl::None, {CS8, true, true, true, false, false, false}},
      {"8S2", FlowControl::None, {CS8, true, false, true, true, false, false}},
      {"5N1", FlowControl::None, {CS5, false, false, false, false, false, false}},
      {"6E2", FlowControl::None, {CS6, true, false, false, true, false, false}},
  };
  int refused = 0;
  for (const auto& c : cases) {
    PtyPair pty;
    REQUIRE_PTY(pty);
    SerialFraming f;
    ASSERT_TRUE(ParseFraming(c.framing, f));
    Asked.clear();
    SerialOpen(pty.a(), SerialSettingsText("115200", f, c.flow));
    const bool hardwareBits = c.want.size != CS8 || c.want.parenb;
    if (LinkState != LinkSerial) {
      // Only the data bits and parity a pty may refuse, and then with the
      // call and the system's code named.
      EXPECT_TRUE(hardwareBits) << c.framing;
      ASSERT_EQ(Asked.size(), 1) << c.framing;
      EXPECT_TRUE(Asked[0].contains("SetCommState failed")) << qPrintable(Asked[0]);
      EXPECT_TRUE(Asked[0].contains("(22)")) << qPrintable(Asked[0]);
      EXPECT_EQ(SerialHandle, nullptr);
      ++refused;
      continue;
    }
    const termios t = DeviceTermios(pty.a());
    ExpectTermios(t, c.want, c.framing);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    CloseLink();
  }
  if (refused > 0)
    std::printf("this kernel's pseudo terminals refused %d framings with fewer data bits or parity\n", refused);
}

TEST_F(SerialFramingTest, ANewFramingAndSpeedReachTheOpenPortWithoutClosingIt) {
  PtyPair pty;
  REQUIRE_PTY(pty);
  SerialOpen(pty.a(), SerialSettingsText("9600"));
  ASSERT_EQ(LinkState, LinkSerial);
  const void* port = SerialHandle;
  ASSERT_TRUE(SerialReconfigure(SerialSettingsText("57600", {8, 'N', 2}, FlowControl::RtsCts)));
  EXPECT_EQ(SerialHandle, port);
  EXPECT_EQ(LinkState, LinkSerial);
  EXPECT_EQ(SerialBaud, 57600u);
  termios t = DeviceTermios(pty.a());
  ExpectTermios(t, {CS8, false, false, false, true, true, false}, "8N2 rtscts");
  EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
  // A text the port cannot take leaves it as it was.
  EXPECT_FALSE(SerialReconfigure("baud=0 parity=n data=8 stop=1"));
  EXPECT_FALSE(SerialReconfigure("baud=9600 parity=q"));
  // 7E1 where the kernel refuses it on a pty: the old settings come back.
  if (!SerialReconfigure(SerialSettingsText("19200", {7, 'E', 1}, FlowControl::None))) {
    t = DeviceTermios(pty.a());
    ExpectTermios(t, {CS8, false, false, false, true, true, false}, "after a refused 7E1");
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
    EXPECT_EQ(SerialBaud, 57600u);
  }
  ASSERT_TRUE(SerialReconfigure(SerialSettingsText("115200")));
  t = DeviceTermios(pty.a());
  ExpectTermios(t, {CS8, false, false, false, false, false, false}, "back to 8N1");
  // Bytes still pass both ways.
  ASSERT_TRUE(SerialWrite("ok"));
  EXPECT_EQ(pty.Receive(2), "ok");
  ASSERT_TRUE(pty.Send("in"));
  EXPECT_TRUE(WaitFor([] {
    SerialPoll();
    return RingUsed() == 2;
  }));
  EXPECT_TRUE(Asked.isEmpty());
}

// XOFF from the board stops what the terminal sends at the line
// discipline; XON lets it go on. Nothing is lost, and the two bytes are the
// discipline's, not the screen's.
TEST_F(SerialFramingTest, XonXoffStopsAndResumesOutput) {
  PtyPair pty;
  REQUIRE_PTY(pty);
  SerialOpen(pty.a(), SerialSettingsText("115200", {}, FlowControl::XonXoff));
  ASSERT_EQ(LinkState, LinkSerial);
  ASSERT_TRUE(pty.Send(QByteArray(1, 0x13)));
  RunEvents(100);
  ASSERT_TRUE(SerialWrite("held back"));
  EXPECT_EQ(pty.Receive(1, 400), "");
  ASSERT_TRUE(pty.Send(QByteArray(1, 0x11)));
  EXPECT_EQ(pty.Receive(9), "held back");
  SerialPoll();
  EXPECT_EQ(RingUsed(), 0);  // XON and XOFF never reached the ring
  // Without flow control the same bytes are data.
  CloseLink();
  SerialOpen(pty.a(), SerialSettingsText("115200"));
  ASSERT_EQ(LinkState, LinkSerial);
  ASSERT_TRUE(pty.Send(QByteArray(1, 0x13)));
  ASSERT_TRUE(WaitFor([] {
    SerialPoll();
    return RingUsed() == 1;
  }));
  ASSERT_TRUE(SerialWrite("free"));
  EXPECT_EQ(pty.Receive(4), "free");
}

TEST_F(SerialFramingTest, APseudoTerminalsModemInputsAreUnknownItsOutputsAsSet) {
  PtyPair pty;
  REQUIRE_PTY(pty);
  EXPECT_EQ(SerialModemLines(), -1);  // no port
  SerialOpen(pty.a(), SerialSettingsText("115200"));
  ASSERT_EQ(LinkState, LinkSerial);
  EXPECT_EQ(SerialModemLines(), -1);  // TIOCMGET fails on a pty
  HousekeepingView v = HousekeepingTick();
  EXPECT_TRUE(v.modemChanged);
  EXPECT_EQ(v.modemKnown, ModemDtr | ModemRts);
  EXPECT_EQ(v.modemActive, 0);
  EXPECT_EQ(v.modemTip, "DTR off  RTS off  CTS ?  DSR ?  DCD ?  RI ?");
  EXPECT_TRUE(InfoBoxText().contains("\rmodem lines: DTR off  RTS off  CTS ?  DSR ?  DCD ?  RI ?\r"));
  // Alt+1 and Alt+3: the lines as set, and a word in the paste label's place.
  HotKeyUp(Qt::Key_1, Qt::AltModifier, false, false);
  HotKeyUp(Qt::Key_3, Qt::AltModifier, false, false);
  v = HousekeepingTick();
  EXPECT_EQ(v.modemActive, ModemDtr | ModemRts);
  EXPECT_EQ(v.label(StatusSlot::Paste).text, "RTS on");
  EXPECT_TRUE(v.label(StatusSlot::Paste).visible);
  HotKeyUp(Qt::Key_2, Qt::AltModifier, false, false);
  v = HousekeepingTick();
  EXPECT_EQ(v.modemTip, "DTR off  RTS on  CTS ?  DSR ?  DCD ?  RI ?");
  EXPECT_EQ(v.label(StatusSlot::Paste).text, "DTR off");
  HotKeyUp(Qt::Key_B, Qt::AltModifier, false, false);
  EXPECT_EQ(HousekeepingTick().label(StatusSlot::Paste).text, "BREAK");
  // Offline the lamps go and the keys say why nothing happened.
  CloseLink();
  v = HousekeepingTick();
  EXPECT_TRUE(v.modemChanged);
  EXPECT_EQ(v.modemKnown, 0);
  HotKeyUp(Qt::Key_1, Qt::AltModifier, false, false);
  EXPECT_EQ(HousekeepingTick().label(StatusSlot::Paste).text, "not serial");
}

TEST_F(SerialFramingTest, TheNoteLastsItsMomentThenTheLabelIsThePastesAgain) {
  ShowStatusNote("DTR on");
  EXPECT_EQ(StatusNote(), "DTR on");
  HousekeepingView v = HousekeepingTick();
  EXPECT_EQ(v.label(StatusSlot::Paste).text, "DTR on");
  QThread::msleep(StatusNoteMs + 50);
  EXPECT_EQ(StatusNote(), "");
  v = HousekeepingTick();
  EXPECT_FALSE(v.label(StatusSlot::Paste).visible);
  EXPECT_TRUE(v.label(StatusSlot::Paste).textChanged);
}

}  // namespace
