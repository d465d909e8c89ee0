// The capsule source over a tape in memory: opening tapes, Load's checks and
// presented lengths, chasing a capsule being recorded, the MPEG-1 sector
// presentation, SetPointer and Read, and the pin's types.
#include "filters/capsource/capsource_filter.h"
#include "filters/capsource/pack_scan.h"
#include "fake_tape.h"

#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <future>
#include <thread>

namespace capsource::test {
namespace {

using Bytes = std::vector<uint8_t>;

class CapsourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    HRESULT Result = S_OK;
    Filter = new CapsourceFilter(nullptr, std::make_unique<FakeTape>(S), &Result);
    Filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&AsFilter));
  }
  void TearDown() override { AsFilter->Release(); }

  // Stored bytes: Packs packs made by Make.
  template <typename MakeFn> void store(int Packs, MakeFn Make) {
    std::lock_guard<std::mutex> Guard(S.Lock);
    for (int I = 0; I < Packs; ++I) {
      const Bytes P = Make(I);
      S.Data.insert(S.Data.end(), P.begin(), P.end());
    }
  }
  HRESULT openAndLoad(DWORD Mode = 1) {
    HRESULT Result = Filter->put_KavoParam(0x1234, 7, Mode);
    if (Result != S_OK)
      return Result;
    return Filter->Load("capsule", nullptr);
  }

  tavisk::kernel::test::TempRoot Root{"capsource-test"};
  FakeTape::Shared S;
  CapsourceFilter *Filter = nullptr;
  IBaseFilter *AsFilter = nullptr;
};

TEST_F(CapsourceTest, PutKavoParamOpensTheTape) {
  struct Case {
    DWORD TapeID, Mode, OpenResult;
    HRESULT Answer;
    DWORD Opened;  // 0: no open tried
    bool Notice;
  } Cases[] = {
      {7, 1, 0, S_OK, 7, false},     {7, 2, 0, S_OK, 7, true},    {0, 1, 0, S_OK, 1, false},
      {7, 1, 1008, S_FALSE, 7, false}, {7, 0, 0, E_FAIL, 0, false}, {7, 3, 0, E_FAIL, 0, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << "tape " << C.TapeID << " mode " << C.Mode);
    const size_t Before = S.OpenedIDs.size();
    S.OpenResult = C.OpenResult;
    EXPECT_EQ(Filter->put_KavoParam(0x1234, C.TapeID, C.Mode), C.Answer);
    if (!C.Opened) {
      EXPECT_EQ(S.OpenedIDs.size(), Before);
      continue;
    }
    ASSERT_EQ(S.OpenedIDs.size(), Before + 1);
    EXPECT_EQ(S.OpenedIDs.back(), C.Opened);
    EXPECT_EQ(S.OpenedWithNotice.back(), C.Notice);
    DWORD Length = 0;
    Filter->get_TapeLength(&Length);
    if (C.Answer != S_OK) {
      EXPECT_EQ(Length, 1u) << "no tape open";
    }
  }
  // Every tape opened was closed before the next one.
  EXPECT_EQ(S.Closes, 3);
}

