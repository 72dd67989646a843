#include "input/Paste.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/RegularFile.h"
#include "input/CodePage.h"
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

namespace {

constexpr char CR = 13, LF = 10, SUB = 26;

void EndPaste() {
  PasteNext = 0;
  PasteBuffer.clear();
  PasteLinesPending = 0;  // no LF of the host is awaited any more
}

// What the link refuses is offered again at the next tick.
bool Write(const QByteArray& bytes) { return SendToHost(bytes, Sender::Paste); }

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

bool PasteStart(const QByteArray& bytes) {
  if (PasteInProgress() || TransferRunning()) return false;
  const QByteArray text = CleanPasteText(bytes);
  if (text.isEmpty()) return false;
  PasteBuffer = text;
  PasteNext = 1;
  PasteSummaryShown = false;
  // Left from a cancelled paste, these would hold back the first line.
  PasteHold = 0;
  PasteLinesPending = 0;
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

bool PasteFromFile(const QString& path) {
  if (PasteInProgress()) return false;
  LastPasteFolder = QFileInfo(path).absolutePath();
  QByteArray raw;
  if (!ReadRegularFile(path, PasteFileLimit, raw)) return false;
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
  return PasteStart(joined);
}

void PasteCancel() { EndPaste(); }

int PasteTick() {
  if (!PasteInProgress()) {
    PasteInterval = PasteIdleMs;
    return PasteInterval;
  }
  if (LinkState != LinkSerial && LinkState != LinkNetwork) return PasteInterval;  // stays queued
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
    if (!(PasteLastChar == CR && ElapsedMs(LastRxTime) < 300)) {
      const char c = PasteBuffer[PasteNext - 1];
      PasteLastChar = uint8_t(c);
      if (c == CR) PasteHold = 2;
      if (Write(QByteArray(1, c))) ++PasteNext;
    }
  } else {
    // Line mode: a line, or a piece of one, per tick once the host has
    // answered the previous line end or stayed silent.
    if (ElapsedMs(LastRxTime) > 180) PasteLinesPending = 0;
    if (PasteLinesPending < 1) {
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
}
