// Window code: belongs to the UI library (vantrel_ui).
#include "app/StatusRow.h"

#include "screen/Zoom.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QRegion>
#include <QStyle>

#include <algorithm>

TModemLamps::TModemLamps(QWidget* parent) : QWidget(parent) {}

void TModemLamps::SetLines(int active, int known) {
  if (active == active_ && known == known_) return;
  active_ = active;
  known_ = known;
  update();
}

void TModemLamps::paintEvent(QPaintEvent*) {
  // At the screen's own pixels, enlarged by the zoom as the labels are.
  const int z = ScreenZoom;
  QImage picture(std::max(1, width() / z), std::max(1, height() / z), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  const int w = 3, h = (picture.height() - 1) / 2;
  for (int i = 0; i < 6; ++i) {
    const QRect lamp((i % 3) * (w + 1), (i / 3) * (h + 1), w, h);
    const int bit = 1 << i;
    if (!(known_ & bit)) {
      p.setPen(QColor(0x80, 0x80, 0x80));
      p.setBrush(Qt::NoBrush);
      p.drawRect(lamp.adjusted(0, 0, -1, -1));
    } else {
      p.fillRect(lamp, active_ & bit ? QColor(0x00, 0xFF, 0x00) : QColor(0x40, 0x40, 0x40));
    }
  }
  p.end();
  QPainter(this).drawImage(QRect(0, 0, picture.width() * z, picture.height() * z), picture);
}

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent) {
  // Paints every pixel of its place (Picture fills it): the window is not
  // painted under it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

const QImage& TStatusLabel::Picture() {
  // The label as it is at one pixel per pixel, on its own background (or
  // the window's), drawn again only when any of that changed.
  const int z = ScreenZoom;
  const QSize size(std::max(1, width() / z), std::max(1, height() / z));
  const QWidget* under = autoFillBackground() || !parentWidget() ? this : parentWidget();
  const QRgb back = under->palette().color(QPalette::Window).rgba();
  const QRgb fore = palette().color(foregroundRole()).rgba();
  if (picture_.size() == size && back == pictureBack_ && fore == pictureFore_ && text() == pictureText_ &&
      font() == pictureFont_)
    return picture_;
  if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB32);
  picture_.fill(back);
  {
    QPainter p(&picture_);
    p.setFont(font());
    DrawStatusText(p, picture_.rect(), int(alignment()), palette(), foregroundRole(), isEnabled(), text(), style());
  }
  pictureText_ = text();
  pictureBack_ = back;
  pictureFore_ = fore;
  pictureFont_ = font();
  return picture_;
}

void TStatusLabel::paintEvent(QPaintEvent*) {
  // Enlarged without smoothing.
  const QImage& picture = Picture();
  const int z = ScreenZoom;
  QPainter p(this);
  const QRect to(0, 0, picture.width() * z, picture.height() * z);
  p.drawImage(to, picture);
  // A place the zoom does not divide: its last pixels in the background.
  if (to.size() != size())
    for (const QRect& r : QRegion(rect()).subtracted(to)) p.fillRect(r, QColor::fromRgba(pictureBack_));
}

namespace {

// The label font's glyphs, looked up once per font.
struct StatusFont {
  QFont font;
  QRawFont raw;
  bool valid = false;
};
StatusFont& StatusFontOf(const QFont& font) {
  static StatusFont cached;
  if (!cached.valid || !(cached.font == font)) {
    cached.font = font;
    cached.raw = QRawFont::fromFont(font);
    cached.valid = true;
  }
  return cached;
}

// A place in the text layout's fixed point (1/64 pixel, cut towards zero):
// where it puts a line.
qreal Fixed(qreal r) { return qreal(int(r * 64)) / 64; }

// Centred single-line text where every character is one glyph of the
// label's own font: what drawItemText's layout gives without shaping, its
// line centred in rect and each glyph at its advance. False for anything
// else (a character the font lacks goes to a fallback font; control
// characters; other alignments).
bool DrawPlainRun(QPainter& p, const QRect& rect, int alignment, const QBrush& brush, const QString& text) {
  if (alignment != Qt::AlignCenter) return false;
  for (const QChar c : text)
    if ((c.unicode() < 0x20 || c.unicode() > 0x7E) && c.unicode() != 0x2026) return false;
  const StatusFont& f = StatusFontOf(p.font());
  if (!f.raw.isValid()) return false;
  const QList<quint32> glyphs = f.raw.glyphIndexesForString(text);
  if (glyphs.size() != text.size()) return false;
  for (const quint32 g : glyphs)
    if (g == 0) return false;
  const QList<QPointF> advances = f.raw.advancesForGlyphIndexes(glyphs);
  qreal width = 0;
  for (const QPointF& a : advances) width += a.x();
  const qreal ascent = f.raw.ascent(), descent = f.raw.descent();
  const qreal x0 = Fixed(rect.x() + (rect.width() - width) / 2);
  const qreal y0 = Fixed(rect.y() + (rect.height() - (ascent + descent)) / 2) + ascent;
  QList<QPointF> positions(glyphs.size());
  qreal x = x0;
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    positions[i] = QPointF(x, y0);
    x += advances[i].x();
  }
  QGlyphRun run;
  run.setRawFont(f.raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  const QPen saved = p.pen();
  p.setPen(QPen(brush, saved.widthF()));
  p.drawGlyphRun(QPointF(), run);
  p.setPen(saved);
  return true;
}

}  // namespace

bool DrawStatusText(QPainter& p, const QRect& rect, int alignment, const QPalette& palette, QPalette::ColorRole role,
                    bool enabled, const QString& text, const QStyle* style) {
  if (text.isEmpty()) return false;
  if (enabled && DrawPlainRun(p, rect, alignment, palette.brush(role), text)) return true;
  style->drawItemText(&p, rect, alignment, palette, enabled, text, role);
  return false;
}

void SetLabelColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::Window, colour);
  label->setPalette(p);
  label->setAutoFillBackground(true);
}
