/*
 * Buffers keyed stream chunks in a ring between a writer and a reader. The writer fills the chunk
 * at m_Write, through Put or through WriteSpace followed by Commit, and stops when it meets a
 * Filled one. ReadSequential turns Filled chunks into Consumed ones, which the writer may reuse
 * but ReadKeyed can still serve. The indexes and states are shared without any locking here, so
 * callers must keep calls from overlapping.
 */
#include "netsrcfilt/chunk_cache.h"

#include <algorithm>
#include <cstring>

namespace netsrc {

CChunkCache::CChunkCache() : m_Bytes(new uint8_t[ChunkBytes * ChunkCount]) {}

bool CChunkCache::Put(int64_t Key, size_t Count, const uint8_t *Bytes) {
  uint8_t *Space = WriteSpace();
  if (!Space || Count == 0 || Count > ChunkBytes)
    return false;
  std::memcpy(Space, Bytes, Count);
  return Commit(Key, Count);
}

uint8_t *CChunkCache::WriteSpace() { return m_Chunks[m_Write].Status == Filled ? nullptr : data(m_Write); }

// Nothing is copied, so the bytes must already be in the write chunk. Once the ring is full,
// m_Write arrives at the oldest unread chunk, and its Filled state blocks further commits.
bool CChunkCache::Commit(int64_t Key, size_t Count) {
  Chunk &C = m_Chunks[m_Write];
  if (C.Status == Filled || Count == 0 || Count > ChunkBytes)
    return false;
  C.Key = Key;
  C.Count = uint32_t(Count);
  C.Status = Filled;
  m_Write = next(m_Write);
  return true;
}

size_t CChunkCache::FreeBytes() const {
  size_t Free = 0;
  // N ends the walk after one full circle when nothing is unread. With 5 unread chunks the result
  // is 91 * 32768 = 2981888.
  for (size_t I = m_Write, N = 0; N < ChunkCount && m_Chunks[I].Status != Filled; I = next(I), ++N)
    Free += ChunkBytes;
  return Free;
}

// Searches by index, not by age, so if two chunks hold the same position the lower index wins.
size_t CChunkCache::find(int64_t Position, bool OnlyUnread) const {
  for (size_t I = 0; I < ChunkCount; ++I) {
    const Chunk &C = m_Chunks[I];
    if (C.Status == Empty || (OnlyUnread && C.Status != Filled) || !C.holds(Position))
      continue;
    // The read chunk's bytes before the read offset were read already.
    if (OnlyUnread && I == m_Read && Position < C.Key + int64_t(m_ReadOffset))
      continue;
    return I;
  }
  return ChunkCount;
}

bool CChunkCache::Contains(int64_t Position) const { return find(Position, true) != ChunkCount; }

bool CChunkCache::Holds(int64_t Position) const { return find(Position, false) != ChunkCount; }

int64_t CChunkCache::CurrentPosition() const {
  const Chunk &C = m_Chunks[m_Read];
  return C.Status == Filled ? C.Key + int64_t(m_ReadOffset) : -1;
}

// Skipped chunks become Empty rather than Consumed, so ReadKeyed can no longer serve them. If no
// chunk holds Position, the whole ring is emptied and m_Read ends where it began.
void CChunkCache::AdvanceTo(int64_t Position) {
  for (size_t N = 0; N < ChunkCount; ++N) {
    Chunk &C = m_Chunks[m_Read];
    if (C.Status == Filled && C.holds(Position)) {
      m_ReadOffset = size_t(Position - C.Key);
      return;
    }
    C.Status = Empty;
    m_Read = next(m_Read);
    m_ReadOffset = 0;
  }
}

size_t CChunkCache::ReadSequential(uint8_t *Destination, size_t Length) {
  size_t Copied = 0;
  while (Copied < Length && m_Chunks[m_Read].Status == Filled) {
    Chunk &C = m_Chunks[m_Read];
    const size_t Take = std::min(Length - Copied, size_t(C.Count) - m_ReadOffset);
    std::memcpy(Destination + Copied, data(m_Read) + m_ReadOffset, Take);
    Copied += Take;
    m_ReadOffset += Take;
    // Bytes left in the chunk mean that Length was met, so it stays Filled. Reading 40000 bytes
    // from two full chunks consumes the first and leaves the offset at 7232 in the second.
    if (m_ReadOffset < C.Count)
      break;
    const int64_t End = C.Key + C.Count;
    C.Status = Consumed;
    m_Read = next(m_Read);
    m_ReadOffset = 0;
    // A chunk that does not follow on (the ring was refilled elsewhere)
    // ends what one read may take.
    if (m_Chunks[m_Read].Status == Filled && m_Chunks[m_Read].Key != End)
      break;
  }
  return Copied;
}

size_t CChunkCache::ReadKeyed(int64_t Position, uint8_t *Destination, size_t Length) const {
  size_t Copied = 0;
  while (Copied < Length) {
    // Looked up again for each piece, so the chunks need not be neighbours in the ring, only
    // consecutive in position.
    const size_t I = find(Position, false);
    if (I == ChunkCount)
      break;
    const Chunk &C = m_Chunks[I];
    const size_t Offset = size_t(Position - C.Key);
    const size_t Take = std::min(Length - Copied, size_t(C.Count) - Offset);
    std::memcpy(Destination + Copied, data(I) + Offset, Take);
    Copied += Take;
    Position += int64_t(Take);
  }
  return Copied;
}

void CChunkCache::Reset() {
  for (Chunk &C : m_Chunks)
    C.Status = Empty;
  // Reader and writer must meet at the same chunk, or the reader would wait at an empty one while
  // data arrived elsewhere.
  m_Write = m_Read;
  m_ReadOffset = 0;
}

} // namespace netsrc
