/*
 * Converts line settings between text and values, keeps the ones in force in ActiveLine, and
 * stores them per side, serial or network. The parse functions and their text counterparts use the
 * same spellings, so what is written to the settings store can be read back. LineSettingsCommand
 * runs the whole path: it copies ActiveLine, lets the dialog edit the copy, has an open serial
 * port take changed speed, framing or flow, then makes the copy active and stores it. Until that
 * point ActiveLine is untouched, so a cancelled dialog changes nothing.
 */
#include "link/LineSettings.h"

#include "app/Messages.h"
#include "app/Settings.h"
#include "app/Window.h"
#include "link/LinkState.h"
#include "screen/Ring.h"
#include "services/Housekeeping.h"

LineSettings ActiveLine;

void UseLineSettings(const LineSettings& settings) { ActiveLine = settings; }

bool ParseFraming(const QString& text, SerialFraming& framing) {
  if (text.isEmpty()) {
    framing = SerialFraming{};
    return true;
  }
  // Exactly one character per part; a failed parse leaves framing as the caller had it.
  if (text.size() != 3) return false;
  const QChar d = text[0], p = text[1].toUpper(), s = text[2];
  if (d < u'5' || d > u'8' || !QStringLiteral("NEOMS").contains(p) || (s != u'1' && s != u'2')) return false;
  // Digits become numbers by subtracting '0', and the parity is kept in upper case: "7e1" gives 7,
  // 'E', 1.
  framing = {d.unicode() - '0', char(p.unicode()), s.unicode() - '0'};
  return true;
}

QString FramingText(const SerialFraming& f) {
  return QString::number(f.dataBits) + QChar(f.parity) + QString::number(f.stopBits);
}

bool ParseFlow(const QString& text, FlowControl& flow) {
  const QString t = text.toLower();
  if (t.isEmpty() || t == QLatin1String("none")) flow = FlowControl::None;
  else if (t == QLatin1String("rtscts")) flow = FlowControl::RtsCts;
  else if (t == QLatin1String("xonxoff")) flow = FlowControl::XonXoff;
  else return false;
  return true;
}

QString FlowText(FlowControl flow) {
  switch (flow) {
    case FlowControl::RtsCts: return QStringLiteral("rtscts");
    case FlowControl::XonXoff: return QStringLiteral("xonxoff");
    default: return QStringLiteral("none");
  }
}

QString RxLineEndsText(RxLineEnds ends) {
  switch (ends) {
    case RxLineEnds::LfAlsoReturns: return QStringLiteral("lf-returns");
    case RxLineEnds::CrAlsoFeeds: return QStringLiteral("cr-feeds");
    default: return QStringLiteral("as-they-come");
  }
}

bool ParseRxLineEnds(const QString& text, RxLineEnds& ends) {
  // Matching against RxLineEndsText keeps both directions on one spelling. Unlike ParseFlow, case
  // counts here, and a new enum value must be added to this list to be parsed.
  for (RxLineEnds e : {RxLineEnds::AsTheyCome, RxLineEnds::LfAlsoReturns, RxLineEnds::CrAlsoFeeds})
    if (text == RxLineEndsText(e)) {
      ends = e;
      return true;
    }
  return false;
}

bool ParseSerialEntry(const QString& entry, SerialEntryParts& parts) {
  // Cleared first, so a reused struct keeps nothing from an earlier entry. On failure the fields
  // parsed so far stay filled in.
  parts = SerialEntryParts{};
  // An empty field between colons is kept: "ttyUSB0:115200::xonxoff" gives four fields, the third
  // empty and therefore 8N1.
  const QStringList fields = entry.split(u':');
  parts.port = fields[0];
  if (fields.size() > 1) parts.baud = fields[1];
  if (fields.size() > 4 || parts.port.isEmpty()) return false;
  parts.extended = fields.size() > 2;
  if (fields.size() > 2 && !ParseFraming(fields[2], parts.framing)) return false;
  if (fields.size() > 3 && !ParseFlow(fields[3], parts.flow)) return false;
  return true;
}

QString SerialEntryText(const QString& port, const QString& baud, const SerialFraming& framing, FlowControl flow) {
  QString entry = port + u':' + baud;
  // The framing's colon is also needed when only the flow differs from the default, as the flow
  // must stay the fourth field: 8N1 with XonXoff gives "ttyUSB0:115200::xonxoff".
  if (framing != SerialFraming{} || flow != FlowControl::None)
    entry += u':' + (framing == SerialFraming{} ? QString() : FramingText(framing));
  if (flow != FlowControl::None) entry += u':' + FlowText(flow);
  return entry;
}

QString SerialSettingsText(const QString& baud, const SerialFraming& framing, FlowControl flow) {
  // 9600, 7E1 and RtsCts give "baud=9600 parity=e data=7 stop=1 octs=on rts=hs".
  QString text = QStringLiteral("baud=") + baud + QStringLiteral(" parity=") + QChar(framing.parity).toLower() +
                 QStringLiteral(" data=") + QString::number(framing.dataBits) + QStringLiteral(" stop=") +
                 QString::number(framing.stopBits);
  if (flow == FlowControl::XonXoff) text += QStringLiteral(" xon=on");
  else if (flow == FlowControl::RtsCts) text += QStringLiteral(" octs=on rts=hs");
  return text;
}

