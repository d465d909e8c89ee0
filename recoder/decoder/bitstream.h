// The decoder's input buffer: one heap block holding the bytes the decoder
// has yet to read, with the three cursors (current byte, end, bit offset)
// that a decoder instance binds at Mpeg3DecInit.
//
// A counted append scans what it copies for picture start codes (00 00 01
// 00) and sequence end codes (00 00 01 B7), so the caller knows how many
// whole pictures are buffered without a second pass; the scan carries its
// state across appends, so a code split between two appends counts once.
// Behind the data it keeps a pad of two sequence error codes, at which every
// start-code search stops, and room for the decoder's reads ahead.
//
// Appends and compaction move the data under the decoder, so they happen
// only between decode calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvdec {

class Bitstream {
public:
  static constexpr uint32_t kPadBytes = 16;

  Bitstream() = default;
  ~Bitstream();
  Bitstream(const Bitstream &) = delete;
  Bitstream &operator=(const Bitstream &) = delete;

  // Replaces the storage by an empty block of Size bytes (none for 0).
  // Returns Size, or 0 when the block cannot be had, which leaves the
  // buffer without storage. The counts and the scan state stay.
  uint32_t allocate(uint32_t Size);
  // Empties the buffer and zeroes the scan state and all counts.
  void reset();
  // Moves the unread bytes to the start of the storage. Returns how far
  // they moved; 0 when nothing moves or the cursors are inconsistent (the
  // current byte outside the data, more data than storage).
  uint32_t compact();
  // Copies what fits of N bytes behind the data, unscanned and without the
  // pad (for re-inserting a header the caller kept). Returns the bytes taken.
  uint32_t appendRaw(const uint8_t *Bytes, uint32_t N);
  // Copies what fits of N bytes behind the data, always leaving room for the
  // pad, counts the start codes they complete and writes the pad behind the
  // new end. Returns the bytes taken.
  uint32_t appendCounted(const uint8_t *Bytes, uint32_t N);

  // The position of the first 00 00 01 prefix in [From, To) whose code is
  // not a slice (00 picture, 01 the first slice row, or B0 and above:
  // system, sequence, group and extension codes); null when there is none.
  static const uint8_t *findFirstNonSlice(const uint8_t *From, const uint8_t *To);

  // The cursors a decoder instance binds.
  const uint8_t **readCursor() { return &Read; }
  const uint8_t **endCursor() { return &End; }
  int32_t *bitCursor() { return &BitOffset; }

  const uint8_t *begin() const { return Storage; }
  const uint8_t *read() const { return Read; }
  const uint8_t *end() const { return End; }
  int32_t bitOffset() const { return BitOffset; }
  uint32_t capacity() const { return Capacity; }
  uint32_t used() const { return Storage ? uint32_t(End - Storage) : 0; }
  uint32_t unread() const { return consistent() ? uint32_t(End - Read) : 0; }
  // Room for a counted append: what fits with the pad behind it.
  uint32_t room() const { return Capacity - used() > kPadBytes ? Capacity - used() - kPadBytes : 0; }
  uint32_t consumed() const { return Consumed; }
  int scanState() const { return Scan; }

  // Picture start codes appended and not yet handed to the decoder, and all
  // since the last reset; a sequence end code counts two in both (it shows
  // a picture and ends the stream). sequenceEnds counts those codes alone.
  uint32_t pendingPictures() const { return Pending; }
  uint32_t totalPictures() const { return Total; }
  uint32_t sequenceEnds() const { return Ends; }
  // One decode call takes a pending picture.
  void takePicture() {
    if (Pending > 0)
      --Pending;
  }

private:
  bool consistent() const;
  void scanAndCopy(uint8_t *To, const uint8_t *From, uint32_t N);

  uint8_t *Storage = nullptr;
  const uint8_t *Read = nullptr;
  const uint8_t *End = nullptr;
  int32_t BitOffset = 0;
  uint32_t Capacity = 0;
  uint32_t Consumed = 0;
  int Scan = 0;  // 0-3: how much of a 00 00 01 prefix the appended bytes end in
  uint32_t Pending = 0, Total = 0, Ends = 0;
};

}  // namespace mvdec
