// Window code: belongs to the UI library (vantrel_ui).
// The status row's own widgets: its labels and the modem lamps.
#pragma once
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

class QColor;
class QPainter;
class QStyle;

// A label of the status row. It draws its text at the screen's own pixels
// and the zoom enlarges the picture (nearest neighbour), as it does the
// screen: the whole window is then its unzoomed picture scaled. The labels
// change many times a second (the cursor label with every echo): the
// picture is kept and drawn again only when what it shows changed, and the
// label covers its place itself (the window is not painted under it).
class TStatusLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TStatusLabel(QWidget* parent);
  // The label's picture at one pixel per pixel, as it paints it.
  const QImage& Picture();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QString pictureText_;
  QRgb pictureBack_ = 0, pictureFore_ = 0;
  QFont pictureFont_;
};

// A status label's text as the style draws it (QStyle::drawItemText, the
// label's font, a solid text colour), into rect of p: for the short texts
// of the status row the glyphs are placed without a text layout, to the
// same pixels (true); other texts (and a disabled label) go through the
// style.
bool DrawStatusText(QPainter& p, const QRect& rect, int alignment, const QPalette& palette, QPalette::ColorRole role,
                    bool enabled, const QString& text, const QStyle* style);

// The modem lines at a glance, in the status row between the paste label
// and the pointer's cell: two rows of three lamps, DTR RTS CTS over DSR DCD
// RI; lime on, dark grey off, an empty outline when the port cannot tell.
// Shown while the link is serial; the tool tip names the lines.
class TModemLamps : public QWidget {
 public:
  explicit TModemLamps(QWidget* parent);
  void SetLines(int active, int known);
  int Active() const { return active_; }
  int Known() const { return known_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int active_ = 0, known_ = 0;
};

// A status label's background colour.
void SetLabelColour(QLabel* label, const QColor& colour);
