// TapeAccess over the recordings database library's tape functions.
#include "filters/capsource/tape_access.h"

#include <new>

#include "vaultdb/vaultdb.h"

namespace capsource {

namespace {

TapeFacts factsOf(const TapeInfo &Info) {
  TapeFacts Facts;
  Facts.Status = Info.Status;
  Facts.MovieSize = Info.MovieSize;
  Facts.LengthMs = Info.Length;
  return Facts;
}

// Holds at most one open tape, along with the window and notice choice it was opened with, because
// close needs both again.
class DatabaseTapeAccess final : public TapeAccess {
public:
  ~DatabaseTapeAccess() override { close(); }

  DWORD open(HWND NewWindow, DWORD NewTapeID, bool Notice) override {
    // Done before the new open, so a failed open leaves no earlier tape behind.
    close();
    TapeInfo *Opened = nullptr;
    const DWORD Result = Notice ? KavoOpenTapeWithNotice(NewWindow, &Opened, NewTapeID, 0)
                                : KavoOpenTape(NewWindow, &Opened, NewTapeID, 0);
    if (Result != 0) {
      // A notice that could not be posted still hands the tape out: it is
      // closed again, since the caller is told that nothing is open.
      if (Opened)
        Notice ? KavoCloseTapeWithNotice(NewWindow, Opened) : KavoCloseTape(NewWindow, Opened);
      return Result;
    }
    // Set only after success; until then Tape stays null and isOpen answers false.
    Window = NewWindow;
    TapeID = NewTapeID;
    WithNotice = Notice;
    Tape = Opened;
    return 0;
  }

  void close() override {
    // Lets open and the destructor call this whether or not a tape is open.
    if (!Tape)
      return;
    WithNotice ? KavoCloseTapeWithNotice(Window, Tape) : KavoCloseTape(Window, Tape);
    Tape = nullptr;
  }

  bool isOpen() const override { return Tape != nullptr; }

  TapeFacts openedFacts() const override { return Tape ? factsOf(*Tape) : TapeFacts{}; }

  // Asks by TapeID, not through the open record. Facts changes only on success, and its values are
  // copied out before Info is freed.
  DWORD queryFacts(TapeFacts &Facts) override {
    TapeInfo *Info = nullptr;
    const DWORD Result = KavoGetTapeInfoLight(Window, TapeID, &Info);
    if (Result == 0 && Info)
      Facts = factsOf(*Info);
    KavoFreeTape(Window, Info);
    return Result;
  }

  // Like read and seek, passes Tape on unchecked; CMemStream asks isOpen first.
  DWORD reload() override { return KavoReloadFileList(Window, Tape); }

  DWORD read(uint8_t *Buffer, uint64_t Count, uint64_t *Read) override {
    ULONGLONG Got = 0;
    // The count goes as low and high halves: 0x100000800 becomes 0x800 and 1.
    const DWORD Result = KavoReadMovieData(Window, Buffer, DWORD(Count), DWORD(Count >> 32), &Got, Tape);
    *Read = Got;
    return Result;
  }

  DWORD seek(uint64_t Position) override {
    return KavoSeekTapeMovieData(Window, DWORD(Position), DWORD(Position >> 32), 0, Tape);
  }

private:
  HWND Window = nullptr;
  DWORD TapeID = 0;
  bool WithNotice = false;
  TapeInfo *Tape = nullptr;
};

}  // namespace

// Null when memory runs out, which CreateInstance checks for.
std::unique_ptr<TapeAccess> makeDatabaseTapeAccess() {
  return std::unique_ptr<TapeAccess>(new (std::nothrow) DatabaseTapeAccess);
}

}  // namespace capsource
