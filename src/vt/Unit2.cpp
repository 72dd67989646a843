// Window code: belongs to the UI library (vantrel_ui).
#include "vt/Unit2.h"

#include "vt/Trace.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TForm2* Form2 = nullptr;

void CreateForm2() { Form2 = new TForm2; }

static constexpr int ListWidth = 273;
static constexpr int LabelHeight = 13;
static constexpr int ListHeight = 137;

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle("VT and GFX  Commands");
  // An open trace window must not keep the program running once the main
  // window is closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  QFont windowFont("MS Sans Serif", 8);
  windowFont.setStyleHint(QFont::SansSerif);
  setFont(windowFont);

  Label1 = new QLabel(this);
  QFont labelFont("Courier New", 8);
  labelFont.setStyleHint(QFont::TypeWriter);
  labelFont.setFixedPitch(true);
  Label1->setFont(labelFont);
  Label1->setGeometry(0, 0, ListWidth, LabelHeight);
  Label1->setTextFormat(Qt::PlainText);

  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setGeometry(0, LabelHeight + 2, ListWidth, ListHeight);
  RichEdit1->setReadOnly(true);
  RichEdit1->setUndoRedoEnabled(false);  // the list is rewritten all the time; keep no history
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setWordWrapMode(QTextOption::NoWrap);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);

  PopupMenu1 = new QMenu(this);
  Item1 = PopupMenu1->addAction("clear command list", this, &TForm2::Item1Click);
  Item2 = PopupMenu1->addAction("insert blank line", this, &TForm2::Item2Click);
  Item3 = PopupMenu1->addAction("copy to clipboard", this, &TForm2::Item3Click);
  connect(RichEdit1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(RichEdit1->viewport()->mapToGlobal(pos)); });

  // Sized to its two controls and not resizable.
  setFixedSize(ListWidth, LabelHeight + 2 + ListHeight);
}

TForm2::~TForm2() {
  if (Form2 == this) {
    Form2 = nullptr;
    TraceWindowShown(false);
  }
}

QString TForm2::DisplayLine(const QByteArray& line) {
  QString shown;
  shown.reserve(line.size());
  for (const char ch : line) {
    const uint8_t b = uint8_t(ch);
    // Control bytes as <XX> in hex: any font can show that, and none of
    // them can break or end the row.
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) shown.append(QString::asprintf("<%02X>", b));
    else shown.append(QChar(b));  // Latin-1
  }
  return shown;
}

void TForm2::Rebuild() {
  QString all;
  for (size_t i = 0; i < TraceLines.size(); ++i) {
    if (i) all.append('\n');
    all.append(DisplayLine(TraceLines[i]));
  }
  RichEdit1->setPlainText(all);
  shownFirst = TraceFirstLine;
  shownEnd = TraceFirstLine + TraceLines.size();
}

// Follows the model by dropping the lines it trimmed and appending the new
// ones, once per call however many lines arrived; rebuilds only when the
// two have nothing in common.
void TForm2::SyncList() {
  if (shownGeneration == TraceGeneration) return;
  shownGeneration = TraceGeneration;
  const uint64_t first = TraceFirstLine;
  const uint64_t end = first + TraceLines.size();
  RichEdit1->setUpdatesEnabled(false);
  if (shownFirst == shownEnd || first < shownFirst || first >= shownEnd || end < shownEnd) {
    Rebuild();
  } else {
    QTextCursor cursor(RichEdit1->document());
    if (first > shownFirst) {
      cursor.movePosition(QTextCursor::Start);
      cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(first - shownFirst));
      cursor.removeSelectedText();
    }
    if (end > shownEnd) {
      QString added;
      for (uint64_t i = shownEnd; i < end; ++i) {
        added.append('\n');
        added.append(DisplayLine(TraceLines[size_t(i - first)]));
      }
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(added);
    }
    shownFirst = first;
    shownEnd = end;
  }
  QScrollBar* bar = RichEdit1->verticalScrollBar();
  bar->setValue(bar->maximum());
  RichEdit1->setUpdatesEnabled(true);
}

void TForm2::Item1Click() {
  TraceClearList();
  SyncList();
}

void TForm2::Item2Click() {
  TraceInsertBlankLine();
  SyncList();
}

void TForm2::Item3Click() { QGuiApplication::clipboard()->setText(QString::fromLatin1(TraceAllText())); }

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!centred) {
    centred = true;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  TraceWindowShown(true);
  SyncList();
}

// Closing only hides the window (list and counter stay). A minimised
// window is hidden spontaneously but still counts as shown.
void TForm2::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  TraceWindowShown(!isHidden());
}

void Item9Click() {
  if (!Form2) Form2 = new TForm2;
  Form2->show();
  Form2->raise();
  Form2->activateWindow();
}

void UpdateTraceStatus() {
  if (!Form2 || !Form2->isVisible()) return;
  const QString text = TraceStatusText();
  if (text != Form2->Label1->text()) Form2->Label1->setText(text);
}

void SyncTraceWindow() {
  if (Form2) Form2->SyncList();
}

bool TraceListFocused() { return Form2 && Form2->RichEdit1->hasFocus(); }
