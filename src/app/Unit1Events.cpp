// Window code: belongs to the UI library (vantrel_ui).
// The main window's input: the key preview hands every key to the handlers
// before any control sees it; mouse and wheel on the screen panel.
#include "app/Unit1.h"

#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "link/LinkState.h"
#include "screen/TextLayer.h"
#include "screen/Zoom.h"
#include "services/SelectCopy.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QWheelEvent>

#ifdef Q_OS_WIN
#include "app/Window.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  if (SelectCopyOpen()) {  // the menu is taken away while the view is open
    event->accept();
    return;
  }
  Menu.PopupMenu1->popup(event->globalPos());
  event->accept();
}

// Tab and the arrow keys never move the focus between controls: they are
// terminal keys. (The key preview below takes them first anyway.)
bool TForm1::focusNextPrevChild(bool) { return false; }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) return false;
  QWidget* const widget = static_cast<QWidget*>(watched);
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && !Memo1->isVisible()) {
    // Key preview: the window handles every key; none reaches a control,
    // so Tab and the arrows never move the focus and Alt opens nothing.
    QKeyEvent* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) FormKeyDown(key);
    else FormKeyUp(key);
    return true;
  }
  if (type == QEvent::InputMethod && !Memo1->isVisible()) {
    WindowTypedText(static_cast<QInputMethodEvent*>(event)->commitString());
    return true;
  }
  if (type == QEvent::Wheel) {
    // The select-and-copy view scrolls as usual.
    if (Memo1->isVisible()) return false;
    SendToHost(MouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y()));
    return true;
  }
  if (type == QEvent::MouseMove && widget != Panel1 && qobject_cast<QLabel*>(widget)) {
    // Over the status row the labels give their own coordinates.
    const QPointF p = static_cast<QMouseEvent*>(event)->position();
    MouseMove(ZoomedOut(p.x()), ZoomedOut(p.y()));
  }
  return false;
}

bool TForm1::OverCursorMark(const QPointF& p) const { return CursorLabelVisible && QRectF(CursorRect).contains(p); }

void TForm1::FormKeyDown(QKeyEvent* event) {
  ApplyCommand(WindowKeyPress(event->key(), event->modifiers(), event->text(), event->isAutoRepeat()));
}

void TForm1::FormKeyUp(QKeyEvent* event) {
  ApplyCommand(WindowKeyRelease(event->key(), event->modifiers(), event->isAutoRepeat()));
}

void TForm1::Panel1MouseDown(QMouseEvent* event) {
  if (SelectCopyOpen()) return;
  const QPointF p = event->position() / ScreenZoom;  // the screen's own pixels
  SendToHost(MousePress(p.x(), p.y(), event->button(), event->modifiers(), OverCursorMark(p)));
}

void TForm1::Panel1MouseUp(QMouseEvent* event) {
  if (SelectCopyOpen()) return;
  const QPointF p = event->position() / ScreenZoom;  // the screen's own pixels
  SendToHost(MouseRelease(p.x(), p.y(), event->button(), event->modifiers(), OverCursorMark(p)));
}

void TForm1::Panel1MouseMove(QMouseEvent* event) {
  const QPointF p = event->position() / ScreenZoom;  // the screen's own pixels
  MouseMove(p.x(), p.y(), OverCursorMark(p));
}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
#ifdef Q_OS_WIN
  // Alt and F10, alone or with a letter, would open the window menu.
  if (eventType == "windows_generic_MSG") {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == SC_KEYMENU) {
      *result = 0;
      return true;
    }
    // A device came or went: one probe of the serial device 45 ms on.
    if (msg->message == WM_DEVICECHANGE && Window.SerialDeviceChanged) Window.SerialDeviceChanged();
  }
#endif
  return QWidget::nativeEvent(eventType, message, result);
}
