#include "gfx/GfxFilter.h"

#include "gfx/GfxLayer.h"
#include "link/LinkState.h"
#include "screen/TextLayer.h"
#include "vt/Trace.h"

#include <QByteArray>
#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <limits>

bool DleActive = false;
CountedString DleBuffer;
bool SkipNextLF = false;

namespace {

constexpr uint8_t DLE = 0x10, CR = 0x0D, LF = 0x0A, TAB = 0x09;
constexpr int MaxCommandBytes = 251;

bool IsSeparator(uint8_t c) { return c <= 0x20 || c == ',' || c == ';'; }

struct CommandInfo {
  const char* word;
  char letter;
  int count;
};
constexpr CommandInfo Commands[] = {
    {"CLEAR", 'C', 4}, {"INK", 'I', 4},  {"LINE", 'L', 4},   {"PLOT", 'P', 2},   {"ARC", 'A', 6},
    {"FILL", 'F', 2},  {"MOVETO", 'M', 2}, {"DRAWTO", 'D', 2}, {"SCROLL", 'S', 6}, {nullptr, '?', 0},
};

// The locale's decimal separator as one byte of the command text, or 0
// when it cannot appear there.
uint8_t DecimalSeparatorByte() {
  const QString sep = QLocale().decimalPoint();
  if (sep.size() != 1 || sep[0].unicode() > 0xFF) return 0;
  return uint8_t(sep[0].unicode());
}

// A number: optional sign, digits with an optional fraction (at least one
// digit in all), optional exponent. Truncated toward zero; values beyond
// the 32-bit range are held at its ends.
bool ParseNumber(const QByteArray& token, uint8_t decimal, int32_t& out) {
  const int n = int(token.size());
  int i = 0;
  QByteArray c;  // the same number in the C locale's notation, for strtod
  c.reserve(n + 1);
  if (i < n && (token[i] == '+' || token[i] == '-')) c += token[i++];
  int digits = 0;
  while (i < n && token[i] >= '0' && token[i] <= '9') { c += token[i++]; ++digits; }
  if (i < n && decimal && uint8_t(token[i]) == decimal) {
    c += '.';
    ++i;
    while (i < n && token[i] >= '0' && token[i] <= '9') { c += token[i++]; ++digits; }
  }
  if (digits == 0) return false;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) c += token[i++];
    int expDigits = 0;
    while (i < n && token[i] >= '0' && token[i] <= '9') { c += token[i++]; ++expDigits; }
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  const double v = std::trunc(std::strtod(c.constData(), nullptr));
  if (std::isnan(v)) return false;
  if (v >= double(std::numeric_limits<int32_t>::max())) out = std::numeric_limits<int32_t>::max();
  else if (v <= double(std::numeric_limits<int32_t>::min())) out = std::numeric_limits<int32_t>::min();
  else out = int32_t(v);
  return true;
}

void SendSizeReply() {
  SendToHost(QByteArray::number(GfxWidth) + ", " + QByteArray::number(GfxHeight) + "\r");
}

void Execute(char letter, const int32_t* n) {
  switch (letter) {
    case 'C': GfxClearRect(n[0], n[1], n[2], n[3]); break;
    case 'I': GfxInk(n[0], n[1], n[2], n[3]); break;
    case 'L': GfxLine(n[0], n[1], n[2], n[3]); break;
    case 'P': GfxPlot(n[0], n[1]); break;
    case 'A': GfxArc(n[0], n[1], n[2], n[3], n[4], n[5]); break;
    case 'F': GfxFill(n[0], n[1]); break;
    case 'M': GfxMoveTo(n[0], n[1]); break;
    case 'D': GfxDrawTo(n[0], n[1]); break;
    case 'S': GfxScroll(n[0], n[1], n[2], n[3], n[4], n[5]); break;
    case '?': SendSizeReply(); break;
  }
}

// The text between the first and the last byte of DleBuffer.
QByteArray TraceText(const char* mark) {
  QByteArray t(mark);
  if (DleBuffer.len >= 2) t.append(reinterpret_cast<const char*>(DleBuffer.bytes + 1), DleBuffer.len - 2);
  return t;
}

void EndCommand() {
  DleBuffer.clear();
  DleActive = false;
}

// Parses the complete command in DleBuffer; false when it cannot be carried out.
bool ParseAndRun() {
  // Separators become single TABs, none at either end.
  QByteArray text;
  text.reserve(DleBuffer.len);
  for (int i = 0; i < DleBuffer.len; ++i) {
    const uint8_t c = DleBuffer.bytes[i];
    if (IsSeparator(c)) {
      if (!text.isEmpty() && text.back() != char(TAB)) text += char(TAB);
    } else {
      text += char(c);
    }
  }
  if (!text.isEmpty() && text.back() == char(TAB)) text.chop(1);
  if (text.isEmpty()) return false;

  int end = 0;
  while (end < text.size() && text[end] != char(TAB) && text[end] != '-' && text[end] != '+') ++end;
  const QByteArray word = text.left(end).toUpper();
  if (end < text.size() && text[end] == char(TAB)) ++end;  // a sign stays with the first number
  const QByteArray rest = text.mid(end);

  const CommandInfo* cmd = nullptr;
  for (const CommandInfo& c : Commands) {
    if (word.size() > 1 ? (c.word && word == c.word) : (word.size() == 1 && word[0] == c.letter)) {
      cmd = &c;
      break;
    }
  }
  if (!cmd) return false;

  int32_t numbers[6] = {};
  const uint8_t decimal = DecimalSeparatorByte();
  int pos = 0;
  for (int k = 0; k < cmd->count; ++k) {
    if (pos >= rest.size()) return false;
    int next = int(rest.indexOf(char(TAB), pos));
    if (next < 0) next = int(rest.size());
    if (!ParseNumber(rest.mid(pos, next - pos), decimal, numbers[k])) return false;
    pos = next + 1;
  }
  Execute(cmd->letter, numbers);
  return true;
}

}  // namespace

void GfxFilter(uint8_t byte, CountedString& result) {
  if (SkipNextLF && byte == LF) {
    SkipNextLF = false;
    result.clear();
    return;
  }
  if (byte == DLE) DleActive = true;
  if (!DleActive) {
    result.set(byte);
    return;
  }
  result.clear();
  DleBuffer.append(byte);
  if (DleBuffer.len >= MaxCommandBytes) {
    DleFail(result);
    return;
  }
  if (byte != CR) return;
  if (ParseAndRun()) DlePass();
  else DleFail(result);
}

void DlePass() {
  if (TraceVisible) AddTraceLine(TraceText("PASS: <DLE>"));
  if (!GfxVisible) {
    GfxVisible = true;
    ScreenChanged = true;
  }
  EndCommand();
  SkipNextLF = true;
}

void DleFail(CountedString& result) {
  if (TraceVisible) AddTraceLine(TraceText("FAIL: <DLE>"));
  result.assign(DleBuffer.bytes, DleBuffer.len);
  EndCommand();
}

void ResetGfxFilter() {
  DleActive = false;
  DleBuffer.clear();
  SkipNextLF = false;
}
