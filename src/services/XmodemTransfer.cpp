// The transfer room: the file, the link and the status around the XMODEM
// machine.
#include "services/XmodemTransfer.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/RegularFile.h"
#include "app/Settings.h"
#include "app/Window.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Ring.h"
#include "services/LogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

Xmodem Transfer;
XmodemTimes TransferTimes;
int64_t TransferMaxBytes = XmodemMaxBytes;
QString TransferFile;
QString LastTransferFolder;
QString TransferResult;
bool TransferUse1K = false;
bool TransferStripSub = false;
Ymodem YTransfer;
bool TransferIsYmodem = false;
QStringList YmodemReceivedFiles;

namespace {

// The received file until it is renamed into place; dropping it removes
// the temporary file (NAME.part beside it, where the user sees it grow).
std::unique_ptr<ReplacingFile> Target;
// After a failure the other end may still be sending a block: what comes
// until the line has been quiet for QuietMs (at most for QuietCapMs) is
// swallowed instead of drawn.
int64_t SwallowUntil = 0, SwallowCap = 0;
// CANs sent right behind a block can be lost: a receiver may discard what
// it had read with the block. After our CANs, a lone answer from the other
// end (ACK, NAK, 'C': it still waits for a block) followed by RecanQuietMs
// of silence gets CANs again, at most CancelRepeats times. Anything else
// (its own CANs, a prompt) shows it has stopped.
int CancelRepeats = 0;
int64_t RecanAt = 0;
constexpr int RecanQuietMs = 300;
// The running transfer's end has been dealt with (result, log, file).
bool Ended = true;
constexpr int QuietMs = 500, QuietCapMs = 3000;
const QString CancelledHere = QStringLiteral("cancelled here");

// YMODEM receive: the chosen folder, and the path of the file being taken.
QString ReceiveFolder, TargetPath;

// What the link refuses is sent again on the machine's time-out.
void Write(const QByteArray& bytes) { SendToHost(bytes, Sender::Transfer); }

void LogLine(const QString& text) {
  if (!LoggingOn || ExtendedLog) return;  // the extended log holds received blocks only, for its replay
  const QByteArray line = (QStringLiteral("\r\n[") + text + QStringLiteral("]\r\n")).toLocal8Bit();
  LogPlainBytes(line.constData(), int(line.size()));
}

// A transfer that failed: what the other end still sends is swallowed, our
// CANs are repeated while it seems not to have heard them, and a box says
// why (not to the user who cancelled).
void AfterFailure(const QString& failure, int64_t now) {
  SwallowUntil = now + QuietMs;
  SwallowCap = now + QuietCapMs;
  const bool weCancelled =
      failure != QLatin1String("cancelled by the other end") && failure != QLatin1String("the link went down");
  CancelRepeats = weCancelled ? 3 : 0;
  if (failure != CancelledHere) QueueMessage(TransferResult, MsgError);
}

void Finish(int64_t now) {
  const QString name = QFileInfo(TransferFile).fileName();
  if (Transfer.phase == XmodemPhase::Done && Target) {
    const bool whole = Target->Size() == Transfer.bytes;
    if (!whole || !Target->Commit()) {
      Transfer.phase = XmodemPhase::Failed;
      Transfer.failure = QStringLiteral("the file could not be written: ") + Target->ErrorString();
    }
  }
  Target.reset();
  TransferResult = XmodemResultText(Transfer, name);
  if (Transfer.phase == XmodemPhase::Done) {
    LogLine(QStringLiteral("XMODEM %1 %2, %3 bytes")
                .arg(Transfer.sending ? QStringLiteral("sent") : QStringLiteral("received"), name)
                .arg(Transfer.bytes));
  } else {
    AfterFailure(Transfer.failure, now);
  }
  Transfer.data.clear();
}

void FinishYmodem(int64_t now) {
  Target.reset();  // a file not whole goes: no half file
  TransferResult = YmodemResultText(YTransfer);
  if (YTransfer.phase == YmodemPhase::Done && YTransfer.sending)
    LogLine(QStringLiteral("YMODEM sent %1, %2 bytes").arg(YTransfer.name).arg(YTransfer.bytes));
  if (YTransfer.phase != YmodemPhase::Done) AfterFailure(YTransfer.failure, now);
  YTransfer.data.clear();
}

void FailYmodem(const QString& why, int64_t now) {
  Write(YmodemAbort(YTransfer, why, now).toSend);
  Target.reset();
}

// Applies one step of the YMODEM machine: a file begun is created (under a
// temporary name), its data written, a whole file renamed into place.
void ApplyYmodem(const YmodemStep& s, int64_t now) {
  bool failed = false;
  if (s.fileStarts) {
    TargetPath = YmodemTargetPath(ReceiveFolder, YTransfer.fileName);
    auto file = std::make_unique<ReplacingFile>();
    const QString why = TargetPath.isEmpty() ? QStringLiteral("no free name") : file->Open(TargetPath);
    if (!why.isEmpty()) {
      // Not ACKed: the sender hears the CANs instead.
      FailYmodem(QStringLiteral("cannot create %1: %2").arg(TargetPath, why), now);
      failed = true;
    } else {
      Target = std::move(file);
    }
  }
  if (!failed && !s.toWrite.isEmpty() && Target && !Target->Write(s.toWrite)) {
    FailYmodem(QStringLiteral("the file could not be written (disk full?): ") + Target->ErrorString(), now);
    failed = true;
  }
  if (!failed) Write(s.toSend);
  if (!failed && s.fileEnds && Target) {
    if (Target->Size() != YTransfer.fileBytes || !Target->Commit()) {
      FailYmodem(QStringLiteral("the file could not be written: ") + Target->ErrorString(), now);
    } else {
      YmodemReceivedFiles << TargetPath;
      LogLine(QStringLiteral("YMODEM received %1, %2 bytes")
                  .arg(QFileInfo(TargetPath).fileName())
                  .arg(YTransfer.fileBytes));
    }
    Target.reset();
  }
  if (!Ended && !YmodemActive(YTransfer)) {
    Ended = true;
    FinishYmodem(now);
  }
}

// Applies one step of the machine: file data out to the file, bytes to the
// link; ends the transfer when the machine has.
void Apply(const XmodemStep& s, int64_t now) {
  if (!s.toWrite.isEmpty() && Target && !Target->Write(s.toWrite)) {
    // The block is not ACKed: the sender is told to stop instead.
    const QString why = QStringLiteral("the file could not be written (disk full?): ") + Target->ErrorString();
    Transfer.phase = XmodemPhase::Failed;
    Transfer.failure = why;
    Transfer.endMs = now;
    Write(QByteArray("\x18\x18\x18", 3));
  } else {
    Write(s.toSend);
  }
  if (!Ended && !XmodemActive(Transfer)) {
    Ended = true;
    Finish(now);
  }
}

QString CanStart(const QString& protocol = QStringLiteral("XMODEM")) {
  if (TransferRunning()) return QStringLiteral("A transfer is running already.");
  if (LinkState == LinkOffline) return protocol + QStringLiteral(" needs a link: CONNECT first.");
  if (PasteInProgress()) return QStringLiteral("A paste is running: cancel it first.");
  return {};
}

void Begin(const QString& path) {
  TransferFile = path;
  LastTransferFolder = QFileInfo(path).absolutePath();
  TransferResult.clear();
  SwallowUntil = SwallowCap = 0;
  CancelRepeats = 0;
  RecanAt = 0;
  Ended = false;
  Transfer.times = TransferTimes;
  Transfer.maxBytes = TransferMaxBytes;
  YTransfer.times = TransferTimes;
  TransferIsYmodem = false;
}

}  // namespace