TEST_F(CapsourceTest, LoadFindsTheKindAndChecksForASequenceHeader) {
  struct Case {
    const char *What;
    int Packs;
    int SequenceAt;  // -1 none; MPEG-1 when -2
    HRESULT Answer;
    DWORD MpegType;
  } Cases[] = {
      {"MPEG-2, sequence header in the first pack", 4, 0, S_OK, 0},
      {"MPEG-2, sequence header past the first 512 KiB", 300, 280, S_OK, 0},
      {"MPEG-2 without a sequence header", 300, -1, E_FAIL, 0},
      {"MPEG-1, not searched", 3, -2, S_OK, 1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    S.Data.clear();
    store(C.Packs, [&](int I) { return C.SequenceAt == -2 ? mpeg1Pack(1411200) : mpeg2Pack(4000000, I == C.SequenceAt); });
    EXPECT_EQ(openAndLoad(), C.Answer);
    if (C.Answer != S_OK)
      continue;
    DWORD Type = 9;
    Filter->get_MpegType(&Type);
    EXPECT_EQ(Type, C.MpegType);
    AM_MEDIA_TYPE Current{};
    LPOLESTR Name = nullptr;
    ASSERT_EQ(Filter->GetCurFile(&Name, &Current), S_OK);
    EXPECT_EQ(Name, nullptr);
    EXPECT_EQ(Current.subtype, C.MpegType ? MEDIASUBTYPE_MPEG1System : MEDIASUBTYPE_MPEG2_PROGRAM);
    FreeMediaType(Current);
  }
  EXPECT_EQ(Filter->Load(nullptr, nullptr), E_POINTER);
  Filter->CloseTape();
  EXPECT_EQ(Filter->Load("capsule", nullptr), E_FAIL) << "no tape open";
  S.Data.assign(10, 0);
  EXPECT_EQ(openAndLoad(), E_FAIL) << "not even a pack header";
}

TEST_F(CapsourceTest, PresentedLengths) {
  struct Case {
    const char *What;
    bool Mpeg2;
    uint32_t Status;      // at the open
    uint32_t StatusLater; // when Load asks again
    DWORD QueryResult;
    int64_t Length;
    bool Chasing;
  } Cases[] = {
      {"recording at 4 Mbit/s", true, 2, 2, 0, 23400000000, true},
      {"recording, the question fails", true, 2, 2, 9003, 23400000000, true},
      {"recording ended before Load", true, 2, 0, 0, 3 * 2048, false},
      {"finished MPEG-2", true, 0, 0, 0, 3 * 2048, false},
      {"finished MPEG-1: whole 2324-byte sectors as 2352", false, 0, 0, 0, 6144 / 2324 * 2352, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    S.Data.clear();
    store(3, [&](int I) { return C.Mpeg2 ? mpeg2Pack(4000000, I == 0) : mpeg1Pack(4000000); });
    S.Status = C.Status;
    ASSERT_EQ(Filter->put_KavoParam(1, 7, 1), S_OK);
    S.Status = C.StatusLater;
    S.QueryResult = C.QueryResult;
    ASSERT_EQ(openAndLoad(), S_OK);
    EXPECT_EQ(Filter->stream().Size(), C.Length);
    EXPECT_EQ(Filter->stream().chasing(), C.Chasing);
    S.QueryResult = 0;
  }
}

TEST(SectorPresentation, Mpeg1SizesAndPositions) {
  EXPECT_EQ(presentedOf(2324 * 1000), 2352000);
  EXPECT_EQ(presentedOf(2324 * 1000 + 2323), 2352000) << "only whole sectors";
  EXPECT_EQ(storedOf(2352 * 10 + 100), 23240);
  EXPECT_EQ(storedOf(2351), 0);
}

TEST_F(CapsourceTest, SetPointerSeeksToTheStoredByte) {
  store(20, [](int) { return mpeg1Pack(1411200); });
  ASSERT_EQ(openAndLoad(), S_OK);
  CMemStream &Stream = Filter->stream();
  const int64_t Length = Stream.Size();
  ASSERT_EQ(Length, 20 * 2048 / 2324 * 2352);
  S.Seeks.clear();
  Stream.Lock();
  EXPECT_EQ(Stream.SetPointer(2352 * 10 + 100), S_OK);
  EXPECT_EQ(Stream.SetPointer(-1), S_FALSE);
  EXPECT_EQ(Stream.SetPointer(Length + 1), S_FALSE);
  EXPECT_EQ(Stream.SetPointer(0), S_OK) << "the position after the last read: no seek";
  Stream.Unlock();
  EXPECT_EQ(S.Seeks, std::vector<uint64_t>{23240});
}

TEST_F(CapsourceTest, ReadsOfAFinishedCapsule) {
  store(2, [](int I) { return mpeg2Pack(4000000, I == 0); });
  ASSERT_EQ(openAndLoad(), S_OK);
  CMemStream &Stream = Filter->stream();
  Bytes Buffer(5000, 0xEE);
  DWORD Got = 0;
  Stream.Lock();
  ASSERT_EQ(Stream.SetPointer(0), S_OK);
  EXPECT_EQ(Stream.Read(Buffer.data(), 1000, TRUE, &Got), S_OK);
  EXPECT_EQ(Got, 1000u);
  EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.begin() + 1000, S.Data.begin()));
  // A request past the length reads only to it.
  EXPECT_EQ(Stream.Read(Buffer.data(), 5000, TRUE, &Got), S_OK);
  EXPECT_EQ(Got, 4096u - 1000);
  // The data ends early (the file is shorter than the record said): short read.
  S.Data.resize(3000);
  ASSERT_EQ(Stream.SetPointer(2000), S_OK);
  EXPECT_EQ(Stream.Read(Buffer.data(), 2000, TRUE, &Got), S_FALSE);
  EXPECT_EQ(Got, 1000u);
  // A read fault of the database is a failure.
  S.ReadFault = 2006;
  ASSERT_EQ(Stream.SetPointer(0), S_OK);
  EXPECT_EQ(Stream.Read(Buffer.data(), 10, TRUE, &Got), E_FAIL);
  Stream.Unlock();
  Filter->CloseTape();
  Stream.Lock();
  EXPECT_EQ(Stream.Read(Buffer.data(), 10, TRUE, &Got), E_FAIL) << "no tape";
  Stream.Unlock();
}

