#include "input/Paste.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/RegularFile.h"
#include "app/Settings.h"
#include "app/Window.h"
#include "input/CodePage.h"
#include "input/WatchSend.h"
#include "link/LinkState.h"
#include "screen/PixelHooks.h"
#include "screen/Ring.h"
#include "services/XmodemTransfer.h"
#include "vt/VtFilter.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

QByteArray PasteBuffer;
int32_t PasteNext = 0;
int32_t PasteLinesPending = 0;
uint8_t PasteHold = 0;
uint8_t PasteLastChar = 0;
int64_t PasteStartTime = 0;
int64_t LastPasteMs = 0;
int32_t PasteInterval = PasteIdleMs;
QString LastPasteFolder;
int32_t LastPasteLines = 0;
int32_t LastPasteChars = 0;
bool PasteSummaryShown = false;
bool PasteRaw = false;
int32_t RawCharDelayMs = 0, RawLineDelayMs = 0;
int64_t RawDueMs = 0;
QString PastePrompt;
bool PasteAwaitPrompt = false;
bool PromptAfterLineEnd = false;
QByteArray PromptTail;

namespace {

constexpr char CR = 13, LF = 10, SUB = 26;
// A piece of a raw send without delays: the link's queue takes 4 KB.
constexpr int RawPiece = 1024, RawPiecesPerTick = 64;

// What the link refuses is offered again at the next tick.
bool Write(const QByteArray& bytes) { return SendToHost(bytes, Sender::Paste); }

// PastePrompt as the host sends it.
QByteArray PromptBytes;

void EndPaste() {
  PasteNext = 0;
  PasteBuffer.clear();
  PasteLinesPending = 0;  // no LF of the host is awaited any more
  PasteRaw = false;
  PasteAwaitPrompt = false;
}

// A line of a raw send ends at LF, or at a CR that no LF follows.
bool RawLineEnd(int32_t index) {
  const char c = PasteBuffer[index];
  return c == LF || (c == CR && (index + 1 >= PasteBuffer.size() || PasteBuffer[index + 1] != LF));
}

// A line of the paste went out: its prompt is awaited from now on.
void LineSent() {
  if (PromptBytes.isEmpty()) return;
  PasteAwaitPrompt = true;
  PromptAfterLineEnd = false;
  PromptTail.clear();
}

// The prompt's wait holds the next line back: neither the prompt nor the
// quiet time has come.
bool PromptHolds() { return PasteAwaitPrompt && ElapsedMs(LastRxTime) < PromptQuietMs; }

// The raw send's step: as much as the link takes without delays, else each
// byte at its time.
void RawTick(int64_t now) {
  const int32_t length = int32_t(PasteBuffer.size());
  if (RawCharDelayMs == 0 && RawLineDelayMs == 0) {
    for (int i = 0; i < RawPiecesPerTick && PasteNext <= length; ++i) {
      const int32_t n = std::min<int32_t>(RawPiece, length - PasteNext + 1);
      if (!Write(PasteBuffer.mid(PasteNext - 1, n))) break;
      PasteNext += n;
    }
    return;
  }
  while (PasteNext <= length && now >= RawDueMs) {
    if (!Write(PasteBuffer.mid(PasteNext - 1, 1))) break;
    const bool lineEnd = RawLineEnd(PasteNext - 1);
    ++PasteNext;
    // Late ticks catch up by one tick at most, so the pace holds on average
    // without bursts after a stall.
    RawDueMs = std::max(RawDueMs, now - PasteRunMs) + RawCharDelayMs + (lineEnd ? RawLineDelayMs : 0);
  }
}

// The timer's interval during a raw send: fine enough for its delays.
int RawInterval() {
  int d = PasteRunMs;
  if (RawCharDelayMs > 0) d = std::min(d, int(RawCharDelayMs));
  if (RawLineDelayMs > 0) d = std::min(d, int(RawLineDelayMs));
  return std::max(d, 1);
}

// The file's bytes as Windows-1252: a file that is valid UTF-8 (with or
// without its mark) or carries a UTF-16 mark is decoded; any other is taken
// as it is, already in the code page.
QByteArray FileBytes(const QByteArray& raw) {
  if (raw.startsWith("\xff\xfe") || raw.startsWith("\xfe\xff")) {
    QStringDecoder d(raw.startsWith("\xff\xfe") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return ToWindows1252(d.decode(raw.mid(2)), '?');
  }
  const QByteArray body = raw.startsWith("\xef\xbb\xbf") ? raw.mid(3) : raw;
  bool high = false;
  for (const char c : body) high |= uint8_t(c) >= 0x80;
  if (!high) return body;
  QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = d.decode(body);
  if (d.hasError()) return body;
  return ToWindows1252(text, '?');
}

}  // namespace

QByteArray CleanPasteText(QByteArray t) {
  // Bit 7 goes. A character of 0x80..0x9F or 0xFF would become a control
  // character and act as one (0x8A a line end, 0x9A a SUB, 0xFF a DEL), so
  // it is dropped instead.
  QByteArray s;
  s.reserve(t.size());
  for (const char ch : t) {
    const uint8_t c = uint8_t(ch);
    if ((c >= 0x80 && c < 0xA0) || c == 0xFF) continue;
    s += char(c & 0x7F);
  }
  // CR followed by any number of LFs to CR; a remaining LF to CR.
  QByteArray u;
  u.reserve(s.size());
  bool afterCr = false;
  for (const char c : s) {
    if (c == LF && afterCr) continue;
    afterCr = c == CR;
    u += c == LF ? CR : c;
  }
  // Control characters but CR and SUB go; then trailing spaces of every
  // line and of the text.
  QByteArray v;
  v.reserve(u.size());
  for (const char c : u) {
    if (uint8_t(c) < 32 && c != CR && c != SUB) continue;
    if (c == CR)
      while (!v.isEmpty() && v.back() == ' ') v.chop(1);
    v += c;
  }
  while (!v.isEmpty() && v.back() == ' ') v.chop(1);
  return v;
}

// A new paste's buffer, from its first byte, with nothing left of a
// cancelled one (its hold and pending lines would hold back the first line).
static void BeginPaste(const QByteArray& bytes, bool raw) {
  PasteBuffer = bytes;
  PasteNext = 1;
  PasteSummaryShown = false;
  PasteHold = 0;
  PasteLinesPending = 0;
  PasteRaw = raw;
  PasteAwaitPrompt = false;
}

bool PasteStart(const QByteArray& bytes) {
  if (PasteInProgress() || TransferRunning()) return false;
  const QByteArray text = CleanPasteText(bytes);
  if (text.isEmpty()) return false;
  BeginPaste(text, false);
  return true;
}

bool PasteStartRaw(const QByteArray& bytes) {
  if (PasteInProgress() || TransferRunning() || bytes.isEmpty()) return false;
  BeginPaste(bytes, true);
  PasteStartTime = 0;  // its first tick starts the clock
  return true;
}

bool PasteFromText(const QString& text) {
  if (PasteInProgress()) return false;
  if (text.size() <= PasteFileLimit) return PasteStart(ToWindows1252(text, '?'));
  // As a file, a text is bounded: its first lines up to the bound go, and a
  // box says what stayed behind.
  qsizetype cut = PasteFileLimit;
  const qsizetype lineEnd =
      std::max(text.lastIndexOf(u'\n', PasteFileLimit - 1), text.lastIndexOf(u'\r', PasteFileLimit - 1));
  if (lineEnd > 0) cut = lineEnd + 1;
  const bool started = PasteStart(ToWindows1252(QStringView(text).left(cut).toString(), '?'));
  if (started)
    QueueMessage(QStringLiteral("Only the first %1 of %2 characters were pasted: a paste is bounded at 16 MiB.")
                     .arg(cut)
                     .arg(text.size()),
                 MsgWarning);
  return started;
}

bool PasteFromClipboard() {
  if (PasteInProgress()) return false;
  QString text;
  if (Pixels.ClipboardText) Pixels.ClipboardText(false, text);
  return PasteFromText(text);
}

bool PasteFromSelection() {
  if (PasteInProgress()) return false;
  QString text;
  if (!Pixels.ClipboardText || !Pixels.ClipboardText(true, text)) return false;
  return PasteFromText(text);
}

bool SendFileAsItIs(const QString& path) {
  if (PasteInProgress()) return false;
  LastPasteFolder = QFileInfo(path).absolutePath();
  QByteArray raw;
  if (!ReadRegularFile(path, PasteFileLimit, raw)) return false;
  return PasteStartRaw(raw);
}

bool PasteFromFile(const QString& path) {
  if (PasteInProgress()) return false;
  LastPasteFolder = QFileInfo(path).absolutePath();
  QByteArray raw;
  if (!ReadRegularFile(path, PasteFileLimit, raw)) return false;
  return PasteStart(PasteFileLines(raw));
}

QByteArray PasteFileLines(const QByteArray& raw) {
  const QByteArray bytes = FileBytes(raw);
  // Lines end at CR, LF or CR LF; every line, the last included, gets CR LF.
  QByteArray joined;
  joined.reserve(bytes.size() + bytes.size() / 16 + 2);
  qsizetype start = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != CR && bytes[i] != LF) continue;
    joined += bytes.mid(start, i - start) + "\r\n";
    if (bytes[i] == CR && i + 1 < bytes.size() && bytes[i + 1] == LF) ++i;
    start = i + 1;
  }
  if (start < bytes.size()) joined += bytes.mid(start) + "\r\n";
  return joined;
}

