// libFuzzer entry point for the scene index reader: a file that locates
// gives every scene and picture entry it announces, and the capsule header
// built from it, without a read outside the file.
#include <cstddef>
#include <cstdint>

#include "shelfview/lib/scene_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  shelfview::SceneIndexFile Index;
  Index.Bytes.assign(Data, Data + Size);
  if (!Index.locate())
    return 0;
  uint32_t Sum = Index.capsuleHeader()[16];
  for (uint32_t I = 0; I < Index.scenes(); ++I) {
    const uint8_t *Scene = Index.scene(I);
    Sum += Scene[0] + Scene[3] + Scene[9] + Scene[44];
  }
  for (uint32_t I = 0; I < Index.pictures(); ++I)
    Sum += Index.picture(I)[0] + Index.picture(I)[7199];
  return Sum == 0xFFFFFFFF ? 1 : 0;
}
