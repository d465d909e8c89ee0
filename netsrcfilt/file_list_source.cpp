/*
 * Serves a local file through FileList, translating presented positions to stored ones when the
 * stream is scaled. Open adds the file, and Size scans its headers once and keeps the resulting
 * length. While ConnectPhase is set, SetPosition leaves the file alone and Read builds its bytes
 * from the scanned headers; afterwards both use the file itself.
 */
#include "netsrcfilt/file_list_source.h"

#include "netsrcfilt/synthetic_stream.h"


namespace netsrc {

int FileListSource::Open(const char *Name) {
  // Files appends, so the previous file must go first; clearing PresentedLength makes Size scan
  // the new one.
  Files.closeAll();
  PresentedLength = 0;
  KnownLength = 0;
  if (Files.add(Name) == 0) {
    Files.closeAll();
    return 1;
  }
  KnownLength = Files.total();
  return 0;
}

bool FileListSource::scanHeaders() {
  const auto Read = [this](int64_t Position, uint8_t *Buffer, size_t Length) -> size_t {
    DWORD Got = 0;
    if (!Files.seek(Position))
      return 0;
    // The result is not needed: near the end of the file read returns false, but Got still counts
    // the bytes delivered.
    Files.read(Buffer, DWORD(Length), &Got);
    return Got;
  };
  if (!scanStreamHeaders(Read, &First, &Copy))
    return false;
  Scaled = kindOf(First) == PackKind::Mpeg1;
  Mux = muxRate(First);
  return true;
}

int64_t FileListSource::Size() {
  // Zero means not yet known. A failed scan returns 1 without storing it, so the next call scans
  // again.
  if (PresentedLength != 0)
    return PresentedLength;
  if (!scanHeaders())
    return 1;
  if (Growing) {
    PresentedLength = assumedLength(First);
  } else {
    KnownLength = Files.total();
    PresentedLength = Scaled ? SectorScaling::presentedLength(KnownLength) : KnownLength;
  }
  return PresentedLength;
}

int FileListSource::SetPosition(int64_t P) {
  if (Files.empty())
    return 1;
  const int64_t Stored = Scaled ? Sectors.map(P) : P;
  // Kept unmapped, because buildWhole is given the presented position.
  LastAsked = P;
  if (Stored < 0 || Stored > KnownLength) {
    if (!Growing)
      return 0;
    KnownLength = Files.total();
    if (Stored < 0 || Stored > KnownLength)
      return 1;
  }
  if (ConnectPhase)
    return 0;
  return Files.seek(Stored) ? 0 : 1;
}

int FileListSource::Read(BYTE *Buffer, DWORD Length, BOOL, DWORD *Actual) {
  *Actual = 0;
  if (Files.empty())
    return 1;
  if (ConnectPhase) {
    // With no stream found there is nothing to stand in for.
    if (Size() == 1 && PresentedLength == 0)
      return 1;
    const std::span<uint8_t> Destination(Buffer, Length);
    const StreamParams Params = streamParams(Copy);
    if (LastAsked + int64_t(Length) == KnownLength)
      buildTail(First, Params, Destination, PresentedLength);
    else
      buildWhole(First, Params, LastAsked, Destination);
    *Actual = Length;
    return 0;
  }
  // A read that reaches the end of the last file returns 1, with Actual still giving the bytes
  // obtained before it.
  return Files.read(Buffer, Length, Actual) ? 0 : 1;
}

void FileListSource::GetLength(LONGLONG *Bytes, double *Seconds) {
  KnownLength = Files.total();
  *Bytes = KnownLength;
  // Mux counts 50 bytes a second, so 1,000,000 bytes at a rate of 10,000 last 2 seconds.
  const int64_t Shown = Scaled ? SectorScaling::presentedLength(KnownLength) : KnownLength;
  // Without a mux rate (no header read yet, or none in the file) there is
  // no duration to give.
  *Seconds = Mux != 0 ? double(Shown) / 50.0 / double(Mux) : 0.0;
}

} // namespace netsrc
