#include "services/SelectCopyView.h"

#include "screen/Fonts.h"
#include "screen/TextLayer.h"
#include "services/SelectCopy.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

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
        // The text fits without scrolling, and a wheel event the control
        // left unused would travel on to the screen panel.
        return true;
      case QEvent::Hide:
        pressed_ = 0;
        return false;
      default:
        return false;
    }
  }

 private:
  QPlainTextEdit* memo_;
  QPointer<QWidget> focusBack_;
  int pressed_ = 0;
};

// The screen font as the view shows it: no style, and spaced so that each
// character takes one cell even where the cell width was set by hand.
QFont ViewFont() {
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
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->document()->setDocumentMargin(0);
  // The view mirrors the screen and never scrolls: the text control keeps
  // a line of scroll range even when all 24 rows fit exactly, and Space,
  // Backspace or a drag past the edge would use it.
  for (QScrollBar* bar : {memo->verticalScrollBar(), memo->horizontalScrollBar()})
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int max) {
      if (max != 0) bar->setRange(0, 0);
    });
  QPalette palette = memo->palette();
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window}) palette.setColor(role, QColor(0xC0, 0xC0, 0xC0));
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText}) palette.setColor(role, Qt::black);
  memo->setPalette(palette);
}

void Item8Click(QPlainTextEdit* memo) {
  memo->setGeometry(0, 0, ScreenCols * CellWidth, ScreenRows * CellHeight);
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
}

void CloseSelectCopy(QPlainTextEdit* memo, QWidget* focusBack) {
  SelectCopyViewShown(false);
  memo->clear();
  memo->setEnabled(false);
  memo->hide();
  if (focusBack) focusBack->setFocus(Qt::OtherFocusReason);
}
