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
  PixelHooks h = Pixels;
  h.CanvasGlyph = pixels::CanvasGlyph;
  h.CanvasFill = pixels::CanvasFill;
  h.CanvasScroll = pixels::CanvasScroll;
  h.CanvasShift = pixels::CanvasShift;
  h.CanvasFlush = pixels::CanvasFlush;
  h.CanvasReset = pixels::CanvasReset;
  h.ResizeTextLayer = pixels::ResizeTextLayer;
  h.GfxDraw = pixels::GfxDraw;
  h.ResizeGfxLayer = pixels::ResizeGfxLayer;
  h.RegisterFonts = pixels::RegisterFonts;
  h.UnregisterFonts = pixels::UnregisterFonts;
  h.StartupFontChoice = pixels::StartupFontChoice;
  h.SelectBuiltinFont = pixels::SelectBuiltinFont;
  h.SelectManualFont = pixels::SelectManualFont;
  h.SaveFontSettings = pixels::SaveFontSettings;
  h.ScreenFontFamily = FontFamily;
  h.ClipboardText = ClipboardText;
  h.ResetPixels = Reset;
  SetPixelHooks(h);
}
