/*
 * Splits a program stream that arrives in blocks into video bytes for a sink and audio bytes for a
 * queue, and fills in the stream descriptions of streams that are not selected. demultiplex first
 * settles what the last block left over, bytes to skip and then payload still owed, next looks for
 * the first pack, and then handles one start code after another until the block is empty or a
 * result stops it. Cursor consumes by moving the caller's own block pointers, so progress survives
 * between calls. Headers may run into the continuation block, while payload stops at the block's
 * end and is carried over as a count.
 */
#include "recoder/transcoder/demuxer.h"

#include <algorithm>

#include "recoder/transcoder/stream_headers.h"

// Reads the current block and, once it is empty, its continuation; never a
// block further on (the callers' two blocks may name each other).
class ProgramStreamDemuxer::Cursor {
public:
  // A block that names itself as its continuation counts as having none; otherwise peek would
  // count its bytes twice.
  explicit Cursor(TranscodeInBuffer &Block) : Cur(&Block), Next(Block.pContinuation) {
    if (Next == Cur)
      Next = nullptr;
  }

  bool byte(uint8_t &V) {
    TranscodeInBuffer *B = source();
    if (!B)
      return false;
    V = *B->pRead++;
    --B->nBytesLeft;
    return true;
  }
  // Consumes bytes up to and including 00 00 01 Code; false when the data ran out.
  bool findCode(uint8_t Code) {
    // Starting from all ones keeps a match from appearing before a full start code has been read.
    uint32_t Word = 0xFFFFFFFF;
    uint8_t B;
    while (byte(B)) {
      Word = (Word << 8) | B;
      if (Word == (0x100u | Code))
        return true;
    }
    return false;
  }
  // On failure the bytes read so far stay consumed; a caller that wants to try again has to take a
  // mark first.
  bool read(uint8_t *Out, size_t N) {
    for (size_t I = 0; I < N; ++I)
      if (!byte(Out[I]))
        return false;
    return true;
  }
  bool skip(size_t N) {
    // Goes from one block to the next as needed. A false result has used up both blocks.
    while (N > 0) {
      TranscodeInBuffer *B = source();
      if (!B)
        return false;
      const size_t Take = std::min<size_t>(N, B->nBytesLeft);
      B->pRead += Take;
      B->nBytesLeft -= static_cast<uint32_t>(Take);
      N -= Take;
    }
    return true;
  }
  // Copies N bytes without consuming them; false when fewer are there.
  bool peek(uint8_t *Out, size_t N) const {
    size_t Got = 0;
    for (const TranscodeInBuffer *B : {static_cast<const TranscodeInBuffer *>(Cur),
                                       static_cast<const TranscodeInBuffer *>(Next)}) {
      if (!B)
        continue;
      const size_t Take = std::min<size_t>(N - Got, B->nBytesLeft);
      std::copy(B->pRead, B->pRead + Take, Out + Got);
      Got += Take;
    }
    return Got == N;
  }

  // The current block's own bytes (payload never runs into the continuation).
  size_t inBlock() const { return Cur->nBytesLeft; }
  const uint8_t *blockData() const { return Cur->pRead; }
  // N must not exceed inBlock(), or the unsigned count would wrap; the callers limit it first.
  void consumeBlock(size_t N) {
    Cur->pRead += N;
    Cur->nBytesLeft -= static_cast<uint32_t>(N);
  }

  // Holds the positions of both blocks, because reading a header may have moved into the
  // continuation.
  struct Mark {
    const uint8_t *CurRead;
    uint32_t CurLeft;
    const uint8_t *NextRead;
    uint32_t NextLeft;
  };
  Mark mark() const {
    return {Cur->pRead, Cur->nBytesLeft, Next ? Next->pRead : nullptr, Next ? Next->nBytesLeft : 0};
  }
  void restore(const Mark &M) {
    Cur->pRead = M.CurRead;
    Cur->nBytesLeft = M.CurLeft;
    if (Next) {
      Next->pRead = M.NextRead;
      Next->nBytesLeft = M.NextLeft;
    }
  }

private:
  // The continuation is used only when the current block is empty, which keeps the bytes in stream
  // order.
  TranscodeInBuffer *source() {
    if (Cur->nBytesLeft)
      return Cur;
    if (Next && Next->nBytesLeft)
      return Next;
    return nullptr;
  }
  TranscodeInBuffer *Cur;
  TranscodeInBuffer *Next;
};

