// A database client in a process of its own for the recording tests:
//   vaultdb_tape_client create REPORTFILE
//   vaultdb_tape_client write TAPEID BYTES REPORTFILE
//   vaultdb_tape_client read TAPEID BYTES REPORTFILE
//   vaultdb_tape_client late TAPEID BYTES AFTER REPORTFILE
// "create" makes a movie tape in the default cabinet ("created ID RESULT").
// "write" records BYTES of pattern movie data in 64 KiB pieces, about 25 a
// second, with the index header first and one index record each half
// second, and closes ("opened RESULT", "closing TICKS", "closed RESULT
// MOVIEBYTES INDEXBYTES"). "read" opens the tape for reading as soon as it
// can and follows it until BYTES arrived or 60 s passed, checking every byte
// ("opened RESULT", "first TICKS" when the first bytes arrived, "read COUNT
// MISMATCHES", "closed RESULT"). "late" reads the same way, but opens only
// once the writer has stamped AFTER bytes ("stamped COUNT" first, "start
// RESULT COUNT" for its reads until the first bytes come). TICKS
// are the platform's tick count.
//   vaultdb_tape_client record REPORTFILE
//   vaultdb_tape_client check TAPEID OTHERID REPORTFILE
//   vaultdb_tape_client hold REPORTFILE
// "record" makes a tape and records a program stream of 2048-byte packs into
// it, in 3000-byte writes so that a kill mostly cuts a pack, with an index
// record at every twelfth pack that points at it, until it is killed
// ("created ID RESULT", "opened RESULT"). "check" looks at a tape whose
// recorder was killed: "status STATUS CSTATUS", "sizes MOVIE INDEX", "files
// MOVIE INDEX" (the sizes of its files), "read RESULT COUNT BADPACKS" (all
// of its movie data through the library), "other RESULT COUNT" (reading the
// other tape), "deleted RESULT" (without force). "hold" stays a client until
// it is stopped ("held 0").
//   vaultdb_tape_client follow TAPEID REPORTFILE
//   vaultdb_tape_client opens TAPEID COUNT REPORTFILE
// "opens" opens the tape for reading and closes it again COUNT times, as
// fast as it can ("opens FAILED FIRSTCODE": how many opens failed and the
// first failure's code, 0 when none did).
//   vaultdb_tape_client paths TAPEID GOFILE REPORTFILE
// "paths" asks for the tape's movie file path ("first PATH"), waits up to
// 20 s for the host file GOFILE to exist and asks again ("second PATH").
// "follow" reads a tape being recorded as it grows, until the record says
// the recording ended and nothing more comes, or 30 s passed ("followed
// COUNT BADPACKS ENDED").
//   vaultdb_tape_client churn SEED REPORTFILE
//   vaultdb_tape_client verify REPORTFILE
// "churn" creates, renames, re-notes, deletes, copies and moves tapes (to a
// second cabinet it adds when there is none) at random until it is
// stopped. "verify" checks the database as the stress run leaves it: the
// walk over all tapes names none twice, every tape reads with its record
// file, no two tapes share a UID, every tape lies in exactly one cabinet's
// walk, and a refresh of every folder neither brings tapes back nor takes
// any away ("tapes COUNT", "problem CODE TAPEID" for each fault, "problems
// COUNT").
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static FILE *Report = nullptr;

static void report(const char *Format, unsigned long long A, unsigned long long B = 0,
                   unsigned long long C = 0) {
  std::fprintf(Report, Format, A, B, C);
  std::fputc('\n', Report);
  std::fflush(Report);
}

static uint8_t patternByte(uint64_t N) { return uint8_t((N * 131 + (N >> 9)) & 0xFF); }

static constexpr uint64_t Piece = 65536;

static int create(HWND Window) {
  DWORD Id = 0;
  DWORD Result = KavoCreateTape(Window, &Id, "recorded by a test", 1, "tape_client", 0, 1);
  report("created %llu %llu", Id, Result);
  return Result ? 1 : 0;
}

