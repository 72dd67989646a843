// Placeholder until the graphics interpreter lands: passes bytes on.
#include "gfx/GfxFilter.h"

bool DleActive = false;
CountedString DleBuffer;
bool SkipNextLF = false;

void GfxFilter(uint8_t byte, CountedString& result) { result.set(byte); }
void DlePass() {}
void DleFail(CountedString& result) { result.clear(); }
void ResetGfxFilter() { DleActive = false; DleBuffer.clear(); SkipNextLF = false; }
