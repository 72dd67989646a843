#include "services/LogReplay.h"

#include "link/LineSettings.h"
#include "services/LogFile.h"

#include <algorithm>
#include <cstdint>

namespace {

// The byte a spelling stands for at line[at] ('<'), and the spelling's
// length; 0 when no spelling starts there. Only what LogBlock writes counts:
// "<1B>" or "<0c>" is text, since ESC is written "<ESC>" and hex is upper case.
int SpellingAt(QByteArrayView line, qsizetype at, uint8_t& byte) {
  static const struct {
    const char* name;
    uint8_t byte;
  } names[] = {{"<BEL>", 7}, {"<BS>", 8}, {"<TAB>", 9}, {"<LF>", 10}, {"<CR>", 13}, {"<ESC>", 27}};
  const QByteArrayView rest = line.sliced(at);
  for (const auto& n : names) {
    if (rest.startsWith(QByteArrayView(n.name))) {
      byte = n.byte;
      return int(qstrlen(n.name));
    }
  }
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  if (rest.size() < 4 || rest[3] != '>') return 0;
  const int hi = hex(rest[1]), lo = hex(rest[2]);
  if (hi < 0 || lo < 0) return 0;
  const int b = hi * 16 + lo;
  if (b >= 32 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27) return 0;
  byte = uint8_t(b);
  return 4;
}

// Whether spelled readings of some of a spellings of 4 characters (each
// saving 3 against the literal text) and b of 5 (saving 4) can save exactly
// s: 3i + 4j = s with i <= a, j <= b. Since 4j = j (mod 3), j = s (mod 3).
bool CanSave(int64_t s, int64_t a, int64_t b) {
  if (s < 0) return false;
  const int64_t jlo = std::max<int64_t>(0, (s - 3 * a + 3) / 4);  // ceil((s - 3a) / 4) when positive
  const int64_t jhi = std::min(b, s / 4);
  const int64_t j = jlo + ((s - jlo) % 3 + 3) % 3;
  return j <= jhi;
}

}  // namespace

bool DecodeLogBlockLine(QByteArrayView line, qint64 count, QByteArray& out) {
  if (count < 0 || count > line.size()) return false;
  // Two passes over the line rather than a list of its spellings: a line of
  // nothing but "<ESC>" would make the list several times the file's size.
  int64_t fours = 0, fives = 0;
  uint8_t b;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (uint8_t(line[i]) < 32) return false;
    if (line[i] != '<') continue;
    if (const int n = SpellingAt(line, i, b)) {
      (n == 4 ? fours : fives)++;
      i += n - 1;  // a spelling holds no '<', so none overlaps the next
    }
  }
  int64_t save = line.size() - count;
  if (!CanSave(save, fours, fives)) return false;
  // From the left, each spelling is read as its control byte when the rest
  // can still make up the count.
  QByteArray bytes;
  bytes.reserve(count);
  qsizetype from = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] != '<') continue;
    const int n = SpellingAt(line, i, b);
    if (!n) continue;
    (n == 4 ? fours : fives)--;
    if (CanSave(save - (n - 1), fours, fives)) {
      save -= n - 1;
      bytes.append(line.sliced(from, i - from));
      bytes.append(char(b));
      from = i + n;
    }
    i += n - 1;
  }
  bytes.append(line.sliced(from));
  out += bytes;
  return true;
}

namespace {

// "%.2dh %.2dm %.2ds %.4dms   %d bytes": the count, or -1 when the line is
// no header; digits is the count as written. A count too long to hold is
// taken as more than any line. lost: the line is a loss marker, the time
// followed by "LOST %d bytes". setting: a block of no bytes at the hour of
// the setting blocks gives their number (minutes) and value (milliseconds).
qint64 HeaderCount(QByteArrayView line, QByteArrayView& digits, bool& lost, int& setting, int& value) {
  static const char shape[] = "00h 00m 00s 0000ms   ";
  constexpr qsizetype prefix = sizeof shape - 1;
  if (line.size() < prefix + 7) return -1;
  for (qsizetype i = 0; i < prefix; ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == '0' ? !digit : line[i] != shape[i]) return -1;
  }
  if (!line.endsWith(" bytes")) return -1;
  const QByteArray lostPrefix = QByteArray(LogLossWord) + ' ';
  lost = line.sliced(prefix).startsWith(lostPrefix);
  const qsizetype from = prefix + (lost ? lostPrefix.size() : 0);
  if (line.size() < from + 6) return -1;
  digits = line.sliced(from, line.size() - from - 6);
  if (digits.isEmpty()) return -1;
  qint64 n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = std::min<qint64>(n * 10 + (c - '0'), qint64(1) << 40);
  }
  const auto field = [&line](qsizetype at, qsizetype width) {
    int v = 0;
    for (qsizetype i = at; i < at + width; ++i) v = v * 10 + (line[i] - '0');
    return v;
  };
  setting = 0;
  if (!lost && n == 0 && field(0, 2) == LogSettingHours) {
    setting = field(4, 2);
    value = field(12, 4);
  }
  return n;
}

// A marker line other than a loss: the time, an upper-case word, then a
// blank and its text (or nothing). False when the line is not of that shape.
bool MarkerLine(QByteArrayView line, QByteArrayView& word, QByteArrayView& text) {
  static const char shape[] = "00h 00m 00s 0000ms   ";
  constexpr qsizetype prefix = sizeof shape - 1;
  if (line.size() <= prefix) return false;
  for (qsizetype i = 0; i < prefix; ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
  }
  qsizetype end = prefix;
  while (end < line.size() && line[end] >= 'A' && line[end] <= 'Z') ++end;
  if (end == prefix || (end < line.size() && line[end] != ' ')) return false;
  word = line.sliced(prefix, end - prefix);
  text = end < line.size() ? line.sliced(end + 1) : QByteArrayView();
  for (const char c : text)
    if (uint8_t(c) < 32) return false;
  return true;
}

}  // namespace

