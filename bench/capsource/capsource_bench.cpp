// 1 GiB of capsule movie data read front to back: through the capsule
// source's IAsyncReader in 64 KiB requests (four in flight, as a splitter
// pulls), and through KavoReadMovieData directly in 64 KiB reads. The
// capsule is written once, in a machine root of the benchmark's own.
#include "bench_database.h"

#include "filters/capsource/capsource_filter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A whole number of requests, 1073741824 / 65536 = 16384. The read loops rely on this: they step
// by kRequest and expect to end exactly on the last byte.
constexpr uint64_t kCapsuleBytes = uint64_t(1) << 30;
constexpr LONG kRequest = 65536;

// A null Window means that the capsule could not be made, and each benchmark checks it before
// reading.
struct Capsule {
  HWND Window = nullptr;
  DWORD TapeID = 0;
};

// Built by the first benchmark that asks and then shared by all of them. They call it before their
// timing loop, so writing the capsule is not measured.
const Capsule &capsule() {
  static const Capsule C = [] {
    Capsule Made;
    const vaultdb_bench::BenchDatabase Db =
        vaultdb_bench::openBenchDatabase(std::filesystem::temp_directory_path(), "capsource-bench", "CapsourceBench");
    if (!Db.Window)
      return Made;
    TapeInfo *Writer = nullptr;
    if (KavoCreateTape(Db.Window, &Made.TapeID, "bench", 1, "bench", 0, 1) != 0 ||
        KavoOpenTape(Db.Window, &Writer, Made.TapeID, 1) != 0)
      return Made;
    // MPEG-2 packs at 4 Mbit/s, the first with a sequence header.
    std::vector<uint8_t> Block(size_t(1) << 20, 0xFF);
    // The block holds 512 packs of 2048 bytes, each a header followed by 0xFF filler.
    for (size_t Pack = 0; Pack < Block.size(); Pack += 2048) {
      const uint8_t Header[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x9C, 0x43, 0xF8};
      std::copy(Header, Header + 14, Block.begin() + Pack);
    }
    const uint8_t Video[18] = {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEE, 0x81, 0x80, 0x05,
                               0x21, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0xB3};
    // Goes right behind the first pack's 14-byte header. As the same block is written 1024 times,
    // these bytes recur at every MiB of the capsule.
    std::copy(Video, Video + 18, Block.begin() + 14);
    for (uint64_t Done = 0; Done < kCapsuleBytes; Done += Block.size()) {
      ULONGLONG Written = 0;
      if (KavoWriteMovieData(Db.Window, Block.data(), DWORD(Block.size()), 0, &Written, Writer) != 0)
        return Made;
    }
    KavoCloseTape(Db.Window, Writer);
    // Set last, once all the data is written and the tape closed, so an earlier return leaves the
    // null that marks failure.
    Made.Window = Db.Window;
    return Made;
  }();
  return C;
}

void directReads(benchmark::State &State) {
  const Capsule &C = capsule();
  if (!C.Window) {
    State.SkipWithError("no capsule");
    return;
  }
  std::vector<uint8_t> Buffer(kRequest);
  for (auto _ : State) {
    // Each iteration opens the tape anew and reads on from where the last read stopped; opening
    // and closing are part of the time.
    TapeInfo *Tape = nullptr;
    KavoOpenTape(C.Window, &Tape, C.TapeID, 0);
    uint64_t Total = 0;
    for (;;) {
      ULONGLONG Got = 0;
      const DWORD Result = KavoReadMovieData(C.Window, Buffer.data(), kRequest, 0, &Got, Tape);
      Total += Got;
      // An error and the end of the data both stop the loop; the total below tells a complete read
      // from a short one.
      if (Result != 0 || Got == 0)
        break;
    }
    KavoCloseTape(C.Window, Tape);
    if (Total != kCapsuleBytes)
      State.SkipWithError("short capsule");
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(kCapsuleBytes));
}

