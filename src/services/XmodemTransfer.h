// The transfer room around the XMODEM machine (services/Xmodem.h) and the
// YMODEM machine (services/Ymodem.h): the files, the link and the status row
// of the transfer that runs.
#pragma once
#include "services/Xmodem.h"
#include "services/Ymodem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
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

// YMODEM in the same room.
extern Ymodem YTransfer;       // the YMODEM transfer that runs or last ran
extern bool TransferIsYmodem;  // the last transfer started was YMODEM's
// A received file of more than TransferMaxBytes is refused before its data,
// and a batch of more files than this is cut off.
constexpr int YmodemBatchFiles = 1000;
// Start a YMODEM send of this file, or a receive into this folder (each
// file under the sender's name, without its folder part, written as
// NAME.part until it is whole; a name taken already gets " (2)", " (3)" ...
// before its suffix). Empty on success, else
// why not.
QString YmodemSend(const QString& path);
QString YmodemReceive(const QString& folder);
// The files the last YMODEM receive wrote whole, in order (full paths).
extern QStringList YmodemReceivedFiles;
// The menu's "send file (YMODEM)" and "receive files (YMODEM)" (a folder dialog).
bool YmodemSendCommand();
bool YmodemReceiveCommand();
// The free name for a received file in `folder`.
QString YmodemTargetPath(const QString& folder, const QString& name);

void ResetXmodem();
