// Source mode 5: a short MPEG-2 program stream the module carries, so a
// complete playback graph can be built and run without any recording.
#pragma once

#include "netsrcfilt/stream_source.h"

#include <span>
#include <vector>

namespace netsrc {

// One piece of the clip; a row with a null pointer ends a table.
struct ClipPiece {
  const uint8_t *Bytes;
  uint32_t Length;
};

// The module's clip.
extern const ClipPiece BuiltInClipPieces[];

class ClipSource final : public StreamSource {
public:
  explicit ClipSource(const ClipPiece *Pieces = BuiltInClipPieces) : Pieces(Pieces) {}
  int Open(const char *Name) override;
  int SetPosition(int64_t Position) override;
  int Read(BYTE *Buffer, DWORD Length, BOOL Aligned, DWORD *Actual) override;
  int64_t Size() override { return int64_t(Clip.size()); }
  void Close() override {}

private:
  const ClipPiece *Pieces;
  std::vector<uint8_t> Clip;
  int64_t Position = 0;
};

} // namespace netsrc
