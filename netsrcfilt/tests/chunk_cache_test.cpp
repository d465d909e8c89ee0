// The chunk cache of server recordings: reads return exactly the bytes at
// their positions whatever their lengths and starts, and what has been read
// stays reachable until the ring reuses it.
#include "netsrcfilt/chunk_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace netsrc {
namespace {

constexpr size_t Chunk = CChunkCache::ChunkBytes;

uint8_t byteAt(int64_t Position) { return uint8_t(Position * 131 + (Position >> 9)); }

// Puts Count chunks of the stream from Key on.
void putStream(CChunkCache &Cache, int64_t Key, size_t Count, size_t Size = Chunk) {
  std::vector<uint8_t> Bytes(Size);
  for (size_t C = 0; C < Count; ++C, Key += int64_t(Size)) {
    for (size_t I = 0; I < Size; ++I)
      Bytes[I] = byteAt(Key + int64_t(I));
    ASSERT_TRUE(Cache.Put(Key, Size, Bytes.data())) << "chunk " << C;
  }
}

void expectStream(const std::vector<uint8_t> &Got, int64_t From) {
  for (size_t I = 0; I < Got.size(); ++I)
    ASSERT_EQ(Got[I], byteAt(From + int64_t(I))) << "at " << From + int64_t(I);
}

TEST(ChunkCacheTest, SequentialReadsOfAnyLengthLoseNoByte) {
  // Lengths that start and end inside chunks, span several, or match them.
  const std::vector<std::vector<size_t>> Plans = {
      {Chunk, Chunk, Chunk},
      {1000, 40000, 7, Chunk * 2 + 5, 100000},
      {1, Chunk - 1, Chunk + 1, Chunk - 2},
      {3 * Chunk + 17},
  };
  for (const auto &Plan : Plans) {
    CChunkCache Cache;
    putStream(Cache, 0, 10);
    int64_t Position = 0;
    for (size_t Length : Plan) {
      std::vector<uint8_t> Got(Length);
      ASSERT_EQ(Cache.ReadSequential(Got.data(), Length), Length);
      expectStream(Got, Position);
      Position += int64_t(Length);
      EXPECT_EQ(Cache.CurrentPosition(), Position);
    }
  }
}

TEST(ChunkCacheTest, AChunkReadAtItsBoundaryIsThatWholeChunk) {
  CChunkCache Cache;
  putStream(Cache, 5 * Chunk, 3);
  Cache.AdvanceTo(6 * Chunk);
  std::vector<uint8_t> Got(Chunk);
  ASSERT_EQ(Cache.ReadSequential(Got.data(), Chunk), Chunk);
  expectStream(Got, 6 * Chunk);
  EXPECT_EQ(Cache.CurrentPosition(), int64_t(7 * Chunk));
  // The chunk before it was let go; the one read stays reachable by key.
  EXPECT_FALSE(Cache.Holds(5 * Chunk));
  EXPECT_TRUE(Cache.Holds(6 * Chunk + 100));
  EXPECT_FALSE(Cache.Contains(6 * Chunk + 100));
}

TEST(ChunkCacheTest, KeyedReadsConsumeNothingAndFollowConsecutiveChunks) {
  CChunkCache Cache;
  putStream(Cache, 0, 4);
  std::vector<uint8_t> Got(2 * Chunk);
  ASSERT_EQ(Cache.ReadKeyed(Chunk / 2, Got.data(), Got.size()), Got.size());
  expectStream(Got, Chunk / 2);
  EXPECT_EQ(Cache.CurrentPosition(), 0);
  EXPECT_EQ(Cache.ReadKeyed(4 * Chunk, Got.data(), 1), 0u);
  // Past the last chunk the read is short, never padded.
  EXPECT_EQ(Cache.ReadKeyed(3 * Chunk + 10, Got.data(), Got.size()), Chunk - 10);
}

TEST(ChunkCacheTest, TheRingFillsUpAndReusesReadChunks) {
  CChunkCache Cache;
  EXPECT_EQ(Cache.FreeBytes(), CChunkCache::ChunkCount * Chunk);
  putStream(Cache, 0, CChunkCache::ChunkCount);
  EXPECT_EQ(Cache.FreeBytes(), 0u);
  std::vector<uint8_t> Bytes(Chunk);
  EXPECT_FALSE(Cache.Put(int64_t(CChunkCache::ChunkCount * Chunk), Chunk, Bytes.data()));
  EXPECT_EQ(Cache.WriteSpace(), nullptr);
  EXPECT_FALSE(Cache.Commit(int64_t(CChunkCache::ChunkCount * Chunk), Chunk));
  // Reading two chunks frees them for the next two.
  std::vector<uint8_t> Got(2 * Chunk);
  ASSERT_EQ(Cache.ReadSequential(Got.data(), Got.size()), Got.size());
  EXPECT_EQ(Cache.FreeBytes(), 2 * Chunk);
  putStream(Cache, int64_t(CChunkCache::ChunkCount * Chunk), 2);
  // The first chunk's bytes are gone for good now.
  EXPECT_FALSE(Cache.Holds(0));
  EXPECT_EQ(Cache.ReadKeyed(0, Got.data(), 1), 0u);
  Cache.AdvanceTo(int64_t((CChunkCache::ChunkCount + 1) * Chunk + 3));
  ASSERT_EQ(Cache.ReadSequential(Got.data(), 10), 10u);
  expectStream({Got.begin(), Got.begin() + 10}, int64_t((CChunkCache::ChunkCount + 1) * Chunk + 3));
}

TEST(ChunkCacheTest, BytesReceivedIntoTheWriteChunkAreReadAfterTheirCommit) {
  CChunkCache Cache;
  putStream(Cache, 0, 1);
  // A short receive, then the next one after it, as a socket delivers them.
  int64_t Key = int64_t(Chunk);
  for (const size_t Size : {size_t(1000), Chunk}) {
    uint8_t *Space = Cache.WriteSpace();
    ASSERT_NE(Space, nullptr);
    for (size_t I = 0; I < Size; ++I)
      Space[I] = byteAt(Key + int64_t(I));
    ASSERT_TRUE(Cache.Commit(Key, Size));
    Key += int64_t(Size);
  }
  std::vector<uint8_t> Got(2 * Chunk + 1000);
  ASSERT_EQ(Cache.ReadSequential(Got.data(), Got.size()), Got.size());
  expectStream(Got, 0);
  EXPECT_FALSE(Cache.Commit(0, 0));
}

TEST(ChunkCacheTest, ShortChunksAndResetKeepPositionsExact) {
  CChunkCache Cache;
  // A recording being written hands over short chunks.
  putStream(Cache, 0, 1, 1000);
  putStream(Cache, 1000, 1, 24);
  putStream(Cache, 1024, 2);
  std::vector<uint8_t> Got(1500);
  ASSERT_EQ(Cache.ReadSequential(Got.data(), Got.size()), Got.size());
  expectStream(Got, 0);
  Cache.Reset();
  EXPECT_EQ(Cache.CurrentPosition(), -1);
  EXPECT_FALSE(Cache.Holds(0));
  EXPECT_EQ(Cache.FreeBytes(), CChunkCache::ChunkCount * Chunk);
  putStream(Cache, 900000, 1);
  EXPECT_TRUE(Cache.Contains(900000 + 5));
  EXPECT_EQ(Cache.CurrentPosition(), 900000);
}

} // namespace
} // namespace netsrc
