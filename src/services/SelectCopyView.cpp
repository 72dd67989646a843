// Window code: belongs to the UI library (vantrel_ui).
#include "services/SelectCopyView.h"

#include "screen/FontFaces.h"
#include "screen/TextLayer.h"
#include "screen/Zoom.h"
#include "services/SelectCopy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace {

bool IsCloseKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape; }

// Installed on Memo1 and its viewport. Enter and Esc never reach the text
// control or the terminal; their release closes the view. Other keys go to
// the control (Ctrl+C copies, Ctrl+A selects all, typing does nothing).
class SelectCopyFilter : public QObject {
 public:
  SelectCopyFilter(QPlainTextEdit* memo, QWidget* focusBack) : QObject(memo), memo_(memo), focusBack_(focusBack) {
    setObjectName("SelectCopyFilter");
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_C && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
          memo_->copy();  // the Linux terminals' copy key copies here too
          return true;
        }
        if (!IsCloseKey(key->key())) return false;
        pressed_ = key->key();
        return true;
      }
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!IsCloseKey(key->key())) return false;
        // Only a key pressed in the view closes it: the Enter that chose
        // the menu item is released after the view has opened.
        if (!key->isAutoRepeat() && key->key() == pressed_) {
          pressed_ = 0;
          CloseSelectCopy(memo_, focusBack_);
        }
        return true;
      }
      case QEvent::Wheel:
        // The wheel scrolls through the history; handed to the scroll bar
        // directly, as an event the control left unused (at either end)
        // would travel on to the screen panel.
        QCoreApplication::sendEvent(memo_->verticalScrollBar(), event);
        return true;
      case QEvent::Hide: pressed_ = 0; return false;
      default: return false;
    }
  }

 private:
  QPlainTextEdit* memo_;
  QPointer<QWidget> focusBack_;
  int pressed_ = 0;
};

// The history's scroll bar, one cell wide: it covers the last column only.
class CellWideScrollBar : public QScrollBar {
 public:
  CellWideScrollBar() : QScrollBar(Qt::Vertical) {}
  QSize sizeHint() const override {
    QSize size = QScrollBar::sizeHint();
    size.setWidth(std::max(CellWidth * ScreenZoom, 6));
    return size;
  }
};

// At a zoom the cells are larger than any bitmap face's strike, which Qt
// does not enlarge: the view's text is a scalable fixed-pitch font (the
// system's first) at a size whose lines are exactly the zoomed cell's
// height, spaced to its width, so each character still lies on its cell.
QFont ZoomedViewFont() {
  const int cellW = CellWidth * ScreenZoom, cellH = CellHeight * ScreenZoom;
  QStringList families{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
  for (const QString& f : QFontDatabase::families())
    if (QFontDatabase::isFixedPitch(f) && QFontDatabase::isSmoothlyScalable(f) && !families.contains(f)) families << f;
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  int best = 0;  // the tallest size whose lines fit, should none be exact
  for (const QString& family : families) {
    QFont candidate(family);
    for (int size = cellH; size >= cellH / 2; --size) {
      candidate.setPixelSize(size);
      const int spacing = QFontMetrics(candidate).lineSpacing();
      if (spacing == cellH) {
        candidate.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        const int advance = QFontMetrics(candidate).horizontalAdvance(QChar('_'));
        if (advance != cellW) candidate.setLetterSpacing(QFont::AbsoluteSpacing, cellW - advance);
        return candidate;
      }
      if (spacing < cellH && size > best && family == families.first()) {
        best = size;
        break;
      }
    }
  }
  font.setPixelSize(std::max(best, 4));
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  const int advance = QFontMetrics(font).horizontalAdvance(QChar('_'));
  if (advance != cellW) font.setLetterSpacing(QFont::AbsoluteSpacing, cellW - advance);
  return font;
}

// The screen font as the view shows it: no style, and spaced so that each
// character takes one cell even where the cell width was set by hand.
QFont ViewFont() {
  if (ScreenZoom > 1) return ZoomedViewFont();
  RegisterFonts();  // a built-in face's QFont needs its registration
  QFont font = ScreenFont;
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  const int advance = QFontMetrics(font).horizontalAdvance(QChar(GlyphCodepoint('_')));
  if (advance != CellWidth) font.setLetterSpacing(QFont::AbsoluteSpacing, CellWidth - advance);
  return font;
}

}  // namespace

void InstallSelectCopyView(QPlainTextEdit* memo, QWidget* focusBack) {
  // By name: the filter has no meta-object of its own to be found by.
  if (memo->findChild<QObject*>(QStringLiteral("SelectCopyFilter"), Qt::FindDirectChildrenOnly)) return;
  auto* filter = new SelectCopyFilter(memo, focusBack);
  memo->installEventFilter(filter);
  memo->viewport()->installEventFilter(filter);
  memo->setReadOnly(true);
  memo->setUndoRedoEnabled(false);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setContentsMargins(0, 0, 0, 0);
  // The vertical bar shows only while there is history above the screen;
  // it then covers the right edge, one cell wide.
  memo->setVerticalScrollBar(new CellWideScrollBar);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->document()->setDocumentMargin(0);
  // The screen part mirrors the screen and the view scrolls no further
  // down than to it: the text control keeps a line of scroll range below
  // the last row, and Space, Backspace or a drag past the edge would use it.
  // Upwards it reaches the history's first row; sideways nowhere.
  QScrollBar* vertical = memo->verticalScrollBar();
  QObject::connect(vertical, &QScrollBar::rangeChanged, vertical, [memo, vertical](int, int max) {
    const int history = std::max(0, memo->document()->blockCount() - ScreenRows);
    if (max != history) vertical->setRange(0, history);
  });
  QScrollBar* horizontal = memo->horizontalScrollBar();
  QObject::connect(horizontal, &QScrollBar::rangeChanged, horizontal, [horizontal](int, int max) {
    if (max != 0) horizontal->setRange(0, 0);
  });
  QPalette palette = memo->palette();
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window}) palette.setColor(role, QColor(0xC0, 0xC0, 0xC0));
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText}) palette.setColor(role, Qt::black);
  memo->setPalette(palette);
}

void Item8Click(QPlainTextEdit* memo) {
  memo->setGeometry(0, 0, ScreenCols * CellWidth * ScreenZoom, ScreenRows * CellHeight * ScreenZoom);
  memo->setFont(ViewFont());
  memo->setPlainText(SelectCopyText());
  // The formatting rectangle is the client area: characters sit on cells.
  memo->document()->setDocumentMargin(0);
  memo->viewport()->update();
  SelectCopyViewShown(true);
  memo->setEnabled(true);
  memo->show();
  memo->raise();
  memo->setFocus(Qt::OtherFocusReason);
  // Scrolled to the bottom: the screen's rows on the screen's cells.
  memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

void CloseSelectCopy(QPlainTextEdit* memo, QWidget* focusBack) {
  SelectCopyViewShown(false);
  memo->clear();
  memo->setEnabled(false);
  memo->hide();
  if (focusBack) focusBack->setFocus(Qt::OtherFocusReason);
}
