// What the input tests send to the host: a link writer that records.
#pragma once
#include <QByteArray>

#include <string>

namespace {

QByteArray Sent;
bool Record(const QByteArray& b) {
  Sent += b;
  return true;
}

std::string Hex(const QByteArray& b) { return b.toHex(' ').toStdString(); }

}  // namespace
