// Any bytes as a report descriptor: the summary never reads past them.
#include "platform/hid/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  tavisk::hid::summariseDescriptor(Data, Size);
  return 0;
}
