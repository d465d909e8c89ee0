// The capture component as the library sees it, played by a script: the
// answers of the calls the library makes are fields, and every call that
// changes the tuner is written to a log ("SetTVChannel 21").
#pragma once

#include "setup/tunerprefs/tests/unused_interfaces.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tunerprefs::test {

// Plays the capture component with three nested COM objects, Capgraph, Tuner and Hardware, each of
// which keeps a pointer back to the FakeCapture around it. A test sets the answer fields, passes
// the addresses of the nested objects to the code under test, and then reads Log. Answers are
// looked up at the moment of the call, so a field may change between calls or while a dialog runs.
// Reads of the channel, recording status, picture defaults and hardware leave no line in Log, but
// picture and range reads do. A copy's nested objects would still point at the original, so pass
// it by reference.
struct FakeCapture {
  // Scripted answers.
  DWORD RecordingStatus = 0;
  // Returned after the status is filled in, so a failure here still hands out RecordingStatus.
  HRESULT RecordingResult = S_OK;
  // Answered by GetTVChannel and moved by a successful SetTVChannel, so a test sees the tuner stay
  // where it was last put.
  DWORD CurrentChannel = 0;
  HRESULT GetChannelResult = S_OK;
  // Any success code moves CurrentChannel, S_FALSE included; a failure leaves it.
  HRESULT SetChannelResult = S_OK;
  HRESULT InitScanResult = S_OK;
  // Handed out by InitScanTune. The minimum and step differ from the 45250000 and 62500 the
  // application starts with, so a test can tell which were used.
  DWORD ScanMin = 48250000, ScanMax = 855250000, ScanStep = 50000;
  HRESULT FrequencyResult = S_OK;
  // Stations for ScanTune: it answers a signal on these carriers only.
  std::function<HRESULT(DWORD Hz, DWORD Step, DWORD *NewHz, DWORD *Signal)> Scan;
  // Channels IsChannelAvailable rejects; every other one is available.
  std::vector<DWORD> Unavailable;
  // Per input number: init flag and picture, or a failure.
  std::map<DWORD, std::vector<DWORD>> StoredPictures;
  // Looked up before StoredPictures, so an input listed in both fails.
  std::map<DWORD, HRESULT> PictureFailures;
  // Picture ranges (brightness, contrast, hue, saturation), the first one
  // that fails (4: none), the defaults and the setters' answers.
  DWORD RangeMin = 0, RangeMax = 255;
  // Ranges are numbered 0 to 3 in the order above and every one from this number on fails: with 2,
  // brightness and contrast answer while hue and saturation return E_FAIL.
  int FailingRange = 4;
  std::vector<DWORD> Defaults{100, 110, 120, 130};
  HRESULT DefaultResult = S_OK, SetAllResult = S_OK;

  // One line per logged call, the name and then its arguments in decimal. It grows until the test
  // clears it.
  std::vector<std::string> Log;

  struct Graph : UnusedCapgraph {
    FakeCapture *Owner;
    explicit Graph(FakeCapture *O) : Owner(O) {}
    HRESULT STDMETHODCALLTYPE get_RecordingStatus(DWORD *Status) override {
      *Status = Owner->RecordingStatus;
      return Owner->RecordingResult;
    }
  } Capgraph{this};