// While chasing, every fifth read asks for the tape's status; once the
// recording has ended the stream is the capsule as written.
TEST_F(CapsourceTest, ChaseEndsWhenTheRecordingEnds) {
  store(4, [](int I) { return mpeg2Pack(4000000, I == 0); });
  S.Status = 2;
  ASSERT_EQ(openAndLoad(), S_OK);
  CMemStream &Stream = Filter->stream();
  ASSERT_TRUE(Stream.chasing());
  S.Status = 0;
  const int QueriesBefore = S.Queries;
  Bytes Buffer(100);
  DWORD Got = 0;
  Stream.Lock();
  for (int I = 0; I < 5; ++I) {
    ASSERT_EQ(Stream.SetPointer(I * 100), S_OK);
    ASSERT_EQ(Stream.Read(Buffer.data(), 100, TRUE, &Got), S_OK);
  }
  Stream.Unlock();
  EXPECT_EQ(S.Queries, QueriesBefore + 1);
  EXPECT_FALSE(Stream.chasing());
  EXPECT_EQ(Stream.Size(), 4 * 2048);
  EXPECT_EQ(S.Reloads, 1) << "the rest of the recording must become readable";
}

TEST_F(CapsourceTest, ChasingReadStopsWhenTheQuestionFails) {
  store(1, [](int) { return mpeg2Pack(4000000, true); });
  S.Status = 2;
  ASSERT_EQ(openAndLoad(), S_OK);
  S.QueryResult = 9003;
  CMemStream &Stream = Filter->stream();
  Bytes Buffer(100);
  DWORD Got = 0;
  Stream.Lock();
  for (int I = 0; I < 4; ++I) {
    ASSERT_EQ(Stream.SetPointer(I * 100), S_OK);
    ASSERT_EQ(Stream.Read(Buffer.data(), 100, TRUE, &Got), S_OK);
  }
  ASSERT_EQ(Stream.SetPointer(400), S_OK);
  EXPECT_EQ(Stream.Read(Buffer.data(), 100, TRUE, &Got), S_OK);
  EXPECT_EQ(Got, 0u) << "the fifth read asks, and stops at the failure";
  Stream.Unlock();
}

// A tape deleted while it is chased: the capsule ends where the reading is.
TEST_F(CapsourceTest, ChaseOfADeletedTapeEndsWhereTheReadingIs) {
  store(4, [](int I) { return mpeg2Pack(4000000, I == 0); });
  S.Status = 2;
  ASSERT_EQ(openAndLoad(), S_OK);
  CMemStream &Stream = Filter->stream();
  Bytes Buffer(100);
  DWORD Got = 0;
  Stream.Lock();
  for (int I = 0; I < 4; ++I) {
    ASSERT_EQ(Stream.SetPointer(I * 100), S_OK);
    ASSERT_EQ(Stream.Read(Buffer.data(), 100, TRUE, &Got), S_OK);
  }
  S.QueryResult = kTapeGone;
  ASSERT_EQ(Stream.SetPointer(400), S_OK);
  EXPECT_EQ(Stream.Read(Buffer.data(), 100, TRUE, &Got), S_OK);
  EXPECT_EQ(Got, 0u) << "the fifth read asks, and ends the capsule";
  Stream.Unlock();
  EXPECT_FALSE(Stream.chasing());
  EXPECT_EQ(Stream.Size(), 400);
}

