// Placeholder until colours land.
#include "screen/Palette.h"

#include <cstring>

const uint32_t DefaultPalette[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                     0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
uint32_t Palette16[16];
int32_t DefaultFg = 7;
int32_t DimOption = 0;

QString PaletteFilePath(const QString& programPath) { return programPath + ".PAL"; }
bool LoadPalette(const QString&) { std::memcpy(Palette16, DefaultPalette, sizeof Palette16); return true; }
void ChooseFontColour(int) {}
void ChooseDimOption(int) {}
void ReadColourSettings() {}
void ResetPalette() { std::memcpy(Palette16, DefaultPalette, sizeof Palette16); DefaultFg = 7; DimOption = 0; }
