// The ten exports of psmux: set-up of the streams, encoders and buffers, the
// data calls and the pack rounds that fill the output ring.
#include "codec/psmux/psmux.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codec/psmux/aligned_buffer.h"
#include "codec/psmux/audio_stream.h"
#include "codec/psmux/cpu_features.h"
#include "codec/psmux/mux_core.h"
#include "codec/psmux/psmux_core.h"
#include "codec/psmux/video_stream.h"

using namespace psmux;

namespace {

constexpr uint32_t ListCapacity = 30;  // positions and thumbnails kept between flushes
constexpr uint32_t AudioDelay = 16200000;  // 0.6 s
constexpr uint32_t VideoDelay = 24300000;  // 0.9 s
constexpr uint32_t VideoHeadroom = 98304;  // bit/s added per video stream to the minimum rate

// Frame period in 27 MHz ticks by frame_rate_code.
constexpr uint32_t FramePeriodTicks[9] = {0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000};

struct PositionList {
  uint32_t Count = 0;
  ULONGLONG Positions[ListCapacity] = {};
};

// Storage is one block cut into ListCapacity slots of SlotSize bytes, with raw pointers to them in
// Slots, so it must not be resized once setup has filled Slots in.
struct ThumbnailQueue {
  uint32_t SlotSize = 0;
  uint32_t Count = 0;
  std::vector<uint8_t> Storage;
  BYTE *Slots[ListCapacity] = {};
};

bool isMpeg1Video(DWORD Type) {
  return Type == PSMUX_VIDEO_MPEG1 || Type == PSMUX_VIDEO_MPEG1_VIDEOCD || Type == PSMUX_VIDEO_MPEG1_DVD;
}

} // namespace

// Life runs from the init export, which starts Core, through a single setup and repeated put,
// muxData and flush calls, to the exit export. Positions, Thumbnails and Video share one index,
// the low bits of the stream id; a null Thumbnails entry means that stream keeps none.
struct PsmuxEncoder {
  PsmuxSetup *Setup = nullptr;
  MuxParam Mux{};
  MuxPackReport LastReport{};
  std::vector<SystemHeaderParam> SystemHeaders;
  std::vector<uint8_t> SystemHeaderBuffer;
  AlignedBuffer Ring;
  uint32_t RingFill = 0;
  std::vector<PositionList> Positions;
  std::vector<std::unique_ptr<ThumbnailQueue>> Thumbnails;
  std::vector<EsDescriptor> VideoDescs, AudioDescs;
  PsMultiplexer *Core = nullptr;
  uint32_t CpuFeatures = 0;
  std::vector<std::unique_ptr<VideoStream>> Video;
  std::vector<std::unique_ptr<AudioStream>> Audio;
  ULONGLONG ByteCount = 0;
  DWORD VideoCount = 0, AudioCount = 0;  // streams Setup made
  DWORD FirstVideoType = 0;

  DWORD setup(PsmuxSetup &S);
  DWORD systemHeader(PsmuxMuxData &Out);
  DWORD muxData(PsmuxMuxData &Out);
};

// Marks a core code in the top byte and keeps the lower bits: 0x10003 becomes 0x03010003. Zero
// would turn into an error too, so callers test for failure first.
static DWORD fromCore(DWORD Word) { return Word | 0x03000000u; }

