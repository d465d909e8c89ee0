#include "platform/outside/gopinfo/gop_scanner.h"

#include <algorithm>
#include <limits>

namespace gopinfo {

namespace {

constexpr uint8_t PackCode = 0xBA;
constexpr uint8_t EndCode = 0xB9;
constexpr uint8_t SequenceCode = 0xB3;
constexpr uint8_t GopCode = 0xB8;
constexpr uint8_t PictureCode = 0x00;

// Packs are entered a little before the asked position so that a sequence
// header just before it is seen together with the GOP header that follows.
constexpr uint64_t LeadIn = 16 * 1024;
constexpr uint64_t FirstBackWindow = 1024 * 1024;
constexpr uint64_t NoPosition = std::numeric_limits<uint64_t>::max();

bool isVideoStream(uint8_t Code) { return Code >= 0xE0 && Code <= 0xEF; }

// Start codes of the video elementary stream, which may straddle PES
// packets. A group begins at a sequence header, or at a GOP header that no
// sequence header of the same group preceded.
class ElementaryScanner {
public:
  // Pack: the entry position that a start code beginning at this byte
  // would give.
  bool feed(uint8_t Byte, uint64_t Entry, uint64_t &Found) {
    if (AfterPrefix) {
      AfterPrefix = false;
      return startCode(Byte, Found);
    }
    if (Byte == 0) {
      SecondLastZero = LastZero;
      LastZero = Entry;
      ++Zeros;
      return false;
    }
    if (Byte == 1 && Zeros >= 2) {
      AfterPrefix = true;
      PrefixEntry = SecondLastZero;
    }
    Zeros = 0;
    return false;
  }
  // A jump in the data: a half-seen start code is forgotten.
  void lostTrack() {
    Zeros = 0;
    AfterPrefix = false;
  }

private:
  bool startCode(uint8_t Code, uint64_t &Found) {
    Zeros = 0;
    if (Code == SequenceCode) {
      bool New = !SequencePending;
      SequencePending = true;
      Found = PrefixEntry;
      return New;
    }
    if (Code == GopCode) {
      bool New = !SequencePending;
      SequencePending = false;
      Found = PrefixEntry;
      return New;
    }
    if (Code == PictureCode)
      SequencePending = false;
    return false;
  }

