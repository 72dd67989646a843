/*
 * Finds a graphics command by word or single letter in a constant table and carries it out.
 * FindDleCommand returns a row of that table, and RunDleCommand acts on the row's fields, not on
 * its name. The effects go to the shared graphics state, except a size reply, which goes to the
 * host.
 */
#include "gfx/DleCommands.h"

#include "gfx/GfxState.h"
#include "link/LinkState.h"

#include <QByteArray>

#include <iterator>

namespace {

using enum DleArg;

constexpr DleCommand Table[] = {
    // word, letter, count, kinds, names, pen, moves to, drawing, reply
    {"CLEAR", 'C', 4, {X, Y, X, Y}, "x1 y1 x2 y2", false, -1, DleDraw::ClearRect, false},
    {"INK", 'I', 4, {Red, Green, Blue, Width}, "red green blue width", true, -1, DleDraw::None, false},
    {"LINE", 'L', 4, {X, Y, X, Y}, "x1 y1 x2 y2", false, 2, DleDraw::Line, false},
    {"PLOT", 'P', 2, {X, Y}, "x y", false, -1, DleDraw::Plot, false},
    {"ARC", 'A', 6, {X, Y, X, Y, Angle, Angle}, "x1 y1 x2 y2 from to", false, -1, DleDraw::Arc, false},
    {"FILL", 'F', 2, {X, Y}, "x y", false, -1, DleDraw::Fill, false},
    {"MOVETO", 'M', 2, {X, Y}, "x y", false, 0, DleDraw::None, false},
    {"DRAWTO", 'D', 2, {X, Y}, "x y", false, 0, DleDraw::DrawTo, false},
    {"SCROLL", 'S', 6, {X, Y, X, Y, Dx, Dy}, "x1 y1 x2 y2 dx dy", false, -1, DleDraw::Scroll, false},
    {nullptr, '?', 0, {}, "", false, -1, DleDraw::None, true},
};

inline uint8_t AsciiUpper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// Whether the n bytes at w, upper-cased, are the word.
bool IsWord(const uint8_t* w, int n, const char* word) {
  // The !word[i] test ends the loop at the word's terminator: "INKS" fails at i = 3.
  for (int i = 0; i < n; ++i)
    if (!word[i] || AsciiUpper(w[i]) != uint8_t(word[i])) return false;
  // Refuses a mere prefix: "LIN" leaves word[3] = 'E'.
  return word[n] == 0;
}

}  // namespace

const DleCommand* DleCommands(size_t* count) {
  if (count) *count = std::size(Table);
  return Table;
}

// A single byte is compared with letters only, and length 0 finds nothing.
const DleCommand* FindDleCommand(const uint8_t* field, int length) {
  for (const DleCommand& c : Table) {
    if (length > 1 ? (c.word && IsWord(field, length, c.word))
                   : (length == 1 && AsciiUpper(field[0]) == uint8_t(c.letter)))
      return &c;
  }
  return nullptr;
}

void RunDleCommand(const DleCommand& c, const int32_t* n) {
  if (c.setsPen) GfxInk(n[0], n[1], n[2], n[3]);
  if (c.draw != DleDraw::None) GfxDraw(c.draw, n);
  // Moves after drawing; LINE's movesTo of 2 picks n[2], n[3], its second point.
  if (c.movesTo >= 0) GfxMoveTo(n[c.movesTo], n[c.movesTo + 1]);
  if (c.repliesSize) SendToHost(QByteArray::number(GfxWidth) + ", " + QByteArray::number(GfxHeight) + "\r");
}
