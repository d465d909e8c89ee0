// Fuzz target for the multiplexer core's parsers and packet writers. The
// first byte picks the stream kind and the pack format; the rest is coded
// bytes, cut at each "PSMX" marker into the blocks appended between pack
// calls (the last block ends the stream). Work per input is capped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/psmux/psmux_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1 || Size > (1 << 16))
    return 0;
  // Kind is taken from all the bits above the lowest, so it changes along with the options that
  // share those bits: 0x09 gives MPEG-1, VideoCD and, from 4 % 3 = 1, MPEG-1 video.
  const uint8_t Select = Data[0];
  const bool Mpeg1 = Select & 1;
  const int Kind = (Select >> 1) % 3;  // 0 audio, 1 MPEG-1 video, 2 MPEG-2 video
  const bool VideoCd = Mpeg1 && (Select & 8);

  std::vector<std::vector<uint8_t>> Blocks(1);
  for (size_t I = 1; I < Size; ++I) {
    if (I + 4 <= Size && std::memcmp(Data + I, "PSMX", 4) == 0) {
      Blocks.emplace_back();
      // With the loop's own increment this skips the four marker bytes; adjacent markers leave an
      // empty block.
      I += 3;
      continue;
    }
    Blocks.back().push_back(Data[I]);
  }

  PsMultiplexer *Core = nullptr;
  if (iMp2PsEncInit(&Core))
    return 0;
  const MuxParam Param = {Mpeg1 ? 1u : 0u, VideoCd ? 2324u : 2048u, VideoCd ? 360000u : 0u, (Select & 16) ? 0u : 1u,
                          0, 0, 0};
  // The blocks together hold fewer than Size bytes, so appending cannot run past the end even if
  // the core consumes nothing.
  std::vector<uint8_t> Buffer(Size + 64), Flags(Size + 64, 0);
  EsChannel Channel{};
  Channel.pBuffer = Channel.pParserBuffer = Buffer.data();
  Channel.pFlags = Flags.data();
  EsDescriptor D{};
  D.dwKind = Kind == 0 ? ES_KIND_AUDIO : ES_KIND_VIDEO;
  D.dwDecodingDelay = Kind == 0 ? 16200000 : 24300000;
  D.dwStreamId = Kind == 0 ? 0xC0 : 0xE0;
  D.dwTrailingZeros = VideoCd && Kind == 0 ? 20 : 0;
  D.dwVcdPacket = VideoCd ? 1 : 0;
  D.dwBreakMask = (Select & 32) && Kind ? DWORD(ES_BREAK_BEFORE_HEADERS) : 0u;
  // The remainder keeps the mode at 0 to 2, as the core refuses 3.
  D.dwStdMode = (Select >> 6) % 3;
  D.dwStdScale = Kind ? 1 : 0;
  D.dwStdSize = Kind == 0 ? 32 : Kind == 1 ? 46 : 232;
  D.dwParserKind = Kind == 0 ? 0u : Kind == 1 ? DWORD(ES_PARSER_MPEG1_VIDEO) : DWORD(ES_PARSER_MPEG2_VIDEO);
  D.dwRateOrPeriod = Kind == 0 ? 224000 : 1001000;
  D.dwVideoBitRate = 4000000;
  D.pChannel = &Channel;
  if (iMp2PsEncSetParam(Core, &Param) == 0 && iMp2PsEncCreateEStream(Core, &D) == 0 &&
      iMp2PsEncSetMuxRate(Core, VideoCd ? 2000000 : 6000000) == 0) {
    std::vector<uint8_t> Pack(2324);
    // Shared by all blocks, so it bounds the pack calls of the whole input.
    int Budget = 4000;
    for (size_t B = 0; B < Blocks.size() && Budget > 0; ++B) {
      const std::vector<uint8_t> &Block = Blocks[B];
      if (!Block.empty())
        std::memcpy(Buffer.data() + Channel.dwBytes, Block.data(), Block.size());
      Channel.dwBytes += uint32_t(Block.size());
      Channel.dwPending += uint32_t(Block.size());
      for (size_t F = 0; F < Block.size() / 64 && Channel.dwFlagCount < Flags.size(); ++F)
        Flags[Channel.dwFlagCount++] = uint8_t(F & 1);
      if (B + 1 == Blocks.size())
        Channel.dwEnd = Channel.dwFlagsEnd = 1;
      for (; Budget > 0; --Budget) {
        DWORD Length = 0;
        MuxPackReport Report{};
        const DWORD R = iMp2PsEncPackEncode(Core, Pack.data(), &Length, &Report);
        EsConsumptionReport &C = *D.pReport;
        // What the core consumed is moved out after every call, a failed one too, so that
        // Channel.dwBytes is again the place where the next block is appended. Clearing the report
        // afterwards keeps the same bytes from being removed twice.
        std::memmove(Buffer.data(), Buffer.data() + C.dwBytesSent, Channel.dwBytes - C.dwBytesSent);
        Channel.dwBytes -= C.dwBytesSent;
        std::memmove(Flags.data(), Flags.data() + C.dwFlagsTakenIn, Channel.dwFlagCount - C.dwFlagsTakenIn);
        Channel.dwFlagCount -= C.dwFlagsTakenIn;
        C = {};
        // A failure or a status other than PSMUX_STATUS_MORE ends the calls for this block only;
        // the next block is still appended and tried.
        if (R || iMp2PsEncGetStatus(Core) != PSMUX_STATUS_MORE)
          break;
      }
    }
  }
  iMp2PsEncExit(&Core);
  return 0;
}
