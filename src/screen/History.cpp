#include "screen/History.h"

#include <cstring>

std::vector<uint8_t> HistoryCells;
int32_t HistoryCount = 0;
int32_t HistoryFirst = 0;

void HistoryPush(const uint8_t* row) {
  if (HistoryCount < HistoryLimit) {
    // All at once: growing by doubling would overshoot the limit's size.
    if (HistoryCells.capacity() == 0) HistoryCells.reserve(size_t(HistoryLimit) * ScreenCols);
    HistoryCells.insert(HistoryCells.end(), row, row + ScreenCols);
    ++HistoryCount;
    return;
  }
  // Full: the newest row takes the oldest one's slot.
  std::memcpy(HistoryCells.data() + size_t(HistoryFirst) * ScreenCols, row, ScreenCols);
  HistoryFirst = (HistoryFirst + 1) % HistoryLimit;
}

const uint8_t* HistoryRow(int32_t i) {
  return HistoryCells.data() + size_t((HistoryFirst + i) % HistoryLimit) * ScreenCols;
}

void HistoryClear() {
  std::vector<uint8_t>().swap(HistoryCells);
  HistoryCount = 0;
  HistoryFirst = 0;
}

void ResetHistory() { HistoryClear(); }
