// Mouse reporting: left-button presses and releases over the screen as the
// host's chosen report, the wheel as cursor keys, and the cell under the
// pointer for the status row. The window passes logical pixel coordinates
// of the control that got the event and sends what comes back with
// SendToHost.
#pragma once
#include <QByteArray>
#include <Qt>
#include <cstdint>

extern int32_t MouseCol, MouseRow;  // cell under the pointer, -1 before the first event

// Wheel travel not yet sent, in Qt's eighths of a degree (120 a notch):
// devices that scroll in small steps send once per whole notch.
extern int32_t WheelRemainder;

// The cell of a point, 1-based and truncated toward zero; over the cursor
// block (overCursorMark) the cursor's own cell.
void MouseCell(double x, double y, bool overCursorMark, int32_t& col, int32_t& row);

// Pointer movement: stores the cell; nothing is sent.
void MouseMove(double x, double y, bool overCursorMark = false);

// Button press and release: the report for the host, or empty (offline,
// pasting, reporting off, not the left button, outside 80 x 24). The
// middle button's release with reporting off pastes the primary selection
// instead (PasteFromSelection, with the clipboard paste's rules).
QByteArray MousePress(double x, double y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      bool overCursorMark = false);
QByteArray MouseRelease(double x, double y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                        bool overCursorMark = false);

// One wheel event (QWheelEvent::angleDelta().y()): ESC[A up, ESC[B down, at
// most one per event. The window marks the event handled and sends the
// result, except while the select-and-copy view is open or the trace list
// has the focus, when it leaves the event alone and does not call this.
QByteArray MouseWheel(int angleDeltaY);

void ResetMouse();
