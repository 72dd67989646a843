// The pixel half of the terminal: glyphs, fonts, both layers' bitmaps, the
// screen picture and the clipboard live in the pixel library (QtGui), which
// InstallPixels() (screen/InstallPixels.h) hooks in here. The core calls
// through this table only where pixels are made: per flush, resize, font
// choice and graphics command, never per byte; recording a cell is the
// core's own (CanvasPutGlyph). Each entry's headless answer is given beside
// it: what a run that never looks at pixels sees, the render tool without
// --png. The core's functions of the same names (Canvas*, Gfx*, the font
// choices) call the entries, so callers do not know which half answers.
#pragma once
#include "gfx/DleCommands.h"

#include <QString>
#include <cstdint>

class QFont;

struct PixelHooks {
  // Text layer (CellCanvas.h). Unset: nothing drawn, the records dropped.
  void (*CanvasGlyph)(int col, int row, uint8_t ch, uint8_t style, uint32_t text, uint32_t fill) = nullptr;
  void (*CanvasFill)(int col1, int row1, int col2, int row2, uint32_t colour) = nullptr;
  void (*CanvasScroll)(int col1, int row1, int col2, int row2, int dir, uint32_t colour) = nullptr;
  void (*CanvasShift)(int col1, int col2, int row, int dir, uint32_t colour) = nullptr;
  void (*CanvasFlush)() = nullptr;
  void (*CanvasReset)() = nullptr;  // unset: no records are kept
  // The bitmap made in the cell size (TextLayer.h). Unset: no bitmap; the
  // canvas starts again and the screen counts as changed.
  void (*ResizeTextLayer)() = nullptr;
  // Graphics layer (GfxLayer.h): the drawing of one command row
  // (gfx/DleCommands.h) with its numbers; the pen and the position are set
  // by the core around it. Unset: nothing is drawn.
  void (*GfxDraw)(DleDraw draw, const int32_t* numbers) = nullptr;
  // Unset: GfxWidth x GfxHeight is the text layer's size in pixels (80 and
  // 24 cells), the size the DLE size query answers, and nothing is kept.
  void (*ResizeGfxLayer)() = nullptr;
  // Fonts (Fonts.h). Unset: nothing is registered, and a built-in entry's
  // cell comes from its table (BuiltinFaces, for 8..10 TerminalCells) with
  // no font loaded; the start-up choice is made on those cells as the
  // pixel half makes it, without reading stored settings; a manual font
  // stops silently (false); saving stores a built-in entry only; the family
  // named is the table's face.
  void (*RegisterFonts)() = nullptr;
  void (*UnregisterFonts)() = nullptr;
  void (*StartupFontChoice)(bool readSettings) = nullptr;
  void (*SelectBuiltinFont)(int entry) = nullptr;
  bool (*SelectManualFont)(const QFont& font, bool underline, const QString& widthText, bool forceOem) = nullptr;
  void (*SaveFontSettings)() = nullptr;
  QString (*ScreenFontFamily)() = nullptr;
  // The clipboard's text (selection: the primary selection); false when
  // there is no such clipboard. Unset: false.
  bool (*ClipboardText)(bool selection, QString& text) = nullptr;
  // The pixel half's own state to start-up values (bitmaps, screen font,
  // painter, the picture's last file). Unset: nothing.
  void (*ResetPixels)() = nullptr;
};
extern PixelHooks Pixels;
// Puts a filled table in place (InstallPixels; tests set entries directly).
void SetPixelHooks(const PixelHooks& hooks);

// The screen font's family, for the information box.
QString ScreenFontFamily();
// Called from ResetAll: the pixel half's own reset, through the table.
void ResetPixels();