bool TransferRunning() { return XmodemActive(Transfer) || YmodemActive(YTransfer); }

QString TransferSend(const QString& path) {
  if (const QString why = CanStart(); !why.isEmpty()) return why;
  QByteArray data;
  if (!ReadRegularFile(path, TransferMaxBytes, data))
    return QStringLiteral("Cannot send %1: not a readable file of at most %2 MB.")
        .arg(path)
        .arg(TransferMaxBytes >> 20);
  Begin(path);
  const int64_t now = MsClock();
  Apply(XmodemStartSending(Transfer, std::move(data), TransferUse1K, now), now);
  return {};
}

QString TransferReceive(const QString& path) {
  if (const QString why = CanStart(); !why.isEmpty()) return why;
  // Only a regular file (or a new one) is replaced: a device, a FIFO or a
  // link to one stays as it is, and nothing is asked of the sender.
  auto file = std::make_unique<ReplacingFile>();
  if (const QString why = file->Open(path); !why.isEmpty())
    return QStringLiteral("XMODEM receive of %1 failed: the file could not be written: %2")
        .arg(QFileInfo(path).fileName(), why);
  Target = std::move(file);
  Begin(path);
  const int64_t now = MsClock();
  Apply(XmodemStartReceiving(Transfer, TransferStripSub, now), now);
  return {};
}

