// Writes small MPEG-1/MPEG-2 video streams bit by bit for tests: headers and
// one-macroblock-per-row slices of simple macroblocks, coded with the shared
// code tables.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/common/mpeg12_tables.h"

namespace mvdec::testing {

class StreamBuilder {
public:
  void bits(uint32_t Value, int Count) {
    for (int I = Count - 1; I >= 0; --I) {
      if (Fill == 0)
        Bytes.push_back(0);
      if ((Value >> I) & 1)
        Bytes.back() |= uint8_t(0x80 >> Fill);
      Fill = (Fill + 1) & 7;
    }
  }
  void code(const mpeg12::VlcCode &C) { bits(C.Code, C.Length); }
  void align() {
    while (Fill)
      bits(0, 1);
  }
  void startCode(uint8_t Code) {
    align();
    bits(0x000001, 24);
    bits(Code, 8);
  }

  void sequenceHeader(int W, int H) {
    startCode(0xB3);
    bits(W, 12);
    bits(H, 12);
    bits(1, 4);      // square pels
    bits(3, 4);      // 25 Hz
    bits(0x3FFFF, 18);
    bits(1, 1);      // marker
    bits(20, 10);
    bits(0, 1);
    bits(0, 1);      // default matrices
    bits(0, 1);
  }
  // MPEG-2 sequence extension (main profile, main level, 4:2:0).
  void sequenceExtension(bool Progressive) {
    startCode(0xB5);
    bits(1, 4);       // sequence extension
    bits(0x48, 8);    // main profile at main level
    bits(Progressive, 1);
    bits(1, 2);       // 4:2:0
    bits(0, 2);
    bits(0, 2);
    bits(0, 12);      // bit rate extension
    bits(1, 1);       // marker
    bits(0, 8);       // vbv buffer size extension
    bits(0, 1);       // low delay
    bits(0, 7);       // frame rate extension
  }
  // MPEG-2 picture coding extension of a frame picture with frame
  // prediction and frame DCT only, f_code 1 in all four places.
  void pictureCodingExtension(bool ProgressiveFrame) {
    startCode(0xB5);
    bits(8, 4);       // picture coding extension
    bits(0x1111, 16); // f_codes
    bits(0, 2);       // intra DC precision 8 bits
    bits(3, 2);       // frame picture
    bits(1, 1);       // top field first
    bits(1, 1);       // frame prediction, frame DCT
    bits(0, 1);       // no concealment vectors
    bits(0, 1);       // linear quantiser scale
    bits(0, 1);       // intra VLC table zero
    bits(0, 1);       // zigzag scan
    bits(0, 1);       // repeat first field
    bits(1, 1);       // chroma 4:2:0 type
    bits(ProgressiveFrame, 1);
    bits(0, 1);       // no composite display
  }
  void gop(bool Closed) {
    startCode(0xB8);
    bits(0, 12);      // drop flag, hours, minutes
    bits(1, 1);       // marker
    bits(0, 12);      // seconds, pictures
    bits(Closed, 1);
    bits(0, 1);
  }
  // MPEG-1 picture header with f_code 1 for both directions.
  void picture(int TemporalRef, int Type) {
    startCode(0x00);
    bits(TemporalRef, 10);
    bits(Type, 3);
    bits(0xFFFF, 16);
    if (Type == 2 || Type == 3) {
      bits(0, 1);
      bits(1, 3);
    }
    if (Type == 3) {
      bits(0, 1);
      bits(1, 3);
    }
    bits(0, 1);
  }
  void slice(int Row, int QuantCode) {
    startCode(uint8_t(Row));
    bits(QuantCode, 5);
    bits(0, 1);
  }
  void addressIncrement(int Increment) {
    while (Increment > 33) {
      code(mpeg12::kMbAddressEscape);
      Increment -= 33;
    }
    code(mpeg12::kMbAddressIncrement[Increment - 1]);
  }
  // An intra macroblock of I pictures whose blocks have only a DC
  // differential (luma, Cb, Cr), each a value whose size is at most 8.
  void intraMacroblock(int Increment, int DiffY, int DiffC) {
    addressIncrement(Increment);
    bits(1, 1);  // intra
    for (int B = 0; B < 6; ++B) {
      int Diff = B < 4 ? (B == 0 ? DiffY : 0) : (B == 4 ? DiffC : 0);
      int Size = 0;
      for (int A = Diff < 0 ? -Diff : Diff; A; A >>= 1)
        ++Size;
      code(B < 4 ? mpeg12::kDcSizeLuma[Size] : mpeg12::kDcSizeChroma[Size]);
      if (Size)
        bits(Diff > 0 ? Diff : Diff + (1 << Size) - 1, Size);
      code(mpeg12::kEndOfBlockZero);
    }
  }
  // A macroblock predicted with zero vectors and no residual: in P pictures
  // forward only, in B pictures from both directions.
  void predictedMacroblock(int Increment, int Type) {
    addressIncrement(Increment);
    if (Type == 2)
      code(mpeg12::VlcCode{mpeg12::kMbTypeP[2].Code, mpeg12::kMbTypeP[2].Length});  // forward, not coded
    else
      code(mpeg12::VlcCode{mpeg12::kMbTypeB[0].Code, mpeg12::kMbTypeB[0].Length});  // both, not coded
    int Vectors = Type == 2 ? 2 : 4;
    for (int I = 0; I < Vectors; ++I)
      code(mpeg12::kMotionCode[0]);
  }
  void sequenceEnd() { startCode(0xB7); }

  std::vector<uint8_t> Bytes;

private:
  int Fill = 0;
};

}  // namespace mvdec::testing