namespace {

bool isVideoId(uint8_t Id) { return Id >= 0xE0 && Id <= 0xEF; }
bool isAudioId(uint8_t Id) { return Id >= 0xC0 && Id <= 0xDF; }

// Gives the first slot that is free or already carries Id, passing over null entries. With slots
// holding E0 and free, E1 gets slot 1, and E0 gets slot 0 again.
template <typename Entry>
int findSlot(Entry *const *Slots, int Count, uint8_t Free, uint8_t Id) {
  for (int I = 0; I < Count; ++I)
    if (Slots[I] && (Slots[I]->nStreamId == Free || Slots[I]->nStreamId == Id))
      return I;
  return -1;
}

}  // namespace

void ProgramStreamDemuxer::rearm() {
  // The end code met while the streams were being learned belongs to that
  // pass; kept, it would stop the next pass after one start code per block.
  EndCode = false;
  // State 8 makes the next call look for a first pack again; 7 means one has been passed.
  // AudioHeaderRead is left alone, so audio headers already read are not parsed again.
  ParseState = 8;
  SkipCount = PendingCount = 0;
  PendingTarget = Target::None;
  HeaderQueue.reset();
  VideoState = AudioState = DATA_RESET;
  ResumeCode = -1;
}

int32_t ProgramStreamDemuxer::routePayload(Target T, const uint8_t *Bytes, size_t N) {
  if (T == Target::Video) {
    // The two overflows differ: refused video bytes are left to the caller, which offers them
    // again later, while an audio overflow empties the queue and the caller drops the rest of the
    // packet.
    if (!VideoSink || !VideoSink->append(Bytes, N)) {
      VideoState = DATA_OVERFLOW;
      return DEMUX_VIDEO_OVERFLOW;
    }
    VideoState = DATA_HELD;
  } else if (T == Target::Audio) {
    if (!AudioQueue || !AudioQueue->append(Bytes, N)) {
      AudioState = DATA_OVERFLOW;
      if (AudioQueue)
        AudioQueue->reset();
      return DEMUX_AUDIO_OVERFLOW;
    }
    AudioState = DATA_HELD;
  }
  return DEMUX_DONE;
}

// False means that no usable pack header was found and the state stays at 8. Once the pack is read
// the result is true, even when the system header after it is absent or cut short.
bool ProgramStreamDemuxer::parseFirstPack(SystemStreamInfo &Info, Cursor &C) {
  if (!C.findCode(0xBA))
    return false;
  uint8_t Layer;
  if (!C.peek(&Layer, 1))
    return false;
  // The top two bits tell the layers apart: 01 is MPEG-2 and 00 is MPEG-1. The MPEG-2 form has 10
  // bytes after the start code, and the low three bits of the last give the stuffing: FB means 3
  // more bytes.
  if ((Layer >> 6) == 1) {
    Info.nPackLayer = 1;
    uint8_t Stuffing;
    if (!C.skip(9) || !C.byte(Stuffing) || !C.skip(Stuffing & 7))
      return false;
  } else if ((Layer >> 6) == 0) {
    Info.nPackLayer = 0;
    if (!C.skip(8))
      return false;
  } else {
    return false;  // neither form: look again at the next call
  }
  ParseState = 7;

  uint8_t Head[6];
  if (!C.findCode(0xBB) || !C.read(Head, 6))
    return true;
  const uint32_t Length = (Head[0] << 8) | Head[1];
  const int AudioBound = Head[5] >> 2;
  uint8_t VideoByte;
  if (!C.byte(VideoByte) || !C.skip(1))
    return true;
  const int VideoBound = VideoByte & 0x1F;
  // The length counts 6 fixed bytes and then 3 for each stream, so 12 means two entries. A length
  // below 6 gives none instead of wrapping.
  const uint32_t Entries = Length >= 6 ? (Length - 6) / 3 : 0;
  // Streams counted in an earlier pass keep their slots and ids, so the table is stepped over.
  if (Info.nStreamCount != 0) {
    C.skip(Entries * 3);
    return true;
  }
  int Videos = 0, Audios = 0;
  for (uint32_t I = 0; I < Entries; ++I) {
    uint8_t Entry[3];
    if (!C.read(Entry, 3))
      break;
    if (isVideoId(Entry[0]) && Videos < kVideoSlots && Info.pVideo[Videos]) {
      Info.pVideo[Videos]->nStreamId = Entry[0];
      Info.pVideo[Videos++]->nFirstTimeStamp = kTimeStampUnknown;
    } else if (isAudioId(Entry[0]) && Audios < kAudioSlots && Info.pAudio[Audios]) {
      Info.pAudio[Audios]->nStreamId = Entry[0];
      Info.pAudio[Audios++]->nFirstTimeStamp = kTimeStampUnknown;
    }
  }
  // Without listed audio streams the header's bound says how many slots to open. They are marked
  // free, and findSlot hands them to the first ids that turn up; video is treated the same way
  // below.
  if (Audios == 0) {
    Audios = std::min(AudioBound, kAudioSlots);
    for (int I = 0; I < Audios; ++I)
      if (Info.pAudio[I]) {
        Info.pAudio[I]->nStreamId = kFreeAudioSlot;
        Info.pAudio[I]->nFirstTimeStamp = kTimeStampUnknown;
      }
  }
  if (Videos == 0) {
    Videos = std::min(VideoBound, kVideoSlots);
    for (int I = 0; I < Videos; ++I)
      if (Info.pVideo[I]) {
        Info.pVideo[I]->nStreamId = kFreeVideoSlot;
        Info.pVideo[I]->nFirstTimeStamp = kTimeStampUnknown;
      }
  }
  Info.nVideoCount = static_cast<uint8_t>(Videos);
  Info.nAudioCount = static_cast<uint8_t>(Audios);
  Info.nStreamCount = static_cast<uint8_t>(Videos + Audios);
  return true;
}

