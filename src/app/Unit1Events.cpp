// The main window's keyboard: the key preview hands every key to the
// handlers before any control sees it.
#include "app/Unit1.h"

#include "input/Keyboard.h"
#include "link/LinkState.h"
#include "link/NetworkLink.h"
#include "screen/TextLayer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>

#ifdef Q_OS_WIN
#define NOMINMAX
#include <windows.h>
#endif

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  Menu.PopupMenu1->popup(event->globalPos());
  event->accept();
}

// Tab and the arrow keys never move the focus between controls: they are
// terminal keys. (The key preview below takes them first anyway.)
bool TForm1::focusNextPrevChild(bool) { return false; }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && !Memo1->isVisible()) {
    // Key preview: the window handles every key; none reaches a control,
    // so Tab and the arrows never move the focus and Alt opens nothing.
    QKeyEvent* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
      escEndedWait_ = false;
      FormKeyDown(key);
      if (!key->text().isEmpty() && !escEndedWait_) FormKeyPress(key);
    } else {
      FormKeyUp(key);
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::FormKeyDown(QKeyEvent* event) {
  // Esc ends the wait for a network connection (and is not sent then).
  if (event->key() == Qt::Key_Escape && CancelConnectWait()) {
    escEndedWait_ = true;
    return;
  }
}

void TForm1::FormKeyPress(QKeyEvent* event) {
  for (const QChar c : event->text()) {
    if (c.unicode() > 0xFF) continue;  // no Latin-1 byte for it
    const uint8_t b = uint8_t(c.unicode());
    LastKeyCode = b;
    if (LinkState == LinkOffline) PutChar(b);
  }
}

void TForm1::FormKeyUp(QKeyEvent*) {}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
#ifdef Q_OS_WIN
  // Alt and F10, alone or with a letter, would open the window menu.
  if (eventType == "windows_generic_MSG") {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == SC_KEYMENU) {
      *result = 0;
      return true;
    }
  }
#endif
  return QWidget::nativeEvent(eventType, message, result);
}
