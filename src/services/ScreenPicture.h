// A picture of the screen: both layers as the window shows them, at the
// screen's pixel size, made by ComposeScreen as the render tool's --png is,
// so that the two agree pixel for pixel. Saved as PNG or put on the
// clipboard.
#pragma once
#include <QImage>
#include <QString>

// The file name last chosen in the picture's save dialog; empty until then.
extern QString LastPictureFile;

QImage ScreenPicture();
// The folder the dialog starts in: the last picture's, else StartFolder.
QString PictureDialogFolder();
// Writes the picture as PNG; false when the file cannot be written or the
// name is there and is not a regular file (through links).
bool SaveScreenPicture(const QString& path);

// "save screen as picture": asks for a file (Window.SaveFile; a name
// without a suffix gets .png) and writes the picture; a file that cannot be
// written queues a warning.
void SavePictureCommand();
// "copy screen as picture": the picture on the clipboard as an image.
void CopyPictureCommand();

void ResetScreenPicture();