void PasteCancel() {
  EndPaste();
  WatchSendStop();
}

void PasteReceived(const char* data, int size) {
  if (!PasteAwaitPrompt) return;
  for (int i = 0; i < size; ++i) {
    const char c = data[i];
    // The echo of the line itself may hold the prompt's text: it counts
    // only after the host has ended the line.
    if (!PromptAfterLineEnd) {
      PromptAfterLineEnd = c == CR || c == LF;
      continue;
    }
    PromptTail += c;
    if (PromptTail.size() > PromptBytes.size()) PromptTail.remove(0, PromptTail.size() - PromptBytes.size());
    if (PromptTail == PromptBytes) {
      PasteAwaitPrompt = false;
      return;
    }
  }
}

bool PasteAtLineStart() {
  return PasteInProgress() && !PasteRaw && (PasteNext == 1 || PasteBuffer[PasteNext - 2] == CR);
}

bool PasteRestart(const QByteArray& bytes) {
  if (!PasteInProgress() || PasteRaw) return false;
  const QByteArray text = CleanPasteText(bytes);
  if (text.isEmpty()) return false;
  // What went out stays in the buffer, so the pacing and the share go on.
  PasteBuffer = PasteBuffer.left(PasteNext - 1) + text;
  return true;
}

int PasteTick() {
  if (!PasteInProgress()) {
    PasteInterval = PasteIdleMs;
    return PasteInterval;
  }
  if (LinkState != LinkSerial && LinkState != LinkNetwork) return PasteInterval;  // stays queued
  if (PasteRaw) {
    const int64_t now = MsClock();
    if (PasteStartTime == 0) PasteStartTime = RawDueMs = now;
    PasteInterval = RawInterval();
    RawTick(now);
    if (PasteNext > int32_t(PasteBuffer.size())) {
      LastPasteLines = 0;
      for (int32_t i = 0; i < int32_t(PasteBuffer.size()); ++i) LastPasteLines += RawLineEnd(i);
      if (!RawLineEnd(int32_t(PasteBuffer.size()) - 1)) ++LastPasteLines;
      LastPasteChars = int32_t(PasteBuffer.size());
      PasteSummaryShown = LastPasteLines > PasteSummaryLines;
      EndPaste();
      LastPasteMs = ElapsedMs(PasteStartTime);
      PasteStartTime = 0;
    }
    return PasteInterval;
  }
  if (PasteNext == 1) {
    PasteInterval = PasteRunMs;
    PasteStartTime = MsClock();
    StampEscTime(PasteStartTime);
    PasteLastChar = 0;
  }
  if (PasteHold > 0) {
    --PasteHold;
    return PasteInterval;
  }
  const int32_t length = int32_t(PasteBuffer.size());
  if (ElapsedMs(LastEscTime) <= 1000) {
    // Character mode: the first second, and for as long as the host keeps
    // answering with escape sequences (a full-screen editor).
    const bool held = PromptBytes.isEmpty() ? ElapsedMs(LastRxTime) < 300 : PromptHolds();
    if (!(PasteLastChar == CR && held)) {
      const char c = PasteBuffer[PasteNext - 1];
      PasteLastChar = uint8_t(c);
      if (c == CR) PasteHold = 2;
      if (Write(QByteArray(1, c))) {
        ++PasteNext;
        if (c == CR) LineSent();
      }
    }
  } else {
    // Line mode: a line, or a piece of one, per tick once the host has
    // answered the previous line end or stayed silent.
    if (ElapsedMs(LastRxTime) > 180) PasteLinesPending = 0;
    if (PromptBytes.isEmpty() ? PasteLinesPending < 1 : !PromptHolds()) {
      const int maxBlock = SerialBaud > 120000 && LinkState == LinkSerial ? 40 : 160;
      int32_t p = PasteNext;
      int lineEnds = 0;
      QByteArray block;
      uint8_t c = 0;
      do {
        c = uint8_t(PasteBuffer[p - 1]);
        PasteLastChar = c;
        if (c == CR) ++lineEnds;
        block += char(c);
        ++p;
      } while (p <= length && c >= 32 && block.size() < maxBlock);
      // A line end counts only once it is out: a failed write is tried again.
      if (Write(block)) {
        PasteNext = p;
        PasteLinesPending += lineEnds;
        if (lineEnds > 0) LineSent();
      }
    }
  }
  if (PasteNext > length) {
    // A last line without its CR is a line too.
    LastPasteLines = int32_t(PasteBuffer.count(CR)) + (PasteBuffer.endsWith(CR) ? 0 : 1);
    LastPasteChars = length;
    PasteSummaryShown = LastPasteLines > PasteSummaryLines;
    EndPaste();
    LastPasteMs = ElapsedMs(PasteStartTime);
  }
  return PasteInterval;
}

