#include "vt/EscSet.h"

#include "link/LinkState.h"
#include "screen/Palette.h"
#include "screen/Scroll.h"
#include "screen/TextLayer.h"

#include <algorithm>
#include <array>
#include <cstring>

int32_t MouseMode = 0;
bool CursorEnabled = true;
SavedCursorState SavedCursor;

// Every handler decides whether the sequence fails before it touches any
// state, so a failed sequence is never half carried out; then it acts and
// returns true. VtFilter alone ends the sequence, by what it returns.

namespace {

// A handler returns true when the sequence passes; VtFilter then ends it.
using ControlHandler = bool (*)(const QByteArray& params);
using TwoByteHandler = bool (*)();

// Computed cursor targets are clamped to the screen here, in 64 bits, so a
// huge count cannot overflow and no result can ever equal GotoCell's -1
// ("keep this coordinate").
int ClampCol(int64_t c) { return int(std::clamp<int64_t>(c, 1, ScreenCols)); }
int ClampRow(int64_t r) { return int(std::clamp<int64_t>(r, 1, ScreenRows)); }

// One number, 0 or none meaning 1; false when the text is not one number.
bool CountParam(const QByteArray& params, int64_t& n) {
  const std::optional<int32_t> v = SingleParam(params);
  if (!v) return false;
  n = *v == 0 ? 1 : *v;
  return true;
}

// ---- cursor movement ----

bool CursorUp(const QByteArray& params) {
  int64_t n;
  if (!CountParam(params, n)) return false;
  const int64_t row = CursorRow >= MarginTop ? std::max<int64_t>(CursorRow - n, MarginTop) : CursorRow - n;
  GotoCell(-1, ClampRow(row));
  return true;
}

bool CursorDown(const QByteArray& params) {
  int64_t n;
  if (!CountParam(params, n)) return false;
  const int64_t row = CursorRow <= MarginBottom ? std::min<int64_t>(CursorRow + n, MarginBottom) : CursorRow + n;
  GotoCell(-1, ClampRow(row));
  return true;
}

bool CursorForward(const QByteArray& params) {
  int64_t n;
  if (!CountParam(params, n)) return false;
  GotoCell(ClampCol(int64_t(CursorCol) + n), -1);
  return true;
}

bool CursorBack(const QByteArray& params) {
  int64_t n;
  if (!CountParam(params, n)) return false;
  GotoCell(ClampCol(int64_t(CursorCol) - n), -1);
  return true;
}

// H and f: absolute position, row first; missing or 0 fields mean 1.
bool CursorPosition(const QByteArray& params) {
  const int c = CountParams(params);
  if (c < 0 || c > 2) return false;
  int32_t row = c >= 1 ? ParamValue(params, 1) : 1;
  int32_t col = c == 2 ? ParamValue(params, 2) : 1;
  if (row == 0) row = 1;
  if (col == 0) col = 1;
  GotoCell(ClampCol(col), ClampRow(row));
  return true;
}

// ---- erasing ----

void EraseDisplayPart(int32_t part) {
  switch (part) {
    case 0:
      EraseCells(CursorCol, CursorRow, ScreenCols, CursorRow);
      if (CursorRow < ScreenRows) EraseCells(1, CursorRow + 1, ScreenCols, ScreenRows);
      break;
    case 1:
      if (CursorRow > 1) EraseCells(1, 1, ScreenCols, CursorRow - 1);
      EraseCells(1, CursorRow, CursorCol, CursorRow);
      break;
    default: EraseCells(1, 1, ScreenCols, ScreenRows); break;
  }
}

void EraseLinePart(int32_t part) {
  switch (part) {
    case 0: EraseCells(CursorCol, CursorRow, ScreenCols, CursorRow); break;
    case 1: EraseCells(1, CursorRow, CursorCol, CursorRow); break;
    default: EraseCells(1, CursorRow, ScreenCols, CursorRow); break;
  }
}

bool EraseInDisplay(const QByteArray& params) {
  const std::optional<int32_t> v = SingleParam(params);
  if (!v || *v > 2) return false;
  EraseDisplayPart(*v);
  return true;
}

bool EraseInLine(const QByteArray& params) {
  const std::optional<int32_t> v = SingleParam(params);
  if (!v || *v > 2) return false;
  EraseLinePart(*v);
  return true;
}

// ---- line and character editing ----
// Repeating a one-row move more often than there are rows (cells) it can
// reach changes nothing further, so the count stops there.

void ScrollFromCursorRow(int64_t n, int dir) {
  if (CursorRow < MarginTop || CursorRow > MarginBottom) return;  // outside the region: accepted, no effect
  const int64_t reach = std::min<int64_t>(n, MarginBottom - CursorRow + 1);
  for (int64_t i = 0; i < reach; ++i) ScrollRows(1, CursorRow, ScreenCols, MarginBottom, dir);
}

bool InsertLines(const QByteArray& params) {
  int64_t n;
  if (!CountParam(params, n)) return false;
  ScrollFromCursorRow(n, -1);
  return true;
}

bool DeleteLines(const QByteArray& params) {
  int64_t n;
  if (!CountParam(params, n)) return false;
  ScrollFromCursorRow(n, +1);
  return true;
}

bool DeleteChars(const QByteArray& params) {
  int64_t n;
  if (!CountParam(params, n)) return false;
  const int col = std::min<int>(CursorCol, ScreenCols);  // a pending wrap counts as column 80
  const int64_t reach = std::min<int64_t>(n, ScreenCols - col + 1);
  for (int64_t i = 0; i < reach; ++i) ShiftCells(col, ScreenCols, CursorRow, -1);
  return true;
}

// ---- modes ----
// The whole parameter text names one mode; X10 and VT200 share the protocol
// byte, SGR and URXVT the encoding byte.

enum class Mode { None, Insert, MouseX10, MouseVt200, MouseSgr, MouseUrxvt, CursorVisible };

struct ModeEntry {
  const char* text;
  Mode mode;
};
constexpr ModeEntry ModeSet[] = {
    {"4", Mode::Insert},       {"?9", Mode::MouseX10},      {"?1000", Mode::MouseVt200},
    {"?1006", Mode::MouseSgr}, {"?1015", Mode::MouseUrxvt}, {"?25", Mode::CursorVisible},
};

Mode ModeNamed(const QByteArray& text) {
  for (const ModeEntry& e : ModeSet)
    if (text == e.text) return e.mode;
  return Mode::None;
}

bool SetMode(const QByteArray& params) {
  switch (ModeNamed(params)) {
    case Mode::None: return false;
    case Mode::Insert: SetInsertMode(true); break;
    case Mode::MouseX10: MouseMode = (MouseMode & 0xFF00) | 0x01; break;
    case Mode::MouseVt200: MouseMode = (MouseMode & 0xFF00) | 0x10; break;
    case Mode::MouseSgr: MouseMode = (MouseMode & 0x00FF) | 0x0100; break;
    case Mode::MouseUrxvt: MouseMode = (MouseMode & 0x00FF) | 0x1000; break;
    case Mode::CursorVisible: CursorEnabled = true; break;
  }
  return true;
}

bool ResetMode(const QByteArray& params) {
  switch (ModeNamed(params)) {
    case Mode::None: return false;
    case Mode::Insert: SetInsertMode(false); break;
    case Mode::MouseX10: MouseMode &= 0xFFF0; break;
    case Mode::MouseVt200: MouseMode &= 0xFF0F; break;
    case Mode::MouseSgr: MouseMode &= 0xF0FF; break;
    case Mode::MouseUrxvt: MouseMode &= 0x0FFF; break;
    case Mode::CursorVisible: CursorEnabled = false; break;
  }
  return true;
}

// ---- rendition ----

void ApplyRendition(int32_t v) {
  switch (v) {
    case 0: ResetAttributes(); return;
    case 1: AddStyle(StyleBold); return;
    case 2: SetDim(true); return;
    case 4: AddStyle(StyleUnderline); return;
    case 7: SetReverse(true); return;
    case 39: SetForeground(DefaultFg); return;
    case 49: SetBackground(0); return;
    default:
      if (v >= 30 && v <= 37) SetForeground(v - 30);
      else if (v >= 40 && v <= 47) SetBackground(v - 40);
      return;  // everything else is ignored, 22, 24 and 27 included
  }
}

// Each field acts alone (no sub-parameters); a field that is empty or does
// not convert counts as 0. One pass over the text, however many fields.
bool SelectGraphicRendition(const QByteArray& params) {
  if (CountParams(params) < 0) return false;
  const char* p = params.constData();
  const int size = int(params.size());
  int start = 0;
  for (;;) {
    int end = start;
    while (end < size && p[end] != ';') ++end;
    int32_t v = 0;
    if (!ParseDecimal(p + start, end - start, v)) v = 0;
    ApplyRendition(v);
    if (end >= size) break;
    start = end + 1;
  }
  return true;
}

// ---- reports ----

bool DeviceStatusReport(const QByteArray& params) {
  const std::optional<int32_t> v = SingleParam(params);
  if (!v || *v != 6) return false;
  SendToHost(QByteArray("\x1b[") + QByteArray::number(CursorRow) + ';' + QByteArray::number(CursorCol) + 'R');
  return true;
}

// ---- scrolling region ----

bool SetScrollingRegion(const QByteArray& params) {
  const int c = CountParams(params);
  if (c != 0 && c != 2) return false;
  if (c == 0) {
    ResetMargins();
  } else {
    const int32_t top = std::max<int32_t>(ParamValue(params, 1), 1);
    const int32_t bottom = std::min<int32_t>(ParamValue(params, 2), ScreenRows);
    if (bottom > top) SetMargins(top, bottom);
  }
  GotoCell(1, 1);
  return true;
}

// ---- two-byte sequences ----

bool SaveCursor() {
  SavedCursor.col = CursorCol;
  SavedCursor.row = CursorRow;
  SavedCursor.fg = CurFg;
  SavedCursor.bg = CurBg;
  SavedCursor.style = CurStyle;
  SavedCursor.dim = CurDim;
  SavedCursor.reverse = CurReverse;
  return true;
}

// Restores at most once; a saved pending-wrap column comes back as 80.
bool RestoreCursor() {
  if (SavedCursor.col > 0 && SavedCursor.row > 0) {
    GotoCell(ClampCol(SavedCursor.col), ClampRow(SavedCursor.row));
    SetAttributes(SavedCursor.fg, SavedCursor.bg, SavedCursor.style, SavedCursor.dim, SavedCursor.reverse);
    SavedCursor.col = -1;
    SavedCursor.row = -1;
  }
  return true;
}

// Index, next line and reverse index scroll the region whenever the cursor
// is at or past the margin, also from below (above) the region.
bool Index() {
  if (CursorRow < MarginBottom) GotoCell(-1, CursorRow + 1);
  else LineFeedScroll();
  return true;
}

bool NextLine() {
  if (CursorRow < MarginBottom) {
    GotoCell(1, CursorRow + 1);
  } else {
    LineFeedScroll();
    GotoCell(1, -1);
  }
  return true;
}

bool ReverseIndex() {
  if (CursorRow > MarginTop) GotoCell(-1, CursorRow - 1);
  else ScrollRows(1, MarginTop, ScreenCols, MarginBottom, -1);
  return true;
}

// ---- the set ----

struct ControlEntry {
  char final;
  ControlHandler handler;
};
struct TwoByteEntry {
  char second;
  TwoByteHandler handler;
};

constexpr ControlEntry ControlSet[] = {
    {'A', CursorUp},                // CUU  n
    {'B', CursorDown},              // CUD  n
    {'C', CursorForward},           // CUF  n
    {'D', CursorBack},              // CUB  n
    {'H', CursorPosition},          // CUP  row ; col
    {'f', CursorPosition},          // HVP  row ; col
    {'J', EraseInDisplay},          // ED   0 | 1 | 2
    {'K', EraseInLine},             // EL   0 | 1 | 2
    {'L', InsertLines},             // IL   n
    {'M', DeleteLines},             // DL   n
    {'P', DeleteChars},             // DCH  n
    {'h', SetMode},                 // SM   4 | ?9 | ?1000 | ?1006 | ?1015 | ?25
    {'l', ResetMode},               // RM   the same modes
    {'m', SelectGraphicRendition},  // SGR  list
    {'n', DeviceStatusReport},      // DSR  6
    {'r', SetScrollingRegion},      // DECSTBM  none | top ; bottom
};

constexpr TwoByteEntry TwoByteSet[] = {
    {'7', SaveCursor},     // DECSC
    {'8', RestoreCursor},  // DECRC
    {'D', Index},          // IND
    {'E', NextLine},       // NEL
    {'M', ReverseIndex},   // RI
};

// Byte-indexed lookups built from the tables above.
constexpr auto ControlHandlers = [] {
  std::array<ControlHandler, 256> table{};
  for (const ControlEntry& e : ControlSet) table[uint8_t(e.final)] = e.handler;
  return table;
}();

constexpr auto TwoByteHandlers = [] {
  std::array<TwoByteHandler, 256> table{};
  for (const TwoByteEntry& e : TwoByteSet) table[uint8_t(e.second)] = e.handler;
  return table;
}();

}  // namespace

