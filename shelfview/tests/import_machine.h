// File sets for the import tests: capsules made through the database's own
// calls, their files written as an export writes them, and the capsule
// the import made read back.
#pragma once

#include "library_machine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shelfview::test {

class ImportMachine : public LibraryMachine {
public:
  using Bytes = std::vector<uint8_t>;

  // A program stream the import accepts: a pack, a video packet whose
  // sequence header says Width x Height with Aspect, then filler up to Size.
  static Bytes acceptedMovie(size_t Size, unsigned Width = 720, unsigned Height = 480, unsigned Aspect = 2);
  // Index data of Records records, each with a picture of its own.
  static Bytes indexBytes(uint32_t Records);

protected:
  // A movie capsule with these bytes.
  DWORD capsuleWith(const std::string &Name, const Bytes &Movie, const Bytes &Index);
  // The suite path of a file in the test's export folder (made on first use).
  std::string exportPath(const std::string &File);
  void writeFile(const std::string &SuitePath, const Bytes &Data);
  // The movie and index bytes of a capsule.
  Bytes movieOf(DWORD Tape);
  Bytes indexOf(DWORD Tape);
  // The capsule named Name after the index was rebuilt; 0 when none.
  DWORD capsuleNamed(const std::string &Name);
  int capsuleCount();
};

} // namespace shelfview::test