DWORD PsmuxEncoder::setup(PsmuxSetup &S) {
  // Only the pointer is kept, and systemHeader reads type and rate through it later, so the
  // caller's structure must still exist then. It is set before the checks, and the setup export
  // refuses a handle that has it, so a failed set-up cannot be retried on the same handle.
  Setup = &S;
  switch (S.dwMuxType) {
  case PSMUX_TYPE_VIDEOCD: Mux = {1, 2324, 360000, 1, 0, 0, 0}; break;
  case PSMUX_TYPE_MPEG1_SYSTEM: Mux = {1, 2048, 0, 1, 0, 0, 0}; break;
  case PSMUX_TYPE_MPEG2_PROGRAM: Mux = {0, 2048, 0, 1, 0, 0, 0}; break;
  case PSMUX_TYPE_DVD: Mux = {0, 2048, 0, 0, 0, 0, 0}; break;
  default: return PSMUX_E_MUX_TYPE;
  }
  if (const DWORD E = iMp2PsEncSetParam(Core, &Mux))
    return fromCore(E);
  const bool VideoCd = S.dwMuxType == PSMUX_TYPE_VIDEOCD;
  // Sixteen is what the low four bits of a stream id can number. One more would run out of the
  // range: 0xE0 | 16 is 0xF0.
  if ((S.dwVideoCount && !S.ppVideoParam) || (S.dwAudioCount && !S.ppAudioParam) || S.dwVideoCount > 16 ||
      S.dwAudioCount > 16)
    return fromCore(PSMUX_CORE_BAD_PARAMETER);

  try {
    VideoDescs.resize(S.dwVideoCount);
    AudioDescs.resize(S.dwAudioCount);
  } catch (const std::bad_alloc &) {
    return PSMUX_E_NO_MEMORY;
  }

  // Audio streams first: ids 0xC0 on.
  for (DWORD J = 0; J < S.dwAudioCount; ++J) {
    const PsmuxAudioParam *A = S.ppAudioParam[J];
    // Only 16-bit PCM in one or two channels is taken as input.
    if (!A || A->dwBitsPerSample != 16 || A->dwChannels < 1 || A->dwChannels > 2)
      return PSMUX_E_AUDIO_DESCRIPTION;
    std::unique_ptr<AudioStream> Stream(new (std::nothrow) AudioStream);
    if (!Stream)
      return PSMUX_E_AUDIO_DESCRIPTION;
    EsDescriptor &D = AudioDescs[J];
    D = {};
    D.dwKind = ES_KIND_AUDIO;
    D.dwDecodingDelay = AudioDelay;
    D.dwTrailingZeros = VideoCd ? 20 : 0;
    D.dwVcdPacket = VideoCd ? 1 : 0;
    D.dwStreamId = 0xC0 | J;
    D.dwStdMode = 1;
    D.dwStdScale = 0;
    D.dwStdSize = 32;
    D.dwRateOrPeriod = A->dwBitRate;
    D.pChannel = &Stream->Channel;
    if (const DWORD E = iMp2PsEncCreateEStream(Core, &D))
      return fromCore(E);
    Stream->Report = D.pReport;
    Audio.push_back(std::move(Stream));
    AudioCount = J + 1;
  }

  for (DWORD I = 0; I < S.dwVideoCount; ++I) {
    const PsmuxVideoParam *V = S.ppVideoParam[I];
    if (!V || V->dwVideoType == PSMUX_VIDEO_OWN_SETTINGS || V->dwVideoType > PSMUX_VIDEO_MPEG1_DVD)
      return PSMUX_E_VIDEO_DESCRIPTION;
    std::unique_ptr<VideoStream> Stream(new (std::nothrow) VideoStream);
    if (!Stream)
      return PSMUX_E_VIDEO_DESCRIPTION;
    const bool Mpeg1 = isMpeg1Video(V->dwVideoType);
    EsDescriptor &D = VideoDescs[I];
    D = {};
    D.dwKind = ES_KIND_VIDEO;
    D.dwDecodingDelay = VideoDelay;
    D.dwBreakMask = (V->dwVideoType == PSMUX_VIDEO_DVD_INTERLACED || V->dwVideoType == PSMUX_VIDEO_DVD_PROGRESSIVE ||
                     V->dwVideoType == PSMUX_VIDEO_MPEG1_DVD)
                        ? DWORD(ES_BREAK_BEFORE_HEADERS)
                        : 0u;
    D.dwVcdPacket = V->dwVideoType == PSMUX_VIDEO_MPEG1_VIDEOCD ? 1 : 0;
    D.dwStreamId = 0xE0 | I;
    D.dwStdMode = 1;
    D.dwStdScale = 1;
    // systemHeader announces the same 46 or 232, picked by the first video stream's type, so a
    // change here needs one there.
    D.dwStdSize = Mpeg1 ? 46 : 232;
    D.dwParserKind = Mpeg1 ? ES_PARSER_MPEG1_VIDEO : ES_PARSER_MPEG2_VIDEO;
    // Code 3 gives 1080000 ticks, which is 27000000 / 25. Codes from 9 up would read past the
    // table and get 0 instead, as code 0 does.
    D.dwRateOrPeriod = V->dwFrameRateCode < 9 ? FramePeriodTicks[V->dwFrameRateCode] : 0;
    D.dwVideoBitRate = V->dwBitRate;
    D.pChannel = &Stream->Channel;
    if (const DWORD E = iMp2PsEncCreateEStream(Core, &D))
      return fromCore(E);
    Stream->Report = D.pReport;
    Video.push_back(std::move(Stream));
    VideoCount = I + 1;
    if (I == 0)
      FirstVideoType = V->dwVideoType;
  }

  // Holds the largest latency among the video encoders. Audio makeBuffers takes it, so the video
  // loop must finish before the audio loop starts.
  uint32_t LatencyMs = 0;
  for (DWORD I = 0; I < VideoCount; ++I) {
    VideoStream &V = *Video[I];
    if (const DWORD E = V.open(CpuFeatures))
      return E;
    if (const DWORD E = V.setParameters(*S.ppVideoParam[I]))
      return E;
    if (const DWORD E = V.makeBuffers())
      return E;
    LatencyMs = std::max(LatencyMs, V.latencyMs());
  }
  for (DWORD J = 0; J < AudioCount; ++J) {
    AudioStream &A = *Audio[J];
    if (const DWORD E = A.open(CpuFeatures))
      return E;
    if (const DWORD E = A.setParameters(*S.ppAudioParam[J]))
      return E;
    if (const DWORD E = A.makeBuffers(LatencyMs))
      return E;
  }

  // The streams must exist before the core is asked for its minimum. Two video streams add 196608
  // bit/s to it. A lower request is raised in the caller's structure, not refused.
  const DWORD Minimum = iMp2PsEncGetMinMuxRate(Core) + VideoHeadroom * VideoCount;
  if (S.dwMuxRate < Minimum)
    S.dwMuxRate = Minimum;
  if (const DWORD E = iMp2PsEncSetMuxRate(Core, S.dwMuxRate))
    return fromCore(E);
  // Read back so that the buffer sizes below and the bound in systemHeader use the rate the core
  // holds, not the one asked for.
  S.dwMuxRate = iMp2PsEncGetMuxRate(Core);

  try {
    const size_t Streams = VideoCd ? size_t(VideoCount) + AudioCount : 1;
    SystemHeaderBuffer.assign(std::max<size_t>(S.dwMuxRate / 8, Streams * Mux.dwPackSize), 0);
    Positions.resize(VideoCount);
    Thumbnails.resize(VideoCount);
    for (DWORD I = 0; I < VideoCount; ++I) {
      const PsmuxVideoParam &V = *S.ppVideoParam[I];
      if (V.lThumbnailMode != PSMUX_THUMBNAILS_ON || !V.pThumbDesc)
        continue;
      const PsmuxThumbDesc &T = *V.pThumbDesc;
      auto Q = std::make_unique<ThumbnailQueue>();
      // The 12-bit format takes one and a half bytes a pixel, rounded up: 160 x 120 needs 28800
      // bytes. The other case takes three bytes a pixel plus one, 57601 for the same size.
      Q->SlotSize = T.dwFormat == PSMUX_THUMB_FORMAT_RGB12 ? (T.dwWidth * T.dwHeight * 3 + 1) / 2
                                                           : T.dwWidth * T.dwHeight * 3 + 1;
      Q->Storage.assign(size_t(Q->SlotSize) * ListCapacity, 0);
      for (uint32_t K = 0; K < ListCapacity; ++K)
        Q->Slots[K] = Q->Storage.data() + size_t(K) * Q->SlotSize;
      Thumbnails[I] = std::move(Q);
    }
    SystemHeaders.resize(VideoCd ? Streams : 1);
  } catch (const std::bad_alloc &) {
    return PSMUX_E_NO_MEMORY;
  }
  // A block of 2048 bytes is 16384 bits, so the shift counts the whole blocks in a second of
  // output: 10000000 bit/s gives 610, plus one, or 1251328 bytes. Ring is allocated last, so the
  // export that fetches data can test it to know that set-up went through.
  if (!Ring.allocate((size_t(S.dwMuxRate >> 14) + 1) * 2048))
    return PSMUX_E_NO_MEMORY;
  return 0;
}