QByteArray ControlSequenceFinals() {
  QByteArray finals;
  for (const ControlEntry& e : ControlSet) finals += e.final;
  return finals;
}

QByteArray TwoByteSequenceSeconds() {
  QByteArray seconds;
  for (const TwoByteEntry& e : TwoByteSet) seconds += e.second;
  return seconds;
}

QList<QByteArray> ModeTexts() {
  QList<QByteArray> texts;
  for (const ModeEntry& e : ModeSet) texts += QByteArray(e.text);
  return texts;
}

bool DispatchControlSequence(uint8_t finalByte, const QByteArray& params) {
  const ControlHandler h = ControlHandlers[finalByte];
  return h && h(params);
}

bool DispatchControlFields(uint8_t finalByte, const int32_t* fields, int count, const QByteArray& params) {
  switch (finalByte) {
    case 'H':
    case 'f': {
      if (count > 2) return false;
      const int32_t row = fields[0] == 0 ? 1 : fields[0];
      const int32_t col = count < 2 || fields[1] == 0 ? 1 : fields[1];
      GotoCell(ClampCol(col), ClampRow(row));
      return true;
    }
    case 'J':
    case 'K':
      if (count != 1 || fields[0] > 2) return false;
      if (finalByte == 'J') EraseDisplayPart(fields[0]);
      else EraseLinePart(fields[0]);
      return true;
    case 'm':
      for (int i = 0; i < count; ++i) ApplyRendition(fields[i]);
      return true;
    default: return DispatchControlSequence(finalByte, params);
  }
}