void throughSource(benchmark::State &State) {
  const Capsule &C = capsule();
  if (!C.Window) {
    State.SkipWithError("no capsule");
    return;
  }
  IMemAllocator *Allocator = nullptr;
  CreateMemoryAllocator(&Allocator);
  // Four buffers for the four requests in flight, made once outside the timing loop.
  ALLOCATOR_PROPERTIES Want{4, kRequest, 1, 0}, Got{};
  Allocator->SetProperties(&Want, &Got);
  Allocator->Commit();
  for (auto _ : State) {
    HRESULT Result = S_OK;
    auto *Source = new capsource::CapsourceFilter(nullptr, capsource::makeDatabaseTapeAccess(), &Result);
    IBaseFilter *AsFilter = nullptr;
    // This reference keeps the filter alive: Source is used as a plain pointer until AsFilter is
    // released at the end of the iteration.
    Source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&AsFilter));
    Source->put_KavoParam(DWORD(reinterpret_cast<uintptr_t>(C.Window)), C.TapeID, 1);
    Source->Load("bench", nullptr);
    IAsyncReader *Reader = nullptr;
    Source->GetPin(0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader));
    LONGLONG Next = 0, Total = 0;
    int InFlight = 0;
    // Queues the next 64 KiB, or does nothing once the whole capsule has been asked for.
    // IAsyncReader takes byte positions as sample times multiplied by UNITS, so the second request
    // runs from 65536 * 10000000 to 131072 * 10000000. A refused sample is released here; an
    // accepted one comes back through WaitForNext.
    auto issue = [&] {
      IMediaSample *Sample = nullptr;
      if (Next >= LONGLONG(kCapsuleBytes) || FAILED(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0)))
        return;
      REFERENCE_TIME Start = Next * UNITS, Stop = (Next + kRequest) * UNITS;
      Sample->SetTime(&Start, &Stop);
      Next += kRequest;
      if (SUCCEEDED(Reader->Request(Sample, 0)))
        ++InFlight;
      else
        Sample->Release();
    };
    for (int I = 0; I < 4; ++I)
      issue();
    // Each finished request starts the next, which keeps four in flight until issue() runs out of
    // data; the count then falls to zero and the loop ends.
    while (InFlight > 0) {
      IMediaSample *Done = nullptr;
      DWORD_PTR User = 0;
      // A failed request can still hand back its sample, which has to be counted and released like
      // the others; only a failure without one ends the loop.
      if (FAILED(Reader->WaitForNext(INFINITE, &Done, &User)) && !Done)
        break;
      --InFlight;
      Total += Done->GetActualDataLength();
      // Must come before issue(): with the other three buffers in flight, GetBuffer would
      // otherwise wait for the one held here.
      Done->Release();
      issue();
    }
    Reader->Release();
    Source->CloseTape();
    AsFilter->Release();
    if (Total != LONGLONG(kCapsuleBytes))
      State.SkipWithError("short capsule");
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(kCapsuleBytes));
  Allocator->Decommit();
  Allocator->Release();
}

// The same through IAsyncReader::SyncRead, which reads on the caller's
// thread: what the pin and the stream cost without the request queue.
void throughSourceSync(benchmark::State &State) {
  const Capsule &C = capsule();
  if (!C.Window) {
    State.SkipWithError("no capsule");
    return;
  }
  std::vector<uint8_t> Buffer(kRequest);
  for (auto _ : State) {
    HRESULT Result = S_OK;
    auto *Source = new capsource::CapsourceFilter(nullptr, capsource::makeDatabaseTapeAccess(), &Result);
    IBaseFilter *AsFilter = nullptr;
    Source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&AsFilter));
    Source->put_KavoParam(DWORD(reinterpret_cast<uintptr_t>(C.Window)), C.TapeID, 1);
    Source->Load("bench", nullptr);
    IAsyncReader *Reader = nullptr;
    Source->GetPin(0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader));
    LONGLONG Total = 0;
    // SyncRead takes plain byte positions, without the UNITS factor. Only reads that return S_OK,
    // meaning all 64 KiB arrived, are added, so one short read makes the total fail the check
    // below.
    for (LONGLONG At = 0; At < LONGLONG(kCapsuleBytes); At += kRequest)
      if (Reader->SyncRead(At, kRequest, Buffer.data()) == S_OK)
        Total += kRequest;
    Reader->Release();
    Source->CloseTape();
    AsFilter->Release();
    if (Total != LONGLONG(kCapsuleBytes))
      State.SkipWithError("short capsule");
  }
  // Three iterations count as 3 GiB, from which the library works out the rate.
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(kCapsuleBytes));
}

// The iteration count is fixed because one pass already reads a whole GiB.
BENCHMARK(directReads)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(throughSource)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(throughSourceSync)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
