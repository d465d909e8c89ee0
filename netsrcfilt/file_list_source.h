// Source mode 1: one or more local MPEG files as one stream. An MPEG-1
// stream is shown with compact-disc sectors of 2352 bytes for every 2324
// stored, as the splitter expects of such files.
#pragma once

#include "netsrcfilt/file_list.h"
#include "netsrcfilt/mpeg_headers.h"
#include "netsrcfilt/stream_source.h"

#include <atomic>

namespace netsrc {

class FileListSource final : public StreamSource {
public:
  int Open(const char *Name) override;
  int SetPosition(int64_t Position) override;
  int Read(BYTE *Buffer, DWORD Length, BOOL Aligned, DWORD *Actual) override;
  int64_t Size() override;
  void Close() override { Files.closeAll(); }
  void SetConnectPhase(int InPhase) override { ConnectPhase = InPhase; }

  void AddFile(const char *Name) {
    if (Files.add(Name))
      KnownLength = Files.total();
  }
  void SetGrowing(int On) { Growing = On; }
  void GetLength(LONGLONG *Bytes, double *Seconds);

private:
  // Reads the first pack header and finds the first sequence header.
  bool scanHeaders();

  FileList Files;
  std::atomic<int> Growing{0};
  int ConnectPhase = 1;
  bool Scaled = false;
  uint32_t Mux = 0;
  PackHeader First{};
  SequenceCopy Copy = defaultSequenceCopy();
  SectorScaling Sectors;
  int64_t LastAsked = 0;
  int64_t KnownLength = 0;
  int64_t PresentedLength = 0;
};

} // namespace netsrc