int PasteDonePercent() {
  if (!PasteInProgress() || PasteBuffer.isEmpty()) return 0;
  return int(std::clamp<int64_t>(int64_t(PasteNext - 1) * 100 / PasteBuffer.size(), 0, 99));
}

QString PasteSummaryText() {
  return QStringLiteral("%1 lines %2 ch %3.%4s")
      .arg(LastPasteLines)
      .arg(LastPasteChars)
      .arg(LastPasteMs / 1000)
      .arg(LastPasteMs % 1000 / 100);
}

void PasteSummaryDismiss() { PasteSummaryShown = false; }

void SetPastePrompt(const QString& prompt) {
  PastePrompt = prompt.left(PromptMaxLength);
  PromptBytes = ToWindows1252(prompt, '?');
  WriteSettingString(QStringLiteral("PastePrompt"), PastePrompt);
}

void SetRawDelays(int charMs, int lineMs) {
  RawCharDelayMs = std::clamp(charMs, 0, RawDelayLimitMs);
  RawLineDelayMs = std::clamp(lineMs, 0, RawDelayLimitMs);
  WriteSettingInt(QStringLiteral("RawCharDelay"), RawCharDelayMs);
  WriteSettingInt(QStringLiteral("RawLineDelay"), RawLineDelayMs);
}