static int write(HWND Window, DWORD TapeID, uint64_t Bytes) {
  TapeInfo *Tape = nullptr;
  DWORD Result = KavoOpenTapeWithNotice(Window, &Tape, TapeID, 1);
  report("opened %llu", Result);
  if (Result)
    return 1;
  ULONGLONG Written = 0;
  std::vector<BYTE> Header(328, 0x48);
  Header[68] = 0; // no UID yet: the close writes the tape's
  KavoWriteIndexInfoData(Window, Header.data(), DWORD(Header.size()), 0, &Written, Tape);
  std::vector<BYTE> IndexRecord(7220, 0x49);
  std::vector<BYTE> Buffer(Piece);
  uint64_t Done = 0;
  ULONGLONG LastIndex = GetTickCount64();
  while (Done < Bytes) {
    uint64_t Count = Bytes - Done < Piece ? Bytes - Done : Piece;
    for (uint64_t I = 0; I < Count; ++I)
      Buffer[I] = patternByte(Done + I);
    if (KavoWriteMovieData(Window, Buffer.data(), DWORD(Count), 0, &Written, Tape) != 0 || Written != Count)
      break;
    Done += Count;
    if (GetTickCount64() - LastIndex >= 500) {
      KavoWriteIndexInfoData(Window, IndexRecord.data(), DWORD(IndexRecord.size()), 0, &Written, Tape);
      LastIndex = GetTickCount64();
    }
    Sleep(40);
  }
  report("closing %llu", GetTickCount64());
  unsigned long long MovieBytes = Tape->MovieBytes, IndexBytes = Tape->IndexBytes;
  Result = KavoCloseTapeWithNotice(Window, Tape);
  report("closed %llu %llu %llu", Result, MovieBytes, IndexBytes);
  return Result ? 1 : 0;
}

static int read(HWND Window, DWORD TapeID, uint64_t Bytes, uint64_t After = 0) {
  TapeInfo *Tape = nullptr;
  DWORD Result = 0;
  ULONGLONG Start = GetTickCount64();
  // A late viewer: it comes when the writer has stamped After bytes.
  while (After && GetTickCount64() - Start < 20000) {
    TapeInfo *Record = nullptr;
    uint64_t Stamped = 0;
    if (KavoGetTapeInfoLight(Window, TapeID, &Record) == 0) {
      Stamped = Record->cStatus == 'W' ? uint64_t(Record->assignedTotalMovieSize) : 0;
      KavoFreeTape(Window, Record);
    }
    if (Stamped >= After) {
      report("stamped %llu", Stamped);
      break;
    }
    Sleep(20);
  }
  // Until the writer opened it, the new tape has nothing to read (1012).
  while ((Result = KavoOpenTape(Window, &Tape, TapeID, 0)) != 0 && GetTickCount64() - Start < 20000)
    Sleep(50);
  report("opened %llu", Result);
  if (Result)
    return 1;
  std::vector<BYTE> Buffer(Piece);
  uint64_t Total = 0, Mismatches = 0;
  bool First = true;
  while (Total < Bytes && GetTickCount64() - Start < 60000) {
    ULONGLONG Got = 0;
    DWORD Read = KavoReadMovieData(Window, Buffer.data(), DWORD(Piece), 0, &Got, Tape);
    if (Total == 0 && After)
      report("start %llu %llu", Read, Got);
    if (Got && First) {
      report("first %llu", GetTickCount64());
      First = false;
    }
    for (uint64_t I = 0; I < Got; ++I)
      Mismatches += Buffer[I] != patternByte(Total + I);
    Total += Got;
    if (Got == 0)
      Sleep(100);
  }
  report("read %llu %llu", Total, Mismatches);
  report("closed %llu", KavoCloseTape(Window, Tape));
  return 0;
}

static constexpr size_t PackBytes = 2048;

// Pack N of the recorded stream: an MPEG-2 pack header, then one video
// packet whose payload repeats N's low byte.
static std::vector<BYTE> recordedPack(uint64_t N) {
  std::vector<BYTE> P = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
  size_t Payload = PackBytes - P.size() - 6;
  std::vector<BYTE> Packet = {0, 0, 1, 0xE0, BYTE(Payload >> 8), BYTE(Payload & 0xFF)};
  P.insert(P.end(), Packet.begin(), Packet.end());
  P.insert(P.end(), Payload, BYTE(N & 0xFF));
  return P;
}

