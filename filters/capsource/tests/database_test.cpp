// The capsule source over the recordings database: capsules stored with
// KavoWriteMovieData come back byte for byte through the reader pin.
#include "database_fixture.h"
#include "fake_tape.h"


namespace capsource::test {
namespace {

using Bytes = std::vector<uint8_t>;

// MPEG-2 packs at 4 Mbit/s, the first with a sequence header, the payload
// bytes after the headers numbered so a misplaced byte shows.
Bytes capsuleBytes(int Packs, int FirstPack = 0) {
  Bytes All;
  for (int I = 0; I < Packs; ++I) {
    Bytes P = mpeg2Pack(4000000, FirstPack + I == 0);
    for (size_t B = 64; B < P.size(); ++B)
      P[B] = uint8_t((FirstPack + I) * 7 + B);
    All.insert(All.end(), P.begin(), P.end());
  }
  return All;
}

IAsyncReader *readerOf(CapsourceFilter *Filter) {
  IAsyncReader *Reader = nullptr;
  Filter->GetPin(0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader));
  return Reader;
}

TEST_F(CapsuleDatabaseTest, FinishedCapsuleReadsBackWhole) {
  const Bytes Data = capsuleBytes(300);
  const DWORD TapeID = storeCapsule(Data);
  ASSERT_NE(TapeID, 0u);
  CapsourceFilter *Source = makeSource();
  ASSERT_EQ(Source->put_KavoParam(windowValue(), TapeID, 2), S_OK);
  ASSERT_EQ(Source->Load("capsule", nullptr), S_OK);
  ULONGLONG Size = 0;
  Source->get_MovieSize(&Size);
  EXPECT_EQ(Size, Data.size());
  IAsyncReader *Reader = readerOf(Source);
  ASSERT_NE(Reader, nullptr);
  LONGLONG Total = 0, Available = 0;
  ASSERT_EQ(Reader->Length(&Total, &Available), S_OK);
  EXPECT_EQ(Total, LONGLONG(Data.size()));
  // Out of order, as a splitter that seeks reads.
  Bytes Got(Data.size());
  const LONG Chunk = 65536;
  for (LONGLONG At : {LONGLONG(3 * Chunk), LONGLONG(0), LONGLONG(Chunk), LONGLONG(2 * Chunk), LONGLONG(4 * Chunk),
                      LONGLONG(5 * Chunk), LONGLONG(6 * Chunk), LONGLONG(7 * Chunk), LONGLONG(8 * Chunk),
                      LONGLONG(9 * Chunk)}) {
    const LONG Length = LONG(std::min<LONGLONG>(Chunk, Total - At));
    if (Length <= 0)
      continue;
    EXPECT_EQ(Reader->SyncRead(At, Length, Got.data() + At), S_OK) << At;
  }
  EXPECT_EQ(Got, Data);
  // Past the end: a short read.
  Bytes Tail(4096);
  EXPECT_EQ(Reader->SyncRead(Total - 100, 4096, Tail.data()), S_FALSE);
  Reader->Release();
  EXPECT_EQ(Source->CloseTape(), S_OK);
  DWORD Length = 0;
  Source->get_TapeLength(&Length);
  EXPECT_EQ(Length, 1u) << "no tape open";
}

TEST_F(CapsuleDatabaseTest, CapsuleWithoutSequenceHeaderFailsLoad) {
  Bytes Data;
  for (int I = 0; I < 10; ++I) {
    const Bytes P = mpeg2Pack(4000000, false);
    Data.insert(Data.end(), P.begin(), P.end());
  }
  const DWORD TapeID = storeCapsule(Data);
  CapsourceFilter *Source = makeSource();
  ASSERT_EQ(Source->put_KavoParam(windowValue(), TapeID, 1), S_OK);
  EXPECT_EQ(Source->Load("capsule", nullptr), E_FAIL);
  EXPECT_EQ(Source->put_KavoParam(windowValue(), 999, 1), S_FALSE) << "no such tape";
  EXPECT_EQ(Source->Load("capsule", nullptr), E_FAIL);
}

}  // namespace
}  // namespace capsource::test
