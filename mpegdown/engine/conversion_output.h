// Where a conversion's bytes go: a file set on disk (the movie ".mpg" and
// its index ".ssx", then the server's option files ".sdb" and ".scx") or a
// new MPEG-1 capsule of the database. Either way a run that does not finish
// leaves nothing of its own behind, and never touches what was there.
#pragma once

#include "mpegdown/engine/capsule_index.h"
#include "mpegdown/engine/dbaccess_driver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mpegdown {

class ConversionOutput {
public:
  virtual ~ConversionOutput() = default;
  // Creates the files or the capsule; false when that failed.
  virtual bool open() = 0;
  virtual bool writeMovie(const uint8_t *Data, size_t Length) = 0;
  // Appends to the index (the header first, then the records).
  virtual bool writeIndex(const uint8_t *Data, size_t Length) = 0;
  // Puts the final header in place and completes the output; false when
  // that failed (the output is then discarded by the caller).
  virtual bool finish(const IndexHeader &Header, uint64_t MovieBytes) = 0;
  // Removes whatever this run made.
  virtual void discard() = 0;
};

// Output 0: the file set. MoviePath names the movie file (".mpg"); every
// file of the set lies in its folder. When a file of a set of that name
// already exists, the set takes the first free name "title (2)", "title (3)"...
class FileSetOutput : public ConversionOutput {
public:
  FileSetOutput(DbaccessDriver &Server, LONG SourceHandle, const std::string &MoviePath);
  ~FileSetOutput() override;

  bool open() override;
  bool writeMovie(const uint8_t *Data, size_t Length) override;
  bool writeIndex(const uint8_t *Data, size_t Length) override;
  bool finish(const IndexHeader &Header, uint64_t MovieBytes) override;
  void discard() override;

  // The path without extension that the set uses (known after open).
  const std::string &basePath() const { return Base; }
  // The movie path after open (its folder when there is no room to write).
  std::string moviePath() const { return Base + ".mpg"; }

private:
  bool chooseBase();
  void closeFiles();

  DbaccessDriver &Server;
  LONG SourceHandle;
  std::string Requested;
  std::string Base;
  HANDLE Movie = INVALID_HANDLE_VALUE;
  HANDLE Index = INVALID_HANDLE_VALUE;
  std::vector<std::string> Created; // files of this run, to delete on discard
};

// Output 1: a new capsule named Name in the source's cabinet.
class CapsuleOutput : public ConversionOutput {
public:
  CapsuleOutput(DbaccessDriver &Server, LONG SourceHandle, const std::string &Name);
  ~CapsuleOutput() override;

  bool open() override;
  bool writeMovie(const uint8_t *Data, size_t Length) override;
  bool writeIndex(const uint8_t *Data, size_t Length) override;
  bool finish(const IndexHeader &Header, uint64_t MovieBytes) override;
  void discard() override;

private:
  DbaccessDriver &Server;
  LONG SourceHandle;
  std::string Name;
  LONG Handle = 0;
};

} // namespace mpegdown
