// Paste: a text cleaned up into CR-ended lines, fed to the host by the
// pacing tick slowly enough for a small host that echoes every character
// and digests every line. While it runs nothing else reaches the host
// (SendToHost drops the terminal's own bytes); the pacing sends as
// Sender::Paste.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

extern QByteArray PasteBuffer;
extern int32_t PasteNext;                               // next position, 1-based; 0: no paste running
extern int32_t PasteLinesPending;                       // LFs still expected back from the host
inline void PasteLineEchoed() { --PasteLinesPending; }  // an LF came back
extern uint8_t PasteHold;                               // pacing ticks to skip after a CR in character mode
extern uint8_t PasteLastChar;                           // last character taken from the buffer
extern int64_t PasteStartTime;                          // MsClock stamp of the first character's tick
extern int64_t LastPasteMs;                             // duration of the last paste that ran to its end
extern int32_t PasteInterval;                           // the pacing timer's interval: 300 idle, 15 running
extern QString LastPasteFolder;                         // folder of the last file pasted; empty: none yet
extern int32_t LastPasteLines;                          // lines and characters of the last paste that ran to its end
extern int32_t LastPasteChars;
extern bool PasteSummaryShown;  // its summary is in the status row, until the next key

// "file as it is": the running paste sends its bytes unchanged, at the
// link's pace or with the delays below (stored as RawCharDelay and
// RawLineDelay, in ms; 0: none).
extern bool PasteRaw;
extern int32_t RawCharDelayMs, RawLineDelayMs;
extern int64_t RawDueMs;  // MsClock time the next byte is due (with delays)
// "wait for the prompt" (stored as PastePrompt; empty: off): after each
// line the paste waits for this text from the host, after the host's own
// line end, or for PromptQuietMs of quiet, whichever comes first.
extern QString PastePrompt;
extern bool PasteAwaitPrompt;    // a line went out, its prompt has not come yet
extern bool PromptAfterLineEnd;  // the host has ended a line since
extern QByteArray PromptTail;    // the last bytes received since then, as long as the prompt at most

constexpr int PasteIdleMs = 300, PasteRunMs = 15;
constexpr int PromptQuietMs = 300;
// A prompt is a few characters; a longer text is cut to this (each received
// byte is matched against it while a line waits).
constexpr int PromptMaxLength = 64;
constexpr int RawDelayLimitMs = 10000;  // the longest delay a user can set
// A paste of more than this many lines leaves its summary when it ends.
constexpr int PasteSummaryLines = 20;

inline bool PasteInProgress() { return PasteNext != 0; }

// The clean-up of a text: 7-bit characters, lines ended by CR alone, no
// other control character but SUB, no trailing spaces.
QByteArray CleanPasteText(QByteArray text);

// Queues a paste of the cleaned bytes. Returns false (and queues nothing)
// while a paste or a file transfer is in progress or when nothing is left after cleaning.
bool PasteStart(const QByteArray& bytes);
// The clipboard's text (as the caller read it): Windows-1252 bytes, a
// character without one as '?'. A text longer than PasteFileLimit characters
// is cut after its last line end within the bound, and a box says how much
// was pasted.
bool PasteFromText(const QString& text);
// The clipboard itself (QGuiApplication's).
bool PasteFromClipboard();
// The primary selection (X11's middle-button text), where the platform has
// one; elsewhere nothing is queued.
bool PasteFromSelection();
// A text file, as lines ended by CR, LF or CR LF, each then ended by CR LF.
// A file that cannot be read queues nothing, and so does anything but a
// regular file (a FIFO would block, a device never end) and a file larger
// than PasteFileLimit (hours of typing at a board's pace). Remembers its
// folder in LastPasteFolder for the next file dialog.
bool PasteFromFile(const QString& path);
constexpr qint64 PasteFileLimit = 16 * 1024 * 1024;
// A file's bytes as PasteFromFile queues them before the clean-up: decoded
// to Windows-1252, every line ended by CR LF.
QByteArray PasteFileLines(const QByteArray& raw);

// "file as it is": the file's bytes unchanged, by the rules of
// PasteFromFile (regular file, PasteFileLimit, folder remembered). An empty
// file queues nothing.
bool SendFileAsItIs(const QString& path);
bool PasteStartRaw(const QByteArray& bytes);

// The host's bytes as they arrive (ReceivedFromHost), watched for the prompt.
void PasteReceived(const char* data, int size);
// The running text paste stands at the start of a line (nothing of the
// current line is out yet).
bool PasteAtLineStart();
// Replaces the running paste by a new text from the next character on
// (upload on save, after a line); false when none runs or nothing is left.
bool PasteRestart(const QByteArray& bytes);

// CANCEL paste: stops at once; what was written stays written. It also
// ends "watch and send".
void PasteCancel();

// The share of the running paste written so far, 0..99 (0: none running).
int PasteDonePercent();
// "42 lines 1234 ch 12.3s": the summary of the last finished paste.
QString PasteSummaryText();
// A key was pressed: the summary leaves the status row.
void PasteSummaryDismiss();

// The pacing timer's tick. Returns the interval the timer should run at
// next (PasteInterval); the window changes the timer only when it differs,
// as setting an interval restarts the timer.
int PasteTick();

void SetPastePrompt(const QString& prompt);
void SetRawDelays(int charMs, int lineMs);
// The stored choices, at start-up.
void LoadPasteSettings();
// The menu's "wait for the prompt", "delay after each character" and
// "delay after each line": an input box with the current value. A delay
// that is not a number of 0..RawDelayLimitMs is refused with a box.
void PastePromptCommand();
void RawDelayCommand(bool afterLine);
// The menu's "file as it is": the open dialog, then the send.
bool SendFileAsItIsCommand();

void ResetPaste();