static int record(HWND Window) {
  DWORD Id = 0;
  DWORD Result = KavoCreateTape(Window, &Id, "killed while recording", 1, "tape_client", 0, 1);
  report("created %llu %llu", Id, Result);
  if (Result)
    return 1;
  TapeInfo *Tape = nullptr;
  Result = KavoOpenTapeWithNotice(Window, &Tape, Id, 1);
  report("opened %llu", Result);
  if (Result)
    return 1;
  ULONGLONG Written = 0;
  std::vector<BYTE> Header(328, 0x48);
  Header[68] = 0;
  KavoWriteIndexInfoData(Window, Header.data(), DWORD(Header.size()), 0, &Written, Tape);
  std::vector<BYTE> Stream;
  uint64_t Packs = 0, Sent = 0;
  for (;;) {
    while (Stream.size() < Sent + 3000) {
      if (Packs % 12 == 0) {
        std::vector<BYTE> IndexRecord(7220, 0x49);
        for (int I = 0; I < 8; ++I)
          IndexRecord[8 + I] = BYTE((Packs * PackBytes) >> (8 * I));
        KavoWriteIndexInfoData(Window, IndexRecord.data(), DWORD(IndexRecord.size()), 0, &Written, Tape);
      }
      std::vector<BYTE> Pack = recordedPack(Packs++);
      Stream.insert(Stream.end(), Pack.begin(), Pack.end());
    }
    if (KavoWriteMovieData(Window, Stream.data() + Sent, 3000, 0, &Written, Tape) != 0)
      return 1;
    Sent += 3000;
    Sleep(2);
  }
}

static int check(HWND Window, DWORD TapeID, DWORD OtherID) {
  TapeInfo *Info = nullptr;
  DWORD Result = KavoGetTapeInfo(Window, TapeID, &Info);
  if (Result) {
    report("status %llu %llu", 1000000 + Result, 0);
    return 1;
  }
  report("status %llu %llu", Info->Status, (unsigned char)Info->cStatus);
  report("sizes %llu %llu", Info->assignedTotalMovieSize, Info->assignedTotalIndexInfoSize);
  KavoFreeTape(Window, Info);
  char *MoviePath = nullptr;
  if (KavoGetMovieFilePath(Window, TapeID, &MoviePath) == 0) {
    std::string Movie = MoviePath, Index = Movie.substr(0, Movie.size() - 3) + "SSX";
    KavoFreeMovieFilePath(Window, MoviePath);
    WIN32_FILE_ATTRIBUTE_DATA M{}, X{};
    GetFileAttributesEx(Movie.c_str(), GetFileExInfoStandard, &M);
    GetFileAttributesEx(Index.c_str(), GetFileExInfoStandard, &X);
    report("files %llu %llu", (uint64_t(M.nFileSizeHigh) << 32) | M.nFileSizeLow,
           (uint64_t(X.nFileSizeHigh) << 32) | X.nFileSizeLow);
  }
  TapeInfo *Tape = nullptr;
  Result = KavoOpenTape(Window, &Tape, TapeID, 0);
  uint64_t Total = 0, BadPacks = 0;
  if (Result == 0) {
    std::vector<BYTE> Buffer(PackBytes);
    for (;;) {
      ULONGLONG Got = 0;
      DWORD Read = KavoReadMovieData(Window, Buffer.data(), DWORD(PackBytes), 0, &Got, Tape);
      if (Got == PackBytes && Buffer != recordedPack(Total / PackBytes))
        ++BadPacks;
      else if (Got != 0 && Got != PackBytes)
        ++BadPacks; // a piece of a pack
      Total += Got;
      if (Read != 0 || Got == 0)
        break;
    }
    KavoCloseTape(Window, Tape);
  }
  report("read %llu %llu %llu", Result, Total, BadPacks);
  if (OtherID) {
    Result = KavoOpenTape(Window, &Tape, OtherID, 0);
    uint64_t Other = 0;
    if (Result == 0) {
      std::vector<BYTE> Buffer(Piece);
      for (ULONGLONG Got = 1; Got;) {
        Got = 0;
        KavoReadMovieData(Window, Buffer.data(), DWORD(Piece), 0, &Got, Tape);
        Other += Got;
      }
      KavoCloseTape(Window, Tape);
    }
    report("other %llu %llu", Result, Other);
  }
  report("deleted %llu", KavoDeleteTape(Window, TapeID, 0));
  return 0;
}

