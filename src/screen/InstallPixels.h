// Fills the pixel hook table (screen/PixelHooks.h) with the pixel
// library's functions: every program that draws calls it once at start-up,
// beside InstallLinks() and InstallWindow().
#pragma once

void InstallPixels();
