// Where the network player's film roll reads a capsule's index data: the
// capsule's own index file (a local capsule, or the local copy the player
// writes of a server capsule's index), or the database access server for a
// capsule of the local database. The strip's position loaders and the
// prefetch thread each open their own reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace roamview::panel {

// The source kinds the film roll tells apart.
inline constexpr int KindLocalFiles = 1, KindServerRecording = 2, KindDatabase = 3;

// How a read ended.
struct ReadOutcome {
  size_t Got = 0;      // bytes that arrived
  bool Failed = false; // the source failed: the reader is of no further use
};

// One open index source.
class IIndexReader {
public:
  virtual ~IIndexReader() = default;
  // Positions the next read at Offset bytes from the start of the index data.
  virtual bool seek(uint64_t Offset) = 0;
  // Reads up to Count bytes; fewer at the end of the data.
  virtual ReadOutcome read(uint8_t *Buffer, size_t Count) = 0;
};

class IIndexOpener {
public:
  virtual ~IIndexOpener() = default;
  // Opens the index of the source (the base path of the capsule's files, or
  // the capsule ID in decimal for the database kind); null when it cannot.
  virtual std::unique_ptr<IIndexReader> open(const std::string &SourceName, int Kind) = 0;
};

// Reads the file SourceName + ".ssx" (names match without regard to case),
// sharing it with the recorder that may still be writing it. Other kinds
// than the local ones open nothing.
class LocalIndexOpener : public IIndexOpener {
public:
  std::unique_ptr<IIndexReader> open(const std::string &SourceName, int Kind) override;
};

// Reads until Count bytes arrived, the data ended or the source failed.
ReadOutcome readFully(IIndexReader &Reader, uint8_t *Buffer, size_t Count);

} // namespace roamview::panel