bool DispatchTwoByteSequence(uint8_t secondByte) {
  const TwoByteHandler h = TwoByteHandlers[secondByte];
  return h && h();
}

// Parsing works on raw ranges so that the handlers can walk a field list in
// one pass; the QByteArray entry points below wrap them.
bool ParseDecimal(const char* p, int n, int32_t& value) {
  if (n <= 0) return false;
  int64_t v = 0;
  for (int i = 0; i < n; ++i) {
    const char c = p[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return false;
  }
  value = int32_t(v);
  return true;
}

std::optional<int32_t> SingleParam(const QByteArray& text) {
  if (text.isEmpty()) return 0;
  int32_t v = 0;
  if (!ParseDecimal(text.constData(), int(text.size()), v)) return std::nullopt;
  return v;
}

int CountParams(const QByteArray& text) {
  if (text.isEmpty()) return 0;
  int fields = 1;
  for (const char c : text) {
    if (c == ';') ++fields;
    else if (c < '0' || c > '9') return -1;
  }
  return fields;
}

int32_t ParamValue(const QByteArray& text, int n) {
  if (n < 1) return 0;
  const char* p = text.constData();
  const int size = int(text.size());
  int start = 0;
  for (int field = 1; field < n; ++field) {
    const void* semi = std::memchr(p + start, ';', size - start);
    if (!semi) return 0;
    start = int(static_cast<const char*>(semi) - p) + 1;
  }
  const void* semi = std::memchr(p + start, ';', size - start);
  const int end = semi ? int(static_cast<const char*>(semi) - p) : size;
  int32_t v = 0;
  return ParseDecimal(p + start, end - start, v) ? v : 0;
}

void ResetEscModes() {
  MouseMode = 0;
  CursorEnabled = true;
}

void SetCursorEnabled(bool on) { CursorEnabled = on; }

void ResetEscSet() {
  ResetEscModes();
  SavedCursor = SavedCursorState();
}
