#include "netsrcfilt/clip_source.h"

#include <cstring>
#include <new>

namespace netsrc {

int ClipSource::Open(const char *) {
  if (!Clip.empty())
    return 0;
  size_t Total = 0;
  for (const ClipPiece *P = Pieces; P->Bytes; ++P)
    Total += P->Length;
  try {
    Clip.resize(Total);
  } catch (const std::bad_alloc &) {
    return 1;
  }
  // Each piece goes where the ones before it end, so pieces of any length
  // join without gaps or overlaps.
  size_t At = 0;
  for (const ClipPiece *P = Pieces; P->Bytes; ++P) {
    std::memcpy(Clip.data() + At, P->Bytes, P->Length);
    At += P->Length;
  }
  return 0;
}

int ClipSource::SetPosition(int64_t P) {
  if (P < 0 || P > Size())
    return 1;
  Position = P;
  return 0;
}

// The position does not move: every read is preceded by its own position.
int ClipSource::Read(BYTE *Buffer, DWORD Length, BOOL, DWORD *Actual) {
  const int64_t Left = Size() - Position;
  const DWORD Count = Left < int64_t(Length) ? DWORD(Left) : Length;
  if (Count)
    std::memcpy(Buffer, Clip.data() + Position, Count);
  *Actual = Count;
  return 0;
}

} // namespace netsrc
