#include "input/Paste.h"

QByteArray PasteBuffer;
int32_t PasteNext = 0;
int32_t PasteLinesPending = 0;
int64_t LastPasteMs = 0;

void ResetPaste() {
  PasteBuffer.clear();
  PasteNext = 0;
  PasteLinesPending = 0;
  LastPasteMs = 0;
}
