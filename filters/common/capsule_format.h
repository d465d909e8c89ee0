// The capsule's index data and the samples the recording filters pass each
// other: the 328-byte CapsuleHeader with magic "SSix", then one 7220-byte
// CapsuleIndexRecord per index thumbnail (each with its 80x60 picture of
// 12-bit pixels); the four-byte tag at the start of every sample the encode
// filter hands the capsule writer; and the live mapping the writer fills
// instead of a capsule. Every other component that reads or writes these
// bytes (the database, the network server, the players) takes the sizes
// from here. All numbers are little-endian.
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

struct PsmuxSetup;

namespace tavisk::capsule {

static_assert(std::endian::native == std::endian::little, "the records are read and written in place");

inline constexpr size_t HeaderSize = 328;
inline constexpr size_t RecordHeadSize = 16;
inline constexpr size_t RecordBodySize = 7204;
inline constexpr size_t RecordSize = RecordHeadSize + RecordBodySize; // 7220
inline constexpr char Magic[4] = {'S', 'S', 'i', 'x'};

inline constexpr size_t ThumbnailWidth = 80;
inline constexpr size_t ThumbnailHeight = 60;
// 12 bits a pixel; a row is a whole number of 32-bit words.
inline constexpr size_t ThumbnailRowBytes = (ThumbnailWidth * 12 + 31) / 32 * 4; // 120
inline constexpr size_t ThumbnailSize = ThumbnailRowBytes * ThumbnailHeight;     // 7200
inline constexpr size_t ThumbnailOffset = 20;
inline constexpr size_t ThumbnailRgbSize = ThumbnailWidth * ThumbnailHeight * 3;

// Offsets that readers outside the filters use without the struct.
inline constexpr size_t HeaderRecordCountOffset = 16;
inline constexpr size_t HeaderUidLengthOffset = 68;
inline constexpr size_t HeaderUidOffset = 69;
inline constexpr size_t HeaderUidLength = 36;
inline constexpr size_t RecordPositionOffset = 8;

// The movie position of a record keeps bits 0-39 only.
inline constexpr uint64_t MaxRecordPosition = (uint64_t(1) << 40) - 1;

#pragma pack(push, 1)
struct CapsuleHeader {
  char Magic[4];             //   0: "SSix"
  uint32_t HeaderSize;       //   4: 328
  uint8_t Reserved8;         //   8: 0
  uint8_t Reserved9;         //   9: 0
  uint16_t RecordHeadSize;   //  10: 16
  uint16_t RecordBodySize;   //  12: 7204
  uint16_t Reserved14;       //  14: 0
  uint32_t RecordCount;      //  16: records appended since the capsule was opened for writing
  uint32_t RecordCount2;     //  20: the same again
  uint32_t Reserved24;       //  24: 0
  uint32_t RecordCount3;     //  28: and a third time
  uint16_t StartYear;        //  32: recording start, UTC
  uint8_t StartMonth;        //  34
  uint8_t StartDay;          //  35
  uint32_t StartSecondOfDay; //  36: hour x 3600 + minute x 60 + second
  uint8_t SsxQuality;        //  40: index-file quality code
  uint8_t Reserved41;        //  41: 0
  uint8_t Byte42;            //  42: always 4
  uint8_t Reserved43;        //  43: 0
  uint32_t Reserved44;       //  44: 0
  uint16_t Width;            //  48: first video stream's coded width
  uint16_t Height;           //  50: and height
  uint32_t MuxRate;          //  52: bit/s in use
  uint32_t VideoBitRate;     //  56: bit/s
  uint32_t AudioBitRate;     //  60: bit/s
  uint8_t AudioNot44100;     //  64: 0 for 44100 Hz, 1 for any other output rate
  uint8_t AudioMode;         //  65: 0 stereo, 1 joint, 2 dual, 3 single
  uint16_t Reserved66;       //  66: 0
  uint8_t UidLength;         //  68: 36 once the database has written the UID, else 0
  char Uid[36];              //  69: GUID text without braces, not terminated
  uint8_t Reserved105[223];  // 105: 0
};

struct CapsuleIndexRecord {
  uint32_t RecordNumber;       //  0: records appended before this one
  uint8_t Reserved4;           //  4: 0
  uint8_t Reserved5;           //  5: 0
  uint8_t AudioKind;           //  6: 0 mono/other, 1 stereo, 2 second or third language
  uint8_t Reserved7;           //  7: 0
  uint32_t PositionLow;        //  8: movie bytes accepted before the record, bits 0-31
  uint32_t PositionHigh;       // 12: bits 32-39
  uint32_t BodyRecordNumber;   // 16: the record number again
  uint8_t Thumbnail[ThumbnailSize]; // 20
};
#pragma pack(pop)

static_assert(sizeof(CapsuleHeader) == HeaderSize);
static_assert(offsetof(CapsuleHeader, RecordCount) == HeaderRecordCountOffset);
static_assert(offsetof(CapsuleHeader, StartYear) == 32);
static_assert(offsetof(CapsuleHeader, SsxQuality) == 40);
static_assert(offsetof(CapsuleHeader, Width) == 48);
static_assert(offsetof(CapsuleHeader, AudioNot44100) == 64);
static_assert(offsetof(CapsuleHeader, UidLength) == HeaderUidLengthOffset);
static_assert(offsetof(CapsuleHeader, Uid) == HeaderUidOffset);
static_assert(sizeof(CapsuleIndexRecord) == RecordSize);
static_assert(offsetof(CapsuleIndexRecord, PositionLow) == RecordPositionOffset);
static_assert(offsetof(CapsuleIndexRecord, Thumbnail) == ThumbnailOffset);
static_assert(ThumbnailSize == 7200);

// ---- Sample tags --------------------------------------------------------------
// Every sample on the pin from the encode filter to the capsule writer starts
// with a u16 tag and a u16 sub-value; the payload follows.

inline constexpr size_t SampleTagSize = 4;

enum CapsinkTag : uint16_t {
  CAPSINK_TAG_START = 0,     // CapsinkStartRecord; sub-value 1: a whole CapsuleHeader
  CAPSINK_TAG_STREAM = 1,    // program-stream bytes
  CAPSINK_TAG_THUMBNAIL = 2, // u32 TV audio mode, then a thumbnail; sub-value 1: u32, whole record
};
inline constexpr uint16_t CAPSINK_SUB_WHOLE = 1;

// The TV audio mode bits that come with a thumbnail.
enum : uint32_t {
  TVAUDIO_MONO = 0x1,
  TVAUDIO_STEREO = 0x2,
  TVAUDIO_LANG_A = 0x10,
  TVAUDIO_LANG_B = 0x20,
  TVAUDIO_LANG_C = 0x40,
};

// The recording start and the encoder's parameters, valid in the process
// that runs both filters while the encode filter lives. The pointer keeps
// its machine size: payloads use sizeof, never a literal.
struct CapsinkStartRecord {
  SYSTEMTIME Start; // UTC
  const PsmuxSetup *Setup;
};
static_assert(offsetof(CapsinkStartRecord, Setup) == 16);

// ---- Live mapping -------------------------------------------------------------

inline constexpr char LiveMappingName[] = "Global\\VidmoraServerLiveMMF";
inline constexpr char LiveEventName[] = "Global\\VidmoraServerLiveEvent";
inline constexpr size_t LiveHalfSize = 1048576;
inline constexpr size_t LiveCounterOffset = 0;   // u32 blocks published since live mode began
inline constexpr size_t LiveLengthOffset = 4;    // u32 bytes of the block published last
inline constexpr size_t LiveHalfAOffset = 8;
inline constexpr size_t LiveHalfBOffset = LiveHalfAOffset + LiveHalfSize;
inline constexpr size_t LiveRecordOffset = LiveHalfBOffset + LiveHalfSize;
inline constexpr size_t LiveMappingSize = 3145736;
// A block is published once its fill passes this many bytes.
inline constexpr size_t LivePublishThreshold = 524288;
static_assert(LiveRecordOffset == 2097160);
static_assert(LiveRecordOffset + RecordSize <= LiveMappingSize);

// The half a writer fills while the counter reads Counter (B while even);
// a reader woken with Counter takes the other one.
inline constexpr size_t liveWriteHalf(uint32_t Counter) { return Counter & 1 ? LiveHalfAOffset : LiveHalfBOffset; }
inline constexpr size_t liveReadHalf(uint32_t Counter) { return Counter & 1 ? LiveHalfBOffset : LiveHalfAOffset; }

// ---- Builders -----------------------------------------------------------------

// What a header is built from. Start and Setup may be absent: their fields
// then stay 0.
struct HeaderFields {
  uint32_t RecordCount = 0;
  const SYSTEMTIME *Start = nullptr;
  int32_t SsxQuality = 0; // low 8 bits stored
  const PsmuxSetup *Setup = nullptr;
};

CapsuleHeader buildHeader(const HeaderFields &Fields);
// A header received whole, with the three record counts replaced.
CapsuleHeader withRecordCount(const CapsuleHeader &Whole, uint32_t RecordCount);

// 2 for a second or third language, 1 for stereo without mono, else 0.
uint8_t audioKind(uint32_t TvAudioMode);

// A record for the thumbnail (ThumbnailSize bytes), Position bytes into the
// movie data (bits above 39 are lost, as the layout holds no more).
CapsuleIndexRecord buildIndexRecord(uint32_t RecordNumber, uint32_t TvAudioMode, uint64_t Position,
                                    const uint8_t *Thumbnail);
uint64_t recordPosition(const CapsuleIndexRecord &Record);

// Thumbnail pixels: 4 bits each of blue, green and red. Pixel X of row Y
// (Y = 0 is the top row of the picture; rows are stored bottom-up).
struct Pixel12 {
  uint8_t Blue, Green, Red; // 0..15
};
Pixel12 thumbnailPixel(const uint8_t *Thumbnail, size_t X, size_t Y);
void setThumbnailPixel(uint8_t *Thumbnail, size_t X, size_t Y, Pixel12 Value);
// The picture as 8-bit RGB, top row first (each nibble n becomes n x 17).
void thumbnailToRgb(const uint8_t *Thumbnail, uint8_t *Rgb);

// ---- Reader -------------------------------------------------------------------

enum class IndexError {
  None,
  TooShort,     // fewer bytes than a header
  BadMagic,
  BadSizes,     // header, record head or body size not as the layout has them
  CountTooLarge, // more records than the bytes hold
  NoRecord,     // record number not below the count, or its bytes not there
};

// Reads index data held in memory, never past its end. The bytes must
// outlive the reader.
class IndexReader {
public:
  IndexError open(std::span<const uint8_t> Bytes);
  const CapsuleHeader &header() const { return Header; }
  uint32_t recordCount() const { return Header.RecordCount; }
  IndexError record(uint32_t N, CapsuleIndexRecord &Out) const;
  // Record N's picture as 8-bit RGB, top row first (ThumbnailRgbSize bytes).
  IndexError thumbnailRgb(uint32_t N, uint8_t *Rgb) const;

private:
  std::span<const uint8_t> Data;
  CapsuleHeader Header{};
};

} // namespace tavisk::capsule
