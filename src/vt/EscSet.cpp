// Placeholder until the escape sequence set lands.
#include "vt/EscSet.h"

int32_t MouseMode = 0;
bool CursorEnabled = true;
SavedCursorState SavedCursor;

void DispatchControlSequence(uint8_t, const QByteArray&, CountedString& result) { result.clear(); }
void DispatchTwoByteSequence(uint8_t, CountedString& result) { result.clear(); }
void ResetEscSet() { MouseMode = 0; CursorEnabled = true; SavedCursor = SavedCursorState(); }
