#include "services/ScreenPicture.h"

#include "app/Messages.h"
#include "gfx/GfxLayer.h"
#include "screen/Ring.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>

QString LastPictureFile;
PictureFileFunction ChoosePictureFileHook = nullptr;

QImage ScreenPicture() { return ComposeScreen(); }

QString PictureDialogFolder() {
  if (!LastPictureFile.isEmpty()) return QFileInfo(LastPictureFile).absolutePath();
  return StartFolder.isEmpty() ? QDir::currentPath() : StartFolder;
}

bool SaveScreenPicture(const QString& path) {
  QImageWriter writer(path, "png");
  return writer.write(ScreenPicture());
}

void SavePictureCommand() {
  const QString path = ChoosePictureFileHook ? ChoosePictureFileHook(PictureDialogFolder()) : QString();
  if (path.isEmpty()) return;
  LastPictureFile = path;
  if (!SaveScreenPicture(path))
    QueueMessage(QStringLiteral("Could not write file:\r") + QFileInfo(path).fileName() + QStringLiteral("\r"),
                 MsgWarning);
}

void CopyPictureCommand() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(ScreenPicture());
}

void ResetScreenPicture() { LastPictureFile.clear(); }
