// Window code: belongs to the UI library (vantrel_ui).
// The main window's four timers and the drain on arrival: each calls one
// core function and applies what it returns.
#include "app/Unit1.h"

#include "app/Messages.h"
#include "gfx/GfxState.h"
#include "input/Paste.h"
#include "link/SerialLink.h"
#include "screen/CellCanvas.h"
#include "screen/Drain.h"
#include "screen/TextLayer.h"
#include "screen/Zoom.h"
#include "services/Housekeeping.h"
#include "vt/Unit2.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>

void TForm1::Timer1Timer() {
  const HousekeepingView v = HousekeepingTick();
  if (v.captionChanged) {
    setWindowTitle(v.caption);
    ApplicationTitle = v.title;
  }
  // Only what changed is touched: most ticks change nothing at all. The
  // first tick takes each label as it finds it.
  // The widgets in StatusSlot order.
  QLabel* const labels[StatusSlots] = {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8};
  // A file transfer's line takes the room up to the ring label
  // (FitTransferLine), else the label has its own width.
  const QRect place1 = LabelPlace(0);
  const bool fitted = v.wideLabel1 != transferShown_;
  if (!v.wideLabel1 && place1.width() != Label1NarrowWidth)
    PlaceLabel(0, QRect(place1.topLeft(), QSize(Label1NarrowWidth, place1.height())));
  for (int i = 0; i < StatusSlots; ++i) {
    const StatusLabel& l = v.labels[i];
    if (i == 0 && (v.wideLabel1 || transferShown_)) {
      if (l.textChanged || fitted || !labelsSynced_) FitTransferLine(v.wideLabel1 ? l.text : QString(), l.text);
    } else if (l.textChanged || (!labelsSynced_ && labels[i]->text() != l.text)) {
      labels[i]->setText(l.text);
    }
    if (l.recolour) SetLabelColour(labels[i], l.colour);
    if (l.retip) labels[i]->setToolTip(l.tip);
    if (!labelsSynced_ || shownVisible_[i] != l.visible) {
      if (labels[i]->isVisibleTo(this) != l.visible) labels[i]->setVisible(l.visible);
      shownVisible_[i] = l.visible;
    }
  }
  if (v.modemChanged) {
    ModemLamps->SetLines(v.modemActive, v.modemKnown);
    ModemLamps->setToolTip(v.modemTip);
    ModemLamps->setVisible(v.modemKnown != 0);
  }
  // Measuring the text costs: only when it changed.
  if (!labelsSynced_ || v.label(StatusSlot::Paste).textChanged) FitPasteLabel();
  labelsSynced_ = true;
  CursorRect = v.cursorRect;
  UpdateCursorMark(false);
  if (v.traceStatus && Form2) UpdateTraceStatus();
  if (v.keepFocus && !Panel1->hasFocus() && !Memo1->isVisible() && !(Form2 && TraceListFocused())) Panel1->setFocus();
}

// A transfer's line in its room, the times' and its own up to the ring
// label: the figures fit there (their texts are made for it). A text the
// room does not hold (a long failure, a wider label font) grows the label
// over its neighbours, to the window's edge at most; past that it is cut
// short, whole in the tool tip (and in the failure's box). Without a
// transfer the label gets its own text and tip back.
void TForm1::FitTransferLine(const QString& transfer, const QString& text) {
  transferShown_ = !transfer.isEmpty();
  if (!transferShown_) {
    Label1->setText(text);
    Label1->setToolTip(QString::fromLatin1(Label1Hint));
    return;
  }
  const QRect place = LabelPlace(0);
  const int room = LabelPlace(3).x() - place.x() - 4;
  const int need = Label1->fontMetrics().horizontalAdvance(transfer) + 6;
  const int width = need <= room ? room : std::min(need, this->width() / ScreenZoom - place.x());
  PlaceLabel(0, QRect(place.topLeft(), QSize(width, place.height())));
  if (width > room) Label1->raise();  // drawn opaque (TStatusLabel), over the labels it covers
  const QString shown = Label1->fontMetrics().elidedText(transfer, Qt::ElideRight, width - 4);
  Label1->setText(shown);
  Label1->setToolTip(shown == transfer ? QString() : transfer);
}

// The paste label's share and summary can be longer than its own place: it
// then grows over the pointer's cell to its right (and to the left, should
// the window end first) while they show, and shrinks back.
void TForm1::FitPasteLabel() {
  if (pasteLabelPlace_.isNull()) pasteLabelPlace_ = LabelPlace(6);
  const int need = Label7->fontMetrics().horizontalAdvance(Label7->text()) + 6;
  QRect place = pasteLabelPlace_;
  if (need > place.width()) {
    const int right = std::min(width() / ScreenZoom, place.left() + need);
    place.setRect(std::max(0, right - need), place.top(), need, place.height());
  }
  PlaceLabel(6, place);
  if (place != pasteLabelPlace_) Label7->raise();
}

