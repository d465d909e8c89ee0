// The tuner as the sweep sees it, played by a script: the tuning
// component's measurement (method 7) answers from a list of stations or a
// fixed sequence, and the tuner and decoder record the standard they are set
// to. Everything the sweep does not call fails with E_NOTIMPL.
#pragma once

#include "platform/outside/zezu_tv_tune/zezu_tv_tune.h"

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace areasetup::test {

#define TAVISK_NOT_USED(...) \
  HRESULT STDMETHODCALLTYPE __VA_ARGS__ override { return E_NOTIMPL; }

// A fixed-count COM object on the stack: reference counts are not tracked.
template <class Interface> struct StackObject : Interface {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **Out) override {
    *Out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

struct ScriptedTuning : StackObject<IZezuTVFrequencyTuning> {
  // Answers for a frequency; the default is a band of stations.
  std::function<std::pair<LONG, BOOL>(ULONG)> Answer;
  std::vector<ULONG> Measured;
  // Called after every measurement with how many were made.
  std::function<void(size_t)> AfterMeasure;

  // Stations on the given carriers: locked within 1 MHz; the offset is the
  // number of 62.5 kHz steps to the carrier (positive: it lies above),
  // within -2 to 2, 0 only within half a step.
  void stations(std::vector<ULONG> Carriers) {
    Answer = [Carriers](ULONG Hz) -> std::pair<LONG, BOOL> {
      for (ULONG C : Carriers) {
        long long D = (long long)C - (long long)Hz;
        if (std::llabs(D) > 1000000)
          continue;
        long long Steps = (D >= 0 ? D + 31250 : D - 31250) / 62500;
        return {LONG(std::max(-2LL, std::min(2LL, Steps))), TRUE};
      }
      return {0, FALSE};
    };
  }

  HRESULT STDMETHODCALLTYPE MeasureVideoFrequency(ULONG Hz, LONG *Offset, BOOL *Locked) override {
    Measured.push_back(Hz);
    auto [O, L] = Answer ? Answer(Hz) : std::pair<LONG, BOOL>{0, FALSE};
    *Offset = O;
    *Locked = L;
    if (AfterMeasure)
      AfterMeasure(Measured.size());
    return S_OK;
  }
  TAVISK_NOT_USED(PutTVTuner(IAMTVTuner *))
  TAVISK_NOT_USED(PutVideoDecoder(IAMAnalogVideoDecoder *))
  TAVISK_NOT_USED(PutVideoFrequency(ULONG))
  TAVISK_NOT_USED(GetTuningInformation(void *))
  TAVISK_NOT_USED(GetVideoFrequencyRange(ULONG *, ULONG *, ULONG *))
  DWORD STDMETHODCALLTYPE ScanVideoFrequency(ULONG, ULONG, ULONG *) override { return 0; }
};

// The standard the tuner and the decoder were set to, in call order.
struct StandardLog {
  std::vector<std::pair<char, long>> Calls; // 'C' country code, 'F' format
};

struct RecordingTuner : StackObject<IAMTVTuner> {
  StandardLog *Log = nullptr;
  HRESULT STDMETHODCALLTYPE put_CountryCode(long Country) override {
    Log->Calls.push_back({'C', Country});
    return S_OK;
  }
  TAVISK_NOT_USED(put_Channel(long, long, long))
  TAVISK_NOT_USED(get_Channel(long *, long *, long *))
  TAVISK_NOT_USED(ChannelMinMax(long *, long *))
  TAVISK_NOT_USED(get_CountryCode(long *))
  TAVISK_NOT_USED(put_TuningSpace(long))
  TAVISK_NOT_USED(get_TuningSpace(long *))
  TAVISK_NOT_USED(Logon(HANDLE))
  TAVISK_NOT_USED(Logout())
  TAVISK_NOT_USED(SignalPresent(long *))
  TAVISK_NOT_USED(put_Mode(AMTunerModeType))
  TAVISK_NOT_USED(get_Mode(AMTunerModeType *))
  TAVISK_NOT_USED(GetAvailableModes(long *))
  TAVISK_NOT_USED(RegisterNotificationCallBack(IAMTunerNotification *, long))
  TAVISK_NOT_USED(UnRegisterNotificationCallBack(IAMTunerNotification *))
  TAVISK_NOT_USED(get_AvailableTVFormats(long *))
  TAVISK_NOT_USED(get_TVFormat(long *))
  TAVISK_NOT_USED(AutoTune(long, long *))
  TAVISK_NOT_USED(StoreAutoTune())
  TAVISK_NOT_USED(get_NumInputConnections(long *))
  TAVISK_NOT_USED(put_InputType(long, TunerInputType))
  TAVISK_NOT_USED(get_InputType(long, TunerInputType *))
  TAVISK_NOT_USED(put_ConnectInput(long))
  TAVISK_NOT_USED(get_ConnectInput(long *))
  TAVISK_NOT_USED(get_VideoFrequency(long *))
  TAVISK_NOT_USED(get_AudioFrequency(long *))
};

struct RecordingDecoder : StackObject<IAMAnalogVideoDecoder> {
  StandardLog *Log = nullptr;
  HRESULT STDMETHODCALLTYPE put_TVFormat(long Format) override {
    Log->Calls.push_back({'F', Format});
    return S_OK;
  }
  TAVISK_NOT_USED(get_AvailableTVFormats(long *))
  TAVISK_NOT_USED(get_TVFormat(long *))
  TAVISK_NOT_USED(get_HorizontalLocked(long *))
  TAVISK_NOT_USED(put_VCRHorizontalLocking(long))
  TAVISK_NOT_USED(get_VCRHorizontalLocking(long *))
  TAVISK_NOT_USED(get_NumberOfLines(long *))
  TAVISK_NOT_USED(put_OutputEnable(long))
  TAVISK_NOT_USED(get_OutputEnable(long *))
};

#undef TAVISK_NOT_USED

} // namespace areasetup::test
