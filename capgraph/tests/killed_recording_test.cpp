// A recorder killed while it records: the tape the database repairs keeps
// every whole picture that was written, and its length is what plays.
#include "capgraph/capgraph.h"
#include "filters/encmux/tests/recording_fixture.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A channel number in chandb's own numbering; the test converts it before handing it to the
// recorder.
constexpr uint16_t StereoChannel = 4;
constexpr DWORD Recording = 2, Damaged = 9;

// Returns what the command printed on its standard output, or an empty string when it could not be
// started. The caller turns that into 0 pictures, which its check on the count rejects.
std::string run(const std::string &Command) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P)
    return Out;
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
    Out.append(Buffer, N);
  pclose(P);
  return Out;
}

class KilledRecording : public encmux::test::RecordingTest {
protected:
  // Reads the tape's record afresh on each call, so it can be polled while another process changes
  // it. Returns 0 when there is no record, and then leaves Length alone. The fields are copied
  // before the record is freed.
  DWORD status(DWORD TapeID, DWORD *Length = nullptr) {
    TapeInfo *Info = nullptr;
    if (KavoGetTapeInfo(clientWindow(), TapeID, &Info) != 0 || !Info)
      return 0;
    DWORD Status = Info->Status;
    if (Length)
      *Length = Info->Length;
    KavoFreeTape(clientWindow(), Info);
    return Status;
  }
  // The movie data of TapeID, written where ffprobe can read it.
  std::string movieOf(DWORD TapeID) {
    const std::string Path = rootHostPath() + "/killed.mpg";
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(clientWindow(), &Tape, TapeID, 0), 0u);
    if (!Tape)
      return Path;
    std::ofstream Out(Path, std::ios::binary);
    std::vector<uint8_t> Block(1 << 20);
    for (;;) {
      ULONGLONG Read = 0;
      DWORD Code = KavoReadMovieData(clientWindow(), Block.data(), DWORD(Block.size()), 0, &Read, Tape);
      // Written before the code is looked at, so bytes delivered together with a failing or final
      // read are kept.
      Out.write(reinterpret_cast<const char *>(Block.data()), std::streamsize(Read));
      if (Code != 0 || Read == 0)
        break;
    }
    KavoCloseTape(clientWindow(), Tape);
    return Path;
  }
};

// Starts capgraph_recorder in its own process, kills it in mid-recording, and compares the length
// in the database with the playing time of the pictures that can be decoded.
TEST_F(KilledRecording, TheRepairedLengthIsWhatPlays) {
  TaviskAttachLinkedLibraries();
  const DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  uint16_t Channel = 0;
  ASSERT_EQ(CHANDB_CHANDBtoKavo(StereoChannel, 0, &Channel), 0);
  std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/capgraph_recorder";
  std::string Line = "capgraph_recorder " + std::to_string(TapeID) + " " + std::to_string(Channel) + " hold";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Recorder{};
  ASSERT_TRUE(
      CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Recorder));
  // Killing waits for the recording status, since the recorder needs time to set itself up first.
  EXPECT_TRUE(pumpUntil(30000, [&] { return status(TapeID) == Recording; }));
  // The condition is never true, so this lets the recording run for the full 5 seconds.
  pumpUntil(5000, [] { return false; });
  // The recorder gets no chance to stop the capture or close the tape.
  TerminateProcess(Recorder.hProcess, 9);
  // TerminateProcess does not wait for the end, so the tape is examined only once the process is
  // gone.
  WaitForSingleObject(Recorder.hProcess, 30000);
  CloseHandle(Recorder.hThread);
  CloseHandle(Recorder.hProcess);

  DWORD Length = 0;
  EXPECT_EQ(status(TapeID, &Length), Damaged);
  const std::string Movie = movieOf(TapeID);
  const long Frames = std::atol(run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=nb_read_frames -of default=nw=1:nk=1 '" +
                                    Movie + "'")
                                    .c_str());
  ASSERT_GT(Frames, 0);
  // A picture lasts 1001/30000 s, so 150 pictures play for 5.005 s. Length is in milliseconds and
  // is divided by 1000 for the comparison, whose tolerance comes to about half a second.
  const double Plays = double(Frames) * 1001.0 / 30000.0;
  RecordProperty("LengthMs", int(Length));
  RecordProperty("PlaysMs", int(Plays * 1000));
  // Within one group of pictures (15 frames).
  EXPECT_NEAR(double(Length) / 1000.0, Plays, 15 * 1001.0 / 30000.0) << Frames << " pictures";
}

} // namespace
