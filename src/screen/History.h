// History: the rows that scrolled off the top of the full screen, oldest
// first, as the bytes of ScreenChars (text only: the select-and-copy view,
// the one reader, shows no attributes). Rows scrolled inside a smaller
// region are not kept: they are still part of what the host lays out.
#pragma once
#include "screen/TextLayer.h"

#include <cstdint>
#include <vector>

constexpr int32_t HistoryLimit = 10000;  // rows kept; the oldest go first

// A ring of HistoryLimit rows of ScreenCols bytes (800 000 bytes, taken at
// the first row; nothing before). HistoryFirst is the slot of the oldest
// row once the ring is full.
extern std::vector<uint8_t> HistoryCells;
extern int32_t HistoryCount;  // rows kept, 0..HistoryLimit
extern int32_t HistoryFirst;

// Keeps one row of ScreenCols bytes as the newest.
void HistoryPush(const uint8_t* row);
// Row i, 0 the oldest .. HistoryCount-1 the newest.
const uint8_t* HistoryRow(int32_t i);
// Empty, and the memory given back.
void HistoryClear();

void ResetHistory();
