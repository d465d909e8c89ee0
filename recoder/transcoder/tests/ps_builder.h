// Builds small MPEG-1 system and MPEG-2 program streams byte by byte for
// the demultiplexer's tests and fuzz corpus.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ps_test {

// Writes bits with the most significant first. A zero byte is added when Count stands at a byte
// boundary and then only 1 bits are set in it, so an unfinished byte is already padded with zeros.
// put takes the low N bits of Value, N at most 32: put(5, 3) on an empty writer leaves 0xA0.
class Bits {
public:
  void put(uint32_t Value, int N) {
    for (int I = N - 1; I >= 0; --I) {
      if (Count % 8 == 0)
        Bytes.push_back(0);
      if ((Value >> I) & 1)
        Bytes.back() |= static_cast<uint8_t>(0x80 >> (Count % 8));
      ++Count;
    }
  }
  // Start codes are byte aligned, so zeros fill the open byte first: after 3 bits, five more are
  // added.
  void code(uint8_t C) {
    while (Count % 8)
      put(0, 1);
    put(0x000001, 24);
    put(C, 8);
  }
  std::vector<uint8_t> Bytes;

private:
  size_t Count = 0;
};

// Spreads the 33 bits over five bytes in groups of 3, 15 and 15, each followed by a marker bit of
// 1. Prefix 2 with 90000 gives 21 00 05 BF 21.
inline void putStamp(std::vector<uint8_t> &B, uint8_t Prefix, uint64_t Ts) {
  B.push_back(static_cast<uint8_t>((Prefix << 4) | ((Ts >> 29) & 0x0E) | 1));
  B.push_back(static_cast<uint8_t>(Ts >> 22));
  B.push_back(static_cast<uint8_t>(((Ts >> 14) & 0xFE) | 1));
  B.push_back(static_cast<uint8_t>(Ts >> 7));
  B.push_back(static_cast<uint8_t>(((Ts << 1) & 0xFE) | 1));
}

// Width and Height must fit in 12 bits, because put drops higher bits and the MPEG-2 size
// extensions are written as zero.
struct VideoHeaderSpec {
  int Width = 352, Height = 240;
  int FrameRateCode = 4;
  uint32_t BitRateValue = 2878;  // x 400 bit/s
  uint32_t VbvValue = 20;        // x 2048 bytes
  uint32_t VbvDelay = 0x1234;
  bool Mpeg2 = false;
  int Profile = 4, Level = 8;
  bool Progressive = false;
  bool IntraMatrix = false;
};

// Sequence header (+ extension), GOP, picture header (+ coding extension) and a few slice bytes.
inline std::vector<uint8_t> videoHeaders(const VideoHeaderSpec &S) {
  Bits W;
  W.code(0xB3);
  W.put(static_cast<uint32_t>(S.Width), 12);
  W.put(static_cast<uint32_t>(S.Height), 12);
  // These four bits mean display aspect ratio in MPEG-2 but pel aspect ratio in MPEG-1, hence the
  // two codes.
  W.put(S.Mpeg2 ? 2 : 12, 4);
  W.put(static_cast<uint32_t>(S.FrameRateCode), 4);
  W.put(S.BitRateValue, 18);
  W.put(1, 1);
  W.put(S.VbvValue, 10);
  W.put(0, 1);
  W.put(S.IntraMatrix ? 1 : 0, 1);
  // The matrix starts at bit 63 of the header, so its 64 values straddle byte boundaries and a
  // reader cannot simply copy bytes.
  if (S.IntraMatrix)
    for (int I = 0; I < 64; ++I)
      W.put(static_cast<uint32_t>(8 + I), 8);
  W.put(0, 1);
  if (S.Mpeg2) {
    W.code(0xB5);
    W.put(1, 4);
    W.put(0, 1);
    W.put(static_cast<uint32_t>(S.Profile), 3);
    W.put(static_cast<uint32_t>(S.Level), 4);
    W.put(S.Progressive ? 1 : 0, 1);
    // 4:2:0 chroma, the reason the tests expect half the luma width and height.
    W.put(1, 2);
    W.put(0, 2);
    W.put(0, 2);
    W.put(0, 12);
    W.put(1, 1);
    W.put(0, 8);
    W.put(0, 1);
    W.put(0, 7);
  }
  W.code(0xB8);
  W.put(0x00080000, 27);
  W.code(0x00);
  W.put(0, 10);
  W.put(1, 3);
  W.put(S.VbvDelay, 16);
  W.put(0, 1);
  if (S.Mpeg2) {
    W.code(0xB5);
    W.put(0x8FFF, 16);
    W.put(0x0380, 16);
  }
  W.code(0x01);
  W.put(0x12345678, 32);
  return W.Bytes;
}

