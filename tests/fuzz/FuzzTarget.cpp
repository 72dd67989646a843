// libFuzzer entry points for the receive pipeline.
#include "FuzzPipeline.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PipelineInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PipelineRun(data, size);
  return 0;
}