// HeaderBytes is what handlePacket subtracts from the packet length to find the payload, so it has
// to match the bytes consumed here. Stamp is set only when HasStamp comes back true.
bool ProgramStreamDemuxer::parsePacketHeader(uint32_t PackLayer, Cursor &C, uint64_t &Stamp, bool &HasStamp,
                                             uint32_t &HeaderBytes) {
  HasStamp = false;
  HeaderBytes = 0;
  uint8_t B;
  uint8_t Ts[5];
  if (PackLayer == 1) {
    uint8_t Head[3];
    if (!C.read(Head, 3))
      return false;
    const uint32_t DataLength = Head[2];
    uint32_t Read = 0;
    // Flag 80 announces a presentation stamp and 40 a decoding stamp after it; the second is
    // passed over, but its 5 bytes count.
    if (Head[1] & 0x80) {
      if (!C.read(Ts, 5))
        return false;
      Stamp = readTimeStamp(Ts);
      HasStamp = true;
      Read = 5;
      if (Head[1] & 0x40) {
        if (!C.skip(5))
          return false;
        Read = 10;
      }
    }
    if (DataLength > Read && !C.skip(DataLength - Read))
      return false;
    // The 3 fixed bytes come on top: a stated length of 10 with both stamps gives 13. Taking the
    // larger value covers a stated length that is shorter than the stamps read.
    HeaderBytes = std::max(DataLength, Read) + 3;
    return true;
  }
  // MPEG-1: stuffing, optional STD buffer fields, then the stamps or 0x0F.
  do {
    if (!C.byte(B))
      return false;
    ++HeaderBytes;
  } while (B == 0xFF);
  // The bits 01 open the two-byte buffer field; the byte after it is then the one to judge.
  if ((B >> 6) == 1) {
    if (!C.skip(1) || !C.byte(B))
      return false;
    HeaderBytes += 2;
  }
  if (B == 0x0F)
    return true;
  // The byte already read is the first of the stamp's five, so four more complete it.
  Ts[0] = B;
  if (!C.read(Ts + 1, 4))
    return false;
  HeaderBytes += 4;
  Stamp = readTimeStamp(Ts);
  HasStamp = true;
  if ((B >> 4) == 3) {
    if (!C.skip(5))
      return false;
    HeaderBytes += 5;
  }
  return true;
}