// The stream's opening bytes: one system header for all streams in a pack,
// or for VideoCD one sector per stream, each with a header for it alone.
DWORD PsmuxEncoder::systemHeader(PsmuxMuxData &Out) {
  const bool VideoCd = Setup->dwMuxType == PSMUX_TYPE_VIDEOCD;
  // The header states its bound in units of 50 bytes a second, that is 400 bit/s: 10080000 becomes
  // 25200.
  const DWORD RateBound = Setup->dwMuxRate / 400;
  auto base = [&](SystemHeaderParam &P, DWORD Audio, DWORD Video) {
    P = {};
    P.dwRateBound = RateBound;
    P.dwAudioBound = Audio;
    P.dwFixed = Mux.dwPaddingPacks;
    P.dwCsps = 0;
    P.dwAudioLock = P.dwVideoLock = 1;
    P.dwVideoBound = Video;
    P.dwPacketRateRestriction = 1;
  };
  uint8_t Header[12 + 3 * SYSTEM_HEADER_MAX_ENTRIES];
  DWORD Length = 0, Total = 0;
  // Encodes one header and wraps it in a pack of its own at offset Total. The offset moves on by
  // the full pack size, though the header is shorter, and only after success.
  auto pack = [&](SystemHeaderParam &P, DWORD Zeros) -> DWORD {
    if (const DWORD E = iMp2PsEncSystemHeaderEncode(Core, &P, Header, &Length))
      return fromCore(E);
    if (Total + Mux.dwPackSize > SystemHeaderBuffer.size())
      return PSMUX_E_NO_MEMORY;
    if (const DWORD E = iMp2PsEncPackRawData(Core, Header, Length, Zeros, SystemHeaderBuffer.data() + Total))
      return fromCore(E);
    Total += Mux.dwPackSize;
    return 0;
  };
  if (VideoCd) {
    size_t K = 0;
    // K carries on into the audio loop, so the headers fill the VideoCount + AudioCount slots from
    // setup, video first.
    for (DWORD I = 0; I < VideoCount; ++I, ++K) {
      SystemHeaderParam &P = SystemHeaders[K];
      base(P, 0, 1);
      P.aEntries[0] = {0xE0 | I, 1, isMpeg1Video(FirstVideoType) ? 46u : 232u};
      if (const DWORD E = pack(P, 0))
        return E;
    }
    for (DWORD J = 0; J < AudioCount; ++J, ++K) {
      SystemHeaderParam &P = SystemHeaders[K];
      base(P, 1, 0);
      P.aEntries[0] = {0xC0 | J, 0, 32};
      if (const DWORD E = pack(P, 20))
        return E;
    }
  } else {
    SystemHeaderParam &P = SystemHeaders[0];
    base(P, AudioCount, VideoCount);
    size_t N = 0;
    // 0xB8 and 0xB9 are the MPEG ids for all audio and all video streams together, so one entry
    // per kind is enough. A kind without streams gets none.
    if (AudioCount)
      P.aEntries[N++] = {0xB8, 0, 32};
    if (VideoCount)
      P.aEntries[N++] = {0xB9, 1, isMpeg1Video(FirstVideoType) ? 46u : 232u};
    if (const DWORD E = pack(P, 0))
      return E;
  }
  Out.pbData = SystemHeaderBuffer.data();
  Out.dwLength = Total;
  // The header counts towards the stream offset, so it has to be fetched before the first muxData
  // call if positions are to be measured from its first byte.
  ByteCount += Total;
  return 0;
}

