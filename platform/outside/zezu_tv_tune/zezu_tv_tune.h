// The tuner card maker's frequency tuning component, as the capture
// component uses it: give it the tuner and the decoder, then set, measure
// and scan video frequencies in Hz. Everything goes through the tuner's
// property set (frequency, and status with the PLL offset).
#pragma once

#include "platform/dshow/tv_interfaces.h"

DEFINE_GUID(CLSID_ZezuTVFrequencyTuning, 0x41416D3F, 0x6700, 0x4C6A, 0x87, 0x7C, 0xEF, 0xA5, 0x5C, 0xB9, 0x9C, 0x04);
DEFINE_GUID(IID_IZezuTVFrequencyTuning, 0x530EF270, 0xE062, 0x498A, 0x82, 0x72, 0x2A, 0x56, 0x8C, 0x22, 0x28, 0xB7);
inline constexpr const char *ZezuTVTuneProgId = "ZezuTVTune.TVFrequencyTuning";

// The methods in their slot order after IUnknown's; the capture component
// reaches them by position.
struct IZezuTVFrequencyTuning : IUnknown {
  // 1, 2: the devices to work through (referenced until replaced or the
  // component goes).
  virtual HRESULT STDMETHODCALLTYPE PutTVTuner(IAMTVTuner *Tuner) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutVideoDecoder(IAMAnalogVideoDecoder *Decoder) = 0;
  // 3: tunes a video carrier in Hz (E_UNEXPECTED without a tuner,
  // E_INVALIDARG outside the range).
  virtual HRESULT STDMETHODCALLTYPE PutVideoFrequency(ULONG FrequencyHz) = 0;
  // 4: not offered (E_NOTIMPL).
  virtual HRESULT STDMETHODCALLTYPE GetTuningInformation(void *Information) = 0;
  // 5: the range the tuner can reach and its fine-tuning step, in Hz.
  virtual HRESULT STDMETHODCALLTYPE GetVideoFrequencyRange(ULONG *Minimum, ULONG *Maximum, ULONG *Step) = 0;
  // 6: one step of a scan: tunes From and, where the picture locks,
  // follows the PLL offset once towards the carrier. The low byte of the
  // result is 1 when the tuner then sits on a station's carrier, *Found
  // being that frequency; else 0, *Found being From + Step, where the
  // scan's next step goes. A carrier beyond the PLL's reach of From is not
  // found there, though the picture may already lock.
  virtual DWORD STDMETHODCALLTYPE ScanVideoFrequency(ULONG From, ULONG Step, ULONG *Found) = 0;
  // 7: tunes FrequencyHz and measures it: the PLL offset in steps towards
  // the station and whether the picture locks there (a station within the
  // tuner's capture range, centred or not).
  virtual HRESULT STDMETHODCALLTYPE MeasureVideoFrequency(ULONG FrequencyHz, LONG *PllOffset, BOOL *Locked) = 0;
};