QString YmodemSend(const QString& path) {
  if (const QString why = CanStart(QStringLiteral("YMODEM")); !why.isEmpty()) return why;
  QByteArray data;
  if (!ReadRegularFile(path, TransferMaxBytes, data))
    return QStringLiteral("Cannot send %1: not a readable file of at most %2 MB.")
        .arg(path)
        .arg(TransferMaxBytes >> 20);
  Begin(path);
  TransferIsYmodem = true;
  const int64_t now = MsClock();
  ApplyYmodem(YmodemStartSending(YTransfer, QFileInfo(path).fileName(), std::move(data), now), now);
  return {};
}

QString YmodemReceive(const QString& folder) {
  if (const QString why = CanStart(QStringLiteral("YMODEM")); !why.isEmpty()) return why;
  if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
    return QStringLiteral("Cannot receive into %1: not a folder that can be written.").arg(folder);
  Begin(folder);
  LastTransferFolder = QFileInfo(folder).absoluteFilePath();
  TransferIsYmodem = true;
  ReceiveFolder = folder;
  YmodemReceivedFiles.clear();
  const int64_t now = MsClock();
  ApplyYmodem(YmodemStartReceiving(YTransfer, TransferMaxBytes, YmodemBatchFiles, now), now);
  return {};
}

QString YmodemTargetPath(const QString& folder, const QString& name) {
  const QDir dir(folder);
  // Taken: anything at the name, a dangling link too (it would be written through).
  const auto taken = [&dir](const QString& n) {
    const QFileInfo f(dir.filePath(n));
    return f.exists() || f.isSymLink();
  };
  if (!taken(name)) return dir.filePath(name);
  const qsizetype dot = name.lastIndexOf('.');
  const QString base = dot > 0 ? name.left(dot) : name, suffix = dot > 0 ? name.mid(dot) : QString();
  for (int n = 2; n <= YmodemBatchFiles + 1; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    if (!taken(candidate)) return dir.filePath(candidate);
  }
  return {};
}

bool TransferCancel() {
  if (!TransferRunning()) return false;
  const int64_t now = MsClock();
  if (TransferIsYmodem) ApplyYmodem(YmodemAbort(YTransfer, CancelledHere, now), now);
  else Apply(XmodemAbort(Transfer, CancelledHere, now), now);
  return true;
}

int TransferFeed(const char* data, int size) {
  const int64_t now = MsClock();
  if (!TransferRunning()) {
    if (SwallowUntil == 0) return 0;
    if (now > SwallowUntil || now > SwallowCap) {
      SwallowUntil = SwallowCap = 0;
      return 0;
    }
    SwallowUntil = now + QuietMs;
    bool answers = CancelRepeats > 0;
    for (int i = 0; i < size && answers; ++i)
      answers = data[i] == xmodem::ACK || data[i] == xmodem::NAK || data[i] == xmodem::CRC;
    RecanAt = answers ? now + RecanQuietMs : 0;
    if (!answers) CancelRepeats = 0;
    return size;
  }
  if (TransferIsYmodem) {
    int taken = 0;
    while (taken < size && YmodemActive(YTransfer)) {
      const YmodemStep s = YmodemFeed(YTransfer, data + taken, size - taken, now);
      ApplyYmodem(s, now);
      taken += s.consumed;
      if (s.consumed == 0) break;
    }
    return taken;
  }
  const XmodemStep s = XmodemFeed(Transfer, data, size, now);
  Apply(s, now);
  return s.consumed;
}

bool TransferTick() {
  if (!TransferRunning()) {
    if (RecanAt != 0 && MsClock() >= RecanAt) {
      RecanAt = 0;
      --CancelRepeats;
      Write(QByteArray("\x18\x18\x18", 3));
    }
    return false;
  }
  // Reading here, every few milliseconds, rather than at the 15 ms
  // housekeeping tick keeps the wait for each ACK short.
  if (LinkState == LinkSerial && Links.SerialPoll) Links.SerialPoll();
  const int64_t now = MsClock();
  if (TransferIsYmodem) {
    if (TransferRunning() && LinkState == LinkOffline)
      ApplyYmodem(YmodemAbort(YTransfer, QStringLiteral("the link went down"), now), now);
    if (TransferRunning()) ApplyYmodem(YmodemClock(YTransfer, now), now);
    return TransferRunning();
  }
  if (TransferRunning() && LinkState == LinkOffline)
    Apply(XmodemAbort(Transfer, QStringLiteral("the link went down"), now), now);
  if (TransferRunning()) Apply(XmodemClock(Transfer, now), now);
  return TransferRunning();
}

