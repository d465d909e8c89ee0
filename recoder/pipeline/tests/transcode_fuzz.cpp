// libFuzzer entry point for the whole conversion: the input is a program
// stream, handed to the library's calls as its callers hand a file
// (demultiplexer, video decoder, encoder, multiplexer, and the sound path).
// The corpus holds a short MPEG-2 program stream and cuts of it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recoder/pipeline/tests/transcode_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const std::vector<uint8_t> Source(Data, Data + Size);
  recoder_testing::transcodeBytes(Source);
  return 0;
}
