// The transfer room around the XMODEM machine (services/Xmodem.h): the
// file, the link and the status row of the transfer that runs.
#pragma once
#include "services/Xmodem.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

extern Xmodem Transfer;               // the one that runs or last ran
extern XmodemTimes TransferTimes;     // taken by every transfer at its start (tests shorten them)
extern int64_t TransferMaxBytes;      // the largest file either way, XmodemMaxBytes (tests lower it)
extern QString TransferFile;          // the chosen file
extern QString LastTransferFolder;    // folder of the last transfer's file; empty: none yet
extern QString TransferResult;        // the last transfer's one-line result; empty: none yet
constexpr int ResultShownMs = 15000;  // how long the status row shows it
extern bool TransferUse1K;            // "1K blocks": stored in the settings as Xmodem1K
extern bool TransferStripSub;         // "strip trailing SUB": stored as XmodemStripSub

// A transfer is running: received bytes go to it, nothing else reaches the host.
bool TransferRunning();
// Start a transfer of this file over the open link. Empty on success, else
// why it did not start (offline, a paste runs, the file cannot be read or
// created; a received file replaces only a regular file).
QString TransferSend(const QString& path);
QString TransferReceive(const QString& path);
// CANCEL transfer and Esc: sends CAN CAN CAN and ends it. False when none ran.
bool TransferCancel();
// The bytes the link received while a transfer runs (ReceivedFromHost);
// returns how many were the transfer's.
int TransferFeed(const char* data, int size);
// The transfer's timer (a few ms while one runs): reads what the link has,
// runs the time-outs, sees the link go down. True while a transfer runs.
bool TransferTick();
// The folder the dialogs start in: the last transfer's, else StartFolder.
QString TransferDialogFolder();
// The menu's "send file (XMODEM)" and "receive file (XMODEM)": the open or
// save dialog (Window.OpenFile, Window.SaveFile), then the transfer; a
// transfer that cannot start says why in a box. True when one started.
bool XmodemSendCommand();
bool XmodemReceiveCommand();
// The status row's text while a transfer runs, and for a while after it
// ended; empty: the usual text.
QString TransferStatusText();
void SetTransferUse1K(bool on);
void SetTransferStripSub(bool on);
// The stored choices, at start-up.
void LoadTransferSettings();

void ResetXmodem();
