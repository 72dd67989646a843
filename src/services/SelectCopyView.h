// Window code: belongs to the UI library (vantrel_ui).
// The select-and-copy view: Memo1 laid over the screen with the screen's
// text, for selecting with the mouse and copying with Ctrl+C.
#pragma once

class QPlainTextEdit;
class QWidget;

// Once, after the controls exist: the view's fixed look (no frame, no
// margins, a vertical scroll bar only over history) and its key and wheel
// handling. `focusBack` gets
// the focus when the view closes. Calling it again changes nothing.
void InstallSelectCopyView(QPlainTextEdit* memo, QWidget* focusBack);

// "select and copy": fills the view from the history and ScreenChars,
// covers the screen with it, scrolled to the bottom so that the screen's
// rows sit on their cells, and gives it the focus.
void Item8Click(QPlainTextEdit* memo);

// Empties, disables and hides the view and gives the focus back. The view
// does this itself when Enter or Esc is released in it.
void CloseSelectCopy(QPlainTextEdit* memo, QWidget* focusBack);