QByteArray EnterBytes() {
  switch (ActiveLine.enter) {
    case EnterSends::Lf: return QByteArray("\n");
    case EnterSends::CrLf: return QByteArray("\r\n");
    default: return QByteArray("\r");
  }
}

namespace {

const char* const SideNames[2] = {"Serial", "Network"};

// Side 0 with "Enter" gives "SerialEnter"; the mask keeps the index within the two names.
QString Name(int side, const char* what) { return QLatin1String(SideNames[side & 1]) + QLatin1String(what); }

void StoreInt(const QString& name, int value) {
  // Zero is the default of each value stored this way, and a missing value reads back as 0.
  if (value == 0) DeleteSetting(name);
  else WriteSettingInt(name, value);
}

}  // namespace

LineSettings ReadStoredLineSettings(int side) {
  LineSettings s;
  const int ends = ReadSettingInt(Name(side, "LineEnds")).value_or(0);
  const int enter = ReadSettingInt(Name(side, "Enter")).value_or(0);
  // Checked before the cast, so a stored number outside the enum leaves the default in place.
  if (ends >= 0 && ends <= 2) s.rxEnds = RxLineEnds(ends);
  if (enter >= 0 && enter <= 2) s.enter = EnterSends(enter);
  s.localEcho = ReadSettingInt(Name(side, "Echo")).value_or(0) == 1;
  if (side == 0) {
    SerialFraming f;
    FlowControl flow;
    // Parsed into a local first: text that does not parse leaves the default framing, and likewise
    // the flow below.
    if (ParseFraming(ReadSettingString(QStringLiteral("SerialFraming")).value_or(QString()), f)) s.framing = f;
    if (ParseFlow(ReadSettingString(QStringLiteral("SerialFlow")).value_or(QString()), flow)) s.flow = flow;
  }
  return s;
}

void WriteStoredLineSettings(int side, const LineSettings& s) {
  StoreInt(Name(side, "LineEnds"), int(s.rxEnds));
  StoreInt(Name(side, "Enter"), int(s.enter));
  StoreInt(Name(side, "Echo"), s.localEcho ? 1 : 0);
  if (side != 0) return;
  if (s.framing == SerialFraming{}) DeleteSetting(QStringLiteral("SerialFraming"));
  else WriteSettingString(QStringLiteral("SerialFraming"), FramingText(s.framing));
  if (s.flow == FlowControl::None) DeleteSetting(QStringLiteral("SerialFlow"));
  else WriteSettingString(QStringLiteral("SerialFlow"), FlowText(s.flow));
}

void StoreSerialEntry(const QString& port, const QString& baud, const SerialFraming& framing, FlowControl flow) {
  WriteSettingString(QStringLiteral("CommPort"), port + u':' + baud);
  // Read back first, so the stored line ends, Enter and echo survive while framing and flow are
  // replaced.
  LineSettings stored = ReadStoredLineSettings(0);
  stored.framing = framing;
  stored.flow = flow;
  WriteStoredLineSettings(0, stored);
  WriteSettingInt(QStringLiteral("LastUsed"), 1);
}

void LineSettingsCommand() {
  // Remembered so that the choice is dropped if the link state has changed by the time the dialog
  // returns.
  const int32_t state = LinkState;
  if (state == LinkOffline || !Window.LineSettingsDialog) return;
  const bool serial = state == LinkSerial;
  LineSettings chosen = ActiveLine;
  QString baud = QString::number(SerialBaud);
  if (!Window.LineSettingsDialog(chosen, baud, serial) || LinkState != state) return;
  bool ok = false;
  const uint32_t rate = baud.toUInt(&ok);
  if (serial && (!ok || rate == 0)) return;
  // The port is touched only when speed, framing or flow differ; a change of echo alone goes
  // straight to ActiveLine and the store.
  if (serial && (rate != SerialBaud || chosen.framing != ActiveLine.framing || chosen.flow != ActiveLine.flow)) {
    // An unset hook counts as a refusal.
    if (!Links.SerialReconfigure || !Links.SerialReconfigure(SerialSettingsText(baud, chosen.framing, chosen.flow))) {
      QueueMessage(QStringLiteral("The port did not take %1 %2 %3: it runs as before.")
                       .arg(baud, FramingText(chosen.framing), FlowText(chosen.flow)),
                   MsgWarning);
      // Only the port's own settings fall back to the running ones; the chosen line ends, Enter
      // and echo are still applied and stored below.
      chosen.framing = ActiveLine.framing;
      chosen.flow = ActiveLine.flow;
      baud = QString::number(SerialBaud);
    }
    RefreshCaption();
  }
  if (!serial) {
    // A network link has no framing or flow, so defaults go into ActiveLine.
    chosen.framing = {};
    chosen.flow = FlowControl::None;
  }
  UseLineSettings(chosen);
  WriteStoredLineSettings(serial ? 0 : 1, chosen);
  if (serial) StoreSerialEntry(SerialPortName, baud, chosen.framing, chosen.flow);
}

void ResetLineSettings() { ActiveLine = LineSettings{}; }
