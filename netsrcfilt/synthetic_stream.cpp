/*
 * Writes made-up MPEG bytes into a caller's buffer: buildWhole() the opening of a stream,
 * buildTail() the stretch that ends at its total length. The first pack header chooses the form.
 * MPEG-2 output is a row of 2048-byte packs whose clocks follow from their byte positions, through
 * stampAt() and writeMpeg2Pack(); MPEG-1 output is sectors with a fixed pack header. Nothing is
 * kept between calls, so a result depends on the arguments alone, and in the tail also on what the
 * buffer held.
 */
#include "netsrcfilt/synthetic_stream.h"

#include "netsrcfilt/synthetic_tables.h"

#include <algorithm>
#include <cstring>

namespace netsrc {

namespace {

// MPEG time stamps are 33 bits wide and wrap to 0 after this value.
constexpr uint64_t Wrap33 = (uint64_t(1) << 33) - 1;
// Presentation leads the pack clock by this much; decoding a frame time
// (at 29.97 pictures a second) before that.
constexpr uint64_t PtsLead = 20000;
// A picture at 29.97 a second lasts 3003 ticks of the 90 kHz clock, so 9009 is three of them.
constexpr uint64_t DtsLead = 9009;

// The opening block uses System, SequenceVideo and Audio; PlainVideo and LastVideo occur only in
// the tail.
enum class PackContent { System, SequenceVideo, PlainVideo, LastVideo, Audio };

// A writer that keeps to its pack: every synthetic pack is written through
// one, so no template can reach past the 2048 bytes it was given.
class PackWriter {
public:
  explicit PackWriter(uint8_t *Pack) : Pack(Pack) {}
  void put(std::initializer_list<uint8_t> Bytes) {
    for (uint8_t B : Bytes)
      Pack[At++] = B;
  }
  void put(const uint8_t *Bytes, size_t Count) {
    std::memcpy(Pack + At, Bytes, Count);
    At += Count;
  }
  // End is an offset in the pack, not a count. It must not lie below At, or the unsigned
  // difference wraps to a huge length.
  void fill(uint8_t Value, size_t End) {
    std::memset(Pack + At, Value, End - At);
    At = End;
  }
  // The bytes passed over keep what the buffer held.
  void skipTo(size_t Offset) { At = Offset; }
  // A time stamp in its 5-byte form with the 4-bit prefix.
  void timeStamp(uint8_t Prefix, uint64_t Value) {
    // The 33 bits are split 3, 15 and 15, each part followed by a marker bit of 1. With prefix 2,
    // the value 20000 becomes 21 00 01 9C 41.
    Value &= Wrap33;
    put({uint8_t(Prefix << 4 | (Value >> 30 & 7) << 1 | 1), uint8_t(Value >> 22), uint8_t((Value >> 15 & 0x7F) << 1 | 1),
         uint8_t(Value >> 7), uint8_t((Value & 0x7F) << 1 | 1)});
  }
  void padding(size_t Bytes) {
    // Bytes counts the whole packet with its 6-byte header, so it must be at least 6. For 2016 the
    // length field holds 2010.
    const size_t Body = Bytes - 6;
    put({0x00, 0x00, 0x01, 0xBE, uint8_t(Body >> 8), uint8_t(Body)});
    fill(0xFF, At + Body);
  }
  // The 8 bytes after a sequence header code.
  void sequenceHeader(const StreamParams &P, unsigned Vbv, bool Constrained) {
    // Width and height are 12 bits each and share the middle byte: 720 by 480 gives 2D 01 E0. The
    // last two bits of the header say that no intra matrix follows but a non-intra one does, so
    // the matrix must be written right after it.
    put({0x00, 0x00, 0x01, 0xB3, uint8_t(P.Width >> 4), uint8_t((P.Width & 0x0F) << 4 | (P.Height >> 8 & 0x0F)),
         uint8_t(P.Height), uint8_t((P.Aspect & 0x0F) << 4 | (P.FrameRate & 0x0F)), uint8_t(P.BitRate >> 10),
         uint8_t(P.BitRate >> 2), uint8_t((P.BitRate & 3) << 6 | 0x20 | (Vbv >> 5 & 0x1F)),
         uint8_t((Vbv & 0x1F) << 3 | (Constrained ? 4 : 0) | 0 << 1 | 1)});
    put(SyntheticNonIntraMatrix, sizeof SyntheticNonIntraMatrix);
  }
  size_t offset() const { return At; }

private:
  uint8_t *Pack;
  size_t At = 0;
};

// Clock holds the six coded clock bytes of the pack header; Pts and Dts are plain 90 kHz counts
// that timeStamp() encodes.
struct PackStamp {
  std::array<uint8_t, 6> Clock;
  uint64_t Pts = 0;
  uint64_t Dts = 0;
};

// One 2048-byte MPEG-2 pack of the synthetic stream.
void writeMpeg2Pack(uint8_t *Pack, PackContent Content, const PackStamp &Stamp, uint32_t Mux,
                    const StreamParams &Params) {
  PackWriter W(Pack);
  W.put({0x00, 0x00, 0x01, 0xBA});
  W.put(Stamp.Clock.data(), Stamp.Clock.size());
  // The 22-bit rate is followed by two marker bits, and F8 says that no stuffing follows. The pack
  // header is thus 4 + 6 + 4 = 14 bytes, which the packet lengths below count on.
  W.put({uint8_t(Mux >> 14), uint8_t(Mux >> 6), uint8_t((Mux & 0x3F) << 2 | 0x03), 0xF8});
  switch (Content) {
  case PackContent::System:
    W.put({0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, uint8_t(0x80 | Mux >> 15), uint8_t(Mux >> 7), uint8_t(Mux << 1 | 1)});
    W.put(Mpeg2SystemHeaderTail, sizeof Mpeg2SystemHeaderTail);
    // 14 bytes of pack header and 18 of system header leave 2016 of the 2048.
    W.padding(2016);
    return;
  case PackContent::SequenceVideo:
    // The length 07 EC is 2028: 14 + 6 + 2028 = 2048. The header data length 0D is 13, two 5-byte
    // stamps and the 3 extension bytes after them, so a change to one needs the other.
    W.put({0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x80, 0xC1, 0x0D});
    W.timeStamp(0x3, Stamp.Pts);
    W.timeStamp(0x1, Stamp.Dts);
    W.put({0x1E, 0x60, 0xE8});
    W.sequenceHeader(Params, 112, false);
    W.put({0x00, 0x00, 0x01, 0xB5, 0x14, uint8_t(0x82 | (Params.Progressive & 1) << 3), 0x00, 0x01, 0x00, 0x00});
    W.put({0x00, 0x00, 0x01, 0xB8});
    W.fill(0xFF, Mpeg2PackBytes);
    return;
  case PackContent::PlainVideo:
    W.put({0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x80, 0x80, 0x05});
    // Only the header and the stamp are written; the rest of the pack stays as the buffer held it.
    W.timeStamp(0x2, Stamp.Pts);
    return;
  case PackContent::LastVideo:
    W.put({0x00, 0x00, 0x01, 0xE0, 0x07, 0x0A, 0x80, 0x00, 0x00});
    // The packet length 07 0A is 1802, so the packet ends at 14 + 6 + 1802 = 1822. The sequence
    // end code takes its last 4 bytes, from 1818, and 226 bytes of padding complete the pack.
    W.skipTo(14 + 1804);
    W.put({0x00, 0x00, 0x01, 0xB7});
    W.padding(226);
    return;
  case PackContent::Audio:
    W.put({0x00, 0x00, 0x01, 0xC0, 0x07, 0xEC, 0x80, 0x81, 0x08});
    W.timeStamp(0x2, Stamp.Pts);
    W.put({0x1E, 0x40, 0x20, 0xFF, 0xFD, 0xC4, 0x07});
    W.fill(0xFF, Mpeg2PackBytes);
    return;
  }
}

PackStamp stampAt(const PackHeader &First, int64_t Position) {
  const PackClock Clock = clockForPosition(First, Position);
  PackStamp S;
  S.Clock = Clock.Bytes;
  S.Pts = Clock.clock90() + PtsLead;
  S.Dts = S.Pts - DtsLead;
  return S;
}

// Sector S of the MPEG-1 block; Sector holds 2324 zeros on entry.
void writeMpeg1Sector(uint8_t *Sector, size_t S, const StreamParams &Params) {
  PackWriter W(Sector);
  W.put(Mpeg1SectorPackHeader, sizeof Mpeg1SectorPackHeader);
  if (S == 0) {
    W.put(Mpeg1SystemHeader, sizeof Mpeg1SystemHeader);
    W.put({0x00, 0x00, 0x01, 0xBE, 0x08, 0xF3, 0x0F});
    // The fill stops 6 bytes early, so the sector's last 6 bytes stay zero.
    W.fill(0xFF, Mpeg1SectorBytes - 6);
  } else if (S == 1) {
    W.put({0x00, 0x00, 0x01, 0xE0, 0x09, 0x02, 0x60, 0x2E});
    W.put({0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01});
    W.sequenceHeader(Params, 20, true);
    W.put(Mpeg1AfterSequenceHeader, sizeof Mpeg1AfterSequenceHeader);
  } else if (S == 2) {
    W.put(Mpeg1AudioPacket, sizeof Mpeg1AudioPacket);
  }
}

void buildWholeMpeg1(const StreamParams &Params, std::span<uint8_t> Destination) {
  std::array<uint8_t, Mpeg1SectorBytes> Sector;
  // A sector is built whole and then cut to fit: 3000 bytes take all of sector 0 and 676 bytes of
  // sector 1.
  for (size_t S = 0; S * Mpeg1SectorBytes < Destination.size() && S * Mpeg1SectorBytes < Mpeg1WholeBytes; ++S) {
    Sector.fill(0);
    writeMpeg1Sector(Sector.data(), S, Params);
    const size_t At = S * Mpeg1SectorBytes;
    std::memcpy(&Destination[At], Sector.data(), std::min(Sector.size(), Destination.size() - At));
  }
}

void buildWholeMpeg2(const PackHeader &First, const StreamParams &Params, int64_t Position,
                     std::span<uint8_t> Destination) {
  const uint32_t Mux = muxRate(First);
  const size_t Covered = std::min(Destination.size(), Mpeg2WholeBytes);
  std::array<uint8_t, Mpeg2PackBytes> Partial;
  for (size_t I = 0; I * Mpeg2PackBytes < Covered; ++I) {
    const PackContent Content = I == 0 ? PackContent::System : I == 10 ? PackContent::Audio : PackContent::SequenceVideo;
    const size_t At = I * Mpeg2PackBytes;
    const PackStamp Stamp = stampAt(First, Position + int64_t(At));
    // Whole packs go straight to the destination. A cut one is built aside first, since
    // writeMpeg2Pack() knows no shorter size: of 5000 bytes, the last 904 come from Partial.
    if (At + Mpeg2PackBytes <= Covered) {
      writeMpeg2Pack(&Destination[At], Content, Stamp, Mux, Params);
      continue;
    }
    writeMpeg2Pack(Partial.data(), Content, Stamp, Mux, Params);
    std::memcpy(&Destination[At], Partial.data(), Covered - At);
  }
}

} // namespace

void buildWhole(const PackHeader &First, const StreamParams &Params, int64_t Position,
                std::span<uint8_t> Destination) {
  const size_t Block = isMpeg2PackHeader(First) ? Mpeg2WholeBytes : Mpeg1WholeBytes;
  // Only one block is made up; what the caller asks for beyond it reads as zeros.
  if (Destination.size() > Block)
    std::fill(Destination.begin() + Block, Destination.end(), 0);
  if (isMpeg2PackHeader(First))
    buildWholeMpeg2(First, Params, Position, Destination);
  else
    buildWholeMpeg1(Params, Destination);
}

void buildTail(const PackHeader &First, const StreamParams &Params, std::span<uint8_t> Destination, int64_t Total) {
  static constexpr uint8_t EndCode[4] = {0x00, 0x00, 0x01, 0xB9};
  const size_t Length = Destination.size();
  if (isMpeg2PackHeader(First)) {
    const uint32_t Mux = muxRate(First);
    // The packs end where the end code begins when the stream's end is not
    // on a pack boundary.
    const size_t Offset = Total % int64_t(Mpeg2PackBytes) == 0 ? Length % Mpeg2PackBytes
                          : Length >= 4                        ? (Length - 4) % Mpeg2PackBytes
                                                               : 0;
    // Signed, because a Length below 2048 gives -1 and the loop must then not run. With 10000
    // bytes it is 3.
    const int64_t Packs = int64_t(Length / Mpeg2PackBytes) - 1;
    const bool Opening = Offset == 0;
    for (int64_t I = 0; I < Packs; ++I) {
      const size_t At = Offset + size_t(I) * Mpeg2PackBytes;
      // Total - Length is the stream position of the buffer's first byte, so each pack's clock
      // fits its place in the stream.
      PackStamp Stamp = stampAt(First, Total - int64_t(Length) + int64_t(At));
      PackContent Content = I == Packs - 1 ? PackContent::LastVideo : PackContent::PlainVideo;
      if (Opening && I < 3) {
        // The stream's start again, with time stamps 0, so the splitter
        // that reads only the tail still finds its streams.
        static constexpr PackContent First3[3] = {PackContent::System, PackContent::SequenceVideo, PackContent::Audio};
        // This replaces the choice above, so with three packs or fewer no LastVideo pack is
        // written.
        Content = First3[I];
        Stamp.Pts = 0;
        // Decoding comes before presentation at 0, so the stamp wraps to 2^33 - 9009 = 8589925583.
        Stamp.Dts = (uint64_t(0) - DtsLead) & Wrap33;
      }
      writeMpeg2Pack(&Destination[At], Content, Stamp, Mux, Params);
    }
  }
  // Written last, over whatever lies there, and for both forms. A shorter buffer gets the end of
  // the code: 2 bytes receive 01 B9.
  const size_t Tail = std::min<size_t>(Length, 4);
  std::memcpy(&Destination[Length - Tail], EndCode + 4 - Tail, Tail);
}

} // namespace netsrc
