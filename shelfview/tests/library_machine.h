// A machine set up as tavisk-setup sets one up, with the explorer's resource
// library, a database client window of the test's own for making tapes,
// cabinets and timer recordings through the database's own calls, and a
// library layer registered with a second window, as the explorer's view
// registers it. The layer's database calls go through a CountingDb, which
// tests may tell to fail.
#pragma once

#include "shelfview_texts.h"

#include "shelfview/lib/tape_api.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shelfview::test {

// The database library, with faults a test asks for: a record read that
// answers a code a number of times, or always.
class CountingDb : public LibraryDb {
public:
  // Reads of TapeID answer Code the next Times reads (-1: always).
  void failTapeReads(DWORD TapeID, DWORD Code, int Times) { TapeFaults[TapeID] = {Code, Times}; }
  int tapeReads(DWORD TapeID) const {
    auto Found = Reads.find(TapeID);
    return Found == Reads.end() ? 0 : Found->second;
  }
  // Tick counts of the reads of TapeID.
  std::vector<ULONGLONG> readTicks(DWORD TapeID) const {
    auto Found = Ticks.find(TapeID);
    return Found == Ticks.end() ? std::vector<ULONGLONG>{} : Found->second;
  }
  int renames = 0;
  // Changes a full record before the layer sees it, and puts back what the
  // database owns before the record goes back to it.
  std::function<void(TapeInfo &)> editFullRecord;
  std::function<void(TapeInfo &)> beforeFree;

  DWORD GetTapeInfoLight(HWND W, DWORD Id, TapeInfo **Info) override {
    ++Reads[Id];
    Ticks[Id].push_back(GetTickCount64());
    auto Fault = TapeFaults.find(Id);
    if (Fault != TapeFaults.end() && Fault->second.second != 0) {
      if (Fault->second.second > 0)
        --Fault->second.second;
      return Fault->second.first;
    }
    return LibraryDb::GetTapeInfoLight(W, Id, Info);
  }
  DWORD GetTapeInfo(HWND W, DWORD Id, TapeInfo **Info) override {
    const DWORD Result = LibraryDb::GetTapeInfo(W, Id, Info);
    if (Result == 0 && *Info && editFullRecord)
      editFullRecord(**Info);
    return Result;
  }
  DWORD FreeTape(HWND W, TapeInfo *Info) override {
    if (Info && beforeFree)
      beforeFree(*Info);
    return LibraryDb::FreeTape(W, Info);
  }
  // Capsule opens and closes through the layer, and an index read that
  // answers a code instead (when it returns one other than 0).
  int opens = 0, closes = 0;
  std::function<DWORD(TapeInfo *Tape, DWORD Count)> indexReadFault;
  DWORD OpenTape(HWND W, TapeInfo **Tape, DWORD Id, DWORD Mode) override {
    const DWORD Result = LibraryDb::OpenTape(W, Tape, Id, Mode);
    opens += Result == 0;
    return Result;
  }
  DWORD CloseTape(HWND W, TapeInfo *Tape) override {
    closes += Tape != nullptr;
    return LibraryDb::CloseTape(W, Tape);
  }
  DWORD ReadIndexInfoData(HWND W, BYTE *Buffer, DWORD Count, ULONGLONG *Read, TapeInfo *Tape) override {
    if (indexReadFault)
      if (const DWORD Code = indexReadFault(Tape, Count))
        return Code;
    return LibraryDb::ReadIndexInfoData(W, Buffer, Count, Read, Tape);
  }
  DWORD SetTapeName(HWND W, DWORD Id, const char *Name) override {
    ++renames;
    return LibraryDb::SetTapeName(W, Id, Name);
  }

private:
  std::map<DWORD, std::pair<DWORD, int>> TapeFaults;
  std::map<DWORD, int> Reads;
  std::map<DWORD, std::vector<ULONGLONG>> Ticks;
};

class LibraryMachine : public ExplorerTexts {
protected:
  void SetUp() override;
  void TearDown() override;

  // Through the database's own calls, as the test's client.
  DWORD makeTape(const std::string &Name, DWORD Cabinet = 1, DWORD Type = 0, DWORD Quality = 1,
                 const std::string &Movie = "");
  DWORD makeCabinet(const std::string &Name);
  // A cabinet in a recording folder of its own (a folder holds at most 1000
  // capsules).
  DWORD makeFolderCabinet(const std::string &Name);
  // Count movie tapes named "Tape N", 900 to a folder.
  std::vector<DWORD> makeManyTapes(int Count);
  // A timer recording of a new tape from Start to End (local times).
  DWORD makeReservation(DWORD Tape, const SYSTEMTIME &Start, const SYSTEMTIME &End, DWORD Type = 0,
                        DWORD DayField = 0);
  static SYSTEMTIME localTime(int Year, int Month, int Day, int Hour, int Minute = 0);
  // The wall clock stands at a local time.
  static void setClock(const SYSTEMTIME &Local);

  HWND client() const { return Client; }
  HWND explorer() const { return Explorer; }
  CountingDb Db;
  std::unique_ptr<CTapeApi> Api;

private:
  HWND Client = nullptr, Explorer = nullptr;
};

} // namespace shelfview::test