namespace {
constexpr qsizetype MaxHeaderLine = 4096;
constexpr qsizetype MaxSpelling = 5;  // "<ESC>"
}  // namespace

bool ExtendedLogReader::fail(const QString& what) {
  failed_ = true;
  error = {lineNo_, what};
  return false;
}

bool ExtendedLogReader::feed(QByteArrayView piece, QByteArray& out, QList<LogReplayGap>* gaps) {
  if (failed_) return false;
  qsizetype at = 0;
  while (at < piece.size()) {
    if (size_ == 0)
      keep_ = expect_ == Expect::Header ? MaxHeaderLine : expect_ == Expect::Bytes ? MaxSpelling * count_ + 1 : 1;
    const qsizetype lf = piece.indexOf('\n', at);
    const QByteArrayView part = piece.sliced(at, (lf < 0 ? piece.size() : lf) - at);
    for (const char c : part) {
      if (cr_ && control_ < 0) control_ = '\r';
      cr_ = c == '\r';
      if (!cr_ && uint8_t(c) < 32 && control_ < 0) control_ = uint8_t(c);
    }
    if (size_ + part.size() <= keep_) line_.append(part);
    else line_.clear();
    size_ += part.size();
    if (lf < 0) break;
    at = lf + 1;
    if (!endLine(out, gaps)) return false;
  }
  return true;
}

bool ExtendedLogReader::endLine(QByteArray& out, QList<LogReplayGap>* gaps) {
  ++lineNo_;
  const bool kept = size_ <= keep_;
  const bool cr = cr_;
  const int control = control_;
  QByteArray line = std::move(line_);
  line_.clear();
  size_ = 0;
  control_ = -1;
  cr_ = false;
  if (!cr) return fail(QStringLiteral("the line ends in LF without CR"));
  line.chop(1);
  switch (expect_) {
    case Expect::Header: {
      QByteArrayView digits;
      bool lost = false;
      count_ = kept ? HeaderCount(line, digits, lost, setting_, settingValue_) : -1;
      if (count_ < 0) {
        // Another marker: taken by the caller or skipped; a loss marker
        // must count its bytes.
        QByteArrayView word, text;
        if (kept && MarkerLine(line, word, text) && word != QByteArrayView(LogLossWord)) {
          pending_ = {lineNo_, word.toByteArray(), text.toByteArray(), 0};
          count_ = 0;
          headerLine_ = lineNo_;
          expect_ = Expect::OtherBlank;
          return true;
        }
        return fail(QStringLiteral("not a block header (\"00h 00m 00s 0000ms   N bytes\")"));
      }
      digits_ = digits.toByteArray();
      headerLine_ = lineNo_;
      expect_ = lost ? Expect::MarkerBlank : Expect::Bytes;
      return true;
    }
    case Expect::Bytes:
      block_.clear();
      if (!kept || !DecodeLogBlockLine(line, count_, block_)) {
        if (control >= 0)
          return fail(QString::asprintf("byte 0x%.2X written as itself, not spelled", uint8_t(control)));
        if (digits_.size() > 20)
          return fail(QStringLiteral("the header counts more bytes than the block's line can give"));
        return fail(QStringLiteral("the block's line does not give the %1 bytes of its header")
                        .arg(QLatin1StringView(digits_)));
      }
      expect_ = Expect::Blank;
      return true;
    case Expect::Blank:
      if (!kept || !line.isEmpty()) return fail(QStringLiteral("no empty line after the block"));
      if (setting_ > 0) markers.append({headerLine_, {}, {}, out.size(), setting_, settingValue_});
      out += block_;
      block_.clear();
      expect_ = Expect::Header;
      return true;
    case Expect::MarkerBlank:
      if (!kept || !line.isEmpty()) return fail(QStringLiteral("no empty line after the loss marker"));
      if (gaps) gaps->append({headerLine_, count_});
      expect_ = Expect::Header;
      return true;
    case Expect::OtherBlank:
      if (!kept || !line.isEmpty()) return fail(QStringLiteral("no empty line after the marker"));
      pending_.at = out.size();
      markers.append(std::move(pending_));
      pending_ = {};
      expect_ = Expect::Header;
      return true;
  }
  return true;
}

bool ExtendedLogReader::finish() {
  if (failed_) return false;
  if (size_ > 0) {
    ++lineNo_;
    return fail(QStringLiteral("the file ends inside a line"));
  }
  if (expect_ != Expect::Header) {
    ++lineNo_;
    return fail(QStringLiteral("the file ends inside a block"));
  }
  return true;
}

bool DecodeExtendedLog(QByteArrayView log, QByteArray& out, LogReplayError* error, QList<LogReplayGap>* gaps) {
  ExtendedLogReader reader;
  QByteArray bytes;
  QList<LogReplayGap> found;
  if (!reader.feed(log, bytes, &found) || !reader.finish()) {
    if (error) *error = reader.error;
    return false;
  }
  out += bytes;
  if (gaps) *gaps += found;
  return true;
}

bool ApplyLogSetting(const LogReplayMarker& marker) {
  if (!marker.word.isEmpty() || marker.setting != LogSettingRxLineEnds) return false;
  if (marker.value < int(RxLineEnds::AsTheyCome) || marker.value > int(RxLineEnds::CrAlsoFeeds)) return false;
  LineSettings line = ActiveLine;
  line.rxEnds = RxLineEnds(marker.value);
  UseLineSettings(line);
  return true;
}
