// Line settings of a link: what a received line end does on the screen,
// what Enter sends, local echo, and on a serial port its framing and flow
// control. The active settings belong to this module (UseLineSettings sets
// them as a link comes up or the "line settings" item changes them); the
// drain, the keyboard and the logs read them. Every default is the terminal's
// behaviour without line settings: lines as they come, Enter sends CR, no
// echo, 8N1 without flow control.
//
// The serial entry grows as "<port>:<baud>:<framing>:<flow>", both new fields
// optional ("ttyUSB0:115200:7E1:rtscts", "ttyUSB0:9600:8N2",
// "ttyUSB0:115200::xonxoff"); the stored CommPort stays "<port>:<baud>" and
// the rest lives in values of its own (LineSettingNames).
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

enum class RxLineEnds : uint8_t { AsTheyCome, LfAlsoReturns, CrAlsoFeeds };
enum class EnterSends : uint8_t { Cr, Lf, CrLf };
enum class FlowControl : uint8_t { None, RtsCts, XonXoff };

struct SerialFraming {
  int dataBits = 8;   // 5..8
  char parity = 'N';  // N E O M S
  int stopBits = 1;   // 1 or 2
  bool operator==(const SerialFraming&) const = default;
};

struct LineSettings {
  RxLineEnds rxEnds = RxLineEnds::AsTheyCome;
  EnterSends enter = EnterSends::Cr;
  bool localEcho = false;
  SerialFraming framing;  // serial only
  FlowControl flow = FlowControl::None;
  bool operator==(const LineSettings&) const = default;
};

// The settings of the open link (defaults while offline).
extern LineSettings ActiveLine;
void UseLineSettings(const LineSettings& settings);

// "7E1": data bits, parity letter (any case), stop bits. Empty is 8N1.
bool ParseFraming(const QString& text, SerialFraming& framing);
QString FramingText(const SerialFraming& framing);
// "none", "rtscts", "xonxoff" (any case). Empty is none.
bool ParseFlow(const QString& text, FlowControl& flow);
QString FlowText(FlowControl flow);
// The names the dialog and the stored values use for the choices.
QString RxLineEndsText(RxLineEnds ends);  // "as-they-come", "lf-returns", "cr-feeds"
bool ParseRxLineEnds(const QString& text, RxLineEnds& ends);

// A serial entry's parts. The framing and flow fields are optional; false
// when the entry has no port, or a field present is not one of its forms.
struct SerialEntryParts {
  QString port, baud;  // baud as written (may be empty)
  SerialFraming framing;
  FlowControl flow = FlowControl::None;
  bool extended = false;  // a framing or flow field was given
};
bool ParseSerialEntry(const QString& entry, SerialEntryParts& parts);
// "<port>:<baud>", then ":<framing>" and ":<flow>" when they are not 8N1 and none.
QString SerialEntryText(const QString& port, const QString& baud, const SerialFraming& framing, FlowControl flow);

// The port's settings text for the opening steps ("baud=115200 parity=n
// data=8 stop=1", the flow control as BuildCommDCB spells it: "xon=on" or
// "octs=on rts=hs").
QString SerialSettingsText(const QString& baud, const SerialFraming& framing = {},
                           FlowControl flow = FlowControl::None);

// What Enter sends under the active settings.
QByteArray EnterBytes();

// A received byte as the screen takes it: LF or CR, mapped by rxEnds to CR
// LF; any other byte as it is. Returns the count of bytes in out (1 or 2).
inline int MapReceivedLineEnd(uint8_t b, uint8_t out[2]) {
  const RxLineEnds e = ActiveLine.rxEnds;
  if ((b == 10 && e == RxLineEnds::LfAlsoReturns) || (b == 13 && e == RxLineEnds::CrAlsoFeeds)) {
    out[0] = 13;
    out[1] = 10;
    return 2;
  }
  out[0] = b;
  return 1;
}

// Stored values: per side (0 serial, 1 network) the line ends, Enter and
// echo (integers); the serial framing and flow (strings "7E1", "rtscts").
// A default is not stored (its value is deleted), so a store that never saw
// a line setting is as it was.
LineSettings ReadStoredLineSettings(int side);
void WriteStoredLineSettings(int side, const LineSettings& settings);

// Stores a serial link as the last one: CommPort "<port>:<baud>", the
// framing and flow in their values, LastUsed 1.
void StoreSerialEntry(const QString& port, const QString& baud, const SerialFraming& framing, FlowControl flow);

// The "line settings" menu item: the box of the open link's settings, then
// the new ones applied (a serial port's speed, framing and flow without
// closing it) and stored with the link's entry. Offline it does nothing;
// a port that refuses the new framing keeps the old, and a box says so.
void LineSettingsCommand();

void ResetLineSettings();
