// Message boxes as the core sees them. Kinds: 0 warning, 1 error,
// 2 information, 3 confirmation, 4 plain.
#pragma once
#include <QString>

enum MessageKind : int { MsgWarning = 0, MsgError = 1, MsgInformation = 2, MsgConfirmation = 3, MsgPlain = 4 };

// An immediate modal box with one OK button (Window.ShowMessage); without a
// window the text goes to standard error.
void ShowMessageNow(const QString& text, int kind);

// The folder the program was started in: where the file dialogs start
// before a file was chosen (the program's own folder is a system folder on
// Linux). Set once by the entry; not part of a session.
extern QString StartFolder;
void SetStartFolder(const QString& folder);
