// Graphics command interpreter: the second stage of the drain. Collects DLE
// command lines and carries out complete ones on the graphics layer.
#pragma once
#include "screen/CountedString.h"
#include <cstdint>

extern bool DleActive;
extern CountedString DleBuffer;
extern bool SkipNextLF;

void GfxFilter(uint8_t byte, CountedString& result);
void DlePass();
void DleFail(CountedString& result);

void ResetGfxFilter();
