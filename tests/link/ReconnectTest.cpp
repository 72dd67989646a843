// The wait for a lost serial device without any device: the decisions of
// the state machine, the caption and status row while waiting, the choice
// in the settings store and the commands that end the wait.
#include "app/MsClock.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "link/LinkState.h"
#include "link/Reconnect.h"
#include "services/Commands.h"
#include "services/Housekeeping.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Reconnect : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettingsKey();
    ResetAll();
  }
  void TearDown() override {
    ResetAll();
    ClearSettingsKey();
  }
};

TEST_F(Reconnect, OpensOnlyWhenTheDeviceIsThereAndBacksOffWhileItDoesNotOpen) {
  // One look each: the clock, the probe's answer, what the open gives when
  // one is asked for; and whether an open was asked.
  struct Look {
    int64_t now;
    bool present;
    bool opens;
    bool open;
  };
  const std::vector<Look> looks = {
      {0, false, false, false},  // gone: nothing is opened
      {50, false, false, false},
      {100, true, false, true},  // back: tried at once
      // A device there that does not open yet is tried on every look ...
      {150, true, false, true},
      {200, true, false, true},
      {250, true, false, true},
      {300, true, false, true},
      {350, true, false, true},
      {400, true, false, true},
      {450, true, false, true},
      {500, true, false, true},
      {550, true, false, true},
      // ... until ten opens failed, then every 250 ms.
      {600, true, false, false},
      {700, true, false, false},
      {800, true, false, true},
      {850, true, false, false},
      // Gone and back again: tried at once, with a fresh count.
      {900, false, false, false},
      {950, true, false, true},
      {1000, true, true, true},
  };
  ReconnectBegin("ttyUSB0", "baud=115200 parity=n data=8 stop=1", 115200, QString());
  for (const Look& l : looks) {
    SCOPED_TRACE(l.now);
    ASSERT_TRUE(ReconnectWaiting);
    const bool open = ReconnectStep(l.now, l.present) == ReconnectOpen;
    EXPECT_EQ(open, l.open);
    if (!open) continue;
    if (l.opens) {
      EXPECT_TRUE(ReconnectOpened().isEmpty());  // a re-plug remembers nothing new
    } else {
      ReconnectOpenFailed(l.now);
    }
  }
  EXPECT_FALSE(ReconnectWaiting);
  EXPECT_EQ(ReconnectStep(2000, true), ReconnectNothing);
}

TEST_F(Reconnect, ALinkThatDroppedAtOnceIsHeldOffUnlessItIsSeenGone) {
  ReconnectBegin("ttyUSB0", "baud=9600", 9600, QString());
  ReconnectHoldOff(1000);
  EXPECT_EQ(ReconnectStep(1050, true), ReconnectNothing);
  EXPECT_EQ(ReconnectStep(1249, true), ReconnectNothing);
  ASSERT_EQ(ReconnectStep(1250, true), ReconnectOpen);
  ReconnectOpenFailed(1250);  // still failing: the slow pace goes on
  EXPECT_EQ(ReconnectStep(1300, true), ReconnectNothing);
  EXPECT_EQ(ReconnectStep(1500, true), ReconnectOpen);
  // Unplugged and back: at once.
  ReconnectBegin("ttyUSB0", "baud=9600", 9600, QString());
  ReconnectHoldOff(2000);
  EXPECT_EQ(ReconnectStep(2010, false), ReconnectNothing);
  EXPECT_EQ(ReconnectStep(2060, true), ReconnectOpen);
}

TEST_F(Reconnect, AWaitFromTheCommandLineHandsBackItsEntryOnce) {
  ReconnectBegin("/dev/ttyACM0", "baud=9600 parity=n data=8 stop=1", 9600, "/dev/ttyACM0:9600");
  EXPECT_EQ(ReconnectLinkName(), "/dev/ttyACM0:9600");
  ASSERT_EQ(ReconnectStep(0, true), ReconnectOpen);
  EXPECT_EQ(ReconnectOpened(), "/dev/ttyACM0:9600");
  EXPECT_FALSE(ReconnectWaiting);
  EXPECT_TRUE(ReconnectEntry.isEmpty());
}