  int Zeros = 0;
  uint64_t LastZero = 0, SecondLastZero = 0, PrefixEntry = 0;
  bool AfterPrefix = false;
  bool SequencePending = false;
};

uint64_t findPack(BlockCache &Data, uint64_t From, uint64_t Until) {
  int Zeros = 0;
  for (uint64_t At = From; At < Until; ++At) {
    uint8_t Byte;
    if (!Data.byteAt(At, Byte))
      return NoPosition;
    if (Zeros >= 2 && Byte == 1) {
      uint8_t Code;
      if (!Data.byteAt(At + 1, Code))
        return NoPosition;
      if (Code == PackCode)
        return At - 2;
    }
    Zeros = Byte == 0 ? Zeros + 1 : 0;
  }
  return NoPosition;
}

// Where the payload of the video PES packet at Packet (its start code)
// begins; both MPEG-1 and MPEG-2 headers. End when the header is malformed.
uint64_t payloadStart(BlockCache &Data, uint64_t Packet, uint64_t End) {
  uint64_t At = Packet + 6;
  uint8_t Byte;
  if (!Data.byteAt(At, Byte))
    return End;
  if ((Byte & 0xC0) == 0x80) {
    uint8_t HeaderLength;
    if (!Data.byteAt(At + 2, HeaderLength))
      return End;
    return std::min(End, At + 3 + HeaderLength);
  }
  for (int Stuffing = 0; Byte == 0xFF && Stuffing < 16; ++Stuffing)
    if (!Data.byteAt(++At, Byte))
      return End;
  if ((Byte & 0xC0) == 0x40) {
    At += 2;
    if (!Data.byteAt(At, Byte))
      return End;
  }
  if ((Byte & 0xF0) == 0x20)
    At += 5;
  else if ((Byte & 0xF0) == 0x30)
    At += 10;
  else if (Byte == 0x0F)
    At += 1;
  else
    return End;
  return std::min(End, At);
}

} // namespace

bool BlockCache::byteAt(uint64_t Offset, uint8_t &Byte) {
  if (!Loaded || Offset < BlockStart || Offset - BlockStart >= BlockLength) {
    BlockStart = Offset;
    BlockLength = Source.read(Offset, Block.data(), Block.size());
    Loaded = BlockLength > 0;
    if (!Loaded)
      return false;
  }
  Byte = Block[size_t(Offset - BlockStart)];
  return true;
}

bool BlockCache::bytesAt(uint64_t Offset, uint8_t *Out, size_t Length) {
  for (size_t I = 0; I < Length; ++I)
    if (!byteAt(Offset + I, Out[I]))
      return false;
  return true;
}

bool streamHasPacks(BlockCache &Data) {
  uint8_t Head[4];
  return Data.bytesAt(0, Head, 4) && Head[0] == 0 && Head[1] == 0 && Head[2] == 1 && Head[3] == PackCode;
}

void scanGops(BlockCache &Data, bool Packs, uint64_t From, uint64_t Until,
              const std::function<bool(uint64_t Entry)> &Found) {
  ElementaryScanner Video;
  uint64_t Entry = 0;
  if (!Packs) {
    // A start code that begins before Until ends at most three bytes later.
    uint8_t Byte;
    uint64_t End = Until > NoPosition - 3 ? NoPosition : Until + 3;
    for (uint64_t At = From; At < End && Data.byteAt(At, Byte); ++At)
      if (Video.feed(Byte, At, Entry) && !Found(Entry))
        return;
    return;
  }

  // Every pack that starts below Until is read whole.
  uint64_t At = findPack(Data, From, Until);
  uint64_t Pack = At;
  while (At != NoPosition) {
    uint8_t Head[6];
    if (!Data.bytesAt(At, Head, 4))
      return;
    // Only the end code, the pack code and stream codes may follow here.
    if (Head[0] != 0 || Head[1] != 0 || Head[2] != 1 || Head[3] < EndCode) {
      Video.lostTrack();
      At = findPack(Data, At + 1, Until);
      Pack = At;
      continue;
    }
    uint8_t Code = Head[3];
    if (Code == EndCode) {
      At += 4;
      continue;
    }
    if (Code == PackCode) {
      if (At >= Until)
        return;
      uint8_t Mode, Stuffing;
      if (!Data.byteAt(At + 4, Mode))
        return;
      uint64_t Length;
      if ((Mode & 0xC0) == 0x40) {
        if (!Data.byteAt(At + 13, Stuffing))
          return;
        Length = 14 + (Stuffing & 7);
      } else if ((Mode & 0xF0) == 0x20) {
        Length = 12;
      } else {
        Video.lostTrack();
        At = findPack(Data, At + 1, Until);
        Pack = At;
        continue;
      }
      Pack = At;
      At += Length;
      continue;
    }
    if (Pack >= Until)
      return;
    if (!Data.bytesAt(At + 4, Head + 4, 2))
      return;
    uint64_t End = At + 6 + (uint64_t(Head[4]) << 8 | Head[5]);
    if (isVideoStream(Code)) {
      uint8_t Byte;
      for (uint64_t P = payloadStart(Data, At, End); P < End; ++P) {
        if (!Data.byteAt(P, Byte))
          return;
        if (Video.feed(Byte, Pack, Entry) && !Found(Entry))
          return;
      }
    }
    At = End;
  }
}

uint64_t nextGop(BlockCache &Data, uint64_t Position, uint64_t Size) {
  bool Packs = streamHasPacks(Data);
  uint64_t From = Position > LeadIn ? Position - LeadIn : 0;
  uint64_t Next = Size;
  scanGops(Data, Packs, From, NoPosition, [&](uint64_t Entry) {
    if (Entry <= Position)
      return true;
    Next = Entry;
    return false;
  });
  return Next;
}

uint64_t prevGop(BlockCache &Data, uint64_t Position) {
  bool Packs = streamHasPacks(Data);
  for (uint64_t Window = FirstBackWindow;; Window *= 4) {
    uint64_t Start = Position > Window ? Position - Window : 0;
    // Entries right at a window's start may belong to a group whose
    // sequence header lies before it; a wider window settles them.
    uint64_t Trusted = Start == 0 ? 0 : Start + LeadIn;
    uint64_t Best = NoPosition;
    scanGops(Data, Packs, Start, Position, [&](uint64_t Entry) {
      if (Entry < Position && Entry >= Trusted)
        Best = Entry;
      return true;
    });
    if (Best != NoPosition)
      return Best;
    if (Start == 0)
      return 0;
  }
}

} // namespace gopinfo
