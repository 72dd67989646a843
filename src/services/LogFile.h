// The log file of what the host sends: plain (as it reaches the screen) or
// extended (blocks as received, time-stamped).
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

extern bool LoggingOn;
extern bool ExtendedLog;
// The file name last chosen in the save dialog; empty until the first choice.
extern QString LastLogFile;
// LOG to file / STOP logging (fromMenu) and Alt+L (!fromMenu). The menu
// always asks and starts the file afresh; Alt+L stops logging, or resumes
// on the last file by appending, asking only when that file does not exist.
// A file that cannot be opened queues a warning.
void Item2Click(bool fromMenu);
// The folder the save dialog starts in: the last file's, else the folder
// the program was started in (StartFolder).
QString LogDialogFolder();

bool OpenLogFile(const QString& path, bool append);
void CloseLogFile();
// Plain format: one byte from PutChar, a run from PutChars; a failed write
// stops logging. With LogTimeStamps each line starts with "[HH:MM:SS.mmm] ",
// the time of day its first byte arrived (LogArrival), or now for bytes that
// did not come from the host (offline typing, a transfer's line).
void LogPlainByte(char ch);
void LogPlainBytes(const char* bytes, int n);
// "time stamps in the log", stored as LogTimeStamps (1 on; off is not
// stored). ReadLogTimeStamps takes the stored choice at start-up.
extern bool LogTimeStamps;
void SetLogTimeStamps(bool on);
void ReadLogTimeStamps();
// n bytes have just gone into the ring (IntakeBlock): their arrival time,
// for the plain log's stamps.
void LogArrival(int n);
// Extended format: one received block, on disk when the call returns.
void LogBlock(const QByteArray& block);

// Extended format, marker lines: the time stamp of a block header, then an
// upper-case word and its text, then an empty line. A reader takes the
// words it knows and skips the others (LogReplay.h).
//   LOST <n> bytes            a gap of n received bytes lost at this point
//                             (a full ring, a driver overrun)
void LogMarker(const QByteArray& word, const QByteArray& text);
void LogLossMarker(int64_t n);
inline constexpr char LogLossWord[] = "LOST";

// Extended format: a setting the replay needs that the received bytes do
// not carry, as a block of no bytes whose time stamp is no time of day:
// hours 99, minutes the setting's number, seconds 00, milliseconds its
// value ("99h 01m 00s 0008ms   0 bytes", the byte line and the empty line
// empty). A reader of the format that knows no settings reads a block of no
// bytes, which changes nothing; one that knows them applies each where it
// stands in the stream, and skips a number it does not know.
// A block's bytes stay as received; a setting comes before the first block
// it applies to.
enum LogSetting : int {
  LogSettingScreenFont = 1,  // the screen font in use: FontIndex, 0 a manual font
  LogSettingFontChosen = 2,  // a font chosen here: FontIndex; the screen was rebuilt
  // The received line ends from here on (RxLineEnds: 0 as they come, 1 LF
  // also returns, 2 CR also feeds), only where they differ from what the
  // reader takes already (as they come at the file's start).
  LogSettingRxLineEnds = 3,
};
inline constexpr int LogSettingHours = 99;
void LogSettingMarker(int setting, int value);
// Ctrl+7 and the command line's /E: while logging, switching to the
// extended format marks the screen font first.
void SetExtendedLog(bool on);

// Plain bytes are collected and written in pieces of this size, and at the
// latest by the next housekeeping tick (LogFlushTick): one write per tick at
// most, and the file follows the link while it runs.
constexpr int LogBufferSize = 4096;
void LogFlushTick();

void ResetLogFile();