// Makes packs until the core has no more or the ring is nearly full. Out covers everything in the
// ring since the last flush, so a second call without a flush hands out the earlier bytes again. A
// final status of PSMUX_STATUS_MORE means the ring ran short: flush and call again.
DWORD PsmuxEncoder::muxData(PsmuxMuxData &Out) {
  DWORD Result = 0;
  DWORD Status = PSMUX_STATUS_MORE;
  while (Status == PSMUX_STATUS_MORE) {
    // The core writes straight into the ring, so room for a whole pack must be there beforehand;
    // the largest pack set up here is 2324 bytes.
    if (Ring.size() - RingFill < 4096)
      break;
    DWORD Length = 0;
    MuxPackReport Report{};
    const DWORD E = iMp2PsEncPackEncode(Core, Ring.data() + RingFill, &Length, &Report);
    // A 2 in bits 16 to 23 is not fatal: the code is kept in Result and packing goes on. With
    // 0x20005 the caller still gets data, and 0x03020005 as the return value. Other errors leave
    // at once with Out untouched.
    if (E && ((E >> 16) & 0xFF) != 2)
      return fromCore(E);
    if (E)
      Result = fromCore(E);
    Status = iMp2PsEncGetStatus(Core);
    if (Length) {
      LastReport = Report;
      if (Report.dwFlaggedUnits && (Report.dwStreamId & 0xF0) == 0xE0) {
        const DWORD Index = Report.dwStreamId & ~0xE0u;
        if (Index >= VideoCount)
          return PSMUX_E_STREAM_INDEX;
        PositionList &L = Positions[Index];
        // ByteCount has not been advanced yet, so this is the offset at which the pack starts.
        // Once the list is full, further positions are dropped until a flush.
        if (L.Count < ListCapacity)
          L.Positions[L.Count++] = ByteCount;
        VideoStream &V = *Video[Index];
        ThumbnailQueue *Q = Thumbnails[Index].get();
        if (Q && Q->Count < ListCapacity && V.thumbnailsOn()) {
          // Taking the smaller size keeps an image larger than its slot from spilling into the
          // next one.
          std::memcpy(Q->Slots[Q->Count], V.currentThumbnail(), std::min(Q->SlotSize, V.thumbnailBytes()));
          ++Q->Count;
        }
      }
      RingFill += Length;
      ByteCount += Length;
    }
    // Each round visits all streams, not just the one in the pack. Those the pack did not carry
    // are given 0, and so are all of them when no pack was made.
    for (DWORD I = 0; I < VideoCount; ++I) {
      const bool Carried = Length && Report.dwStreamId == (0xE0 | I);
      if (const DWORD E2 = Video[I]->giveBack(Carried ? Report.dwFlaggedUnits : 0))
        return E2;
    }
    for (DWORD J = 0; J < AudioCount; ++J)
      if (const DWORD E2 = Audio[J]->giveBack())
        return E2;
  }
  Out = {};
  if (RingFill) {
    Out.pbData = Ring.data();
    Out.dwLength = RingFill;
  }
  Out.dwStatus = Status;
  return Result;
}

