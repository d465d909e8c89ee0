// Source mode 3: a capsule (recording) of the local recordings database,
// read through the database access server's interface rather than from a
// path. The capsule may still be being recorded (SetGrowing).
#pragma once

#include "dbaccess/dbaccess.h"
#include "netsrcfilt/mpeg_headers.h"
#include "netsrcfilt/stream_source.h"

#include <atomic>

namespace netsrc {

class CapsuleSource final : public StreamSource {
public:
  ~CapsuleSource() override;

  int Open(const char *Name) override;
  int SetPosition(int64_t Position) override;
  int Read(BYTE *Buffer, DWORD Length, BOOL Aligned, DWORD *Actual) override;
  int64_t Size() override;
  void Close() override;
  void SetConnectPhase(int InPhase) override { m_ConnectPhase = InPhase; }

  void SetGrowing(int On) { m_Growing = On; }
  void GetLength(LONGLONG *Bytes, double *Seconds);

private:
  bool scanHeaders();
  // The recorded length now; false when the server would not tell.
  bool measure();
  bool seek(int64_t Stored);
  // Up to Length bytes at the server's position; the count, 0 on failure.
  DWORD readMovie(uint8_t *Buffer, DWORD Length);

  IQvxserviceRtn *m_pServer = nullptr;
  LONG m_Handle = 0;
  bool m_Open = false;
  // COM was started by this source's open on that thread, and is ended by
  // the close on the same thread.
  bool m_ComStarted = false;
  DWORD m_ComThread = 0;
  std::atomic<int> m_Growing{0};
  int m_ConnectPhase = 1;
  bool m_Scaled = false;
  uint32_t m_Mux = 0;
  PackHeader m_First{};
  SequenceCopy m_Copy = defaultSequenceCopy();
  SectorScaling m_Sectors;
  int64_t m_LastAsked = 0;
  int64_t m_KnownLength = 0;
  int64_t m_PresentedLength = 0;
};

} // namespace netsrc