// Real waits: a chasing read waits for the writer in 500 ms steps.
// A viewer may open a recording before the writer has vouched for its
// first pictures: Load waits for them (on the kernel's clock, sped up here)
// rather than failing, and gives up after about ten seconds of nothing.
TEST_F(CapsourceTest, LoadOfAFreshRecordingWaitsForItsFirstPictures) {
  tavisk::kernel::setMonotonicClockRate(1000.0);
  S.Status = 2;
  ASSERT_EQ(Filter->put_KavoParam(0x1234, 7, 2), S_OK);
  auto Loading = std::async(std::launch::async, [&] { return Filter->Load("capsule", nullptr); });
  // Let it find nothing a few times, then write the first packs.
  while ([&] { std::lock_guard<std::mutex> Guard(S.Lock); return S.Reads < 3; }() &&
         Loading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    std::this_thread::yield();
  store(4, [](int I) { return mpeg2Pack(4000000, I == 1); });
  EXPECT_EQ(Loading.get(), S_OK);
  DWORD Type = 9;
  Filter->get_MpegType(&Type);
  EXPECT_EQ(Type, 0u);

  // Nothing ever comes: the wait is bounded.
  Filter->CloseTape();
  S.Data.clear();
  const int ReadsBefore = S.Reads;
  EXPECT_EQ(openAndLoad(2), E_FAIL);
  EXPECT_EQ(S.Reads - ReadsBefore, kLoadWaitTries + 1);
  // A finished tape without pictures fails at once.
  Filter->CloseTape();
  S.Status = 0;
  const int ReadsFinished = S.Reads;
  EXPECT_EQ(openAndLoad(1), E_FAIL);
  EXPECT_EQ(S.Reads - ReadsFinished, 1);
  tavisk::kernel::clearTestMonotonicClock();
}

TEST_F(CapsourceTest, ChasingReadWaitsForTheWriter) {
  store(1, [](int) { return mpeg2Pack(4000000, true); });
  S.Status = 2;
  ASSERT_EQ(openAndLoad(), S_OK);
  CMemStream &Stream = Filter->stream();
  std::thread Writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::lock_guard<std::mutex> Guard(S.Lock);
    const Bytes More = mpeg2Pack(4000000, false);
    S.Data.insert(S.Data.end(), More.begin(), More.end());
  });
  Bytes Buffer(4096);
  DWORD Got = 0;
  Stream.Lock();
  ASSERT_EQ(Stream.SetPointer(0), S_OK);
  EXPECT_EQ(Stream.Read(Buffer.data(), 4096, TRUE, &Got), S_OK);
  Stream.Unlock();
  Writer.join();
  EXPECT_EQ(Got, 4096u);
  EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.end(), S.Data.begin()));
}

