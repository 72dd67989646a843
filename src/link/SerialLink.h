// Serial port link: opens, reads, writes and watches a serial device through
// QSerialPort. LinkState 2 belongs to it.
#pragma once
#include "screen/CountedString.h"

#include <QByteArray>
#include <QString>

// Opens and configures the port (a name such as ttyUSB0, or an absolute
// path of a character device) with a settings text such as
// "baud=115200 parity=n data=8 stop=1". On success LinkState is serial.
void SerialOpen(const QString& portName, const QString& settings);
// What the port has received, up to 255 bytes; true when it read any.
bool SerialRead(CountedString& buffer);
bool SerialWrite(const QByteArray& bytes);
// LinkState to offline first, then the port closed; errors ignored.
void SerialClose();

void ResetSerialLink();
