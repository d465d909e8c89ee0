// Writes small program streams for the splitter's tests, byte by byte from
// the syntax: each picture (or each run of PicturesPerPacket pictures) and
// each audio frame in a packet of its own, in a pack of its own, interleaved
// by time. Picture n carries n in the four bytes after its slice start code,
// so a test can tell pictures apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavisk::dshow::mpegsplit::test {

struct ProgramSpec {
  bool Mpeg2 = true;
  int Pictures = 30;
  int GopLength = 6;
  int PictureBytes = 1200;
  int AudioFrames = 40;      // Layer II, 48 kHz, 192 kbit/s: 576 bytes, 1152 samples
  uint32_t MuxRate = 2500;   // 50-byte units: 125,000 bytes a second
  uint64_t VideoStart = 90000;
  uint64_t AudioStart = 90000;
  bool SystemHeader = true;
  int PackStuffing = 0;      // MPEG-2 pack stuffing bytes
  int PicturesPerPacket = 1; // more: the packet stamped for its first only
};

constexpr uint64_t kPictureTicks = 3003; // 29.97 pictures a second
constexpr uint64_t kAudioFrameTicks = 2160; // 1152 samples at 48 kHz
constexpr int kAudioFrameBytes = 576;

inline void putStamp(std::vector<uint8_t> &Out, uint8_t Prefix, uint64_t Stamp) {
  Out.push_back(uint8_t(Prefix << 4 | ((Stamp >> 30) & 7) << 1 | 1));
  Out.push_back(uint8_t(Stamp >> 22));
  Out.push_back(uint8_t(((Stamp >> 15) & 0x7F) << 1 | 1));
  Out.push_back(uint8_t(Stamp >> 7));
  Out.push_back(uint8_t((Stamp & 0x7F) << 1 | 1));
}

inline void putPack(std::vector<uint8_t> &Out, const ProgramSpec &Spec, uint64_t Scr) {
  Out.insert(Out.end(), {0x00, 0x00, 0x01, 0xBA});
  const uint32_t Mux = Spec.MuxRate;
  if (Spec.Mpeg2) {
    Out.push_back(uint8_t(0x40 | ((Scr >> 30) & 7) << 3 | 0x04 | ((Scr >> 28) & 3)));
    Out.push_back(uint8_t(Scr >> 20));
    Out.push_back(uint8_t(((Scr >> 15) & 0x1F) << 3 | 0x04 | ((Scr >> 13) & 3)));
    Out.push_back(uint8_t(Scr >> 5));
    Out.push_back(uint8_t((Scr & 0x1F) << 3 | 0x04));
    Out.push_back(0x01);
    Out.push_back(uint8_t(Mux >> 14));
    Out.push_back(uint8_t(Mux >> 6));
    Out.push_back(uint8_t((Mux & 0x3F) << 2 | 3));
    Out.push_back(uint8_t(0xF8 | Spec.PackStuffing));
    for (int I = 0; I < Spec.PackStuffing; ++I)
      Out.push_back(0xFF);
    return;
  }
  putStamp(Out, 0x2, Scr);
  Out.push_back(uint8_t(0x80 | ((Mux >> 15) & 0x7F)));
  Out.push_back(uint8_t(Mux >> 7));
  Out.push_back(uint8_t((Mux & 0x7F) << 1 | 1));
}

inline void putPes(std::vector<uint8_t> &Out, const ProgramSpec &Spec, uint8_t Id, uint64_t Pts,
                   const std::vector<uint8_t> &Payload) {
  std::vector<uint8_t> Header;
  if (Spec.Mpeg2) {
    Header = {0x80, 0x80, 5};
    putStamp(Header, 0x2, Pts);
  } else {
    Header = {0xFF, 0xFF, 0x40 | 0x20, 0x00}; // stuffing, then the buffer size
    putStamp(Header, 0x2, Pts);
  }
  const size_t Length = Header.size() + Payload.size();
  Out.insert(Out.end(), {0x00, 0x00, 0x01, Id, uint8_t(Length >> 8), uint8_t(Length)});
  Out.insert(Out.end(), Header.begin(), Header.end());
  Out.insert(Out.end(), Payload.begin(), Payload.end());
}

