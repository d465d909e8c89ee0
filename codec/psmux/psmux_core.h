// The lower exports of psmux: thin entries into the program stream
// multiplexer core. Only psmux itself calls them; they are exported so that
// the core can be driven and checked on its own.
//
// The core turns the coded bytes of up to 32 elementary streams into packs of
// a fixed size (MPEG-1 system stream, MPEG-2 program stream, VideoCD sectors,
// DVD packs). Every call returns 0 or, on failure, the core's last error: a
// result word with severity 1 in bits 16-23 and the code in bits 0-15.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

// Error words kept as the core's last error.
enum : DWORD {
  PSMUX_CORE_NO_OBJECT = 0x10001,      // out of memory, or an object could not be made
  PSMUX_CORE_BAD_PARAMETER = 0x10002,  // a parameter out of range
  PSMUX_CORE_TAKE_IN_FAILED = 0x10003, // coded bytes that do not parse, or a ring overflow
  PSMUX_CORE_RELEASE_FAILED = 0x10007, // the decoder buffer model would under- or overflow
  PSMUX_CORE_INTERNAL = 0x1FFFF,
};

// Status of the core after a pack call.
enum : DWORD {
  PSMUX_STATUS_MORE = 0,     // more packs could follow
  PSMUX_STATUS_STARVED = 1,  // a stream that has not ended waits for input
  PSMUX_STATUS_ENDED = 2,    // every stream has ended
};

// Pack format and timing (validated by iMp2PsEncSetParam).
struct MuxParam {
  DWORD dwMpeg1;          //  0: 1 MPEG-1 packs, 0 MPEG-2 packs
  DWORD dwPackSize;       //  4: bytes per pack, above 0 (2324 VideoCD, else 2048)
  DWORD dwPackStep;       //  8: fixed 27 MHz ticks per pack, 0 = derived from the mux rate
  DWORD dwPaddingPacks;   // 12: 1 writes a padding pack when no stream may send
  DWORD dwStartScrHigh;   // 16: start SCR bits 32-30
  DWORD dwStartScrLow;    // 20: start SCR bits 29-0
  DWORD dwStartScrExt;    // 24: start SCR extension (0-299)
};
static_assert(sizeof(MuxParam) == 28);

// What the core consumed of one stream since the stream last gave it back.
// The core adds; the stream object removes what was reported and zeroes the
// counts (so the first unsent byte always sits at offset dwBytesSent).
struct EsConsumptionReport {
  DWORD dwBytesSent;     // payload bytes written into packs
  DWORD dwBytesTakenIn;  // appended bytes the parser has taken in
  DWORD dwFlagsTakenIn;  // access-unit flags the parser has taken in
};
static_assert(sizeof(EsConsumptionReport) == 12);

// The hand-over between a stream object and the core. The stream appends
// coded bytes (dwBytes and dwPending grow) and flags; the core parses the
// pending bytes, sends bytes from the front and reports both.
struct EsChannel {
  BYTE *pBuffer;        //  0: coded bytes, first unsent byte at report.dwBytesSent
  DWORD dwBytes;        //  8: bytes in the buffer
  DWORD dwTotal;        // 12: running total of bytes appended
  BYTE *pParserBuffer;  // 16: the same buffer, for the parser
  DWORD dwPending;      // 24: bytes appended that the parser has not taken in
  DWORD dwEnd;          // 28: set with the stream's last bytes
  BYTE *pFlags;         // 32: one flag per picture (1: it wrote a thumbnail), or null
  DWORD dwFlagCount;    // 40: flags in the array
  DWORD dwFlagsEnd;     // 44: set with the last flag
};
static_assert(sizeof(EsChannel) == 48 && offsetof(EsChannel, pFlags) == 32);

enum : DWORD { ES_KIND_VIDEO = 2, ES_KIND_AUDIO = 3 };
enum : DWORD { ES_PARSER_MPEG1_VIDEO = 256, ES_PARSER_MPEG2_VIDEO = 529 };
enum : DWORD { ES_BREAK_BEFORE_HEADERS = 16 };