void LoadPasteSettings() {
  // A stored value out of range (an edited file) is taken as none.
  PastePrompt = ReadSettingString(QStringLiteral("PastePrompt")).value_or(QString()).left(PromptMaxLength);
  PromptBytes = ToWindows1252(PastePrompt, '?');
  const auto delay = [](const char* name) {
    const int v = ReadSettingInt(QString::fromLatin1(name)).value_or(0);
    return v >= 0 && v <= RawDelayLimitMs ? v : 0;
  };
  RawCharDelayMs = delay("RawCharDelay");
  RawLineDelayMs = delay("RawLineDelay");
}

void PastePromptCommand() {
  QString text = PastePrompt;
  if (Window.InputBox &&
      Window.InputBox(
          QStringLiteral("wait for the prompt"),
          QStringLiteral("After each line, wait for this text from the host (empty: off; at most %1 characters):")
              .arg(PromptMaxLength),
          text))
    SetPastePrompt(text);
}

void RawDelayCommand(bool afterLine) {
  QString text = QString::number(afterLine ? RawLineDelayMs : RawCharDelayMs);
  const QString caption =
      afterLine ? QStringLiteral("delay after each line") : QStringLiteral("delay after each character");
  if (!Window.InputBox || !Window.InputBox(caption, QStringLiteral("Milliseconds (0: none):"), text)) return;
  bool ok = false;
  const int ms = text.trimmed().toInt(&ok);
  if (!ok || ms < 0 || ms > RawDelayLimitMs) {
    ShowMessageNow(QStringLiteral("A delay is a number of milliseconds from 0 to %1.").arg(RawDelayLimitMs),
                   MsgWarning);
    return;
  }
  if (afterLine) SetRawDelays(RawCharDelayMs, ms);
  else SetRawDelays(ms, RawLineDelayMs);
}

bool SendFileAsItIsCommand() {
  if (PasteInProgress()) return false;
  const QString folder = LastPasteFolder.isEmpty() ? StartFolder : LastPasteFolder;
  const QString path =
      Window.OpenFile ? Window.OpenFile(QStringLiteral("send file as it is"), folder, QStringLiteral("All Files (*)"))
                      : QString();
  return !path.isEmpty() && SendFileAsItIs(path);
}

void ResetPaste() {
  PasteBuffer.clear();
  PasteNext = 0;
  PasteLinesPending = 0;
  PasteHold = 0;
  PasteLastChar = 0;
  PasteStartTime = 0;
  LastPasteMs = 0;
  PasteInterval = PasteIdleMs;
  LastPasteFolder.clear();
  LastPasteLines = LastPasteChars = 0;
  PasteSummaryShown = false;
  PasteRaw = false;
  RawCharDelayMs = RawLineDelayMs = 0;
  RawDueMs = 0;
  PastePrompt.clear();
  PromptBytes.clear();
  PasteAwaitPrompt = PromptAfterLineEnd = false;
  PromptTail.clear();
}
