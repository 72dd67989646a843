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

constexpr int PasteIdleMs = 300, PasteRunMs = 15;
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

// CANCEL paste: stops at once; what was written stays written.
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

void ResetPaste();
