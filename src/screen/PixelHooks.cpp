// The core's side of the pixel hooks: each function calls its entry, or
// gives the headless answer written beside the entry in PixelHooks.h.
#include "screen/PixelHooks.h"

#include "app/Settings.h"
#include "gfx/GfxState.h"
#include "screen/CellCanvas.h"
#include "screen/Fonts.h"
#include "screen/TextLayer.h"

// Every entry starts null, so calls made before a table is installed get the headless answers.
PixelHooks Pixels;

// Replaces the whole table: an entry left null in hooks goes back to its headless answer.
void SetPixelHooks(const PixelHooks& hooks) { Pixels = hooks; }

// No call while the pixels are off: the canvas would return at once.
void CanvasGlyph(int col, int row, uint8_t ch, uint8_t style, QRgb text, QRgb fill) {
  if (TextPixels && Pixels.CanvasGlyph) Pixels.CanvasGlyph(col, row, ch, style, text, fill);
}
void CanvasFill(int col1, int row1, int col2, int row2, QRgb colour) {
  if (TextPixels && Pixels.CanvasFill) Pixels.CanvasFill(col1, row1, col2, row2, colour);
}
void CanvasScroll(int col1, int row1, int col2, int row2, int dir, QRgb colour) {
  if (TextPixels && Pixels.CanvasScroll) Pixels.CanvasScroll(col1, row1, col2, row2, dir, colour);
}
void CanvasShift(int col1, int col2, int row, int dir, QRgb colour) {
  if (TextPixels && Pixels.CanvasShift) Pixels.CanvasShift(col1, col2, row, dir, colour);
}
void CanvasFlush() {
  if (TextPixels && Pixels.CanvasFlush) Pixels.CanvasFlush();
}
void CanvasReset() {
  // Unlike the drawing calls above, this does not depend on TextPixels, so a reset takes effect
  // even while pixels are off.
  if (Pixels.CanvasReset) {
    Pixels.CanvasReset();
    return;
  }
  DropCellRecords();
}

void ResizeTextLayer() {
  if (Pixels.ResizeTextLayer) {
    Pixels.ResizeTextLayer();
    return;
  }
  CanvasReset();
  MarkScreenChanged();
}

void GfxDraw(DleDraw draw, const int32_t* n) {
  if (Pixels.GfxDraw) Pixels.GfxDraw(draw, n);
}

void GfxClearRect(int x1, int y1, int x2, int y2) {
  // The array lives only until this call returns, so a GfxDraw entry must use the numbers at once
  // and not keep the pointer.
  const int32_t n[4] = {x1, y1, x2, y2};
  GfxDraw(DleDraw::ClearRect, n);
}

void ResizeGfxLayer() {
  if (Pixels.ResizeGfxLayer) {
    Pixels.ResizeGfxLayer();
    return;
  }
  // Uses the cell size of the moment, so the cell must be chosen first: 80 x 24 cells of 8 x 16
  // give 640 x 384.
  SetGfxSize(ScreenCols * CellWidth, ScreenRows * CellHeight);
}

void RegisterFonts() {
  if (Pixels.RegisterFonts) Pixels.RegisterFonts();
}

void UnregisterFonts() {
  if (Pixels.UnregisterFonts) Pixels.UnregisterFonts();
}

void SelectBuiltinFont(int entry) {
  if (Pixels.SelectBuiltinFont) {
    Pixels.SelectBuiltinFont(entry);
    return;
  }
  // Only the headless path checks the range here; an installed entry receives the number as it
  // came. Out of range, the current cell stays.
  if (entry < 1 || entry > 10) return;
  if (entry <= 7) {
    SelectBuiltinCell(entry);
    return;
  }
  SelectTerminalCell(entry);
}

void StartupFontChoice(bool readSettings) {
  if (Pixels.StartupFontChoice) {
    Pixels.StartupFontChoice(readSettings);
    return;
  }
  // As the pixel half chooses, on the tables' cells.
  StartupEntryChoice();
}

bool SelectManualFont(const QFont& font, bool underline, const QString& widthText, bool forceOem) {
  // False covers both an unset entry and one that refuses the font; the caller cannot tell them
  // apart.
  return Pixels.SelectManualFont && Pixels.SelectManualFont(font, underline, widthText, forceOem);
}

void SaveFontSettings() {
  if (Pixels.SaveFontSettings) {
    Pixels.SaveFontSettings();
    return;
  }
  // With no table entry chosen, nothing is written and the settings already stored stay as they
  // are.
  if (FontIndex < 1 || FontIndex > 10) return;
  WriteSettingInt("FontIndex", FontIndex);
  // Leaves the index as the only one of these three settings, with no older font description
  // beside it.
  DeleteSetting("FontInfo");
  DeleteSetting("FontSize");
}

QString ScreenFontFamily() {
  if (Pixels.ScreenFontFamily) return Pixels.ScreenFontFamily();
  return FontIndex >= 1 && FontIndex <= 10 ? QString(FontTable[FontIndex].face) : QString();
}

void ResetPixels() {
  if (Pixels.ResetPixels) Pixels.ResetPixels();
}
