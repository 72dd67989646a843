#include "link/SerialLink.h"

void SerialOpen(const QString&, const QString&) {}
bool SerialRead(CountedString&) { return false; }
bool SerialWrite(const QByteArray&) { return false; }
void SerialClose() {}

void ResetSerialLink() {}
