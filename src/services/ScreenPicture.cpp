#include "services/ScreenPicture.h"

#include "app/Messages.h"
#include "app/RegularFile.h"
#include "app/Window.h"
#include "gfx/GfxLayer.h"
#include "screen/Ring.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>

QString LastPictureFile;

QImage ScreenPicture() { return ComposeScreen(); }

QString PictureDialogFolder() {
  if (!LastPictureFile.isEmpty()) return QFileInfo(LastPictureFile).absolutePath();
  return StartFolder.isEmpty() ? QDir::currentPath() : StartFolder;
}

bool SaveScreenPicture(const QString& path) {
  // Encoded first, then written beside the name and renamed onto it: a
  // FIFO, a device or a link to one at the name is refused without opening
  // it (a FIFO would block the window until someone read it).
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(ScreenPicture())) return false;
  ReplacingFile file;
  return file.Open(path).isEmpty() && file.Write(png) && file.Commit();
}

void SavePictureCommand() {
  QString path = Window.SaveFile ? Window.SaveFile(QStringLiteral("save screen as picture"), PictureDialogFolder(),
                                                   QStringLiteral("PNG Pictures (*.png)"))
                                 : QString();
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  // Stored before the write, so the next dialog returns to this folder even when writing fails.
  LastPictureFile = path;
  if (!SaveScreenPicture(path))
    QueueMessage(QStringLiteral("Could not write file:\r") + QFileInfo(path).fileName() + QStringLiteral("\r"),
                 MsgWarning);
}

void CopyPictureCommand() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(ScreenPicture());
}

void ResetScreenPicture() { LastPictureFile.clear(); }
