// Paste buffer state (the pacing itself lives with the paste command).
#pragma once
#include <QByteArray>
#include <cstdint>

extern QByteArray PasteBuffer;
extern int32_t PasteNext;           // next position, 1-based; 0: no paste running
extern int32_t PasteLinesPending;   // LFs still expected back from the host
extern int64_t LastPasteMs;         // duration of the last paste that ran to its end

inline bool PasteInProgress() { return PasteNext != 0; }

void ResetPaste();
