// Select and copy: the screen's text as the view shows it, and whether the
// view is open (while it is, the context menu, keys and wheel stay away
// from the terminal).
#pragma once
#include <QString>

extern bool SelectCopyShown;  // the view is open
// The view says when it opens and closes.
void SelectCopyViewShown(bool shown);

inline bool SelectCopyOpen() { return SelectCopyShown; }

// The history's rows, oldest first, then the 24 rows of ScreenChars, as the
// characters of the screen font's set: bytes below 32 as spaces, no spaces
// at the end of a row, CR LF between rows and nothing after the last.
QString SelectCopyText();

void ResetSelectCopy();