static int follow(HWND Window, DWORD TapeID) {
  TapeInfo *Tape = nullptr;
  ULONGLONG Start = GetTickCount64();
  DWORD Result = 0;
  while ((Result = KavoOpenTape(Window, &Tape, TapeID, 0)) != 0 && GetTickCount64() - Start < 20000)
    Sleep(50);
  if (Result) {
    report("followed %llu %llu %llu", 0, 0, 0);
    return 1;
  }
  std::vector<BYTE> Buffer(PackBytes);
  std::vector<BYTE> Partial;
  uint64_t Total = 0, BadPacks = 0;
  bool Ended = false;
  while (!Ended && GetTickCount64() - Start < 30000) {
    ULONGLONG Got = 0;
    KavoReadMovieData(Window, Buffer.data(), DWORD(PackBytes), 0, &Got, Tape);
    Partial.insert(Partial.end(), Buffer.begin(), Buffer.begin() + Got);
    while (Partial.size() >= PackBytes) {
      std::vector<BYTE> Pack(Partial.begin(), Partial.begin() + PackBytes);
      BadPacks += Pack != recordedPack(Total / PackBytes);
      Total += PackBytes;
      Partial.erase(Partial.begin(), Partial.begin() + PackBytes);
    }
    if (Got)
      continue;
    TapeInfo *Record = nullptr;
    if (KavoGetTapeInfoLight(Window, TapeID, &Record) == 0) {
      Ended = Record->Status != 2 && Record->cStatus != 'W';
      KavoFreeTape(Window, Record);
    }
    if (!Ended)
      Sleep(100);
    else {
      // The last sizes, as the end left them.
      KavoReloadFileList(Window, Tape);
      for (Got = 1; Got;) {
        Got = 0;
        KavoReadMovieData(Window, Buffer.data(), DWORD(PackBytes), 0, &Got, Tape);
        Partial.insert(Partial.end(), Buffer.begin(), Buffer.begin() + Got);
      }
      while (Partial.size() >= PackBytes) {
        std::vector<BYTE> Pack(Partial.begin(), Partial.begin() + PackBytes);
        BadPacks += Pack != recordedPack(Total / PackBytes);
        Total += PackBytes;
        Partial.erase(Partial.begin(), Partial.begin() + PackBytes);
      }
    }
  }
  Total += Partial.size();
  KavoCloseTape(Window, Tape);
  report("followed %llu %llu %llu", Total, BadPacks, Ended ? 1 : 0);
  return 0;
}

static std::vector<DWORD> allTapes(HWND Window, DWORD Cabinet, size_t Limit) {
  std::vector<DWORD> Tapes;
  DWORD Id = 0;
  if (KavoFirstTape(Window, &Id, Cabinet) != 0)
    return Tapes;
  while (Id && Tapes.size() < Limit) {
    Tapes.push_back(Id);
    DWORD Next = 0;
    if (KavoNextTape(Window, &Next, Id, Cabinet) != 0)
      break;
    Id = Next;
  }
  return Tapes;
}

// The cabinets of the database; a second one is added when there is only
// the default, so that moves have somewhere to go.
static std::vector<DWORD> churnCabinets(HWND Window) {
  std::vector<DWORD> Cabinets;
  DWORD Cabinet = 0;
  for (DWORD R = KavoFirstTapelib(Window, &Cabinet); R == 0 && Cabinet; R = KavoNextTapelib(Window, &Cabinet, Cabinet))
    Cabinets.push_back(Cabinet);
  DWORD Added = 0;
  if (Cabinets.size() < 2 && KavoAddCabinet(Window, &Added, "churn shelf", 1) == 0)
    Cabinets.push_back(Added);
  return Cabinets;
}