int32_t ProgramStreamDemuxer::handlePacket(SystemStreamInfo &Info, Cursor &C, uint8_t Id) {
  // The start code is already consumed here, so going back to this mark also needs ResumeCode to
  // tell the next call which packet it is in.
  const Cursor::Mark AtLength = C.mark();
  uint8_t LengthBytes[2];
  if (!C.read(LengthBytes, 2))
    return DEMUX_DONE;
  const uint32_t Length = (LengthBytes[0] << 8) | LengthBytes[1];

  const bool Video = isVideoId(Id), Audio = isAudioId(Id);
  VideoStreamInfo *SelVideo = Info.nSelectedVideo >= 0 && Info.nSelectedVideo < kVideoSlots
                                  ? Info.pVideo[Info.nSelectedVideo]
                                  : nullptr;
  AudioStreamInfo *SelAudio = Info.nSelectedAudio >= 0 && Info.nSelectedAudio < kAudioSlots
                                  ? Info.pAudio[Info.nSelectedAudio]
                                  : nullptr;
  // Passes over N bytes, now or later: with 500 bytes left in the block and N at 2000, SkipCount
  // becomes 1500 and demultiplex takes it from the following blocks.
  auto StepOver = [&](uint32_t N) {
    const size_t Here = std::min<size_t>(N, C.inBlock());
    C.consumeBlock(Here);
    SkipCount = N - static_cast<uint32_t>(Here);
    return DEMUX_DONE;
  };
  if (!Video && !Audio)
    return StepOver(Length);

  uint64_t Stamp = 0;
  bool HasStamp = false;
  uint32_t HeaderBytes = 0;
  if (!parsePacketHeader(Info.nPackLayer, C, Stamp, HasStamp, HeaderBytes))
    return DEMUX_DONE;  // the data ended inside the header
  // A packet length smaller than its own header gives an empty payload instead of wrapping.
  const uint32_t Payload = Length > HeaderBytes ? Length - HeaderBytes : 0;
  const size_t Here = std::min<size_t>(Payload, C.inBlock());

  if ((Video && SelVideo && SelVideo->nStreamId == Id) || (Audio && SelAudio && SelAudio->nStreamId == Id)) {
    const Target T = Video ? Target::Video : Target::Audio;
    const int32_t R = routePayload(T, C.blockData(), Here);
    // The packet is rewound whole and nothing of it has been delivered, so the repeat does not
    // duplicate bytes.
    if (R == DEMUX_VIDEO_OVERFLOW) {
      C.restore(AtLength);  // left for the next call, from its length field on
      ResumeCode = Id;
      return R;
    }
    C.consumeBlock(Here);
    // The audio packet is lost as a whole: the part in this block is consumed and the rest goes to
    // SkipCount.
    if (R != DEMUX_DONE) {
      StepOver(Payload - static_cast<uint32_t>(Here));
      return R;
    }
    // Payload that runs past the block is owed: of 2000 bytes with 700 here, 1300 stay pending for
    // the same target.
    PendingCount = Payload - static_cast<uint32_t>(Here);
    PendingTarget = PendingCount ? T : Target::None;
    PendingId = Id;
    return DEMUX_DONE;
  }

  if (Video) {
    const int Slot = findSlot(Info.pVideo, kVideoSlots, kFreeVideoSlot, Id);
    if (Slot < 0)
      return StepOver(Payload);
    VideoStreamInfo &E = *Info.pVideo[Slot];
    E.nStreamId = Id;
    // A stream becomes known once its headers parse and a packet carrying
    // them (or a later one) has a time stamp to start it at.
    if (E.nFirstTimeStamp == kTimeStampUnknown) {
      // Headers may be spread over packets, so the payload gathers in the queue and is parsed
      // again from its start with each addition.
      HeaderQueue.appendSome(C.blockData(), Here);
      if (parseVideoHeaders(HeaderQueue.data(), HeaderQueue.held(), E)) {
        // A picture the frame ring cannot hold would be written past its
        // slot: such a source is refused before anything is decoded.
        if (ringPictureFor(E.nCodedWidth, E.nCodedHeight).nOutputCode == 0)
          return DEMUX_PARSE_FAILURE;
        if (HasStamp)
          E.nFirstTimeStamp = Stamp;
      }
    }
    return StepOver(Payload);
  }

  const int Slot = findSlot(Info.pAudio, kAudioSlots, kFreeAudioSlot, Id);
  if (Slot < 0)
    return StepOver(Payload);
  AudioStreamInfo &E = *Info.pAudio[Slot];
  E.nStreamId = Id;
  // One bit for each slot makes the frame header be read once; peek leaves the bytes in place, so
  // the full payload is still stepped over at the end.
  const uint64_t Bit = uint64_t{1} << Slot;
  if (!(AudioHeaderRead & Bit) && Payload >= 4) {
    uint8_t Head[4];
    if (C.peek(Head, 4)) {
      if (!parseAudioFrameHeader(Head, E))
        return DEMUX_PARSE_FAILURE;
      AudioHeaderRead |= Bit;
    }
  }
  // The stamp may come from a later packet than the one whose header was read; once set it stays.
  if (E.nFirstTimeStamp == kTimeStampUnknown && HasStamp)
    E.nFirstTimeStamp = Stamp;
  return StepOver(Payload);
}