// One elementary stream, as given to iMp2PsEncCreateEStream.
struct EsDescriptor {
  DWORD dwKind;             //  0: ES_KIND_AUDIO or ES_KIND_VIDEO
  DWORD dwTimeOffset;       //  4: ticks added to the stream's start time
  DWORD dwDecodingDelay;    //  8: ticks, 1 to 27000000
  DWORD dwBreakMask;        // 12: 0 or ES_BREAK_BEFORE_HEADERS
  DWORD dwTrailingZeros;    // 16: zero bytes closing each pack of this stream, 0 or 20
  DWORD dwVcdPacket;        // 20: 1 VideoCD packet rules (end code after the last packet)
  DWORD dwStreamId;         // 24: 0xC0-0xDF audio, 0xE0-0xEF video
  DWORD dwScrambling;       // 28: PES_scrambling_control (2 bits)
  DWORD dwPriority;         // 32
  DWORD dwDataAlignment;    // 36
  DWORD dwCopyright;        // 40
  DWORD dwOriginal;         // 44
  DWORD dwStdMode;          // 48: STD buffer field 0 never, 1 first packet, 2 every packet
  DWORD dwStdScale;         // 52: 0 units of 128 bytes, 1 units of 1024 bytes
  DWORD dwStdSize;          // 56: 13-bit buffer size in those units
  DWORD dwParserKind;       // 60: ES_PARSER_* for video, 0 for audio
  DWORD dwRateOrPeriod;     // 64: audio bit rate in bit/s; video frame period in ticks
  DWORD dwVideoBitRate;     // 68: video bit rate in bit/s
  DWORD dwReserved[3];      // 72
  EsChannel *pChannel;      // 88: must not be null
  EsConsumptionReport *pReport;  // 96: out, the stream's consumption report
};
static_assert(sizeof(EsDescriptor) == 104 && offsetof(EsDescriptor, pChannel) == 88);

struct SystemHeaderEntry {
  DWORD dwStreamId;  // 0 ends the list
  DWORD dwScale;
  DWORD dwSize;
};

enum : size_t { SYSTEM_HEADER_MAX_ENTRIES = 96 };

struct SystemHeaderParam {
  DWORD dwRateBound;
  DWORD dwAudioBound;
  DWORD dwFixed;
  DWORD dwCsps;
  DWORD dwAudioLock;
  DWORD dwVideoLock;
  DWORD dwVideoBound;
  DWORD dwPacketRateRestriction;
  SystemHeaderEntry aEntries[SYSTEM_HEADER_MAX_ENTRIES + 1];
};

// What the last pack carried.
struct MuxPackReport {
  DWORD dwStreamId;      // 0 for a padding pack
  DWORD dwFlaggedUnits;  // flagged access units (pictures that wrote a thumbnail) starting in it
};

struct PsMultiplexer;  // the core behind the handle

TAVISK_EXPORT DWORD iMp2PsEncInit(PsMultiplexer **ppCore);
TAVISK_EXPORT DWORD iMp2PsEncSetParam(PsMultiplexer *pCore, const MuxParam *pParam);
TAVISK_EXPORT DWORD iMp2PsEncCreateEStream(PsMultiplexer *pCore, EsDescriptor *pDesc);
TAVISK_EXPORT DWORD iMp2PsEncGetMinMuxRate(PsMultiplexer *pCore);
TAVISK_EXPORT DWORD iMp2PsEncSetMuxRate(PsMultiplexer *pCore, DWORD dwRate);
TAVISK_EXPORT DWORD iMp2PsEncGetMuxRate(PsMultiplexer *pCore);
TAVISK_EXPORT DWORD iMp2PsEncSystemHeaderEncode(PsMultiplexer *pCore, const SystemHeaderParam *pParam,
                                                BYTE *pOut, DWORD *pdwLength);
TAVISK_EXPORT DWORD iMp2PsEncPackRawData(PsMultiplexer *pCore, const BYTE *pData, DWORD dwLength,
                                         DWORD dwTrailingZeros, BYTE *pOut);
TAVISK_EXPORT DWORD iMp2PsEncPackEncode(PsMultiplexer *pCore, BYTE *pOut, DWORD *pdwLength,
                                        MuxPackReport *pReport);
TAVISK_EXPORT DWORD iMp2PsEncGetStatus(PsMultiplexer *pCore);
TAVISK_EXPORT DWORD iMp2PsEncEndCodeEncode(PsMultiplexer *pCore, BYTE *pOut);
TAVISK_EXPORT DWORD iMp2PsEncExit(PsMultiplexer **ppCore);
