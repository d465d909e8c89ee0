#include "shelfview/thumbdec/mpeg_thumbnail.h"

#include <algorithm>
#include <cstring>

namespace shelfview {

namespace {

bool isStartCode(const uint8_t *Bytes, size_t Left, uint8_t Code) {
  return Left >= 4 && Bytes[0] == 0 && Bytes[1] == 0 && Bytes[2] == 1 && Bytes[3] == Code;
}

// The decoder reconstructs whole macroblocks; a picture counts as fitting
// when those do.
int64_t pictureBytes(int64_t Width, int64_t Height) {
  const int64_t W = (Width + 15) / 16 * 16, H = (Height + 15) / 16 * 16;
  return W * H * 3;
}

bool fitsPictureBuffer(int64_t Width, int64_t Height) {
  return Width > 0 && Height > 0 && pictureBytes(Width, Height) <= int64_t(CMpegThumbnail::kOutputBytes);
}

// More pictures than this buffered when another sequence begins: enough to
// reach the first intra picture's turn to be shown.
constexpr int kEnoughPictures = 6;

// Where the first whole sequence header code with its size bytes lies in
// the Bytes at Payload; Bytes when none does. A start code begins with a
// zero byte: the search jumps from zero to zero.
size_t sequenceHeaderIn(const uint8_t *Payload, size_t Bytes) {
  for (size_t S = 0; S + 7 <= Bytes; ++S) {
    const void *Zero = std::memchr(Payload + S, 0, Bytes - 6 - S);
    if (!Zero)
      break;
    S = size_t(static_cast<const uint8_t *>(Zero) - Payload);
    if (isStartCode(Payload + S, Bytes - S, 0xB3))
      return S;
  }
  return Bytes;
}

} // namespace

int MpegPacketHeaderLength(const uint8_t *Packet, size_t Left) {
  if (!Packet || Left < 6)
    return 0;
  const size_t End = 6 + ((size_t(Packet[4]) << 8) | Packet[5]);
  if (End > Left)
    return 0;
  if (Packet[3] == 0xBF)
    return 6;
  size_t At = 6;
  while (At < End && Packet[At] == 0xFF)
    ++At;
  if (At >= End)
    return 0;
  if ((Packet[At] & 0xC0) == 0x40)
    At += 2;
  if (At >= End)
    return 0;
  const uint8_t Flags = Packet[At];
  size_t Header = 0;
  if (Flags == 0x0F)
    Header = At + 1;
  else if ((Flags & 0xF0) == 0x20)
    Header = At + 5;
  else if ((Flags & 0xF0) == 0x30)
    Header = At + 10;
  else
    return 0;
  return Header <= End ? int(Header) : 0;
}

CMpegThumbnail::CMpegThumbnail(const char *LibraryName)
    : Desc(std::make_unique<DecodeFrameDesc>()), Output(new uint8_t[kOutputBytes]()),
      Decoder(std::make_unique<CPictureDecoder>(LibraryName)) {
  DecodeFrameDesc &D = *Desc;
  D.outputFormat = DOC_RGB24;
  D.decodeMask = 1;  // intra pictures only
  D.outputBuffer = Output.get();
  D.MPEGpostSwitch = 0;
  D.MPEGpostSwitch2 = 0;
  D.VerticalDeblock = 1;
  D.HorizontalDeblock = 1;
  D.TemporalIIR = 1;
  D.StrongDiv = 64;
  D.MediumDiv = 32;
  D.WeakDiv = 24;
  D.EdgeThr = 32;
  D.CorrThr = 8;
  D.IIRMode = 1;
  D.DBmode = 3;
  D.progscan = 1;
  D.noOutput = 0;
  Decoder->SetBufferSize(kStreamBytes);
}

CMpegThumbnail::~CMpegThumbnail() = default;

int CMpegThumbnail::DecodePicture(const uint8_t *Block, int Length) {
  Decoder->Reset();
  // The picture starts black: what the last decode may have written is
  // cleared (the rest of the buffer was never written).
  std::memset(Output.get(), 0, Written);
  Written = 0;
  Decoded = 0;
  Desc->width = Desc->height = 0;
  Desc->skipped = 1;
  // Nothing is converted until a sequence of a size that fits has begun.
  Desc->outputWidth = Desc->outputHeight = -1;
  if (!Block || Length <= 0)
    return std::max(Length, 0);
  const size_t Size = size_t(Length);

  const size_t Search = std::min(Size, size_t(kPackSearchBytes));
  size_t At = 0;
  while (At < Search && !isStartCode(Block + At, Search - At, 0xBA))
    ++At;
  if (At >= Search || At + 4 >= Size)
    return Length;
  const int Kind = Block[At + 4] >> 6;
  if (Kind > 1)
    return kUnknownPack;
  const bool Mpeg2 = Kind == 1;

  bool Started = false;
  while (At + 6 <= Size) {
    const uint8_t *Packet = Block + At;
    if (Packet[0] != 0 || Packet[1] != 0 || Packet[2] != 1 || Packet[3] < 0xBC) {
      ++At;
      continue;
    }
    const size_t Next = At + 6 + ((size_t(Packet[4]) << 8) | Packet[5]);
    if (Next > Size)
      break;  // the block ends inside this packet
    const uint8_t Stream = Packet[3];
    size_t Header = 0;
    if (Stream >= 0xE0 && Stream <= 0xEF)
      Header = Mpeg2 ? (At + 9 <= Next ? 9 + size_t(Packet[8]) : 0) : size_t(MpegPacketHeaderLength(Packet, Next - At));
    if (Header == 0 || At + Header > Next) {
      At = Next;  // not video, or a header that does not fit its packet
      continue;
    }
    const uint8_t *Payload = Packet + Header;
    size_t Bytes = Next - At - Header;
    At = Next;

    const bool StartedBefore = Started;
    if (!Started) {
      // The first sequence header of the packet; the picture starts there
      // when its size fits.
      const size_t S = sequenceHeaderIn(Payload, Bytes);
      if (S == Bytes)
        continue;
      const int Width = (int(Payload[S + 4]) << 4) | (Payload[S + 5] >> 4);
      const int Height = (int(Payload[S + 5] & 0x0F) << 8) | Payload[S + 6];
      if (!fitsPictureBuffer(Width, Height))
        continue;
      Started = true;
      Desc->outputPitch = 3 * Width;
      Desc->outputWidth = Width;
      Desc->outputHeight = Height;
      Written = size_t(pictureBytes(Width, Height));
      Decoder->Reset();
      Payload += S;
      Bytes -= S;
    }
    const int BufferedBefore = Decoder->bufferedPictures();
    const int SequencesBefore = Decoder->sequenceHeaders();
    const size_t Taken = Decoder->Feed(Payload, Bytes);
    // Another sequence begins with enough pictures buffered.
    const bool Stop = StartedBefore && Decoder->sequenceHeaders() > SequencesBefore && BufferedBefore > kEnoughPictures;
    const bool SequenceEnds = Bytes >= 4 && isStartCode(Payload + Bytes - 4, 4, 0xB7);
    if (Taken < Bytes || SequenceEnds || Stop)
      return decodeFed(int(At));
  }
  return int(std::min(At, Size));
}

int CMpegThumbnail::decodeFed(int Position) {
  Decoded = 1;
  // Every step takes one buffered picture, so this ends.
  for (;;) {
    if (Decoder->DecodeFrame(Desc.get()) != 0)
      return kDecoderFailed;
    if (!Desc->skipped || Decoder->bufferedPictures() <= 1)
      return Position;
  }
}

bool CMpegThumbnail::ScaleTo(uint8_t *Destination, int Width, int Height) const {
  int64_t SourceWidth = Desc->width, SourceHeight = Desc->height;
  // A size the buffer cannot hold was never written into it.
  if (!fitsPictureBuffer(SourceWidth, SourceHeight))
    SourceWidth = SourceHeight = 0;
  const int64_t W = Width ? Width : SourceWidth;
  const int64_t H = Height ? Height : SourceHeight;
  if (!Destination || W <= 0 || H <= 0)
    return true;
  for (int64_t Y = 0; Y < H; ++Y) {
    const uint8_t *Row = Output.get() + (Y * SourceHeight / H) * SourceWidth * 3;
    uint8_t *To = Destination + Y * W * 3;
    for (int64_t X = 0; X < W; ++X)
      std::memcpy(To + X * 3, Row + (X * SourceWidth / W) * 3, 3);
  }
  return true;
}

} // namespace shelfview
