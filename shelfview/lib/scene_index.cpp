/*
 * Checks a scene index held in memory and converts its header to the capsule form. locate() must
 * run first, and again after Bytes changes, since it sets the counts and the table pointers into
 * that buffer which the accessors and capsuleHeader() use.
 */
#include "shelfview/lib/scene_index.h"

#include <cstring>

namespace shelfview {

namespace {

uint32_t get16(const uint8_t *At) { return uint32_t(At[0]) | uint32_t(At[1]) << 8; }
uint32_t get32(const uint8_t *At) { return get16(At) | get16(At + 2) << 16; }
void put16(uint8_t *At, uint32_t V) {
  At[0] = uint8_t(V);
  At[1] = uint8_t(V >> 8);
}
void put32(uint8_t *At, uint32_t V) {
  put16(At, V);
  put16(At + 2, V >> 16);
}

} // namespace

bool SceneIndexFile::locate() {
  Scenes = Pictures = 0;
  SceneTable = PictureTable = nullptr;
  if (Bytes.size() < kHeaderBytes || std::memcmp(Bytes.data(), "SCix", 4) != 0)
    return false;
  const uint8_t *H = Bytes.data();
  const uint32_t SceneCount = get16(H + 14), PictureCount = get16(H + 20);
  const uint64_t SceneAt = get32(H + 22), PictureAt = get32(H + 26);
  // The sums are made in 64 bits so that a large offset cannot wrap: 0xFFFFFFF0 plus one 45-byte
  // entry would come to 29 in 32 bits and pass the test.
  if (SceneAt + uint64_t(SceneCount) * kSceneBytes > Bytes.size() ||
      PictureAt + uint64_t(PictureCount) * kPictureBytes > Bytes.size())
    return false;
  Scenes = SceneCount;
  Pictures = PictureCount;
  SceneTable = H + SceneAt;
  PictureTable = H + PictureAt;
  return true;
}

std::array<uint8_t, 328> SceneIndexFile::capsuleHeader() const {
  std::array<uint8_t, 328> C{};
  if (Bytes.size() < kHeaderBytes)
    return C;
  const uint8_t *S = Bytes.data();
  uint8_t *P = C.data();
  std::memcpy(P, "SSix", 4);
  put32(P + 4, 328);
  put16(P + 10, 16);
  put16(P + 12, 7204);
  put32(P + 16, Scenes);
  put32(P + 28, Scenes);
  put32(P + 20, get16(S + 16));
  put32(P + 24, get16(S + 18));
  put16(P + 32, get16(S + 30));
  P[34] = S[32];
  P[35] = S[33];
  put32(P + 36, get32(S + 34));
  std::memcpy(P + 40, S + 38, 4);
  put32(P + 44, get16(S + 42));
  put16(P + 48, get16(S + 44));
  put16(P + 50, get16(S + 46));
  put32(P + 52, get32(S + 48));
  put32(P + 56, get32(S + 52));
  put32(P + 60, get32(S + 56));
  P[64] = S[60];
  P[65] = S[61];
  // This block ends both headers exactly: 64 + 260 is the 324 bytes checked above, 68 + 260 the
  // 328 of C.
  std::memcpy(P + 68, S + 64, 260);
  return C;
}

} // namespace shelfview
