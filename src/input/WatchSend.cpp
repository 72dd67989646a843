/*
 * Sends a file to the host again each time it changes on disk, by way of the paste. WatchSendStart
 * records the file's present state as the baseline, and WatchSendTick then compares the file with
 * it at each poll, waits until it has settled, and hands the text to PasteStart or PasteRestart.
 * WatchPending carries a change from the poll to the send, across as many ticks as it takes.
 * WatchUploading tells the watch's own paste from the user's.
 */
#include "input/WatchSend.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/RegularFile.h"
#include "app/Settings.h"
#include "app/Window.h"
#include "input/CodePage.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "services/XmodemTransfer.h"

#include <QDateTime>
#include <QFileInfo>

QString WatchedFile;
QString LastWatchedFile;
QString WatchPreamble = QStringLiteral("NEW");
QString WatchPostamble = QStringLiteral("RUN");
bool WatchPending = false;
bool WatchUploading = false;
int64_t WatchChangeMs = 0;
int64_t WatchNextPollMs = 0;

namespace {

// What a save changes: the contents' time, the inode's (a rename), the size.
struct Signature {
  // Stays false for a missing file, so a deletion and a return each compare as a change.
  bool exists = false;
  qint64 modified = 0, changed = 0, size = 0;
  bool operator==(const Signature&) const = default;
};
Signature Seen;

Signature Look(const QString& path) {
  const QFileInfo f(path);
  if (!f.exists()) return {};
  return {true, f.lastModified().toMSecsSinceEpoch(), f.metadataChangeTime().toMSecsSinceEpoch(), f.size()};
}

// An empty text gives no bytes at all, not a blank line that the host would see as Enter.
QByteArray Line(const QString& text) { return text.isEmpty() ? QByteArray() : ToWindows1252(text, '?') + "\r\n"; }

}  // namespace

// PasteFileLines ends the file's last line too, so the postamble starts on a line of its own.
QByteArray WatchUploadText(const QByteArray& fileBytes) {
  return Line(WatchPreamble) + PasteFileLines(fileBytes) + Line(WatchPostamble);
}

QString WatchSendStart(const QString& path) {
  if (LinkState == LinkOffline) return QStringLiteral("watch and send needs a link: CONNECT first.");
  if (!QFileInfo(path).isFile()) return QStringLiteral("Cannot watch %1: not a file.").arg(path);
  WatchedFile = path;
  LastWatchedFile = path;
  WriteSettingString(QStringLiteral("WatchFile"), path);
  Seen = Look(path);
  WatchPending = WatchUploading = false;
  WatchNextPollMs = MsClock() + WatchPollMs;
  return {};
}

// PasteCancel calls this as well, so cancelling any paste ends the watch. A change not yet sent is
// dropped.
void WatchSendStop() {
  WatchedFile.clear();
  WatchPending = WatchUploading = false;
}

void WatchSendTick() {
  if (!WatchSendOn()) return;
  if (LinkState == LinkOffline) return WatchSendStop();  // DISCONNECT, or the link lost
  const int64_t now = MsClock();
  // Cleared once the upload has ended, so that a later paste of the user's is not taken for the
  // watch's and cut.
  if (WatchUploading && !PasteInProgress()) WatchUploading = false;
  if (now >= WatchNextPollMs) {
    WatchNextPollMs = now + WatchPollMs;
    const Signature s = Look(WatchedFile);
    if (!(s == Seen)) {
      // The baseline moves with every change seen, sent or not, so each further write restarts the
      // settling: changes seen at 1000 and 1100 ms go out at 1350 ms at the earliest.
      Seen = s;
      WatchPending = true;
      WatchChangeMs = now;
    }
  }
  // WatchPending stays set on these returns, so a change that meets a transfer or another paste is
  // sent after it.
  if (!WatchPending || now - WatchChangeMs < WatchSettleMs || TransferRunning()) return;
  // Another paste is left to run; the watch's own is cut after its line.
  if (PasteInProgress() && (!WatchUploading || !PasteAtLineStart())) return;
  WatchPending = false;
  QByteArray bytes;
  if (!ReadRegularFile(WatchedFile, PasteFileLimit, bytes)) return;  // gone for now: the next save counts
  const QByteArray text = WatchUploadText(bytes);
  // A paste still running here is the watch's own, at a line start. WatchUploading stays true for
  // the replaced text.
  if (PasteInProgress()) PasteRestart(text);
  else WatchUploading = PasteStart(text);
}

QString WatchSendStatusText() { return QStringLiteral("watching ") + QFileInfo(WatchedFile).fileName(); }

void WatchSendCommand() {
  if (WatchSendOn()) return WatchSendStop();
  if (LinkState == LinkOffline) {
    ShowMessageNow(QStringLiteral("watch and send needs a link: CONNECT first."), MsgWarning);
    return;
  }
  const QString folder = !LastWatchedFile.isEmpty()   ? QFileInfo(LastWatchedFile).absolutePath()
                         : !LastPasteFolder.isEmpty() ? LastPasteFolder
                                                      : StartFolder;
  const QString path = Window.OpenFile ? Window.OpenFile(QStringLiteral("watch and send"), folder,
                                                         QStringLiteral("BASIC programs (*.bas *.BAS);;All Files (*)"))
                                       : QString();
  if (path.isEmpty()) return;
  if (const QString why = WatchSendStart(path); !why.isEmpty()) ShowMessageNow(why, MsgWarning);
}

void SetWatchTexts(const QString& preamble, const QString& postamble) {
  WatchPreamble = preamble;
  WatchPostamble = postamble;
  WriteSettingString(QStringLiteral("WatchPreamble"), preamble);
  WriteSettingString(QStringLiteral("WatchPostamble"), postamble);
}

void WatchTextCommand(bool postamble) {
  QString text = postamble ? WatchPostamble : WatchPreamble;
  const QString caption =
      postamble ? QStringLiteral("postamble of watch and send") : QStringLiteral("preamble of watch and send");
  const QString prompt = postamble ? QStringLiteral("A line sent after the file, with Enter (empty: none):")
                                   : QStringLiteral("A line sent before the file, with Enter (empty: none):");
  if (!Window.InputBox || !Window.InputBox(caption, prompt, text)) return;
  if (postamble) SetWatchTexts(WatchPreamble, text);
  else SetWatchTexts(text, WatchPostamble);
}

void LoadWatchSettings() {
  // Only gives the dialog its folder; WatchedFile stays empty, so no watch resumes at start-up.
  LastWatchedFile = ReadSettingString(QStringLiteral("WatchFile")).value_or(QString());
  WatchPreamble = ReadSettingString(QStringLiteral("WatchPreamble")).value_or(QStringLiteral("NEW"));
  WatchPostamble = ReadSettingString(QStringLiteral("WatchPostamble")).value_or(QStringLiteral("RUN"));
}

void ResetWatchSend() {
  WatchedFile.clear();
  LastWatchedFile.clear();
  WatchPreamble = QStringLiteral("NEW");
  WatchPostamble = QStringLiteral("RUN");
  WatchPending = WatchUploading = false;
  WatchChangeMs = WatchNextPollMs = 0;
  Seen = {};
}
