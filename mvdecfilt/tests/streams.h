// Small MPEG video streams for the filter's tests, written bit by bit:
// pictures of whole intra macroblocks with a flat luma level of their own,
// or predicted macroblocks without residual, so every shown picture tells
// by its level which picture it is.
#pragma once

#include <cstdint>
#include <vector>

#include "recoder/decoder/tests/stream_builder.h"

namespace mvdecfilt::test {

struct TestPicture {
  int TemporalRef;
  int Type;  // 1 I, 2 P, 3 B
  int Level; // luma of an I picture (16..235); P and B copy their references
};

class TestStream : public mvdec::testing::StreamBuilder {
public:
  TestStream(int Width, int Height) : Width(Width), Height(Height) {}

  // A sequence header (25 frames a second), with an MPEG-2 sequence
  // extension when asked.
  void sequence(bool Mpeg2 = false) {
    sequenceHeader(Width, Height);
    if (Mpeg2)
      sequenceExtension(true);
  }
  // The picture's bytes.
  void add(const TestPicture &P, bool Mpeg2 = false) {
    picture(P.TemporalRef, P.Type);
    if (Mpeg2)
      pictureCodingExtension(true);
    const int Columns = (Width + 15) / 16, Rows = (Height + 15) / 16;
    for (int R = 0; R < Rows; ++R) {
      slice(R + 1, 8);
      for (int C = 0; C < Columns; ++C) {
        if (P.Type == 1)
          intraMacroblock(1, C == 0 ? P.Level - 128 : 0, 0);
        else
          predictedMacroblock(1, P.Type);
      }
    }
  }

  int Width, Height;
};

// The byte offsets at which each picture start code begins.
inline std::vector<size_t> pictureStarts(const std::vector<uint8_t> &Bytes) {
  std::vector<size_t> Starts;
  for (size_t I = 0; I + 3 < Bytes.size(); ++I)
    if (Bytes[I] == 0 && Bytes[I + 1] == 0 && Bytes[I + 2] == 1 && Bytes[I + 3] == 0)
      Starts.push_back(I);
  return Starts;
}

}  // namespace mvdecfilt::test
