// The Windows serial backend (SerialLinkWin.cpp): device paths, the system's
// error texts, a failed CreateFile as the box shows it, the injected step
// failures with their answers, and a round trip through a real COM port.
// Under Wine that port is a pseudo terminal whose far end echoes
// (tests/windows/run.sh maps it and names it in VANTREL_TEST_COM); without
// the variable that test skips. Built on Windows only.
#include "SerialTestSupport.h"

#include "app/Messages.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/SerialLink.h"
#include "screen/Ring.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <windows.h>

namespace {

QStringList Asked, ErrorsShown;
std::vector<int> Answers;
int Ask(const QString& text) {
  Asked << text;
  if (Answers.empty()) return SerialAbort;
  const int a = Answers.front();
  Answers.erase(Answers.begin());
  return a;
}
void ShowError(const QString& text) { ErrorsShown << text; }

QByteArray TakeRing() {
  QByteArray out;
  while (RxTail != RxHead) {
    out.append(char(ReceiveRing[RxTail]));
    RxTail = (RxTail + 1) % RingSize;
  }
  return out;
}

QString TestPort() {
  const char* port = std::getenv("VANTREL_TEST_COM");
  return port ? QString::fromLocal8Bit(port) : QString();
}

class SerialLinkWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLinks();
    ResetAll();
    Asked.clear();
    ErrorsShown.clear();
    Answers.clear();
    Window.AskAbortRetryIgnore = Ask;
    Window.SerialError = ShowError;
  }
  void TearDown() override {
    SerialClose();
    ResetAll();
  }
};

TEST_F(SerialLinkWinTest, ComTenAndAboveOpenThroughTheDevicePath) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", "COM1"},
      {"COM9", "COM9"},
      {"COM10", "\\\\.\\COM10"},
      {"com12", "\\\\.\\com12"},
      {"COM255", "\\\\.\\COM255"},
      {"\\\\.\\COM3", "\\\\.\\COM3"},
      {"COM0", "COM0"},
      {"COM01", "COM01"},
  };
  for (const auto& c : cases) EXPECT_EQ(SerialDevicePath(c.name), QString(c.path)) << c.name;
}

TEST_F(SerialLinkWinTest, SystemTextsAreFormatMessagesWithoutTheFinalStop) {
  for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER, ERROR_GEN_FAILURE}) {
    const QString text = SystemErrorText(code);
    EXPECT_FALSE(text.isEmpty()) << code;
    EXPECT_FALSE(text.endsWith('.') || text.endsWith(' ') || text.endsWith('\n')) << qPrintable(text);
  }
  EXPECT_EQ(SerialStepFailureText("SetCommState", ERROR_ACCESS_DENIED, "COM3"),
            QStringLiteral("Serial I/O error: SetCommState failed\r(5)  \"%1\"").arg(SystemErrorText(5)));
}

TEST_F(SerialLinkWinTest, AMissingPortGivesTheCreateFileBoxWithItsCode) {
  SerialOpen("COM249", "baud=9600 parity=n data=8 stop=1");
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(SerialHandle, nullptr);
  EXPECT_TRUE(Asked.isEmpty());
  ASSERT_EQ(ErrorsShown.size(), 1);
  static const QRegularExpression shape(
      QStringLiteral("^Serial I/O error: CreateFile failed\r\\((\\d+)\\)  \"(.+)\"$"));
  const auto m = shape.match(ErrorsShown[0]);
  ASSERT_TRUE(m.hasMatch()) << qPrintable(ErrorsShown[0]);
  const int code = m.captured(1).toInt();
  EXPECT_NE(code, 0);
  EXPECT_EQ(m.captured(2), SystemErrorText(code));
}

TEST_F(SerialLinkWinTest, ThePortRoundTripsAndTheStepsAnswerAbortRetryIgnore) {
  const QString port = TestPort();
  if (port.isEmpty()) GTEST_SKIP() << "VANTREL_TEST_COM names no COM port with an echoing far end";
  ASSERT_TRUE(WindowsSerialPortNames().contains(port, Qt::CaseInsensitive))
      << qPrintable(WindowsSerialPortNames().join(' '));

  // A failing step asks; Retry runs it again, Ignore goes on, Abort ends.
  const struct {
    const char* step;
    int failures;  // -1: every time
    std::vector<int> answers;
    int asks;
    bool opens;
  } cases[] = {
      {"SetupComm", 1, {SerialRetry}, 1, true},
      {"BuildCommDCB", -1, {SerialAbort}, 1, false},
      {"SetCommState", -1, {SerialRetry, SerialIgnore}, 2, true},
      {"SetCommTimeouts", -1, {SerialAbort}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    Asked.clear();
    SerialFaultStep = c.step;
    SerialFaultCount = c.failures;
    SerialFaultCode = ERROR_GEN_FAILURE;
    Answers = c.answers;
    SerialOpen(port, "baud=115200 parity=n data=8 stop=1");
    EXPECT_EQ(Asked.size(), c.asks);
    if (!Asked.isEmpty()) {
      EXPECT_EQ(Asked[0], SerialStepFailureText(c.step, ERROR_GEN_FAILURE, SerialDevicePath(port)));
    }
    EXPECT_EQ(LinkState == LinkSerial, c.opens);
    SerialClose();
    SerialFaultCount = 0;
  }
  // A settings text BuildCommDCB refuses.
  Asked.clear();
  SerialOpen(port, "baud=fast");
  ASSERT_EQ(Asked.size(), 1);
  EXPECT_TRUE(Asked[0].startsWith("Serial I/O error: BuildCommDCB failed\r(")) << qPrintable(Asked[0]);
  EXPECT_EQ(LinkState, LinkOffline);

  SerialOpen(port, "baud=115200 parity=n data=8 stop=1");
  ASSERT_EQ(LinkState, LinkSerial);
  EXPECT_EQ(SerialBaud, 115200u);
  EXPECT_EQ(SerialPortName, port);
  QByteArray all(256, 0);
  for (int i = 0; i < 256; ++i) all[i] = char(i);
  LastTxTime = 0;
  EXPECT_TRUE(SerialWrite(all));
  EXPECT_GT(LastTxTime, 0);
  EXPECT_TRUE(SerialWrite(QByteArray()));  // nothing to send: nothing happens
  QByteArray got;
  EXPECT_TRUE(WaitFor(
      [&] {
        if (Links.SerialPoll) Links.SerialPoll();
        return (got += TakeRing()).size() >= all.size();
      },
      10000));
  EXPECT_EQ(got, all);
  // Line controls and break act on the open port without dropping it; the
  // device-change probe finds it still there.
  SerialSetLine(0, true);
  SerialSetLine(1, true);
  SerialSetBreak(true);
  SerialSetBreak(false);
  SerialWatchTick();
  EXPECT_EQ(LinkState, LinkSerial);
  EXPECT_TRUE(PendingMessage.isEmpty()) << qPrintable(PendingMessage);
  SerialClose();
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(SerialHandle, nullptr);
}

}  // namespace
