// The commands that the popup menu and the hot keys share, window-free.
// Dialogs and boxes they need are reached through hooks.
#pragma once
#include <QFont>
#include <QString>

// Both layers resized to the cell, cleared, the cursor home; the graphics
// layer keeps its visibility.
void RebuildScreen();

// "screen font": a built-in entry 1..10, or a manual font after the dialogs
// (width text as entered, forceOem from the code page question; false when
// it stopped silently). Each rebuilds the screen and saves the choice.
void ChooseBuiltinFont(int entry);
bool ChooseManualFont(const QFont& font, bool underline, const QString& widthText, bool forceOem);

// "clear": the graphics layer (cleared and hidden), the text layer with its
// history, the unread bytes of the ring.
void ClearGfxCommand();
void ClearTextCommand();
void ClearRingCommand();
// The menu's "clear": 0 "GFX layer", 1 "text layer", 2 "ring buffer". The
// window repaints at once, so the picture counts as painted afterwards.
enum ClearTarget { ClearGfxLayer = 0, ClearTextLayer = 1, ClearRingBuffer = 2 };
void Item7Click(int target);

// CONNECT / DISCONNECT: connects when offline, takes the link down when
// online. fromMenu: clicked in the menu (Shift then asks for the entry).
void ConnectCommand(bool fromMenu);
// DISCONNECT: as above while online; while a device is awaited it ends the
// wait (link/Reconnect.h).
void DisconnectCommand();

// The reset hot key: log closed, unread bytes and a running paste dropped,
// attributes, graphics pen, margins and modes back to their start values,
// both layers cleared (graphics hidden), the history emptied, the cursor
// home. The erase comes
// after the attributes so that it paints the default background.
void TerminalReset();

// The information box: screen font, FontIndex, whether the cell follows the
// font, the cell size and, while a link is up, its times and the last
// paste's duration. Lines end in CR, which the box shows as line breaks.
QString InfoBoxText();
// What the link lost on the last connection ("LOST: 12 received bytes (ring
// full), 3 driver overruns"); empty when nothing was lost.
QString LossText();

// "line ends as-they-come, Enter sends CR, echo off" and, on a serial
// link, ", 8N1 none": the active line settings, for the information box.
QString LineSettingsText();

void ResetCommands();
