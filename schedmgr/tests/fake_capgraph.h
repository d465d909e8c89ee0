// A stand-in of the capture component, registered in the test process under
// the class that the model table names, so the recording object creates it
// exactly as it creates the real one. A script says what each method answers
// and records the calls; the stand-in plays the encoder and the capsule
// writer far enough for a recording to leave data on its tape.
#pragma once

#include "capgraph/capgraph.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace schedmgr::test {

struct FakeScript {
  std::mutex Lock;
  // Method name -> result; S_OK when absent.
  std::map<std::string, HRESULT> Results;
  std::vector<std::string> Calls;

  bool OfferHardwareInfo = true;
  HWND Viewer = nullptr; // get_Hwnd for the viewer's client code
  DWORD Channel = 0;     // GetTVChannel
  DWORD MaxSeconds = 4 * 3600;
  DWORD HardwareValue1 = 0;
  DWORD ChannelAvailable = 1;
  DWORD OpenResult = 0; // StartCapture1stStep's open result when the call itself succeeds
  // What StopCapture2ndStep leaves on the tape: blocks of 2,048 bytes whose
  // video stamps advance by one frame each, from FirstStamp.
  DWORD BlocksToWrite = 300;
  int64_t FirstStamp = 90000;
  bool PostEncodeEndOnStop = true;
  // A length the writer stores when it closes the tape (0: what the close stamps).
  DWORD LengthOnClose = 0; // StopCapture1stStep posts the encoder's end notice

  // Published values.
  DWORD RecordingStatus = 0;
  DWORD RecordingTapeID = 0;
  std::vector<DWORD> PublishedStatus;

  // The recording in progress.
  HWND NotifyWindow = nullptr;
  DWORD TapeID = 0;

  void reset();
  HRESULT result(const char *Method);
  bool called(const std::string &Method);
  size_t count(const std::string &Method);
};

FakeScript &fakeScript();

// One frame at 29.97 frames a second, in 90 kHz ticks.
inline constexpr int64_t FrameTicks = 3003;

// Registers the stand-in under the class QualtabGetQvxcomGUID gives (on an
// initialised thread); the cookie revokes it.
DWORD registerFakeCapgraph();
void revokeFakeCapgraph(DWORD Cookie);

// Writes Blocks synthetic 2,048-byte packs with advancing video stamps.
std::vector<uint8_t> syntheticPacks(DWORD Blocks, int64_t FirstStamp);

} // namespace schedmgr::test