int32_t ProgramStreamDemuxer::parseStartCode(SystemStreamInfo &Info, Cursor &C) {
  // A packet put back after a video overflow is taken up again without a search, since its start
  // code is already gone. The code is cleared at once so that it serves a single call.
  int Code = ResumeCode;
  ResumeCode = -1;
  if (Code < 0) {
    // Resynchronise on the next start code. A long search that has nearly
    // used up the block gives the rest of the block up.
    uint32_t Word = 0xFFFFFFFF;
    size_t Looked = 0;
    uint8_t B;
    for (;;) {
      if (Looked > 1024 && C.inBlock() < 5) {
        C.consumeBlock(C.inBlock());
        return DEMUX_DONE;
      }
      if (!C.byte(B))
        return DEMUX_DONE;
      ++Looked;
      Word = (Word << 8) | B;
      if ((Word & 0xFFFFFF00u) == 0x100u)
        break;
    }
    Code = static_cast<int>(Word & 0xFF);
  }
  switch (Code) {
  case 0xB9:
    EndCode = true;
    return DEMUX_DONE;
  case 0xBA: {
    uint8_t Layer;
    if (!C.peek(&Layer, 1))
      return DEMUX_DONE;
    if ((Layer >> 6) == 1) {
      Info.nPackLayer = 1;
      uint8_t Stuffing;
      if (C.skip(9) && C.byte(Stuffing))
        C.skip(Stuffing & 7);
    } else if ((Layer >> 6) == 0) {
      Info.nPackLayer = 0;
      C.skip(8);
    } else {
      // Here a malformed pack header is an error, whereas parseFirstPack looks for another pack.
      return DEMUX_PARSE_FAILURE;
    }
    return DEMUX_DONE;
  }
  case 0xBB: {
    uint8_t L[2];
    // Later system headers are passed over by their length; the stream table is read only after
    // the first pack.
    if (C.read(L, 2))
      C.skip((L[0] << 8) | L[1]);
    return DEMUX_DONE;
  }
  default:
    return handlePacket(Info, C, static_cast<uint8_t>(Code));
  }
}

int32_t ProgramStreamDemuxer::demultiplex(SystemStreamInfo &Info, TranscodeInBuffer &Block) {
  Cursor C(Block);
  if (SkipCount > 0) {
    // The rest of a skipped packet may span several blocks; each one shorter than the count is
    // used up whole and ends the call.
    if (C.inBlock() < SkipCount) {
      SkipCount -= static_cast<uint32_t>(C.inBlock());
      C.consumeBlock(C.inBlock());
      return DEMUX_DONE;
    }
    C.consumeBlock(SkipCount);
    SkipCount = 0;
    ParseState = 7;
  }
  if (PendingCount > 0) {
    const size_t Take = std::min<size_t>(PendingCount, C.inBlock());
    const int32_t R = routePayload(PendingTarget, C.blockData(), Take);
    // PendingCount is still unchanged here, so the next call offers the same bytes again.
    if (R == DEMUX_VIDEO_OVERFLOW)
      return R;  // the bytes stay for the next call
    C.consumeBlock(Take);
    PendingCount -= static_cast<uint32_t>(Take);
    if (PendingCount == 0)
      PendingTarget = Target::None;
    if (R != DEMUX_DONE) {
      // After an audio overflow the rest of the packet is skipped instead of delivered, because
      // its start is lost.
      SkipCount = PendingCount;  // the rest of a packet that did not fit
      PendingCount = 0;
      PendingTarget = Target::None;
      return R;
    }
    if (PendingCount > 0)
      return DEMUX_DONE;
  }
  if (ParseState == 8) {
    if (!parseFirstPack(Info, C) || C.inBlock() == 0)
      return DEMUX_DONE;
  }
  for (;;) {
    const int32_t R = parseStartCode(Info, C);
    if (R != DEMUX_DONE)
      return R;
    if (EndCode)
      return DEMUX_END_CODE;
    // The audio level is looked at once the block is used up, so DEMUX_AUDIO_FULL asks the caller
    // to drain the queue without leaving bytes of this block behind.
    if (C.inBlock() == 0)
      return AudioQueue && AudioQueue->room() < kAudioLowWater ? DEMUX_AUDIO_FULL : DEMUX_DONE;
  }
}
