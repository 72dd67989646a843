// Window code: belongs to the UI library (vantrel_ui).
#include "services/PopupMenu.h"

#include "gfx/GfxLayer.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "link/Reconnect.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "screen/Zoom.h"
#include "services/Commands.h"
#include "services/LogFile.h"
#include "services/XmodemTransfer.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  return a;
}

QAction* AddSeparator(QMenu* menu, const char* name) {
  QAction* a = menu->addSeparator();
  a->setObjectName(name);
  return a;
}

QMenu* AddSubmenu(QMenu* menu, const char* name, const QString& caption, QAction*& item) {
  QMenu* sub = menu->addMenu(caption);
  sub->setObjectName(name);
  item = sub->menuAction();
  item->setObjectName(name);
  return sub;
}

QAction* AddRadio(QMenu* menu, QActionGroup* group, const QString& name, const QString& caption, int data) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  a->setCheckable(true);
  a->setData(data);
  group->addAction(a);
  return a;
}

}  // namespace

PopupMenuItems CreatePopupMenu1(QWidget* parent) {
  PopupMenuItems m;
  QMenu* menu = new QMenu(parent);
  menu->setObjectName("PopupMenu1");
  m.PopupMenu1 = menu;
  m.Item1A = AddItem(menu, "Item1A", "CONNECT");
  m.item1B = AddItem(menu, "item1B", "DISCONNECT");
  m.Item2A = AddItem(menu, "Item2A", "LOG to file");
  m.Item2B = AddItem(menu, "Item2B", "STOP logging");
  QMenu* paste = AddSubmenu(menu, "Item3A", "paste", m.Item3A);
  m.Item3A1 = AddItem(paste, "Item3A1", "from clipboard");
  m.Item3A2 = AddItem(paste, "Item3A2", "from text file");
  m.Item3B = AddItem(menu, "Item3B", "CANCEL paste");
  m.N1 = AddSeparator(menu, "N1");

  QMenu* fonts = AddSubmenu(menu, "Item4", "screen font", m.Item4);
  QActionGroup* fontGroup = new QActionGroup(fonts);
  for (int tag = 1; tag <= 11; ++tag) {
    const QString name = QStringLiteral("Item4") + QChar('A' + tag - 1);
    const QString caption =
        tag <= 10 ? QString::fromLatin1(FontTable[tag].caption) : QStringLiteral("... manual selection");
    m.Item4X[tag] = AddRadio(fonts, fontGroup, name, caption, tag);
  }

  QMenu* colours = AddSubmenu(menu, "Item5", "font colour", m.Item5);
  QActionGroup* colourGroup = new QActionGroup(colours);
  const char* const colourNames[8] = {"", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE"};
  for (int n = 1; n <= 7; ++n)
    m.Item5X[n] = AddRadio(colours, colourGroup, QStringLiteral("Item5") + QChar('A' + n - 1), colourNames[n], n);

  QMenu* dim = AddSubmenu(menu, "Item6", "dimmable text", m.Item6);
  QActionGroup* dimGroup = new QActionGroup(dim);
  const char* const dimNames[3] = {"enabled", "bright #1", "bright #2"};
  for (int n = 0; n <= 2; ++n)
    m.Item6X[n] = AddRadio(dim, dimGroup, QStringLiteral("Item6") + QChar('A' + n), dimNames[n], n);

  QMenu* clear = AddSubmenu(menu, "Item7", "clear", m.Item7);
  m.Item7A = AddItem(clear, "Item7A", "GFX layer");
  m.Item7B = AddItem(clear, "Item7B", "text layer");
  m.Item7C = AddItem(clear, "Item7C", "ring buffer");
  m.N2 = AddSeparator(menu, "N2");
  m.Item8 = AddItem(menu, "Item8", "select and copy");
  m.Item9 = AddItem(menu, "Item9", "command window");
  m.ItemReconnect = AddItem(menu, "ItemReconnect", "reconnect automatically");
  m.ItemReconnect->setCheckable(true);
  m.ItemSavePicture = AddItem(menu, "ItemSavePicture", "save screen as picture");
  m.ItemCopyPicture = AddItem(menu, "ItemCopyPicture", "copy screen as picture");
  QMenu* zoom = AddSubmenu(menu, "ItemZoom", "zoom", m.ItemZoom);
  QActionGroup* zoomGroup = new QActionGroup(zoom);
  for (int n = 1; n <= MaxZoom; ++n)
    m.ItemZoomX[n] =
        AddRadio(zoom, zoomGroup, QStringLiteral("ItemZoom%1").arg(n), QStringLiteral("%1\u00D7").arg(n), n);
  m.Item11 = AddItem(menu, "Item11", "send file (XMODEM)");
  m.Item12 = AddItem(menu, "Item12", "receive file (XMODEM)");
  m.Item13 = AddItem(menu, "Item13", "CANCEL transfer");
  QMenu* xmodem = AddSubmenu(menu, "Item14", "XMODEM options", m.Item14);
  m.Item14A = AddItem(xmodem, "Item14A", "1K blocks");
  m.Item14A->setCheckable(true);
  m.Item14B = AddItem(xmodem, "Item14B", "strip trailing SUB");
  m.Item14B->setCheckable(true);
  m.N3 = AddSeparator(menu, "N3");
  m.Item10 = AddItem(menu, "Item10", InfoLineText());
  m.Item10->setEnabled(false);  // a line to read, not a command
  return m;
}

void PopupMenu1Popup(const PopupMenuItems& m) {
  const bool online = LinkState != LinkOffline;
  // While a device is awaited both show: CONNECT to choose another link,
  // DISCONNECT to stop waiting.
  m.Item1A->setVisible(!online);
  m.item1B->setVisible(online || ReconnectWaiting);
  m.Item2A->setVisible(!LoggingOn);
  m.Item2B->setVisible(LoggingOn);
  m.Item3A->setVisible(!PasteInProgress());
  m.Item3B->setVisible(PasteInProgress());
  m.Item11->setVisible(!TransferRunning());
  m.Item12->setVisible(!TransferRunning());
  m.Item13->setVisible(TransferRunning());
  m.Item14A->setChecked(TransferUse1K);
  m.Item14B->setChecked(TransferStripSub);
  m.Item4X[FontIndex >= 1 && FontIndex <= 10 ? FontIndex : 11]->setChecked(true);
  m.Item4X[8]->setEnabled(!FontEntry8Disabled);
  if (DefaultFg >= 1 && DefaultFg <= 7) m.Item5X[DefaultFg]->setChecked(true);
  if (DimOption >= 0 && DimOption <= 2) m.Item6X[DimOption]->setChecked(true);
  m.ItemReconnect->setChecked(AutoReconnect);
  if (ScreenZoom >= 1 && ScreenZoom <= MaxZoom) m.ItemZoomX[ScreenZoom]->setChecked(true);
}

QString InfoLineText() { return QStringLiteral("Vantrel " VANTREL_VERSION "  -  80 x 24 terminal with graphics"); }