  struct TVTuner : UnusedQvxlTVTuner {
    FakeCapture *Owner;
    explicit TVTuner(FakeCapture *O) : Owner(O) {}
    HRESULT STDMETHODCALLTYPE GetTVChannel(DWORD *Channel) override {
      // On failure the caller's variable stays untouched, as a caller must not count on it.
      if (SUCCEEDED(Owner->GetChannelResult))
        *Channel = Owner->CurrentChannel;
      return Owner->GetChannelResult;
    }
    HRESULT STDMETHODCALLTYPE SetTVChannel(DWORD Channel) override {
      // Logged before the result is chosen, so a refused channel change shows in Log too.
      Owner->Log.push_back("SetTVChannel " + std::to_string(Channel));
      if (SUCCEEDED(Owner->SetChannelResult))
        Owner->CurrentChannel = Channel;
      return Owner->SetChannelResult;
    }
    HRESULT STDMETHODCALLTYPE SetInputIndex(DWORD Index) override {
      Owner->Log.push_back("SetInputIndex " + std::to_string(Index));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitScanTune(DWORD Region, DWORD Band, DWORD *Min, DWORD *Max, DWORD *Step) override {
      Owner->Log.push_back("InitScanTune " + std::to_string(Region) + " " + std::to_string(Band));
      // A failed set-up is logged but fills none of the three outputs.
      if (FAILED(Owner->InitScanResult))
        return Owner->InitScanResult;
      *Min = Owner->ScanMin;
      *Max = Owner->ScanMax;
      *Step = Owner->ScanStep;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ScanTune(DWORD Hz, DWORD Step, DWORD *NewHz, DWORD *Signal) override {
      Owner->Log.push_back("ScanTune " + std::to_string(Hz));
      // Without a script every scan step fails. The step width is passed to the script but not
      // logged.
      return Owner->Scan ? Owner->Scan(Hz, Step, NewHz, Signal) : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_VideoFrequency(DWORD Hz) override {
      Owner->Log.push_back("put_VideoFrequency " + std::to_string(Hz));
      return Owner->FrequencyResult;
    }
    HRESULT STDMETHODCALLTYPE ReadRegVidProcAmpParam(DWORD Input, DWORD *Init, DWORD *Bri, DWORD *Con, DWORD *Hue,
                                                     DWORD *Sat) override {
      Owner->Log.push_back("ReadRegVidProcAmpParam " + std::to_string(Input));
      if (auto F = Owner->PictureFailures.find(Input); F != Owner->PictureFailures.end())
        return F->second;
      // An input without a stored picture reads as init flag 0 and 128 for all four values. A
      // stored vector needs all five elements, since P[0] to P[4] are read without a check.
      std::vector<DWORD> P = Owner->StoredPictures.count(Input) ? Owner->StoredPictures[Input]
                                                                  : std::vector<DWORD>{0, 128, 128, 128, 128};
      *Init = P[0], *Bri = P[1], *Con = P[2], *Hue = P[3], *Sat = P[4];
      return S_OK;
    }
    // Shared by the four range queries, which differ only in their number; all get the same
    // limits, step 1 and default 128.
    HRESULT range(int Which, DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default, DWORD *Flags) {
      Owner->Log.push_back("GetVidProcAmpRange " + std::to_string(Which));
      if (Which >= Owner->FailingRange)
        return E_FAIL;
      *Min = Owner->RangeMin, *Max = Owner->RangeMax, *Step = 1, *Default = 128, *Flags = 0;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeBri(DWORD *A, DWORD *B, DWORD *C, DWORD *D, DWORD *E) override {
      return range(0, A, B, C, D, E);
    }
    HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeCon(DWORD *A, DWORD *B, DWORD *C, DWORD *D, DWORD *E) override {
      return range(1, A, B, C, D, E);
    }
    HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeHue(DWORD *A, DWORD *B, DWORD *C, DWORD *D, DWORD *E) override {
      return range(2, A, B, C, D, E);
    }
    HRESULT STDMETHODCALLTYPE GetVidProcAmpRangeSat(DWORD *A, DWORD *B, DWORD *C, DWORD *D, DWORD *E) override {
      return range(3, A, B, C, D, E);
    }
    // Logs the value as it comes, without holding it to RangeMin and RangeMax, so a test sees
    // exactly what was sent.
    HRESULT set(const char *Name, DWORD Value) {
      Owner->Log.push_back(std::string(Name) + " " + std::to_string(Value));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetVidProcAmpParamBri(DWORD V) override { return set("SetBri", V); }
    HRESULT STDMETHODCALLTYPE SetVidProcAmpParamCon(DWORD V) override { return set("SetCon", V); }
    HRESULT STDMETHODCALLTYPE SetVidProcAmpParamHue(DWORD V) override { return set("SetHue", V); }
    HRESULT STDMETHODCALLTYPE SetVidProcAmpParamSat(DWORD V) override { return set("SetSat", V); }
    HRESULT STDMETHODCALLTYPE GetVidProcAmpParamDefault(DWORD *Bri, DWORD *Con, DWORD *Hue, DWORD *Sat) override {
      if (FAILED(Owner->DefaultResult))
        return Owner->DefaultResult;
      *Bri = Owner->Defaults[0], *Con = Owner->Defaults[1], *Hue = Owner->Defaults[2], *Sat = Owner->Defaults[3];
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetVidProcAmpParam(DWORD Bri, DWORD Con, DWORD Hue, DWORD Sat) override {
      Owner->Log.push_back("SetVidProcAmpParam " + std::to_string(Bri) + " " + std::to_string(Con) + " " +
                           std::to_string(Hue) + " " + std::to_string(Sat));
      return Owner->SetAllResult;
    }
    // Only logs: StoredPictures keeps the scripted picture, and a later read does not return what
    // was written here.
    HRESULT STDMETHODCALLTYPE WriteRegVidProcAmpParam(DWORD Input, DWORD Bri, DWORD Con, DWORD Hue,
                                                      DWORD Sat) override {
      Owner->Log.push_back("WriteRegVidProcAmpParam " + std::to_string(Input) + " " + std::to_string(Bri) + " " +
                           std::to_string(Con) + " " + std::to_string(Hue) + " " + std::to_string(Sat));
      return S_OK;
    }
  } Tuner{this};

  struct HardwareInfo : UnusedQvxlHardwareInfo {
    FakeCapture *Owner;
    explicit HardwareInfo(FakeCapture *O) : Owner(O) {}
    HRESULT STDMETHODCALLTYPE IsChannelAvailable(DWORD Channel, DWORD *Available) override {
      *Available = 1;
      for (DWORD C : Owner->Unavailable)
        if (C == Channel)
          *Available = 0;
      return S_OK;
    }
    // Input 3 gives 30. Input 99 writes 990 and still fails, which exposes a caller that uses the
    // value without looking at the result.
    HRESULT STDMETHODCALLTYPE GetHardwareValue7(DWORD Input, DWORD *Result) override {
      *Result = Input * 10;
      return Input == 99 ? E_FAIL : S_OK;
    }
  } Hardware{this};
};

} // namespace tunerprefs::test
