// Placeholder until the escape sequence interpreter lands: passes bytes on.
#include "vt/VtFilter.h"

bool EscActive = false;
CountedString EscBuffer;
int64_t LastEscTime = 0;

void VtFilter(uint8_t byte, CountedString& result) { result.set(byte); }
void EscPass() {}
void EscFail(CountedString& result) { result.clear(); }
std::optional<int32_t> SingleParam(const QByteArray&) { return std::nullopt; }
int CountParams(const QByteArray&) { return 0; }
int32_t ParamValue(const QByteArray&, int) { return 0; }
void ResetVtFilter() { EscActive = false; EscBuffer.clear(); LastEscTime = 0; }