QString TransferDialogFolder() {
  if (!LastTransferFolder.isEmpty() && QDir(LastTransferFolder).exists()) return LastTransferFolder;
  return StartFolder.isEmpty() ? QDir::currentPath() : StartFolder;
}

QString TransferStatusText() {
  const int64_t now = MsClock();
  if (TransferIsYmodem) {
    if (TransferRunning()) return YmodemProgressText(YTransfer, now);
    if (TransferResult.isEmpty() || now - YTransfer.endMs > ResultShownMs) return {};
    if (YTransfer.phase != YmodemPhase::Done) return QStringLiteral("YMODEM failed: ") + YTransfer.failure;
    return QStringLiteral("YMODEM ok: %1 file%2, %3 B, %4 s, %5 retries")
        .arg(YTransfer.files)
        .arg(YTransfer.files == 1 ? "" : "s")
        .arg(YTransfer.bytes)
        .arg(double(YTransfer.endMs - YTransfer.startMs) / 1000.0, 0, 'f', 1)
        .arg(YTransfer.totalRetries + YTransfer.x.totalRetries);
  }
  if (TransferRunning()) return XmodemProgressText(Transfer, now);
  if (TransferResult.isEmpty() || now - Transfer.endMs > ResultShownMs) return {};
  if (Transfer.phase != XmodemPhase::Done) return QStringLiteral("XMODEM failed: ") + Transfer.failure;
  return QStringLiteral("XMODEM ok: %1 B %2 s %3 retries")
      .arg(Transfer.bytes)
      .arg(double(Transfer.endMs - Transfer.startMs) / 1000.0, 0, 'f', 1)
      .arg(Transfer.totalRetries);
}

namespace {

bool Started(const QString& why) {
  if (why.isEmpty()) return true;
  ShowMessageNow(why, MsgWarning);
  return false;
}

const QString AllFiles = QStringLiteral("BASIC programs (*.bas *.BAS);;All Files (*)");

}  // namespace

bool XmodemSendCommand() {
  if (!Started(CanStart())) return false;
  const QString path = Window.OpenFile
                           ? Window.OpenFile(QStringLiteral("send file (XMODEM)"), TransferDialogFolder(), AllFiles)
                           : QString();
  return !path.isEmpty() && Started(TransferSend(path));
}

bool XmodemReceiveCommand() {
  if (!Started(CanStart())) return false;
  const QString path = Window.SaveFile
                           ? Window.SaveFile(QStringLiteral("receive file (XMODEM)"), TransferDialogFolder(), AllFiles)
                           : QString();
  return !path.isEmpty() && Started(TransferReceive(path));
}

bool YmodemSendCommand() {
  if (!Started(CanStart(QStringLiteral("YMODEM")))) return false;
  const QString path = Window.OpenFile
                           ? Window.OpenFile(QStringLiteral("send file (YMODEM)"), TransferDialogFolder(), AllFiles)
                           : QString();
  return !path.isEmpty() && Started(YmodemSend(path));
}

bool YmodemReceiveCommand() {
  if (!Started(CanStart(QStringLiteral("YMODEM")))) return false;
  const QString folder = Window.ChooseFolder
                             ? Window.ChooseFolder(QStringLiteral("receive files (YMODEM)"), TransferDialogFolder())
                             : QString();
  return !folder.isEmpty() && Started(YmodemReceive(folder));
}

void SetTransferUse1K(bool on) {
  TransferUse1K = on;
  WriteSettingInt(QStringLiteral("Xmodem1K"), on ? 1 : 0);
}

void SetTransferStripSub(bool on) {
  TransferStripSub = on;
  WriteSettingInt(QStringLiteral("XmodemStripSub"), on ? 1 : 0);
}

void LoadTransferSettings() {
  TransferUse1K = ReadSettingInt(QStringLiteral("Xmodem1K")).value_or(0) != 0;
  TransferStripSub = ReadSettingInt(QStringLiteral("XmodemStripSub")).value_or(0) != 0;
}

void ResetXmodem() {
  Transfer = Xmodem();
  TransferTimes = XmodemTimes();
  TransferMaxBytes = XmodemMaxBytes;
  TransferFile.clear();
  LastTransferFolder.clear();
  TransferResult.clear();
  TransferUse1K = TransferStripSub = false;
  Target.reset();
  SwallowUntil = SwallowCap = 0;
  CancelRepeats = 0;
  RecanAt = 0;
  Ended = true;
  YTransfer = Ymodem();
  TransferIsYmodem = false;
  YmodemReceivedFiles.clear();
  ReceiveFolder.clear();
  TargetPath.clear();
}
