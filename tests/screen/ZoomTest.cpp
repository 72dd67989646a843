#include "app/Settings.h"
#include "app/StartUp.h"
#include "screen/Zoom.h"

#include <gtest/gtest.h>

namespace {

// The zoom is a remembered choice of 1x, 2x or 3x; anything else, chosen
// or found stored, leaves it as it was.
TEST(Zoom, ChosenRememberedAndBounded) {
  InitSettingsStore();
  ClearSettingsKey();
  ResetAll();
  EXPECT_EQ(ScreenZoom, 1);
  for (const int bad : {0, 4, -1}) EXPECT_FALSE(ChooseZoom(bad));
  EXPECT_EQ(ScreenZoom, 1);
  EXPECT_FALSE(ReadSettingInt("Zoom").has_value());
  EXPECT_TRUE(ChooseZoom(3));
  EXPECT_EQ(ReadSettingInt("Zoom"), 3);
  EXPECT_DOUBLE_EQ(ZoomedOut(33.0), 11.0);
  StartSession({.readSettings = true});
  EXPECT_EQ(ScreenZoom, 3);  // the next start
  for (const int stored : {0, 7, -2}) {
    WriteSettingInt("Zoom", stored);
    StartSession({.readSettings = true});
    EXPECT_EQ(ScreenZoom, 1) << stored;
  }
  StartSession();  // without the settings: 1x
  EXPECT_EQ(ScreenZoom, 1);
  ClearSettingsKey();
  ResetAll();
}

}  // namespace
