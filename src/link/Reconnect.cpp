/*
 * Decides when an awaited serial device is opened, keeping the wait in globals and taking the
 * clock as an argument. ReconnectBegin starts a wait, each ReconnectStep says whether to open now,
 * and the caller reports back through ReconnectOpenFailed or ReconnectOpened.
 */
#include "link/Reconnect.h"

#include "app/Settings.h"

bool AutoReconnect = false;
bool ReconnectWaiting = false;
QString ReconnectPort;
QString ReconnectSettings;
uint32_t ReconnectBaud = 0;
QString ReconnectEntry;
int32_t ReconnectFailures = 0;
int64_t ReconnectNextTry = 0;

void ReconnectBegin(const QString& port, const QString& settings, uint32_t baud, const QString& entry) {
  ReconnectWaiting = true;
  ReconnectPort = port;
  ReconnectSettings = settings;
  ReconnectBaud = baud;
  ReconnectEntry = entry;
  ReconnectFailures = 0;
  ReconnectNextTry = 0;
}

void ReconnectHoldOff(int64_t now) {
  if (!ReconnectWaiting) return;
  // Starting at the limit keeps later failures at the slow pace too, until the device is seen
  // gone. ReconnectBegin would zero this, so it has to run first.
  ReconnectFailures = ReconnectQuickTries;
  ReconnectNextTry = now + ReconnectSlowRetryMs;
}

void ReconnectEnd() {
  ReconnectWaiting = false;
  ReconnectEntry.clear();
  ReconnectFailures = 0;
  ReconnectNextTry = 0;
}

ReconnectAction ReconnectStep(int64_t now, bool present) {
  if (!ReconnectWaiting) return ReconnectNothing;
  if (!present) {
    // Gone again: its return is tried at once, however often it failed.
    ReconnectFailures = 0;
    ReconnectNextTry = 0;
    return ReconnectNothing;
  }
  return now >= ReconnectNextTry ? ReconnectOpen : ReconnectNothing;
}

void ReconnectOpenFailed(int64_t now) {
  if (!ReconnectWaiting) return;
  ++ReconnectFailures;
  // Failures 1 to 9 allow another try at once; the tenth, at 5000, puts it off to 5250.
  ReconnectNextTry = ReconnectFailures < ReconnectQuickTries ? now : now + ReconnectSlowRetryMs;
}

QString ReconnectOpened() {
  // Copied first, because ReconnectEnd clears it.
  const QString entry = ReconnectEntry;
  ReconnectEnd();
  return entry;
}

QString ReconnectLinkName() { return ReconnectPort + u':' + QString::number(ReconnectBaud); }

void ChooseAutoReconnect(bool on) {
  AutoReconnect = on;
  WriteSettingInt(QStringLiteral("AutoReconnect"), on ? 1 : 0);
}

void ReadReconnectSetting() {
  // A missing value, or one other than 0 or 1, leaves AutoReconnect as it was.
  if (const std::optional<int> v = ReadSettingInt(QStringLiteral("AutoReconnect")); v && (*v == 0 || *v == 1))
    AutoReconnect = *v == 1;
}

void ResetReconnect() {
  // Set directly, so the stored choice survives the reset.
  AutoReconnect = false;
  ReconnectEnd();
  ReconnectPort.clear();
  ReconnectSettings.clear();
  ReconnectBaud = 0;
}