// A flush (a seek) or a stop ends a read that waits for the writer: it
// returns what it has instead of waiting for bytes that may never come.
TEST_F(CapsourceTest, FlushAndStopEndAWaitingRead) {
  store(1, [](int) { return mpeg2Pack(4000000, true); });
  S.Status = 2;
  ASSERT_EQ(openAndLoad(), S_OK);
  for (bool ByStop : {false, true}) {
    SCOPED_TRACE(ByStop ? "stop" : "flush");
    ASSERT_EQ(AsFilter->Pause(), S_OK);
    CMemStream &Stream = Filter->stream();
    auto Reading = std::async(std::launch::async, [&] {
      Bytes Buffer(8192);
      DWORD Got = 0;
      Stream.Lock();
      Stream.SetPointer(0);
      const HRESULT Result = Stream.Read(Buffer.data(), 8192, TRUE, &Got);
      Stream.Unlock();
      return std::make_pair(Result, Got);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ByStop) {
      ASSERT_EQ(AsFilter->Stop(), S_OK);
    } else {
      Stream.Cancel(true);  // what the reader queue does at BeginFlush
    }
    ASSERT_EQ(Reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto [Result, Got] = Reading.get();
    EXPECT_EQ(Result, S_FALSE);
    EXPECT_EQ(Got, 2048u);
    Stream.Cancel(false);
  }
}

TEST_F(CapsourceTest, PinOffersTwoStreamTypes) {
  CMediaType Type;
  ASSERT_EQ(Filter->GetPinMediaType(0, &Type), S_OK);
  EXPECT_EQ(*Type.Type(), MEDIATYPE_Stream);
  EXPECT_EQ(*Type.Subtype(), MEDIASUBTYPE_MPEG1System);
  EXPECT_EQ(Type.GetSampleSize(), 512u);
  EXPECT_TRUE(Type.IsTemporalCompressed());
  ASSERT_EQ(Filter->GetPinMediaType(1, &Type), S_OK);
  EXPECT_EQ(*Type.Subtype(), MEDIASUBTYPE_MPEG2_PROGRAM);
  EXPECT_EQ(Type.GetSampleSize(), 1u);
  EXPECT_EQ(Filter->GetPinMediaType(2, &Type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(Filter->GetPinMediaType(-1, &Type), E_INVALIDARG);
  CMediaType Other(&MEDIATYPE_Stream);
  Other.SetSubtype(&MEDIASUBTYPE_MPEG1Video);
  EXPECT_EQ(Filter->CheckPinMediaType(&Other), S_FALSE);
  Other.SetSubtype(&MEDIASUBTYPE_MPEG1System);
  EXPECT_EQ(Filter->CheckPinMediaType(&Other), S_OK);
  CMediaType Video(&MEDIATYPE_Video);
  Video.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
  EXPECT_EQ(Filter->CheckPinMediaType(&Video), S_FALSE);
}

// Load's pack walk on cut and lying packs: it stays inside each pack and
// the bytes given.
TEST(PackScan, WalkStaysInsideThePack) {
  auto Pack = [](bool Sequence) { return mpeg2Pack(4000000, Sequence); };
  Bytes HugeStuffing = Pack(true);
  HugeStuffing[13] = 0xFF;  // 7 bytes of stuffing that are not there: the packet moves
  Bytes LongHeader = Pack(true);
  LongHeader[22] = 0xFF;  // header data length past the packet
  Bytes SystemHeader = Pack(false);
  // A system header that claims the rest of the pack and more.
  const uint8_t System[6] = {0x00, 0x00, 0x01, 0xBB, 0xFF, 0xFF};
  std::copy(System, System + 6, SystemHeader.begin() + 14);
  Bytes SecondPack = Pack(false);
  const Bytes WithSequence = Pack(true);
  SecondPack.insert(SecondPack.end(), WithSequence.begin(), WithSequence.end());
  struct Case {
    const char *What;
    Bytes Data;
    size_t Size;
    bool Found;
  } Cases[] = {
      {"a sequence header", Pack(true), 2048, true},
      {"none", Pack(false), 2048, false},
      {"in the second pack", SecondPack, 4096, true},
      {"cut before the payload", Pack(true), 30, false},
      {"cut inside the start code", Pack(true), 31, false},
      {"cut just after it", Pack(true), 32, true},
      {"stuffing that moves the packet", HugeStuffing, 2048, false},
      {"a header length past the packet", LongHeader, 2048, false},
      {"a system header past the pack", SystemHeader, 2048, false},
      {"fewer bytes than a pack header", Pack(true), 10, false},
  };
  for (const Case &C : Cases) {
    std::unique_ptr<uint8_t[]> Exact(new uint8_t[C.Size]);
    std::copy(C.Data.begin(), C.Data.begin() + C.Size, Exact.get());
    EXPECT_EQ(packsHoldSequenceHeader(Exact.get(), C.Size), C.Found) << C.What;
  }
  // The first packs of an MPEG-2 program stream written by ffmpeg.
  std::ifstream In(std::string(TAVISK_SOURCE_DIR) + "/filters/capsource/tests/fuzz_corpus/ffmpeg_mpeg2_packs",
                   std::ios::binary);
  const Bytes Ffmpeg((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  ASSERT_EQ(Ffmpeg.size(), 8192u);
  EXPECT_TRUE(isMpeg2Pack(Ffmpeg.data()));
  EXPECT_TRUE(packsHoldSequenceHeader(Ffmpeg.data(), Ffmpeg.size()));

  EXPECT_EQ(muxRateOf(Pack(true).data(), true), 4000000u);
  EXPECT_EQ(muxRateOf(mpeg1Pack(1411200).data(), false), 1411200u);
  EXPECT_TRUE(isMpeg2Pack(Pack(true).data()));
  EXPECT_FALSE(isMpeg2Pack(mpeg1Pack(1411200).data()));
}

}  // namespace
}  // namespace capsource::test
