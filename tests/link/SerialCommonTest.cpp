// The serial room's shared part without a device, on both platforms: what
// a lost link leads to.
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "link/LinkState.h"
#include "link/Reconnect.h"
#include "link/SerialCommon.h"
#include "screen/Ring.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SerialCommon : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }
  QTemporaryDir dir;
};

// With "reconnect automatically" a lost link is awaited without a message,
// and one that had been up for less than a second is not opened again
// before the slow pace unless its device is seen gone; without the choice
// the message is queued and nothing waits.
TEST_F(SerialCommon, ALostLinkIsAwaitedOrNamedAndABriefOneIsHeldOff) {
  const struct {
    const char* what;
    bool autoReconnect;
    int64_t upMs;
    bool heldOff;
  } cases[] = {
      {"the choice off", false, 5000, false},
      {"up for seconds", true, 5000, false},
      {"up briefly", true, 100, true},
  };
  const QString device = dir.filePath(QStringLiteral("ttyGone"));
  const QString message = QStringLiteral("Serial I/O error: ReadFile failed  (5)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAll();
    AutoReconnect = c.autoReconnect;
    // The room learns the link's name from a wait, given up again at once:
    // as after an open, nothing waits and the name is kept.
    SerialWaitFor(device, QStringLiteral("baud=9600"), 9600, QString());
    ReconnectEnd();
    ConnectTime = MsClock() - c.upMs;
    SerialLinkLost(message);
    EXPECT_EQ(ReconnectWaiting, c.autoReconnect);
    EXPECT_EQ(PendingMessage, c.autoReconnect ? QString() : message);
    if (!c.autoReconnect) continue;
    EXPECT_EQ(ReconnectPort, device);
    const int64_t now = MsClock();
    EXPECT_EQ(ReconnectStep(now, true), c.heldOff ? ReconnectNothing : ReconnectOpen);
    EXPECT_EQ(ReconnectStep(now + ReconnectSlowRetryMs + 50, true), ReconnectOpen);
    if (!c.heldOff) continue;
    // Seen gone, its return is opened at once.
    SerialLinkLost(message);
    EXPECT_EQ(ReconnectStep(MsClock(), false), ReconnectNothing);
    EXPECT_EQ(ReconnectStep(MsClock(), true), ReconnectOpen);
  }
}

}  // namespace