// A Layer II frame header (48 kHz, 192 kbit/s, joint stereo) and some bytes.
inline std::vector<uint8_t> audioPayload(uint8_t LayerBits = 2) {
  // The default LayerBits give 0xFD as the second byte. The 64 bytes returned are only the start
  // of a 576-byte frame, enough for a header parse.
  std::vector<uint8_t> P = {0xFF, static_cast<uint8_t>(0xF8 | (LayerBits << 1) | 1), 0xA4, 0x40};
  for (int I = 0; I < 60; ++I)
    P.push_back(static_cast<uint8_t>(I * 7));
  return P;
}

// Each call appends one complete unit to B and returns the builder for chaining. The order of
// units is up to the caller, and end() may be left out.
class PsBuilder {
public:
  explicit PsBuilder(bool Mpeg2) : Mpeg2(Mpeg2) {}

  PsBuilder &pack() {
    code(0xBA);
    if (Mpeg2) {
      B.insert(B.end(), {0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8});
    } else {
      B.insert(B.end(), {0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91});
    }
    return *this;
  }
  PsBuilder &systemHeader(int AudioBound, int VideoBound, const std::vector<uint8_t> &Ids) {
    code(0xBB);
    // Counts the bytes after the length field: six fixed ones and three per id, so two ids give
    // 12.
    const size_t Length = 6 + 3 * Ids.size();
    B.push_back(static_cast<uint8_t>(Length >> 8));
    B.push_back(static_cast<uint8_t>(Length));
    B.insert(B.end(), {0x80, 0x1B, 0x91});
    B.push_back(static_cast<uint8_t>((AudioBound << 2) | 1));
    B.push_back(static_cast<uint8_t>(0xE0 | VideoBound));
    B.push_back(0xFF);
    for (uint8_t Id : Ids)
      B.insert(B.end(), {Id, 0xE0, 0x2E});
    return *this;
  }
  PsBuilder &packet(uint8_t Id, const std::vector<uint8_t> &Payload, std::optional<uint64_t> Pts = std::nullopt,
                    bool Dts = false) {
    std::vector<uint8_t> Head;
    if (Mpeg2) {
      Head.push_back(0x81);
      Head.push_back(static_cast<uint8_t>(Pts ? (Dts ? 0xC0 : 0x80) : 0x00));
      Head.push_back(static_cast<uint8_t>(Pts ? (Dts ? 10 : 5) : 0));
      if (Pts) {
        // Prefix 2 marks a presentation stamp alone, 3 one that a decoding stamp with prefix 1
        // follows. Dts has no effect without Pts, and with it Pts must be at least 3003 or the
        // subtraction wraps.
        putStamp(Head, Dts ? 3 : 2, *Pts);
        if (Dts)
          putStamp(Head, 1, *Pts - 3003);
      }
    } else {
      Head.push_back(0xFF);                  // one stuffing byte
      Head.insert(Head.end(), {0x60, 0x2E});  // STD buffer fields
      if (Pts) {
        putStamp(Head, Dts ? 3 : 2, *Pts);
        if (Dts)
          putStamp(Head, 1, *Pts - 3003);
      } else {
        // MPEG-1 packets have no header length field, so this byte tells the reader that no stamp
        // follows and payload begins.
        Head.push_back(0x0F);
      }
    }
    code(Id);
    // The field has 16 bits, so header and payload together must stay within 65535 bytes.
    const size_t Length = Head.size() + Payload.size();
    B.push_back(static_cast<uint8_t>(Length >> 8));
    B.push_back(static_cast<uint8_t>(Length));
    B.insert(B.end(), Head.begin(), Head.end());
    B.insert(B.end(), Payload.begin(), Payload.end());
    return *this;
  }
  PsBuilder &end() {
    code(0xB9);
    return *this;
  }
  std::vector<uint8_t> B;

private:
  void code(uint8_t C) { B.insert(B.end(), {0x00, 0x00, 0x01, C}); }
  bool Mpeg2;
};

}  // namespace ps_test
