/*
 * Builds the index header and records, reads them back from memory, and converts the packed 12-bit
 * pictures. The builders start from zeroed structs, so reserved fields and those without a source
 * stay 0. IndexReader must be opened with success before it yields records: open checks the bytes
 * and keeps both the view and the header, and the record methods test their number against that
 * header's count. Pixel reads and writes share one offset calculation, so both follow the same
 * bottom-up row order.
 */
#include "filters/common/capsule_format.h"

#include "codec/psmux/psmux.h"

#include <cstring>

namespace tavisk::capsule {

static void fillFixedFields(CapsuleHeader &Header) {
  std::memcpy(Header.Magic, Magic, sizeof Header.Magic);
  Header.HeaderSize = HeaderSize;
  Header.RecordHeadSize = RecordHeadSize;
  Header.RecordBodySize = RecordBodySize;
  Header.Byte42 = 4;
}

// Both header builders set the count through here, which keeps its three copies equal.
static void setRecordCount(CapsuleHeader &Header, uint32_t Count) {
  Header.RecordCount = Count;
  Header.RecordCount2 = Count;
  Header.RecordCount3 = Count;
}

static void fillStreamFields(CapsuleHeader &Header, const PsmuxSetup &Setup) {
  Header.MuxRate = Setup.dwMuxRate;
  // Only entry 0 of the list is used, and the stream count is not consulted; a null list or null
  // first entry leaves these fields 0.
  if (Setup.ppVideoParam && Setup.ppVideoParam[0]) {
    const PsmuxVideoParam &Video = *Setup.ppVideoParam[0];
    Header.Width = uint16_t(Video.dwDisplayWidth);
    Header.Height = uint16_t(Video.dwDisplayHeight);
    Header.VideoBitRate = Video.dwBitRate;
  }
  if (Setup.ppAudioParam && Setup.ppAudioParam[0]) {
    const PsmuxAudioParam &Audio = *Setup.ppAudioParam[0];
    Header.AudioBitRate = Audio.dwBitRate;
    Header.AudioNot44100 = Audio.dwFrequencyIndex == 0 ? 0 : 1;
    // A mode index above 3 becomes 0 before narrowing, so 0xFFFFFFFF is not stored as 0xFF.
    Header.AudioMode = Audio.dwModeIndex <= 3 ? uint8_t(Audio.dwModeIndex) : 0;
  }
}

CapsuleHeader buildHeader(const HeaderFields &Fields) {
  CapsuleHeader Header{};
  fillFixedFields(Header);
  setRecordCount(Header, Fields.RecordCount);
  if (Fields.Start) {
    const SYSTEMTIME &Start = *Fields.Start;
    Header.StartYear = Start.wYear;
    Header.StartMonth = uint8_t(Start.wMonth);
    Header.StartDay = uint8_t(Start.wDay);
    Header.StartSecondOfDay = uint32_t(Start.wHour) * 3600 + uint32_t(Start.wMinute) * 60 + Start.wSecond;
  }
  Header.SsxQuality = uint8_t(Fields.SsxQuality & 0xFF);
  if (Fields.Setup)
    fillStreamFields(Header, *Fields.Setup);
  return Header;
}

CapsuleHeader withRecordCount(const CapsuleHeader &Whole, uint32_t RecordCount) {
  CapsuleHeader Header = Whole;
  setRecordCount(Header, RecordCount);
  return Header;
}

uint8_t audioKind(uint32_t TvAudioMode) {
  // Languages are tested first, so LANG_C with STEREO gives 2, while LANG_A has no effect.
  if (TvAudioMode & (TVAUDIO_LANG_B | TVAUDIO_LANG_C))
    return 2;
  if ((TvAudioMode & TVAUDIO_STEREO) && !(TvAudioMode & TVAUDIO_MONO))
    return 1;
  return 0;
}

CapsuleIndexRecord buildIndexRecord(uint32_t RecordNumber, uint32_t TvAudioMode, uint64_t Position,
                                    const uint8_t *Thumbnail) {
  CapsuleIndexRecord Record{};
  Record.RecordNumber = RecordNumber;
  Record.AudioKind = audioKind(TvAudioMode);
  Record.PositionLow = uint32_t(Position);
  // Position 0xAB123456789A is stored as low 0x3456789A and high 0x12.
  Record.PositionHigh = uint32_t(Position >> 32) & 0xFF;
  Record.BodyRecordNumber = RecordNumber;
  std::memcpy(Record.Thumbnail, Thumbnail, ThumbnailSize);
  return Record;
}

uint64_t recordPosition(const CapsuleIndexRecord &Record) {
  // The high part is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return uint64_t(Record.PositionLow) | uint64_t(Record.PositionHigh & 0xFF) << 32;
}

// Two pixels share three bytes: B0 G0 | R0 B1 | G1 R1, high nibble first.
static size_t pairOffset(size_t X, size_t Y) {
  // Y = 0 maps to stored row 59, byte 7080. Callers keep X below 80 and Y below 60; nothing here
  // checks them.
  size_t StoredRow = ThumbnailHeight - 1 - Y;
  return StoredRow * ThumbnailRowBytes + X / 2 * 3;
}

Pixel12 thumbnailPixel(const uint8_t *Thumbnail, size_t X, size_t Y) {
  const uint8_t *P = Thumbnail + pairOffset(X, Y);
  if (X % 2 == 0)
    return {uint8_t(P[0] >> 4), uint8_t(P[0] & 0xF), uint8_t(P[1] >> 4)};
  return {uint8_t(P[1] & 0xF), uint8_t(P[2] >> 4), uint8_t(P[2] & 0xF)};
}

void setThumbnailPixel(uint8_t *Thumbnail, size_t X, size_t Y, Pixel12 Value) {
  uint8_t *P = Thumbnail + pairOffset(X, Y);
  if (X % 2 == 0) {
    P[0] = uint8_t((Value.Blue & 0xF) << 4 | (Value.Green & 0xF));
    // The middle byte belongs to both pixels of the pair, so the odd pixel's blue in the low
    // nibble is kept.
    P[1] = uint8_t((Value.Red & 0xF) << 4 | (P[1] & 0x0F));
    return;
  }
  P[1] = uint8_t((P[1] & 0xF0) | (Value.Blue & 0xF));
  P[2] = uint8_t((Value.Green & 0xF) << 4 | (Value.Red & 0xF));
}

void thumbnailToRgb(const uint8_t *Thumbnail, uint8_t *Rgb) {
  for (size_t Y = 0; Y < ThumbnailHeight; ++Y) {
    for (size_t X = 0; X < ThumbnailWidth; ++X) {
      Pixel12 P = thumbnailPixel(Thumbnail, X, Y);
      *Rgb++ = uint8_t(P.Red * 17);
      *Rgb++ = uint8_t(P.Green * 17);
      *Rgb++ = uint8_t(P.Blue * 17);
    }
  }
}

IndexError IndexReader::open(std::span<const uint8_t> Bytes) {
  // Cleared first so that a failed open leaves a count of 0 and every later record request gets
  // NoRecord.
  Data = {};
  Header = CapsuleHeader{};
  if (Bytes.size() < HeaderSize)
    return IndexError::TooShort;
  CapsuleHeader Read;
  std::memcpy(&Read, Bytes.data(), HeaderSize);
  if (std::memcmp(Read.Magic, Magic, sizeof Read.Magic) != 0)
    return IndexError::BadMagic;
  if (Read.HeaderSize != HeaderSize || Read.RecordHeadSize != RecordHeadSize ||
      Read.RecordBodySize != RecordBodySize)
    return IndexError::BadSizes;
  // Dividing the space avoids overflow from a huge count. The remainder is dropped, so a partial
  // record at the end is tolerated if the count leaves it out.
  if (uint64_t(Read.RecordCount) > (Bytes.size() - HeaderSize) / RecordSize)
    return IndexError::CountTooLarge;
  Data = Bytes;
  Header = Read;
  return IndexError::None;
}

IndexError IndexReader::record(uint32_t N, CapsuleIndexRecord &Out) const {
  if (N >= Header.RecordCount)
    return IndexError::NoRecord;
  uint64_t At = HeaderSize + uint64_t(N) * RecordSize;
  if (At + RecordSize > Data.size())
    return IndexError::NoRecord;
  std::memcpy(&Out, Data.data() + At, RecordSize);
  return IndexError::None;
}

IndexError IndexReader::thumbnailRgb(uint32_t N, uint8_t *Rgb) const {
  if (N >= Header.RecordCount)
    return IndexError::NoRecord;
  uint64_t At = HeaderSize + uint64_t(N) * RecordSize + ThumbnailOffset;
  if (At + ThumbnailSize > Data.size())
    return IndexError::NoRecord;
  thumbnailToRgb(Data.data() + At, Rgb);
  return IndexError::None;
}

} // namespace tavisk::capsule
