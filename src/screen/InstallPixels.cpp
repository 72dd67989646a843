/*
 * Connects the pixel library's functions to the core's hook table, so that core calls reach them
 * instead of falling back to headless answers. InstallPixels fills a copy of Pixels and puts it
 * back whole through SetPixelHooks. The helpers above it serve the clipboard, font family and
 * reset entries.
 */
#include "screen/InstallPixels.h"

#include "gfx/GfxLayer.h"
#include "screen/CanvasPixels.h"
#include "screen/FontFaces.h"
#include "screen/GlyphAtlas.h"
#include "screen/PixelHooks.h"
#include "screen/TextPixels.h"
#include "services/ScreenPicture.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QImage>

namespace {

// False means there is no such clipboard and leaves text untouched; an empty clipboard still gives
// true, with empty text.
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
  // The range test keeps FontTable from being indexed outside entries 1..10.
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
  // Starting from the current table means an entry not assigned below keeps its present value
  // instead of becoming null.
  PixelHooks h = Pixels;
  h.CanvasGlyph = pixels::CanvasGlyph;
  h.CanvasFill = pixels::CanvasFill;
  h.CanvasScroll = pixels::CanvasScroll;
  h.CanvasShift = pixels::CanvasShift;
  h.CanvasFlush = pixels::DrawRecords;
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
