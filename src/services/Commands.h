// The commands that the popup menu and the hot keys share, window-free.
// Dialogs and boxes they need are reached through hooks.
#pragma once

// "clear": the graphics layer (cleared and hidden), the text layer, the
// unread bytes of the ring.
void ClearGfxCommand();
void ClearTextCommand();
void ClearRingCommand();

void ResetCommands();
