// Creating, writing, finishing and deleting capsules, and the release.
#include "dbaccess_fixture.h"

#include "platform/kernel/machine.h"

#include <cstring>
#include <filesystem>
#include <limits>

namespace dbaccess::test {
namespace {

using Writing = DbaccessTest;

// Returns 0 when no tape has the name, which the tests take as proof that a capsule was never made
// or is gone again. The status of the query is not looked at; a TapeID still 0 starts the slower
// walk.
DWORD tapeNamed(HWND Me, const std::string &Name) {
  DWORD TapeID = 0;
  KavoQueryTapeName(Me, &TapeID, Name.c_str(), 1);
  if (!TapeID) {
    // Not in the default cabinet: look through every tape.
    for (KavoFirstTape(Me, &TapeID, 0); TapeID; KavoNextTape(Me, &TapeID, TapeID, 0)) {
      TapeInfo *Info = nullptr;
      if (KavoGetTapeInfoLight(Me, TapeID, &Info) == 0) {
        // Compared before the free, because Name belongs to the Info block. A tape without a name
        // never matches.
        bool Same = Info->Name && Name == Info->Name;
        KavoFreeTape(Me, Info);
        if (Same)
          return TapeID;
      }
    }
  }
  return TapeID;
}

TEST_F(Writing, CreateQualities) {
  // TQ15 exists here so that the MPEG-2 method's quality 15 can be made.
  std::vector<std::string> Rows(11, "ModelQuality=9\nMuxBitrate=0");
  Rows.back() = "ModelQuality=3\nMuxBitrate=6000000\nImageWidth=720";
  setQualityTable(Rows);
  Ref<IQvxserviceRtn4> Object = make();
  // TapeQuality is what the finished tape must carry, not what was asked for: the MPEG-2 method
  // turns 0 into 15 but 1 and 7 into 0, while the second method takes 3 as it is, -2 as 2 and -5
  // as 0. The smallest LONG is tried because its negation does not fit in a LONG.
  const struct {
    const char *Name;
    DISPID Method;
    LONG Quality;
    Outcome Expected;
    DWORD TapeQuality;
    DWORD Type;
  } Cases[] = {
      {"mpeg1", DISPID_CreateMpeg1VidoeCapsule, 0, {S_OK, 1}, 2, 0},
      {"playlist", DISPID_CreatePlaylist, 0, {S_OK, 1}, 3, 1},
      {"mpeg2 q0", DISPID_CreateMpeg2VideoCapsule, 0, {S_OK, 1}, 15, 0},
      {"mpeg2 q1", DISPID_CreateMpeg2VideoCapsule, 1, {S_OK, 1}, 0, 0},
      {"mpeg2 q7", DISPID_CreateMpeg2VideoCapsule, 7, {S_OK, 1}, 0, 0},
      {"by quality 3", DISPID_CreateMpeg2VideoCapsule2, 3, {S_OK, 1}, 3, 0},
      {"by index code 2", DISPID_CreateMpeg2VideoCapsule2, -2, {S_OK, 1}, 2, 0},
      {"by index code 5", DISPID_CreateMpeg2VideoCapsule2, -5, {S_OK, 1}, 0, 0},
      {"unknown quality", DISPID_CreateMpeg2VideoCapsule2, 99, {S_FALSE, 0}, 0, 0},
      {"unknown index code", DISPID_CreateMpeg2VideoCapsule2, -77, {S_FALSE, 0}, 0, 0},
      {"most negative index code", DISPID_CreateMpeg2VideoCapsule2, std::numeric_limits<LONG>::min(), {S_FALSE, 0}, 0, 0},
      {"largest quality", DISPID_CreateMpeg2VideoCapsule2, std::numeric_limits<LONG>::max(), {S_FALSE, 0}, 0, 0},
  };
  for (const auto &C : Cases) {
    std::string Name = C.Name;
    LONG Handle = -1;
    VARIANT Out;
    VariantInit(&Out);
    // Arguments stand in the order of the declaration: name, source handle, quality for the two
    // MPEG-2 methods only, then the handle to fill in. A quality passed to the other methods would
    // be one argument too many.
    std::vector<VARIANT> Args = {ref(buffer(Name)), value(0)};
    if (C.Method == DISPID_CreateMpeg2VideoCapsule || C.Method == DISPID_CreateMpeg2VideoCapsule2)
      Args.push_back(value(C.Quality));
    Args.push_back(ref(&Handle));
    HRESULT Hr = invoke(Object.get(), C.Method, Args, &Out);
    EXPECT_EQ((Outcome{Hr, Out.lVal}), C.Expected) << C.Name;
    DWORD TapeID = tapeNamed(Me, Name);
    // Handle and Error start at -1, so the zeros show that the methods wrote them. An unknown
    // quality is refused without counting as a database error.
    if (C.Expected.Result == 0) {
      EXPECT_EQ(Handle, 0) << C.Name;
      EXPECT_EQ(TapeID, 0u) << C.Name << ": nothing is created";
      LONG Error = -1;
      Object->GetDbLastError(&Error);
      EXPECT_EQ(Error, 0) << C.Name;
      continue;
    }
    TapeInfo *Info = tapeInfo(TapeID);
    ASSERT_NE(Info, nullptr) << C.Name;
    EXPECT_EQ(Info->Quality, C.TapeQuality) << C.Name;
    EXPECT_EQ(Info->Type, C.Type) << C.Name;
    EXPECT_STREQ(Info->Creator, "MPEG2 to 1 module");
    KavoFreeTape(Me, Info);
  }
}

TEST_F(Writing, CabinetsAndWhatIsCopiedFromTheSource) {
  DWORD Folder = 0, Other = 0, Default = 0;
  ASSERT_TRUE(CreateDirectory("C:\\Other", nullptr));
  ASSERT_EQ(KavoAddFolder(Me, "C:\\Other", "Other", &Folder), 0u);
  ASSERT_EQ(KavoAddCabinet(Me, &Other, "Elsewhere", Folder), 0u);
  ASSERT_EQ(KavoGetDefaultCabinet(Me, &Default), 0u);
  // The source lies outside the default cabinet, so a new tape found in Other can only have got
  // its place from the source.
  DWORD Local = makeTape("source here", "m", "", 2, 0, Other);
  KavoSetTapeSource(Me, Local, 7, "Seven");
  KavoSetTapeMemo(Me, Local, "remember");

  Ref<IQvxserviceRtn4> Object = make();
  LONG Source = 0, Result = 0;
  ASSERT_EQ(Object->OpenVideoCapsule(LONG(Local), &Source, &Result), S_OK);

  // The flags set up the case; Cabinet and Copied are what the new tape must show. A playlist
  // follows its source into the cabinet, yet takes over no caption, memo or channel.
  struct Case {
    const char *Name;
    bool UseSource, ReadOnly, Playlist;
    DWORD Cabinet;
    bool Copied;
  };
  const Case Cases[] = {
      {"no source", false, false, false, Default, false},
      {"source's cabinet", true, false, false, Other, true},
      {"playlist copies nothing", true, false, true, Other, false},
      {"read-only folder", true, true, false, Default, true},
  };
  for (const Case &C : Cases) {
    // The folder stays read-only from here on, so this case has to be the last. The new tape then
    // falls back to the default cabinet but still gets the source's details.
    if (C.ReadOnly) {
      ASSERT_EQ(KavoSetReadOnlyForFolder(Me, Folder, 1), 0u);
    }
    std::string Name = C.Name;
    LONG Handle = 0;
    // 12345 is a handle the test never got from the object. Creation must succeed all the same and
    // act as if there were no source.
    HRESULT Hr = C.Playlist ? Object->CreatePlaylist(buffer(Name), C.UseSource ? Source : 12345, &Handle, &Result)
                            : Object->CreateMpeg1VidoeCapsule(buffer(Name), C.UseSource ? Source : 12345, &Handle,
                                                              &Result);
    ASSERT_EQ(Hr, S_OK) << C.Name;
    TapeInfo *Info = tapeInfo(tapeNamed(Me, Name));
    ASSERT_NE(Info, nullptr) << C.Name;
    EXPECT_EQ(Info->libID, C.Cabinet) << C.Name;
    EXPECT_EQ(std::string(Info->Caption ? Info->Caption : ""), C.Copied ? "Seven" : "") << C.Name;
    EXPECT_EQ(std::string(Info->Memo ? Info->Memo : ""), C.Copied ? "remember" : "") << C.Name;
    EXPECT_EQ(Info->Channel, C.Copied ? 7 : 0) << C.Name;
    KavoFreeTape(Me, Info);
  }
}

TEST_F(Writing, EachWriteMethodTakesOnlyItsKindOfHandle) {
  Ref<IQvxserviceRtn4> Object = make();
  DWORD Movie = makeTape("readable", "m");
  // The order matters: the index into Handles is the kind of handle that Fits refers to below.
  LONG Handles[4] = {}, Result = 0;
  std::string Names[3] = {"one", "two", "list"};
  Object->OpenVideoCapsule(LONG(Movie), &Handles[0], &Result);
  Object->CreateMpeg1VidoeCapsule(buffer(Names[0]), 0, &Handles[1], &Result);
  Object->CreateMpeg2VideoCapsule2(buffer(Names[1]), 0, 2, &Handles[2], &Result);
  Object->CreatePlaylist(buffer(Names[2]), 0, &Handles[3], &Result);
  const DISPID Methods[] = {DISPID_WriteMpeg1Movie, DISPID_WriteMpeg1Index, DISPID_WriteMpeg2Movie,
                            DISPID_WriteMpeg2Index, DISPID_WritePlaylist};
  // Which handle (read, MPEG-1, MPEG-2, playlist) each method takes.
  const int Fits[] = {1, 1, 2, 2, 3};
  // Tries all 20 pairs of method and handle, of which five fit. WriteMpeg1Movie, for example,
  // takes handle 1 and answers S_OK with 1; with handle 0, open for reading, it answers S_FALSE
  // with 0.
  for (size_t M = 0; M < std::size(Methods); ++M) {
    for (int H = 0; H < 4; ++H) {
      std::string Data = "abcd";
      LONG Count = 4;
      VARIANT Out;
      VariantInit(&Out);
      HRESULT Hr = invoke(Object.get(), Methods[M], {value(Handles[H]), ref(buffer(Data)), ref(&Count)}, &Out);
      bool Fit = Fits[M] == H;
      EXPECT_EQ((Outcome{Hr, Out.lVal}), (Outcome{Fit ? S_OK : S_FALSE, Fit ? 1 : 0}))
          << "dispid " << Methods[M] << " handle " << H;
      EXPECT_EQ(Count, 4) << "written, or left alone when refused";
    }
  }
  LONG Error = -1;
  Object->GetDbLastError(&Error);
  EXPECT_EQ(Error, 0) << "a refused kind is no database error";

  // Closing: each kind by its own method.
  EXPECT_EQ(Object->CloseVideoCapsule(Handles[1], &Result), S_FALSE);
  EXPECT_EQ(Object->CloseVideoCapsule(Handles[2], &Result), S_FALSE);
  // The length of 1000 would keep a written capsule, so the refusal here comes from the kind of
  // handle: playlists and read handles are not closed by this method.
  EXPECT_EQ(Object->CloseWritableVideoCapsule(Handles[3], 1000, &Result), S_FALSE);
  EXPECT_EQ(Object->CloseWritableVideoCapsule(Handles[0], 1000, &Result), S_FALSE);
  EXPECT_EQ(Object->IsError(Handles[1], &Result), S_OK) << "the handles stay open";
}

TEST_F(Writing, FinishingKeepsOrThrowsAwayTheCapsule) {
  Ref<IQvxserviceRtn4> Object = make();
  // The length given on closing decides the capsule's fate: 5000 keeps it, while 0 and -1 delete
  // the tape although 3000 bytes were written.
  const struct {
    const char *Name;
    LONG Length;
    bool Kept;
  } Cases[] = {{"kept", 5000, true}, {"zero", 0, false}, {"minus one", -1, false}};
  for (const auto &C : Cases) {
    std::string Name = C.Name, Data(3000, 'd');
    LONG Handle = 0, Result = 0, Count = 3000;
    ASSERT_EQ(Object->CreateMpeg1VidoeCapsule(buffer(Name), 0, &Handle, &Result), S_OK);
    ASSERT_EQ(Object->WriteMpeg1Movie(Handle, buffer(Data), &Count, &Result), S_OK);
    // Looked up while the capsule is still open, because a tape that is thrown away can no longer
    // be found by name afterwards.
    DWORD TapeID = tapeNamed(Me, Name);
    EXPECT_EQ(Object->CloseWritableVideoCapsule(Handle, C.Length, &Result), S_OK);
    EXPECT_EQ(Result, 1);
    EXPECT_EQ(tapeExists(TapeID), C.Kept) << C.Name;
    if (C.Kept) {
      TapeInfo *Info = tapeInfo(TapeID);
      // Length is the number handed to the close, 5000, and is independent of the 3000 bytes
      // counted in MovieSize.
      EXPECT_EQ(Info->Length, DWORD(C.Length));
      EXPECT_EQ(Info->MovieSize, 3000);
      KavoFreeTape(Me, Info);
    }
    EXPECT_EQ(Object->CloseWritableVideoCapsule(Handle, C.Length, &Result), S_FALSE) << "closed once";
  }
}

TEST_F(Writing, ANegativeCountReadsAndWritesNothing) {
  Ref<IQvxserviceRtn4> Object = make();
  DWORD Movie = makeTape("negative", "0123456789");
  std::string Name = "new", Data = "abcdef";
  LONG Read = 0, Write = 0, Result = 9;
  Object->OpenVideoCapsule(LONG(Movie), &Read, &Result);
  Object->CreateMpeg1VidoeCapsule(buffer(Name), 0, &Write, &Result);
  // Tries -1 and the smallest LONG, -2147483648. Taken as unsigned sizes these would be about 4 GB
  // and 2 GB, far beyond the six bytes of Data.
  for (LONG Count : {-1, LONG(0x80000000)}) {
    LONG N = Count;
    EXPECT_EQ(Object->ReadMovie(Read, buffer(Data), &N, &Result), S_FALSE);
    EXPECT_EQ(Result, 0);
    EXPECT_EQ(N, 0);
    EXPECT_EQ(Data, "abcdef");
    // The refused read has set N to 0, so the negative count must be put back before the write is
    // tried.
    N = Count;
    EXPECT_EQ(Object->WriteMpeg1Movie(Write, buffer(Data), &N, &Result), S_FALSE);
    EXPECT_EQ(N, 0);
  }
  LONG Count = 2;
  ASSERT_EQ(Object->ReadMovie(Read, buffer(Data), &Count, &Result), S_OK);
  EXPECT_EQ(Data.substr(0, 2), "01") << "the position did not move";
  LONG Low = 0, High = 0;
  Object->GetMovieByte(Write, &Low, &High, &Result);
  EXPECT_EQ(Low, 0) << "nothing was written";
}

// Adds up the sizes of the regular files under the folder, at any depth. The full-disk test builds
// its drive capacity on this sum.
uint64_t usedBytes(const std::string &HostFolder) {
  uint64_t Used = 0;
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(HostFolder))
    if (Entry.is_regular_file())
      Used += Entry.file_size();
  return Used;
}

TEST_F(Writing, ACreateWhoseOpenFailsLeavesNoTapeBehind) {
  Ref<IQvxserviceRtn4> Object = make();
  LONG Ignored = 0;
  Object->SetRecStartMessage(0, 0, &Ignored);
  // A full disk: the tape's record can be made, its data cannot.
  std::optional<tavisk::kernel::Drive> C = tavisk::kernel::findDrive('C');
  ASSERT_TRUE(C);
  // Defines the drive again over the same folder with the same label and serial, so the database
  // still finds its files; only the room shrinks. With 1000000 bytes in use the capacity becomes
  // 1262144, which leaves 262144 free.
  tavisk::kernel::DriveDefinition Full{'C', C->HostFolder, C->Type, C->Label, C->Serial,
                                       usedBytes(C->HostFolder) + 256 * 1024};
  ASSERT_EQ(tavisk::kernel::defineDrive(Full), DWORD(ERROR_SUCCESS));
  std::string Name = "no room";
  // Handle and Result start at 7 so that the zeros expected below must have been written by the
  // failing call.
  LONG Handle = 7, Result = 7, Error = 0;
  EXPECT_EQ(Object->CreateMpeg1VidoeCapsule(buffer(Name), 0, &Handle, &Result), S_FALSE);
  EXPECT_EQ(Handle, 0);
  EXPECT_EQ(Result, 0);
  // Deleting the half-made tape comes after the failed open, and must not replace the open's code
  // as the last error.
  Object->GetDbLastError(&Error);
  EXPECT_EQ(Error, 10007) << "the open's code: no room for the data";
  EXPECT_EQ(tapeNamed(Me, Name), 0u) << "the made tape was deleted again";
  Full.Capacity = 0;
  tavisk::kernel::defineDrive(Full);
}

TEST_F(Writing, DeleteWithoutForce) {
  DWORD Plain = makeTape("plain", "m"), Protected = makeTape("protected", "m"), Busy = makeTape("busy", "m");
  ASSERT_EQ(KavoSetTapeWriteProtected(Me, Protected, 1), 0u);
  Ref<IQvxserviceRtn4> Fresh = make(), Object = make();
  LONG Result = 9, Error = 0;
  // A fresh object passes no client window; this database deletes for it
  // all the same, and still refuses what it refuses.
  EXPECT_EQ(Fresh->DeleteVideoCapsule(LONG(Protected), &Result), S_OK);
  EXPECT_EQ(Result, 0);
  Fresh->GetDbLastError(&Error);
  EXPECT_EQ(Error, 1010);
  EXPECT_TRUE(tapeExists(Protected));

  LONG Handle = 0;
  ASSERT_EQ(Object->OpenVideoCapsule(LONG(Busy), &Handle, &Result), S_OK);
  // A refused delete still answers S_OK; the refusal shows in Result, and GetDbLastError tells a
  // protected tape (1010) from an open one (1032). Plain comes last, so its 0 also proves that a
  // success clears the earlier error.
  const struct {
    DWORD Tape;
    LONG Result;
    LONG Error;
  } Cases[] = {{Protected, 0, 1010}, {Busy, 0, 1032}, {Plain, 1, 0}};
  for (const auto &C : Cases) {
    EXPECT_EQ(Object->DeleteVideoCapsule(LONG(C.Tape), &Result), S_OK);
    EXPECT_EQ(Result, C.Result) << C.Tape;
    Object->GetDbLastError(&Error);
    EXPECT_EQ(Error, C.Error) << C.Tape;
    EXPECT_EQ(tapeExists(C.Tape), C.Result == 0) << C.Tape;
  }
}

TEST_F(Writing, MaxRecordingNeedsTheClientWindow) {
  Ref<IQvxserviceRtn4> Object = make();
  LONG Time = -1, Result = 9;
  EXPECT_EQ(Object->GetMpeg1MaxRecording(&Time, &Result), S_FALSE);
  EXPECT_EQ(Result, 0);
  LONG Ignored = 0;
  // This call gives the object its client window, and the same question that was refused above is
  // then answered.
  Object->SetRecStartMessage(0, 0, &Ignored);
  EXPECT_EQ(Object->GetMpeg1MaxRecording(&Time, &Result), S_OK);
  EXPECT_EQ(Result, 1);
  DWORD Expected = 0;
  MediaInfo Sizes{};
  ASSERT_EQ(KavoGetTotalMediaInfo(Me, &Sizes, nullptr, nullptr, &Expected), 0u);
  // Read as unsigned, since a large time would look negative in a LONG. The tolerance is one
  // percent plus 1000: for an expected 7200000 the two values may differ by 73000.
  EXPECT_NEAR(double(DWORD(Time)), double(Expected), double(Expected) / 100 + 1000);
}

TEST_F(Writing, ReleaseClosesReadHandlesAndDeletesUnfinishedCapsules) {
  DWORD Movie = makeTape("being read", "m");
  DWORD Unfinished = 0, List = 0;
  {
    // The block ends the object's life, as Object holds the only reference. Handle is reused for
    // all three capsules and none is closed, so whatever is closed or deleted afterwards is the
    // work of the release.
    Ref<IQvxserviceRtn4> Object = make();
    LONG Handle = 0, Result = 0;
    ASSERT_EQ(Object->OpenVideoCapsule(LONG(Movie), &Handle, &Result), S_OK);
    EXPECT_EQ(KavoDeleteTape(Me, Movie, 0), DWORD(1032)) << "open for reading";
    std::string Names[2] = {"unfinished", "unfinished list"};
    ASSERT_EQ(Object->CreateMpeg1VidoeCapsule(buffer(Names[0]), 0, &Handle, &Result), S_OK);
    ASSERT_EQ(Object->CreatePlaylist(buffer(Names[1]), 0, &Handle, &Result), S_OK);
    Unfinished = tapeNamed(Me, Names[0]);
    List = tapeNamed(Me, Names[1]);
    ASSERT_TRUE(tapeExists(Unfinished));
  }
  EXPECT_FALSE(tapeExists(Unfinished));
  EXPECT_FALSE(tapeExists(List));
  EXPECT_EQ(KavoDeleteTape(Me, Movie, 0), 0u) << "closed by the release";
}

TEST_F(Writing, ReleasingAnUnusedObjectTouchesNothing) {
  { Ref<IQvxserviceRtn4> Object = make(); }
  // No registration was made: the only client is the test.
  HWND First = nullptr, Next = nullptr;
  // Walks the database's list of clients; a window registered by the object would turn up beside
  // the test's own.
  KavoFirstClient(Me, &First);
  KavoNextClient(Me, &Next, First);
  EXPECT_EQ(First, Me);
  EXPECT_EQ(Next, nullptr);
}

} // namespace
} // namespace dbaccess::test