static int churn(HWND Window, unsigned Seed) {
  std::srand(Seed);
  report("churning %llu", Seed);
  const std::vector<DWORD> Cabinets = churnCabinets(Window);
  for (unsigned N = 0;; ++N) {
    std::vector<DWORD> Tapes = allTapes(Window, 0, 9000);
    int Op = std::rand() % 6;
    DWORD Cabinet = Cabinets.empty() ? 1 : Cabinets[size_t(std::rand()) % Cabinets.size()];
    DWORD Target = Tapes.empty() ? 0 : Tapes[size_t(std::rand()) % Tapes.size()];
    char Name[64];
    std::snprintf(Name, sizeof Name, "churn %u-%u", Seed, N);
    DWORD Id = 0;
    if (Op == 0 || !Target || Tapes.size() < 20)
      KavoCreateTape(Window, &Id, Name, 1, "churn", 0, 1);
    else if (Op == 1)
      KavoSetTapeName(Window, Target, Name);
    else if (Op == 2)
      KavoSetTapeMemo(Window, Target, Name);
    else if (Op == 3)
      KavoDeleteTape(Window, Target, 1);
    else if (Op == 4)
      KavoCopyVideoCapsule(Window, Target, Cabinet, nullptr);
    else
      KavoSetTapeTapelibEx(Window, Target, Cabinet, nullptr);
  }
}

static int verify(HWND Window) {
  unsigned long long Problems = 0;
  auto problem = [&](unsigned long long Code, unsigned long long Tape) {
    report("problem %llu %llu", Code, Tape);
    ++Problems;
  };
  std::vector<DWORD> Tapes = allTapes(Window, 0, 20000);
  report("tapes %llu", Tapes.size());
  std::vector<DWORD> Sorted = Tapes;
  std::sort(Sorted.begin(), Sorted.end());
  for (size_t I = 1; I < Sorted.size(); ++I)
    if (Sorted[I] == Sorted[I - 1])
      problem(1, Sorted[I]); // walked twice
  for (DWORD Tape : Sorted) {
    TapeInfo *Info = nullptr;
    if (DWORD Result = KavoGetTapeInfo(Window, Tape, &Info))
      problem(2000000 + Result, Tape); // the record or its record file does not read
    else
      KavoFreeTape(Window, Info);
  }
  std::vector<std::string> Uids;
  for (DWORD Tape : Sorted) {
    GUID Uid;
    if (KavoGetTapeUID(Window, Tape, &Uid) == 0)
      Uids.emplace_back(reinterpret_cast<const char *>(&Uid), sizeof Uid);
  }
  std::sort(Uids.begin(), Uids.end());
  for (size_t I = 1; I < Uids.size(); ++I)
    if (Uids[I] == Uids[I - 1])
      problem(7, I); // two tapes share a UID: a copy or move is in two places
  std::vector<DWORD> InCabinets;
  DWORD Cabinet = 0;
  for (DWORD R = KavoFirstTapelib(Window, &Cabinet); R == 0 && Cabinet; R = KavoNextTapelib(Window, &Cabinet, Cabinet))
    for (DWORD Tape : allTapes(Window, Cabinet, 20000))
      InCabinets.push_back(Tape);
  std::sort(InCabinets.begin(), InCabinets.end());
  if (InCabinets != Sorted)
    problem(3, InCabinets.size()); // cabinets and the table disagree
  if (DWORD Result = KavoRefreshFolder(Window, 0))
    problem(4000000 + Result, 0);
  std::vector<DWORD> After = allTapes(Window, 0, 20000);
  std::sort(After.begin(), After.end());
  for (DWORD Tape : After)
    if (!std::binary_search(Sorted.begin(), Sorted.end(), Tape))
      problem(5, Tape); // a refresh brought a tape back from files the tables had dropped
  for (DWORD Tape : Sorted)
    if (!std::binary_search(After.begin(), After.end(), Tape))
      problem(6, Tape); // a refresh took away a tape whose files were not whole
  report("problems %llu", Problems);
  return Problems ? 1 : 0;
}

