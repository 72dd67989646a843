/*
 * Keeps the zoom factor within 1 to MaxZoom, whether chosen or read from the settings; a refused
 * value leaves the current factor unchanged.
 */
#include "screen/Zoom.h"

#include "app/Settings.h"

#include <QString>

#include <optional>

int32_t ScreenZoom = 1;

bool ChooseZoom(int32_t zoom) {
  if (zoom < 1 || zoom > MaxZoom) return false;
  ScreenZoom = zoom;
  WriteSettingInt(QStringLiteral("Zoom"), zoom);
  return true;
}

void ReadZoomSetting() {
  const std::optional<int> stored = ReadSettingInt(QStringLiteral("Zoom"));
  if (stored && *stored >= 1 && *stored <= MaxZoom) ScreenZoom = *stored;
}

void ResetZoom() { ScreenZoom = 1; }
