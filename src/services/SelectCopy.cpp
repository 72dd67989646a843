#include "services/SelectCopy.h"

#include "screen/Fonts.h"
#include "screen/History.h"
#include "screen/TextLayer.h"

bool SelectCopyShown = false;

void SelectCopyViewShown(bool shown) { SelectCopyShown = shown; }

namespace {

void AddRow(QString& text, const uint8_t* cells) {
  // Trimmed on the bytes: a control byte is blank like the space, even
  // where the font draws it as a symbol.
  int end = ScreenCols;
  while (end > 0 && cells[end - 1] <= ' ') --end;
  for (int col = 0; col < end; ++col) {
    const uint8_t b = cells[col];
    text += QChar(b < ' ' ? u' ' : GlyphCodepoint(b));
  }
}

}  // namespace

QString SelectCopyText() {
  QString text;
  text.reserve((HistoryCount + ScreenRows) * (ScreenCols + 2));
  for (int32_t i = 0; i < HistoryCount; ++i) {
    AddRow(text, HistoryRow(i));
    text += QStringLiteral("\r\n");
  }
  for (int row = 0; row < ScreenRows; ++row) {
    if (row > 0) text += QStringLiteral("\r\n");
    AddRow(text, ScreenChars + row * ScreenCols);
  }
  return text;
}

void ResetSelectCopy() { SelectCopyShown = false; }
