// The receive pipeline driven with arbitrary host bytes, shared by the
// libFuzzer target and the plain replay tool.
#pragma once
#include <cstddef>
#include <cstdint>

// Brings the core up once (application object, fonts, layers).
void PipelineInit();
// Every input starts from the start-up state, so a finding replays alone
// (unless VANTREL_FUZZ_KEEP_STATE is set):
// the bytes go into the ring, are drained to the end through both
// interpreters and both layers, and the picture is composed.
void PipelineRun(const uint8_t* data, size_t size);
// Longest time one ring byte took in the drain during the last run, in ns.
int64_t PipelineWorstByteNs();
