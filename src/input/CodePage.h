// The one 8-bit code page of the host side: what goes to the host is
// Windows-1252 (the boards' listings and the original keyboards speak it).
#pragma once
#include <QByteArray>
#include <QString>

// The Windows-1252 byte of a Unicode code point, or -1 when it has none.
int Windows1252Byte(char32_t codePoint);

// Each code point as its Windows-1252 byte; one without a byte becomes
// `replacement`, or is left out when replacement is -1.
QByteArray ToWindows1252(const QString& text, int replacement = -1);
