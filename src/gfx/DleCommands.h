// The DLE graphics commands, one row each: what the interpreter reads, what
// it changes in the pen and the position, what the pixel library draws and
// what the reference documents all come from this table. Adding a command
// is a row here and, if it draws, its DleDraw entry and the pixel library's
// function for it (GfxLayer.cpp's Draws array).
#pragma once
#include <cstddef>
#include <cstdint>

// What one number of a command stands for.
enum class DleArg : uint8_t { X, Y, Red, Green, Blue, Width, Angle, Dx, Dy };

// The drawing a command asks of the pixel library, by its place in that
// library's one array; None draws nothing.
enum class DleDraw : uint8_t { None, ClearRect, Line, Plot, Arc, Fill, DrawTo, Scroll, Count };

constexpr int DleMaxNumbers = 6;

struct DleCommand {
  const char* word;  // the long form; nullptr: the letter alone
  char letter;       // the short form
  uint8_t count;     // the numbers it needs (numbers after them are ignored)
  DleArg args[DleMaxNumbers];
  const char* names;  // the numbers' names, as the reference writes them
  // The pen: the numbers are red, green and blue (each held at 0..255) and
  // the width (a negative one keeps the width), as GfxInk takes them.
  bool setsPen;
  // >= 0: after the drawing, the position is numbers[movesTo] and
  // numbers[movesTo + 1]. -1: the position stays.
  int8_t movesTo;
  DleDraw draw;
  bool repliesSize;  // sends "<width>, <height>" CR to the host
};

// The table, in the order the interpreter looks words and letters up.
const DleCommand* DleCommands(size_t* count);

// The row a command's first field names: a word of two or more bytes is
// matched against the long forms, one byte against the letters, both
// without regard to case. nullptr: no such command.
const DleCommand* FindDleCommand(const uint8_t* field, int length);

// Carries out a command with its numbers: the pen, the drawing (through
// the pixel hooks), the position, the reply, in that order.
void RunDleCommand(const DleCommand& command, const int32_t* numbers);
