#include "services/SelectCopy.h"

#include "screen/Fonts.h"
#include "screen/TextLayer.h"

bool SelectCopyShown = false;

void SelectCopyViewShown(bool shown) { SelectCopyShown = shown; }

QString SelectCopyText() {
  QString text;
  text.reserve(ScreenRows * (ScreenCols + 2));
  for (int row = 0; row < ScreenRows; ++row) {
    const uint8_t* cells = ScreenChars + row * ScreenCols;
    // Trimmed on the bytes: a control byte is blank like the space, even
    // where the font draws it as a symbol.
    int end = ScreenCols;
    while (end > 0 && cells[end - 1] <= ' ') --end;
    if (row > 0) text += QStringLiteral("\r\n");
    for (int col = 0; col < end; ++col) {
      const uint8_t b = cells[col];
      text += QChar(b < ' ' ? u' ' : GlyphCodepoint(b));
    }
  }
  return text;
}

void ResetSelectCopy() { SelectCopyShown = false; }