// ------------------------------------------------------------------ exports

TAVISK_EXPORT DWORD dwCorvaneMpegEncInitPSQvx(PsmuxEncoder **ppHandle) {
  if (!ppHandle)
    return PSMUX_E_NO_MEMORY;
  *ppHandle = new (std::nothrow) PsmuxEncoder;
  if (!*ppHandle)
    return PSMUX_E_NO_MEMORY;
  PsmuxEncoder &P = **ppHandle;
  P.CpuFeatures = detectCpuFeatures();
  // The handle is already set here, so after a failed start the object is still the caller's to
  // release through the exit export.
  if (const DWORD E = iMp2PsEncInit(&P.Core))
    return fromCore(E);
  return 0;
}

TAVISK_EXPORT DWORD dwCorvaneMpegEncSetupPSQvx(PsmuxSetup *pSetup, PsmuxEncoder *pHandle) {
  // One set-up per encoder: a second one would add its streams to the first's.
  if (!pSetup || !pHandle || !pHandle->Core || pHandle->Setup)
    return fromCore(PSMUX_CORE_BAD_PARAMETER);
  return pHandle->setup(*pSetup);
}

TAVISK_EXPORT DWORD dwCorvaneMpegEncGetSystemHeaderPSQvx(PsmuxMuxData *pOut, PsmuxEncoder *pHandle) {
  if (!pOut || !pHandle || !pHandle->Setup || pHandle->SystemHeaders.empty())
    return fromCore(PSMUX_CORE_BAD_PARAMETER);
  return pHandle->systemHeader(*pOut);
}

TAVISK_EXPORT DWORD dwCorvaneMpegEncPutVideoDataPSQvx(const PsmuxVideoData *pData, PsmuxEncoder *pHandle) {
  if (!pHandle || pHandle->VideoCount == 0)
    return 0;
  if (!pData || pData->dwStreamIndex >= pHandle->VideoCount)
    return PSMUX_E_STREAM_INDEX;
  return pHandle->Video[pData->dwStreamIndex]->putPicture(*pData);
}