static int hold() {
  report("held %llu", 0);
  for (;;)
    Sleep(1000);
}

static int paths(HWND Window, DWORD TapeID, const char *GoFile) {
  for (const char *Word : {"first", "second"}) {
    if (std::strcmp(Word, "second") == 0)
      for (ULONGLONG Start = GetTickCount64();
           GetFileAttributes(tavisk::kernel::suitePathFromHostPath(GoFile).c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetTickCount64() - Start < 20000;)
        Sleep(20);
    char *Path = nullptr;
    const DWORD Result = KavoGetMovieFilePath(Window, TapeID, &Path);
    std::fprintf(Report, "%s %lu %s\n", Word, (unsigned long)Result, Result ? "-" : Path);
    std::fflush(Report);
    if (Result == 0)
      KavoFreeMovieFilePath(Window, Path);
  }
  return 0;
}

static int opens(HWND Window, DWORD TapeID, unsigned long Count) {
  unsigned long long Failed = 0, FirstCode = 0;
  for (unsigned long N = 0; N < Count; ++N) {
    TapeInfo *Tape = nullptr;
    DWORD Result = KavoOpenTape(Window, &Tape, TapeID, 0);
    if (Tape)
      KavoCloseTape(Window, Tape);
    if (Result && Failed++ == 0)
      FirstCode = Result;
  }
  report("opens %llu %llu", Failed, FirstCode);
  return Failed ? 1 : 0;
}

int main(int argc, char **argv) {
  if (argc < 3)
    return 2;
  Report = std::fopen(argv[argc - 1], "a");
  if (!Report)
    return 3;
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "VaultdbTapeClient";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, "VaultdbTapeClient", "tape client", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
  if (!Window)
    return 4;
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  DWORD Result = KavoDBInitialize(Window, 1);
  if (Result) {
    report("initialize %llu", Result);
    return 5;
  }
  int Code = 2;
  if (std::strcmp(argv[1], "create") == 0)
    Code = create(Window);
  else if (std::strcmp(argv[1], "write") == 0 && argc == 5)
    Code = write(Window, DWORD(std::strtoul(argv[2], nullptr, 10)), std::strtoull(argv[3], nullptr, 10));
  else if (std::strcmp(argv[1], "record") == 0 && argc == 3)
    Code = record(Window);
  else if (std::strcmp(argv[1], "check") == 0 && argc == 5)
    Code = check(Window, DWORD(std::strtoul(argv[2], nullptr, 10)), DWORD(std::strtoul(argv[3], nullptr, 10)));
  else if (std::strcmp(argv[1], "paths") == 0 && argc == 5)
    Code = paths(Window, DWORD(std::strtoul(argv[2], nullptr, 10)), argv[3]);
  else if (std::strcmp(argv[1], "opens") == 0 && argc == 5)
    Code = opens(Window, DWORD(std::strtoul(argv[2], nullptr, 10)), std::strtoul(argv[3], nullptr, 10));
  else if (std::strcmp(argv[1], "follow") == 0 && argc == 4)
    Code = follow(Window, DWORD(std::strtoul(argv[2], nullptr, 10)));
  else if (std::strcmp(argv[1], "churn") == 0 && argc == 4)
    Code = churn(Window, unsigned(std::strtoul(argv[2], nullptr, 10)));
  else if (std::strcmp(argv[1], "verify") == 0 && argc == 3)
    Code = verify(Window);
  else if (std::strcmp(argv[1], "hold") == 0 && argc == 3)
    Code = hold();
  else if (std::strcmp(argv[1], "read") == 0 && argc == 5)
    Code = read(Window, DWORD(std::strtoul(argv[2], nullptr, 10)), std::strtoull(argv[3], nullptr, 10));
  else if (std::strcmp(argv[1], "late") == 0 && argc == 6)
    Code = read(Window, DWORD(std::strtoul(argv[2], nullptr, 10)), std::strtoull(argv[3], nullptr, 10),
                std::strtoull(argv[4], nullptr, 10));
  KavoDBClose(Window);
  DestroyWindow(Window);
  std::fclose(Report);
  return Code;
}
