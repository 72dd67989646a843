#include "link/ConnectCommand.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/Settings.h"
#include "app/Window.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "link/NetworkLink.h"
#include "link/Reconnect.h"
#include "link/SerialLink.h"

#include <QFile>
#ifndef Q_OS_WIN
#include <QSerialPortInfo>
#endif

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>

namespace {

void SortPorts(QStringList& names) {
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
}

// An absolute path naming a character device (a tty, a pty, a link to one).
bool IsCharDevicePath(const QString& port) {
  if (!port.startsWith(u'/')) return false;
  struct stat st {};
  return ::stat(QFile::encodeName(port).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A /S entry that would be valid but for its device, which is not there.
bool MissingDeviceEntry(const QString& entry, SerialEntryParts& parts) {
  int rate = 0;
  if (!ParseSerialEntry(entry, parts) || !DecimalInt(parts.baud, rate) || rate < 1) return false;
  struct stat st {};
  return ::stat(QFile::encodeName(SerialDevicePath(parts.port)).constData(), &st) != 0 &&
         (errno == ENOENT || errno == ENOTDIR);
}

// The line settings each side of the dialog offers and the command opens
// with (0 serial, 1 network), from the store, the command line or the
// dialog's groups; held only while the command runs.
LineSettings Offered[2];

}  // namespace

LineSettings OfferedLineSettings(int side) { return Offered[side & 1]; }
void ChooseLineSettings(int side, const LineSettings& settings) { Offered[side & 1] = settings; }

QStringList AvailablePortNames() {
#ifdef Q_OS_WIN
  return WindowsSerialPortNames();
#else
  QStringList names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.portName();
  return names;
#endif
}

QString ReadPortList() {
  QStringList names = Links.PortNames ? Links.PortNames() : QStringList();
  names.removeAll(QString());
  SortPorts(names);
  QString list;
  for (const QString& n : names) list += n + QStringLiteral("\r\n");
  return list;
}

QStringList DialogPortList(const QString& wanted) {
  QStringList names = ReadPortList().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  if (!names.contains(wanted) && IsCharDevicePath(wanted)) {
    names << wanted;
    SortPorts(names);
  }
  return names;
}

bool SplitEntry(const QString& entry, QString& head, QString& rest) {
  const qsizetype colon = entry.indexOf(u':');
  if (colon < 0) {
    head = entry;
    rest.clear();
    return false;
  }
  head = entry.left(colon);
  rest = entry.mid(colon + 1);
  return true;
}

bool SplitNetworkEntry(const QString& entry, QString& host, QString& port) {
  // An IPv6 address holds colons of its own: "[addr]:port", as in URLs.
  const qsizetype close = entry.indexOf(QStringLiteral("]:"));
  if (entry.startsWith(u'[') && close > 1) {
    host = entry.mid(1, close - 1);
    port = entry.mid(close + 2);
    return true;
  }
  return SplitEntry(entry, host, port);
}

bool DecimalInt(const QString& text, int& value) {
  qsizetype i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  if (i == text.size()) return false;
  for (qsizetype k = i; k < text.size(); ++k)
    if (text[k] < u'0' || text[k] > u'9') return false;
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok, 10);
  if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  value = int(v);
  return true;
}

bool ValidSerialEntry(const QString& entry) {
  SerialEntryParts parts;
  if (!ParseSerialEntry(entry, parts)) return false;
  const QString &port = parts.port, &baud = parts.baud;
  // A whole line of the list, in any case; or a device path the list may
  // not name (ptys, /dev/serial/by-id links).
  const QString list = u'\n' + ReadPortList().toUpper() + u'\r';
  const bool valid = list.contains(u'\n' + port.toUpper() + u'\r') || IsCharDevicePath(port);
  if (baud.isEmpty()) return valid;
  int rate = 0;
  return valid && DecimalInt(baud, rate) && rate >= 1;
}

void RememberSerialEntry(const QString& entry) {
  // CommPort keeps its "<port>:<baud>"; framing and flow have values of their own.
  SerialEntryParts parts;
  if (ParseSerialEntry(entry, parts) && entry.contains(u':')) {
    StoreSerialEntry(parts.port, parts.baud, parts.framing, parts.flow);
    return;
  }
  WriteSettingString(QStringLiteral("CommPort"), entry);
  WriteSettingInt(QStringLiteral("LastUsed"), 1);
}

QString MissingDeviceText(const QString& port) {
  return QStringLiteral(
             "Serial I/O error: %1 is not there\r\rTo wait for it, tick \"reconnect automatically\" "
             "in the menu.")
      .arg(SerialDevicePath(port));
}

void RunConnectCommand(bool fromMenu) {
  if (Connecting == 1) return;
  // While a device is awaited the hot key takes the link down, as it does
  // online: the wait ends.
  if (ReconnectWaiting && !fromMenu && AutoConnect == 0) {
    ReconnectEnd();
    return;
  }
  // Asked of the keyboard now: the menu's own event carries no modifiers.
  const bool manual = fromMenu && Window.ShiftDown && Window.ShiftDown();

  QString serialEntry = ReadSettingString(QStringLiteral("CommPort")).value_or(QString());
  QString networkEntry = ReadSettingString(QStringLiteral("HostInfo")).value_or(QString());
  Offered[0] = ReadStoredLineSettings(0);
  Offered[1] = ReadStoredLineSettings(1);
  // A menu click never reuses the last link without asking.
  int preset = 0;
  if (!fromMenu) {
    const int last = ReadSettingInt(QStringLiteral("LastUsed")).value_or(0);
    if (last == 1 || last == 2) preset = last;
  }
  // A remembered port that has gone is not reconnected to blindly.
  if (preset == 1 && !ValidSerialEntry(serialEntry)) preset = 0;

  if (AutoConnect != 0) {
    const int wanted = AutoConnect;
    ClearAutoConnect();
    if (wanted == 1) {
      serialEntry = AutoConnectTarget;
      if (!serialEntry.contains(u':')) serialEntry += QStringLiteral(":38400");
      // "<port>::7E1": the baud left out, as with "<port>".
      if (serialEntry.contains(QStringLiteral("::")) &&
          serialEntry.indexOf(QStringLiteral("::")) == serialEntry.indexOf(u':'))
        serialEntry.insert(serialEntry.indexOf(u':') + 1, QStringLiteral("38400"));
      // The command line's framing and flow, 8N1 and none when it gives none.
      SerialEntryParts given;
      if (ParseSerialEntry(serialEntry, given)) {
        Offered[0].framing = given.framing;
        Offered[0].flow = given.flow;
      }
      if (!ValidSerialEntry(AutoConnectTarget)) {
        // A device that is not there yet is waited for, or named; any other
        // bad command line does nothing at all.
        SerialEntryParts parts;
        if (LinkState != LinkOffline || !MissingDeviceEntry(serialEntry, parts)) return;
        const QString& port = parts.port;
        if (AutoReconnect) {
          UseLineSettings(Offered[0]);
          SerialWaitFor(port, SerialSettingsText(parts.baud, parts.framing, parts.flow), parts.baud.toUInt(),
                        serialEntry);
        } else if (Window.SerialError) {
          Window.SerialError(MissingDeviceText(port));
        } else {
          ShowMessageNow(MissingDeviceText(port), MsgError);
        }
        return;
      }
      preset = 1;
    } else if (wanted == 2) {
      networkEntry = AutoConnectTarget;
      preset = 2;
    }
  }

  if (LinkState == LinkSerial) {
    SetLinkState(LinkOffline);
    if (Links.SerialClose) Links.SerialClose();
    return;
  }
  if (LinkState == LinkNetwork) {
    SetLinkState(LinkOffline);
    if (Links.SocketClose) Links.SocketClose();
    return;
  }

  // Ask again after every failed attempt, with the entries as tried, until
  // a link is up or the user cancels; after a network entry on the network
  // side.
  bool networkSide = false;
  for (;;) {
    int mode = 0;
    if (manual) {
      QString text = serialEntry;
      if (Window.InputBox && Window.InputBox(QStringLiteral("CONNECT"), QStringLiteral("enter <port>:<baud>"), text)) {
        serialEntry = text;
        mode = 1;
      }
    } else {
      mode = preset != 0            ? preset
             : Window.ConnectDialog ? Window.ConnectDialog(serialEntry, networkEntry, networkSide)
                                    : 0;
      preset = 0;
    }
    QString entry = mode == 1 ? serialEntry : mode == 2 ? networkEntry : QString();

    QString name, rest;
    // Choosing a link ends the wait for another.
    if (mode != 0) ReconnectEnd();
    // A serial entry may carry its framing and flow ("<port>:<baud>:7E1:rtscts");
    // otherwise they are the side's settings.
    SerialEntryParts parts;
    const bool serialParts = mode == 1 && ParseSerialEntry(entry, parts) && entry.contains(u':');
    if (serialParts && parts.extended) {
      Offered[0].framing = parts.framing;
      Offered[0].flow = parts.flow;
    }
    if (serialParts) entry = SerialEntryText(parts.port, parts.baud, Offered[0].framing, Offered[0].flow);
    const bool split = mode == 2 ? SplitNetworkEntry(entry, name, rest) : serialParts;
    if (mode == 1) name = parts.port;
    if (mode != 0 && split && !name.isEmpty()) {
      if (mode == 1) {
        if (Links.SerialOpen)
          Links.SerialOpen(name, SerialSettingsText(parts.baud, Offered[0].framing, Offered[0].flow));
      } else if (mode == 2) {
        // Digits only: "+2323" is no port a user writes.
        int port = 0;
        const bool digits =
            !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (digits && DecimalInt(rest, port) && Links.SocketOpen) Links.SocketOpen(name, port);
      }
    }

    if (LinkState == LinkSerial) {
      UseLineSettings(Offered[0]);
      WriteStoredLineSettings(0, Offered[0]);
      RememberSerialEntry(entry);
    } else if (LinkState == LinkNetwork) {
      LineSettings network = Offered[1];
      network.framing = {};
      network.flow = FlowControl::None;
      UseLineSettings(network);
      WriteStoredLineSettings(1, network);
      WriteSettingString(QStringLiteral("HostInfo"), entry);
      WriteSettingInt(QStringLiteral("LastUsed"), 2);
    }
    if (LinkState == LinkSerial || LinkState == LinkNetwork || mode == 0) return;
    networkSide = mode == 2;
    if (WaitEndedByQuit) return;  // the application is closing: no dialog again
  }
}

void ResetConnectCommand() { Offered[0] = Offered[1] = LineSettings{}; }
