// A store that keeps the capsule in memory and fails any call on demand.
#pragma once

#include "filters/capsink/capsule_store.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace capsink::test {

// Scripted calls first ask next() for their result, then change the in-memory tape as that code
// allows. Tests set Fail and FailFrom beforehand and read the public fields afterwards.
struct FakeStore final : CapsuleStore {
  std::vector<uint8_t> Movie;
  std::vector<uint8_t> Index;
  size_t IndexAt = 0;
  bool Open = false;
  uint32_t Quality = 2;
  int MuxBitrate = 0;
  int SsxQuality = 0x42;
  DWORD Bookmark = 0;
  DWORD LengthMs = 0;
  int LengthCalls = 0;
  int Closes = 0;
  // Codes the next calls of a kind return, front first; 0 once they run out.
  std::map<std::string, std::vector<DWORD>> Fail;
  // Codes a kind returns from its Nth call on (counted from 1), for good.
  std::map<std::string, std::pair<int, DWORD>> FailFrom;
  std::map<std::string, int> Calls;

  // Counts the call even when it fails. FailFrom wins over Fail and leaves its queue untouched:
  // with {3, 2012}, calls 1 and 2 still take from Fail, and call 3 onwards returns 2012.
  DWORD next(const std::string &Kind) {
    int N = ++Calls[Kind];
    auto From = FailFrom.find(Kind);
    if (From != FailFrom.end() && N >= From->second.first)
      return From->second.second;
    auto &Codes = Fail[Kind];
    if (Codes.empty())
      return 0;
    DWORD Code = Codes.front();
    Codes.erase(Codes.begin());
    return Code;
  }
  // Only a non-null token: it points at this object, not at a TapeInfo, so nothing may read fields
  // through it.
  TapeInfo *handle() { return reinterpret_cast<TapeInfo *>(this); }

  DWORD openForWriting(HWND, DWORD, TapeInfo **Tape) override {
    // A failed open leaves the earlier bytes and the caller's pointer as they were.
    if (DWORD Code = next("open"))
      return Code;
    Open = true;
    Movie.clear();
    Index.clear();
    IndexAt = 0;
    *Tape = handle();
    return 0;
  }
  DWORD writeMovie(HWND, const uint8_t *Bytes, uint64_t Length, TapeInfo *) override {
    DWORD Code = next("movie");
    // A full medium still takes the bytes.
    if (Code == 0 || Code == 2012)
      Movie.insert(Movie.end(), Bytes, Bytes + Length);
    return Code;
  }
  DWORD writeIndex(HWND, const uint8_t *Bytes, uint64_t Length, TapeInfo *) override {
    DWORD Code = next("index");
    if (Code != 0 && Code != 2012)
      return Code;
    // Grows but never shrinks, so a rewrite after a rewind replaces bytes in place: with 1000
    // bytes held, writing 100 from position 0 keeps the size at 1000 and leaves IndexAt at 100.
    if (Index.size() < IndexAt + Length)
      Index.resize(IndexAt + Length);
    std::memcpy(Index.data() + IndexAt, Bytes, Length);
    IndexAt += Length;
    return Code;
  }
  DWORD rewindIndex(HWND, TapeInfo *) override {
    // The position goes back to 0 even when the scripted code reports a failure.
    IndexAt = 0;
    return next("rewind");
  }
  DWORD setBookmark(HWND, DWORD, DWORD Mark) override {
    Bookmark = Mark;
    return next("bookmark");
  }
  DWORD closeWithNotice(HWND, TapeInfo *) override {
    // A failed close leaves Open set and is not counted in Closes.
    if (DWORD Code = next("close"))
      return Code;
    Open = false;
    ++Closes;
    return 0;
  }
  DWORD setLength(HWND, DWORD, DWORD Ms) override {
    if (DWORD Code = next("length"))
      return Code;
    LengthMs = Ms;
    ++LengthCalls;
    return 0;
  }
  uint32_t tapeQuality(const TapeInfo *) override { return Quality; }
  int muxBitrate(uint32_t) override { return MuxBitrate; }
  int ssxQuality(uint32_t) override { return SsxQuality; }
};

} // namespace capsink::test
