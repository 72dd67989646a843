// Graphics command interpreter: the second stage of the drain. Collects DLE
// command lines and carries out complete ones on the graphics layer.
#pragma once
#include "screen/CountedString.h"
#include <QList>
#include <cstdint>

extern bool DleActive;
extern CountedString DleBuffer;
extern bool SkipNextLF;

// The commands the interpreter knows, in table order: the word (none for
// the size query, which has only its letter), the letter and how many
// numbers it takes. For the host programmer's reference and its test.
struct GfxCommandName {
  const char* word;
  char letter;
  int count;
};
QList<GfxCommandName> GfxCommandNames();

void GfxFilter(uint8_t byte, CountedString& result);
void DlePass();
void DleFail(CountedString& result);

void ResetGfxFilter();
