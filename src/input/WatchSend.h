// "watch and send": upload on save. A file the user names is looked at on
// the housekeeping tick (its time stamps and size, by path, so an editor
// that saves by writing a new file and renaming it over the old one is
// followed too); each save sends a preamble line, the file as a paste (with
// the paste's pacing, prompt-paced when that is set) and a postamble line.
// A save during the upload replaces the rest of it after the current line.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

extern QString WatchedFile;      // the file watched; empty: none
extern QString LastWatchedFile;  // stored as WatchFile: the dialog starts there
extern QString WatchPreamble;    // stored as WatchPreamble, default "NEW"; sent with Enter, empty: nothing
extern QString WatchPostamble;   // stored as WatchPostamble, default "RUN"
extern bool WatchPending;        // a change was seen and waits to be sent
extern bool WatchUploading;      // the running paste is the watch's
extern int64_t WatchChangeMs;    // MsClock time the last change was seen
extern int64_t WatchNextPollMs;

// The file is looked at this often; a change is sent once the file has
// stayed the same this long (an editor may write it in several steps).
constexpr int WatchPollMs = 100, WatchSettleMs = 250;

// Starts watching `path` (a regular file) over the open link: empty on
// success, else why not. The file as it is now is not sent.
QString WatchSendStart(const QString& path);
// Stops watching; an upload that runs goes on (CANCEL paste stops it).
void WatchSendStop();
inline bool WatchSendOn() { return !WatchedFile.isEmpty(); }
// The housekeeping tick's step: the link gone ends the watch; a settled
// change starts the upload, or restarts the running one after its line.
void WatchSendTick();
// What one upload of the file's bytes sends, before the paste's clean-up.
QByteArray WatchUploadText(const QByteArray& fileBytes);
// "watching prog.bas", for the status row while no paste shows.
QString WatchSendStatusText();

// The menu's "watch and send": a second choice stops watching, else the
// open dialog and the start (a failure says why in a box).
void WatchSendCommand();
// The menu's "preamble of watch and send" / "postamble ...": an input box.
void WatchTextCommand(bool postamble);
void SetWatchTexts(const QString& preamble, const QString& postamble);
// The stored choices, at start-up.
void LoadWatchSettings();

void ResetWatchSend();