TAVISK_EXPORT DWORD dwCorvaneMpegEncPutAudioDataPSQvx(const PsmuxAudioData *pData, PsmuxEncoder *pHandle) {
  if (!pHandle || pHandle->AudioCount == 0)
    return 0;
  if (!pData || pData->dwStreamIndex >= pHandle->AudioCount)
    return PSMUX_E_STREAM_INDEX;
  return pHandle->Audio[pData->dwStreamIndex]->putSamples(*pData);
}

TAVISK_EXPORT DWORD dwCorvaneMpegEncGetMuxDataPSQvx(PsmuxMuxData *pOut, PsmuxEncoder *pHandle) {
  if (!pOut || !pHandle || !pHandle->Ring)
    return fromCore(PSMUX_CORE_BAD_PARAMETER);
  return pHandle->muxData(*pOut);
}

TAVISK_EXPORT DWORD dwCorvaneMpegEncGetLastMuxDataPSQvx(PsmuxMuxData *pOut, PsmuxEncoder *pHandle) {
  if (!pOut || !pHandle || !pHandle->Setup || !pHandle->Ring)
    return fromCore(PSMUX_CORE_BAD_PARAMETER);
  // VideoCD output gets no end code, and pOut is left as the caller had it.
  if (pHandle->Setup->dwMuxType == PSMUX_TYPE_VIDEOCD)
    return 0;
  PsmuxEncoder &P = *pHandle;
  if (P.Ring.size() - P.RingFill < 4)
    return fromCore(0x10003);  // the program end code could not be written
  iMp2PsEncEndCodeEncode(P.Core, P.Ring.data() + P.RingFill);
  P.RingFill += 4;
  // Like muxData, this returns the ring from its start. After a flush that is the four end-code
  // bytes alone; otherwise the packs already handed out come again in front of them.
  pOut->pbData = P.Ring.data();
  pOut->dwLength = P.RingFill;
  P.ByteCount += P.RingFill;
  return 0;
}

TAVISK_EXPORT DWORD dwCorvaneMpegEncFlusMuxDataPSQvx(PsmuxEncoder *pHandle) {
  if (!pHandle)
    return 0;
  // Only the fill counts are reset, and ByteCount runs on. The next packs overwrite the memory
  // handed out earlier, so the caller must have copied data, positions and thumbnails by now.
  pHandle->RingFill = 0;
  for (PositionList &L : pHandle->Positions)
    L.Count = 0;
  for (auto &Q : pHandle->Thumbnails)
    if (Q)
      Q->Count = 0;
  return 0;
}

TAVISK_EXPORT void vCorvaneMpegEncExitPSQvx(PsmuxEncoder **ppHandle) {
  if (!ppHandle || !*ppHandle)
    return;
  PsmuxEncoder *P = *ppHandle;
  P->Positions.clear();
  P->Thumbnails.clear();
  // The core goes before the streams, because the descriptors it was given point at each stream's
  // Channel.
  iMp2PsEncExit(&P->Core);
  P->Video.clear();  // each encoder finalised and exited
  P->Audio.clear();  // each audio encoder closed
  delete P;
  *ppHandle = nullptr;
}

TAVISK_EXPORT DWORD dwCorvaneMpegEncGetInfoPSQvx(PsmuxInfo *pInfo, PsmuxEncoder *pHandle) {
  if (!pInfo || !pHandle || pInfo->dwVideoIndex >= pHandle->VideoCount)
    return PSMUX_E_STREAM_INDEX;
  const DWORD I = pInfo->dwVideoIndex;
  pInfo->ppThumbnails = nullptr;
  pInfo->dwThumbnailCount = 0;
  pInfo->pPositions = nullptr;
  pInfo->dwPositionCount = 0;
  ThumbnailQueue *Q = pHandle->Thumbnails[I].get();
  if (Q && Q->Count) {
    // These pointers lead into the encoder's own arrays, so they have to be used before the next
    // flush and never after exit.
    pInfo->ppThumbnails = Q->Slots;
    pInfo->dwThumbnailCount = Q->Count;
  }
  PositionList &L = pHandle->Positions[I];
  if (L.Count) {
    pInfo->pPositions = L.Positions;
    pInfo->dwPositionCount = L.Count;
  }
  return 0;
}
