// The command table the menu and the hot keys are made from: each name,
// hot key and chord once, submenus before their items, and every row does
// something.
#include "input/HotKeys.h"
#include "services/CommandTable.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace {

TEST(CommandTable, EveryRowIsWholeAndNamedOnce) {
  size_t count = 0;
  const Command* rows = CommandTable(&count);
  ASSERT_GT(count, 0u);
  std::set<QString> names, submenus;
  std::set<HotKey> hotKeys;
  // The key together with true for Ctrl or false for Alt, as in the HotKeyFor call below. The same
  // key may thus appear once with each.
  std::set<std::pair<int, bool>> chords;
  for (size_t i = 0; i < count; ++i) {
    const Command& c = rows[i];
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(names.insert(c.name).second) << "name twice";
    // Compares addresses, not contents: the lookup has to return this very row of the table.
    EXPECT_EQ(FindCommand(c.name), &c);
    const bool inMenu = c.kind != MenuKind::None;
    if (c.submenu) {
      // The set is filled only after this check, so it holds just the submenus of earlier rows. A
      // row naming a later submenu, or itself, fails.
      EXPECT_TRUE(submenus.count(c.submenu)) << "its submenu comes first";
    }
    if (c.kind == MenuKind::Submenu) submenus.insert(c.name);
    const bool hasText = c.menuText || c.menuTextOf;
    EXPECT_EQ(hasText, inMenu && c.kind != MenuKind::Separator && c.kind != MenuKind::Info);
    const bool acts = c.run || c.step != WindowStep::None;
    // Both directions are tested: submenus, separators and info rows must have no action, and
    // other rows, including those outside the menu, must have one.
    EXPECT_EQ(acts, c.kind != MenuKind::Submenu && c.kind != MenuKind::Separator && c.kind != MenuKind::Info);
    if (c.kind == MenuKind::Check || c.kind == MenuKind::Radio) {
      EXPECT_TRUE(c.checked) << "its mark";
    }
    if (c.hot != HotKey::None) {
      EXPECT_TRUE(hotKeys.insert(c.hot).second) << "hot key twice";
      EXPECT_TRUE(chords.insert({c.key, c.ctrl}).second) << "chord twice";
      EXPECT_EQ(HotKeyFor(c.key, c.ctrl ? Qt::ControlModifier : Qt::AltModifier), c.hot);
    } else {
      EXPECT_TRUE(inMenu) << "a row neither in the menu nor a hot key";
    }
  }
  // Every hot key has its row.
  for (int h = int(HotKey::None) + 1; h <= int(HotKey::ClearSettings); ++h)
    EXPECT_TRUE(hotKeys.count(HotKey(h))) << "HotKey " << h;
  EXPECT_EQ(FindCommand("no such row"), nullptr);
}

}  // namespace
