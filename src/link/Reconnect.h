// Reconnecting by itself: a serial link whose device went away, or a /S
// device that is not there yet, is waited for and opened the moment the
// same path opens again. Window-free and port-free: the serial room feeds
// it the clock and the stat probe's answers and does what it says, so it is
// tested without a device.
#pragma once
#include <QString>
#include <cstdint>

// The menu's "reconnect automatically", stored as "AutoReconnect". Off
// until chosen: re-opening raises DTR, which resets many boards, and a user
// who has not asked for it still gets the message that the cable came out.
extern bool AutoReconnect;

// A device is awaited. The link is offline meanwhile (keys echo, nothing is
// sent), while the caption and the status row say what it waits for.
extern bool ReconnectWaiting;
extern QString ReconnectPort;      // the port name or path, as the link was opened
extern QString ReconnectSettings;  // the settings text it is opened with again
extern uint32_t ReconnectBaud;     // for the caption
// The entry to remember once it opens (a /S wait); empty for a re-plug,
// whose entry is remembered already.
extern QString ReconnectEntry;
// Opens that failed since the device was last seen, and the clock time
// before which no open is tried.
extern int32_t ReconnectFailures;
extern int64_t ReconnectNextTry;

// The serial room's retry timer while waiting; the device watch probes in
// between as soon as the device folders change.
constexpr int ReconnectRetryMs = 50;
// A device that is there but does not open yet (a pseudo-terminal being set
// up, udev still setting the permissions) is tried on every retry for this
// many failures, then every ReconnectSlowRetryMs.
constexpr int ReconnectQuickTries = 10;
constexpr int ReconnectSlowRetryMs = 250;

// A link that drops again within this time of coming up (a device that
// opens but fails at once) is not re-opened before ReconnectSlowRetryMs,
// unless it is seen gone first: a flaky device costs a few opens a second,
// not one every retry, while a real re-plug is still taken at once.
constexpr int ReconnectBriefLinkMs = 1000;

void ReconnectBegin(const QString& port, const QString& settings, uint32_t baud, const QString& entry);
// After ReconnectBegin, for a link that was up only briefly.
void ReconnectHoldOff(int64_t now);
// DISCONNECT, another link chosen, the device opened: no more waiting.
void ReconnectEnd();

enum ReconnectAction { ReconnectNothing, ReconnectOpen };
// One look at the awaited device: present is the probe's answer (stat,
// never an open). ReconnectOpen: try to open it now.
ReconnectAction ReconnectStep(int64_t now, bool present);
// What that open gave. On success the waiting ends and the entry to
// remember (empty for a re-plug) is returned.
void ReconnectOpenFailed(int64_t now);
QString ReconnectOpened();

// "ttyUSB0:115200" of the awaited link, for the caption and the title.
QString ReconnectLinkName();

// The menu's check item: applies and stores the choice.
void ChooseAutoReconnect(bool on);
// Start-up: the stored choice, when there is one.
void ReadReconnectSetting();

void ResetReconnect();
