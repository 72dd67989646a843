/*
 * Checks which entries the popup menu offers for a given link, logging and paste state, and what
 * its last entry says. The fixture builds the menu on a bare parent widget; a test then sets the
 * global state, calls PopupMenu1Popup to bring the items in line with it, and reads their
 * visibility.
 */
#include "app/StartUp.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "services/LogFile.h"
#include "services/PopupMenu.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class PopupMenuRules : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    menu = CreatePopupMenu1(&parent);
  }
  void TearDown() override { ResetAll(); }
  QWidget parent;
  PopupMenuItems menu;
};

TEST_F(PopupMenuRules, EachPairShowsOneItemByState) {
  struct Case {
    int link;
    bool logging, pasting;
  };
  const Case cases[] = {
      {LinkOffline, false, false}, {LinkSerial, false, false}, {LinkNetwork, false, false},
      {LinkOffline, true, false},  {LinkOffline, false, true}, {LinkNetwork, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.link << " " << c.logging << " " << c.pasting);
    LinkState = c.link;
    LoggingOn = c.logging;
    PasteBuffer = c.pasting ? "10 PRINT\r" : "";
    // A paste is described by its text and a position, not by a flag: text with position 1 must
    // count as running, no text with position 0 as idle. The ASSERT confirms this before the menu
    // is judged by it.
    PasteNext = c.pasting ? 1 : 0;
    ASSERT_EQ(PasteInProgress(), c.pasting);
    PopupMenu1Popup(menu);
    EXPECT_EQ(menu.Item1A->isVisible(), c.link == LinkOffline);  // CONNECT
    EXPECT_EQ(menu.item1B->isVisible(), c.link != LinkOffline);  // DISCONNECT
    EXPECT_EQ(menu.Item2A->isVisible(), !c.logging);
    EXPECT_EQ(menu.Item2B->isVisible(), c.logging);
    EXPECT_EQ(menu.Item3A->isVisible(), !c.pasting);
    EXPECT_EQ(menu.Item3B->isVisible(), c.pasting);
    // Whatever the state, the view and the command window are offered.
    EXPECT_TRUE(menu.Item8->isVisible());
    EXPECT_TRUE(menu.Item9->isVisible());
  }
  // The last case leaves a network link, logging and a paste set in globals that outlive this
  // test.
  LinkState = LinkOffline;
  LoggingOn = false;
  PasteNext = 0;
}

TEST_F(PopupMenuRules, LastItemNamesTheProgramAndDoesNothing) {
  // Accepts a version such as 1.2 or 1.2b, with two spaces on both sides of the dash.
  EXPECT_TRUE(QRegularExpression("^Vantrel \\d+\\.\\d+\\S*  -  80 x 24 terminal with graphics$")
                  .match(menu.Item10->text())
                  .hasMatch())
      << menu.Item10->text().toStdString();
  EXPECT_EQ(menu.Item10->text(), InfoLineText());
  EXPECT_FALSE(menu.Item10->isEnabled());
  EXPECT_EQ(menu.PopupMenu1->actions().last(), menu.Item10);
}

}  // namespace