void TForm1::UpdateCursorMark(bool output) {
  if (CursorLabelVisible == paintedCursor_ && CursorRect == paintedCursorRect_) return;
  RepaintPanel(Zoomed(paintedCursorRect_), output);
  RepaintPanel(Zoomed(CursorRect), output);
  paintedCursor_ = CursorLabelVisible;
  paintedCursorRect_ = CursorRect;
}

void TForm1::Timer2Timer() {
  const DrainView v = DrainTick();
  // The type changes only with a restart, which keeps the interval.
  const Qt::TimerType type = v.bytesLeft ? Qt::PreciseTimer : Qt::CoarseTimer;
  if (Timer2->timerType() != type) {
    Timer2->setTimerType(type);
    Timer2->start();
  }
  if (v.showMessage) {
    ShowMessageNow(v.text, v.kind);  // its own event loop: the timers keep running
    return;
  }
  ApplyDrained(v.screenChanged, v.cursorRect);
}

// Only what changed is repainted: the text layer's changed spans (made
// current here, so that they are known), the whole panel when the graphics
// layer changed, and the cursor mark at its new place. All of it goes out
// in this turn of the event loop, before it waits again.
void TForm1::ApplyDrained(bool screenChanged, const QRect& cursorRect) {
  if (Form2) SyncTraceWindow();
  if (screenChanged || GfxVisible != paintedGfx_) {
    FlushTextLayer();
    QRect rects[32];
    const int n = pixels::CanvasTakeDamage(rects, 32);
    if (n < 0 || GfxVisible != paintedGfx_ || (GfxVisible && GfxGeneration != paintedGfxGeneration_)) {
      RepaintPanel(Panel1->rect(), true);
    } else {
      for (int i = 0; i < n; ++i) RepaintPanel(Zoomed(rects[i]), true);
    }
    paintedGfx_ = GfxVisible;
    paintedGfxGeneration_ = GfxGeneration;
  }
  CursorRect = cursorRect;
  UpdateCursorMark(true);
}

// Output is repainted at once unless it keeps coming: unless output came
// within the last PaintPaceMs and a repaint for it went out within them
// too. So a typed key's echo after any pause of the host never waits (nor
// for a blink of the cursor mark just before it), and whatever else changes
// before that paint joins it. Output that keeps coming is held back and
// goes out as one repaint at the end of the pace, so a flood is drawn a
// hundred times a second at most instead of once per drain: each paint
// costs the X server a round trip for its shared image.
void TForm1::RepaintPanel(const QRect& r, bool output) {
  if (r.isEmpty()) return;
  const bool streaming = output && outputCame_.isValid() && outputCame_.elapsed() < PaintPaceMs;
  if (output) outputCame_.start();
  const auto hold = [&] {
    // A flood's drains mostly change the whole panel: once held, the
    // rectangles that follow add nothing but the cost of their union.
    if (paintHeld_.rectCount() == 1 && paintHeld_.boundingRect().contains(Panel1->rect())) return;
    paintHeld_ += r;
  };
  if (paintDue_) {
    Panel1->update(r);
  } else if (PaintPaceTimer->isActive()) {
    hold();
  } else if (streaming && outputAsked_.isValid() && outputAsked_.elapsed() < PaintPaceMs) {
    hold();
    PaintPaceTimer->start(int(PaintPaceMs - outputAsked_.elapsed()));
  } else {
    Panel1->update(r);
    paintDue_ = true;
    if (output) outputAsked_.start();
  }
}

void TForm1::PaintPaceTimeout() {
  Panel1->update(paintHeld_);
  paintHeld_ = QRegion();
  paintDue_ = true;
  outputAsked_.start();
}

void TForm1::PanelPainted() { paintDue_ = false; }

void ScheduleDrainSoon() {
  if (Form1 && !Form1->DrainSoonTimer->isActive()) Form1->DrainSoonTimer->start(0);
}

void TForm1::DrainSoonTimeout() {
  const DrainSoonView v = DrainSoon();
  ApplyDrained(v.screenChanged, v.cursorRect);
  if (v.againMs >= 0 && !DrainSoonTimer->isActive()) DrainSoonTimer->start(v.againMs);
}

void TForm1::Timer3Timer() {
  // setInterval restarts the timer: only on a change of pace.
  const int next = PasteTick();
  if (Timer3->interval() != next) {
    Timer3->setTimerType(next >= 300 ? Qt::CoarseTimer : Qt::PreciseTimer);
    Timer3->setInterval(next);
  }
}

void TForm1::Timer4Timer() {
  Timer4->stop();
  SerialWatchTick();
}
