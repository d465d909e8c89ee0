// CChunkCache: the bytes of a server recording as they arrive, in a ring of
// 96 chunks of up to 32,768 bytes, each keyed by the stream position of its
// first byte. A read chunk and a read offset inside it mark where the next
// sequential read starts; a read may start and end inside a chunk, and a
// chunk is consumed only once all of it was read, so nothing is dropped.
// Consumed chunks keep their bytes until the ring reuses them: a position
// behind the reader is served from them without asking the server again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace netsrc {

class CChunkCache {
public:
  static constexpr size_t ChunkBytes = 32768;
  static constexpr size_t ChunkCount = 96;

  CChunkCache();

  // False when the write chunk still holds unread bytes; otherwise stores
  // Count (1 to 32,768) bytes with Key and moves the write chunk on.
  bool Put(int64_t Key, size_t Count, const uint8_t *Bytes);
  // The write chunk's bytes, for a receive straight into the ring (32,768
  // of them); null while it still holds unread bytes. A read chunk's old
  // bytes stay reachable by key until a receive writes over them, so
  // whatever arrived is committed before the next read.
  uint8_t *WriteSpace();
  // Stores the Count (1 to 32,768) bytes received into WriteSpace with Key
  // and moves the write chunk on; false as Put is.
  bool Commit(int64_t Key, size_t Count);
  // 32,768 times the chunks that Put may fill before it meets unread ones.
  size_t FreeBytes() const;
  // Unread bytes at Position (in the read chunk or a filled one after it).
  bool Contains(int64_t Position) const;
  // Bytes at Position in any chunk that holds them, read or not.
  bool Holds(int64_t Position) const;
  // The stream position the next sequential read starts at; -1 when the
  // read chunk holds nothing unread.
  int64_t CurrentPosition() const;
  // Empties the chunks before the one holding Position and makes it the read
  // chunk, read up to Position. Callers test Contains first.
  void AdvanceTo(int64_t Position);
  // Copies up to Length unread bytes from the read position on, consuming
  // each chunk that it reads to its end; the count copied.
  size_t ReadSequential(uint8_t *Destination, size_t Length);
  // Copies up to Length bytes from Position on, through chunks of
  // consecutive positions, read or not, consuming nothing; 0 when no chunk
  // holds Position.
  size_t ReadKeyed(int64_t Position, uint8_t *Destination, size_t Length) const;
  // Empties every chunk and puts the write chunk at the read chunk.
  void Reset();

private:
  enum State : uint8_t { Empty, Consumed, Filled };
  struct Chunk {
    int64_t Key = 0;
    uint32_t Count = 0;
    State Status = Empty;
    bool holds(int64_t Position) const { return Position >= Key && Position < Key + int64_t(Count); }
  };
  static size_t next(size_t Index) { return (Index + 1) % ChunkCount; }
  // The index of the chunk that holds Position in the given states, or
  // ChunkCount.
  size_t find(int64_t Position, bool OnlyUnread) const;
  uint8_t *data(size_t Index) const { return m_Bytes.get() + Index * ChunkBytes; }

  Chunk m_Chunks[ChunkCount];
  std::unique_ptr<uint8_t[]> m_Bytes;
  size_t m_Read = 0;
  size_t m_ReadOffset = 0;
  size_t m_Write = 0;
};

} // namespace netsrc
