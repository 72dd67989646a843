#include "screen/InstallPixels.h"

#include "screen/Fonts.h"
#include "screen/GlyphAtlas.h"
#include "screen/PixelHooks.h"
#include "services/ScreenPicture.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QImage>

// The pixel library's entries (CanvasPixels.cpp, TextPixels.cpp,
// GfxLayer.cpp, FontFaces.cpp).
namespace pixels {
void CanvasGlyph(int col, int row, uint8_t ch, uint8_t style, QRgb text, QRgb fill);
void CanvasFill(int col1, int row1, int col2, int row2, QRgb colour);
void CanvasScroll(int col1, int row1, int col2, int row2, int dir, QRgb colour);
void CanvasShift(int col1, int col2, int row, int dir, QRgb colour);
void CanvasFlush();
void CanvasReset();
void ResizeTextLayer();
void ResetTextPixels();
void GfxDraw(DleDraw draw, const int32_t* n);
void ResizeGfxLayer();
void ResetGfxPixels();
void RegisterFonts();
void UnregisterFonts();
void StartupFontChoice(bool readSettings);
void SelectBuiltinFont(int entry);
bool SelectManualFont(const QFont& font, bool underline, const QString& widthText, bool forceOem);
void SaveFontSettings();
void ResetFontFaces();
}  // namespace pixels

extern QFont ScreenFont;

namespace {

bool ClipboardText(bool selection, QString& text) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  if (!selection) {
    text = clipboard->text();
    return true;
  }
  if (!clipboard->supportsSelection()) return false;
  text = clipboard->text(QClipboard::Selection);
  return true;
}

// A built-in cell chosen without its font (SelectBuiltinCell) names its
// entry's face, as the headless answer does.
QString FontFamily() {
  if (ScreenFont == QFont() && !ManualCellWidth && FontIndex >= 1 && FontIndex <= 10) return FontTable[FontIndex].face;
  return ScreenFont.family();
}

void Reset() {
  pixels::ResetTextPixels();
  pixels::ResetFontFaces();
  ResetGlyphAtlas();
  pixels::ResetGfxPixels();
  ResetScreenPicture();
}

}  // namespace

void InstallPixels() {
  Pixels.CanvasGlyph = pixels::CanvasGlyph;
  Pixels.CanvasFill = pixels::CanvasFill;
  Pixels.CanvasScroll = pixels::CanvasScroll;
  Pixels.CanvasShift = pixels::CanvasShift;
  Pixels.CanvasFlush = pixels::CanvasFlush;
  Pixels.CanvasReset = pixels::CanvasReset;
  Pixels.ResizeTextLayer = pixels::ResizeTextLayer;
  Pixels.GfxDraw = pixels::GfxDraw;
  Pixels.ResizeGfxLayer = pixels::ResizeGfxLayer;
  Pixels.RegisterFonts = pixels::RegisterFonts;
  Pixels.UnregisterFonts = pixels::UnregisterFonts;
  Pixels.StartupFontChoice = pixels::StartupFontChoice;
  Pixels.SelectBuiltinFont = pixels::SelectBuiltinFont;
  Pixels.SelectManualFont = pixels::SelectManualFont;
  Pixels.SaveFontSettings = pixels::SaveFontSettings;
  Pixels.ScreenFontFamily = FontFamily;
  Pixels.ClipboardText = ClipboardText;
  Pixels.ResetPixels = Reset;
}
