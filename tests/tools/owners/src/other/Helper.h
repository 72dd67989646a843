// A module of helpers that change what they are given.
#pragma once
#include <QByteArray>

void Clear(QByteArray& bytes);
int Length(const QByteArray& bytes);