// 352x288, 29.97 pictures a second, 6 Mbit/s; MPEG-2 adds its extension.
inline std::vector<uint8_t> sequenceHeader(bool Mpeg2) {
  const uint32_t Rate = 15000;
  std::vector<uint8_t> H = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, uint8_t(Mpeg2 ? 0x24 : 0x14),
                            uint8_t(Rate >> 10), uint8_t(Rate >> 2), uint8_t((Rate & 3) << 6 | 0x20 | 3), 0x80};
  if (Mpeg2)
    H.insert(H.end(), {0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00});
  return H;
}

inline std::vector<uint8_t> pictureBytes(const ProgramSpec &Spec, int Number) {
  std::vector<uint8_t> P;
  if (Number % Spec.GopLength == 0) {
    P = sequenceHeader(Spec.Mpeg2);
    P.insert(P.end(), {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40});
  }
  const int Temporal = Number % Spec.GopLength;
  const int Type = Number % Spec.GopLength == 0 ? 1 : 2;
  P.insert(P.end(), {0x00, 0x00, 0x01, 0x00, uint8_t(Temporal >> 2), uint8_t((Temporal & 3) << 6 | Type << 3), 0xFF,
                     0xF8});
  P.insert(P.end(), {0x00, 0x00, 0x01, 0x01});
  for (int B = 0; B < 4; ++B)
    P.push_back(uint8_t(Number >> (8 * B)));
  while (int(P.size()) < Spec.PictureBytes)
    P.push_back(0x11);
  return P;
}

// A Layer II frame header (48 kHz, 192 kbit/s, stereo, no CRC) and a body
// that holds no sync word.
inline std::vector<uint8_t> audioFrame(int Number) {
  std::vector<uint8_t> F = {0xFF, 0xFD, 0xA4, 0x04};
  F.push_back(uint8_t(Number));
  while (int(F.size()) < kAudioFrameBytes)
    F.push_back(0x55);
  return F;
}

inline uint64_t pictureTicks(const ProgramSpec &Spec, int N) { return Spec.VideoStart + uint64_t(N) * kPictureTicks; }
inline uint64_t audioTicks(const ProgramSpec &Spec, int N) {
  return Spec.AudioStart + uint64_t(N) * kAudioFrameTicks;
}

inline std::vector<uint8_t> buildProgram(const ProgramSpec &Spec) {
  std::vector<uint8_t> Out;
  int Picture = 0, Frame = 0;
  bool First = true;
  while (Picture < Spec.Pictures || Frame < Spec.AudioFrames) {
    const bool TakeVideo = Picture < Spec.Pictures &&
                           (Frame >= Spec.AudioFrames || pictureTicks(Spec, Picture) <= audioTicks(Spec, Frame));
    const uint64_t Pts = TakeVideo ? pictureTicks(Spec, Picture) : audioTicks(Spec, Frame);
    putPack(Out, Spec, Pts > 9000 ? Pts - 9000 : 0);
    if (First && Spec.SystemHeader) {
      // A system header the walker passes over.
      Out.insert(Out.end(), {0x00, 0x00, 0x01, 0xBB, 0x00, 0x06, 0x80, 0x00, 0x01, 0x04, 0xE1, 0xFF});
    }
    First = false;
    if (TakeVideo) {
      std::vector<uint8_t> Payload;
      for (int K = 0; K < Spec.PicturesPerPacket && Picture < Spec.Pictures; ++K) {
        const std::vector<uint8_t> One = pictureBytes(Spec, Picture++);
        Payload.insert(Payload.end(), One.begin(), One.end());
      }
      putPes(Out, Spec, 0xE0, Pts, Payload);
    } else
      putPes(Out, Spec, 0xC0, Pts, audioFrame(Frame++));
  }
  Out.insert(Out.end(), {0x00, 0x00, 0x01, 0xB9});
  return Out;
}

} // namespace tavisk::dshow::mpegsplit::test