TEST_F(Reconnect, CaptionTitleAndStatusRowSayWhatIsAwaited) {
  const QString build = "(build: 4-sept-2019)      *** TEST VERSION ***";
  HousekeepingView v = HousekeepingTick();
  ReconnectBegin("/dev/serial/by-id/usb-FTDI_X", "baud=115200", 115200, QString());
  v = HousekeepingTick();
  EXPECT_TRUE(v.captionChanged);
  EXPECT_EQ(v.caption, "waiting for /dev/serial/by-id/usb-FTDI_X:115200   Vantrel   " + build);
  EXPECT_EQ(v.title, "waiting for /dev/serial/by-id/usb-FTDI_X:115200");
  EXPECT_EQ(v.label(StatusSlot::Online).text, " waiting  ");
  EXPECT_TRUE(v.label(StatusSlot::Online).visible);
  EXPECT_TRUE(v.label(StatusSlot::Online).recolour);
  EXPECT_EQ(v.label(StatusSlot::Online).colour, QColor(0xFF, 0xA5, 0x00));
  EXPECT_FALSE(v.label(StatusSlot::RxAge).visible ||
               v.label(StatusSlot::TxAge).visible);  // no link times while offline
  EXPECT_FALSE(HousekeepingTick().captionChanged);

  // Back: the link's own caption and the lime "online".
  ReconnectOpened();
  SerialPortName = "/dev/serial/by-id/usb-FTDI_X";
  SerialBaud = 115200;
  LinkState = LinkSerial;
  v = HousekeepingTick();
  EXPECT_EQ(v.caption, "/dev/serial/by-id/usb-FTDI_X:115200   Vantrel   " + build);
  EXPECT_EQ(v.label(StatusSlot::Online).text, "  online  ");
  EXPECT_EQ(v.label(StatusSlot::Online).colour, QColor(0, 0xFF, 0));

  // A wait ended offline: the plain offline caption, no label.
  LinkState = LinkOffline;
  ReconnectBegin("ttyUSB0", "baud=9600", 9600, QString());
  HousekeepingTick();
  ReconnectEnd();
  v = HousekeepingTick();
  EXPECT_TRUE(v.captionChanged);
  EXPECT_EQ(v.caption, "Vantrel   " + build);
  EXPECT_EQ(v.title, "offline");
  EXPECT_FALSE(v.label(StatusSlot::Online).visible);
}

TEST_F(Reconnect, TheChoiceIsStoredAndReadAtStart) {
  EXPECT_FALSE(AutoReconnect);  // off until chosen
  ChooseAutoReconnect(true);
  EXPECT_EQ(ReadSettingInt("AutoReconnect"), 1);
  ResetAll();
  EXPECT_FALSE(AutoReconnect);
  StartSession({.readSettings = true});
  EXPECT_TRUE(AutoReconnect);
  ChooseAutoReconnect(false);
  EXPECT_EQ(ReadSettingInt("AutoReconnect"), 0);
  StartSession({.readSettings = true});
  EXPECT_FALSE(AutoReconnect);
  // A hand-edited value that is neither leaves the default.
  WriteSettingInt("AutoReconnect", 7);
  StartSession({.readSettings = true});
  EXPECT_FALSE(AutoReconnect);
  StartSession({});
  EXPECT_FALSE(AutoReconnect);
}

int Connects = 0;

TEST_F(Reconnect, DisconnectAndShutdownEndTheWaitAndOnlineDisconnectIsAsBefore) {
  Connects = 0;
  Links.Connect = [](bool) { ++Connects; };
  ReconnectBegin("ttyUSB0", "baud=9600", 9600, QString());
  DisconnectCommand();
  EXPECT_FALSE(ReconnectWaiting);
  EXPECT_EQ(Connects, 0);
  // Not waiting: DISCONNECT is the connect command, as ever.
  LinkState = LinkSerial;
  DisconnectCommand();
  EXPECT_EQ(Connects, 1);
  // Shutdown takes the link down, and a wait with it.
  LinkState = LinkOffline;
  ReconnectBegin("ttyUSB0", "baud=9600", 9600, QString());
  CloseLink();
  EXPECT_FALSE(ReconnectWaiting);
}

}  // namespace
