// Window code: belongs to the UI library (vantrel_ui).
// The "screen font" menu's click handler: built-in entries and the manual
// selection with its font dialog, width box and code page question.
#pragma once
#include <QFont>
class QWidget;

// tag 1..10: FontTable entry; any other tag: manual selection.
// Returns true when the screen was rebuilt (the window then resizes).
bool Item4Click(int tag, QWidget* parent);
// The font the manual selection's dialog opens with: the screen font in
// points, its style cleared.
QFont FontDialogPreset();
