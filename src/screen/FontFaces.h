// Screen fonts as QFont (FontFaces.cpp, the pixel library): the built-in
// faces and their registration, the program's own "Terminal", the screen
// font, the start-up choice and the manual font. The cells and the table
// are the core's (screen/Fonts.h).
#pragma once
#include "screen/Fonts.h"

#include <QFont>
#include <QString>
#include <cstdint>

extern int32_t FontHandles[7];  // application font ids of the built-in faces (-1: failed)
extern QFont ScreenFont;        // the font of the cursor label
// Where the system has no "Terminal" face, the program registers its own
// "Terminal" with the three cells of entries 8..10 (8x12, 12x16, 10x18).
extern int32_t TerminalFontHandles[3];
extern bool OwnTerminalFace;  // entries 8..10 use the program's "Terminal"

// The font of a FontTable entry 1..10 as the screen font would be, with the
// rendering options every screen font gets (bitmap, no antialiasing, no
// glyphs borrowed from other fonts).
QFont BuiltinFont(int entry);
// Applies the screen font's rendering options to any font.
QFont WithScreenFontOptions(QFont font);

// The pixel hooks' entries (screen/PixelHooks.h): the core's functions of
// the same names reach these through Pixels.
namespace pixels {
void RegisterFonts();
void UnregisterFonts();
void StartupFontChoice(bool readSettings);
void SelectBuiltinFont(int entry);
bool SelectManualFont(const QFont& font, bool underline, const QString& widthText, bool forceOem);
void SaveFontSettings();
void ResetFontFaces();
}  // namespace pixels
