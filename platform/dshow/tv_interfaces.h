// The analog TV capture interfaces: device enumeration, tuner, TV audio,
// crossbar, analog video decoder, picture controls, stream formats, buffer
// negotiation and property sets, with the platform's documented identifiers,
// constants and method order.
#pragma once

#include "platform/com/storage.h"
#include "platform/dshow/interfaces.h"

// ---- Classes and categories -------------------------------------------------

DEFINE_GUID(CLSID_SystemDeviceEnum, 0x62BE5D10, 0x60EB, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_CDeviceMoniker, 0x4315D437, 0x5B8C, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_AudioInputDeviceCategory, 0x33D9A762, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE,
            0x86);
DEFINE_GUID(AM_KSCATEGORY_CAPTURE, 0x65E8773D, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
// The tuner, crossbar and TV audio categories differ in one digit of the first field (A799A800,
// A799A801, A799A802), so a slip while copying one gives another valid category.
DEFINE_GUID(AM_KSCATEGORY_TVTUNER, 0xA799A800, 0xA46D, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4);
DEFINE_GUID(AM_KSCATEGORY_CROSSBAR, 0xA799A801, 0xA46D, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4);
DEFINE_GUID(AM_KSCATEGORY_TVAUDIO, 0xA799A802, 0xA46D, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4);

// Pin categories, answered through AMPROPSETID_Pin.
DEFINE_GUID(AMPROPSETID_Pin, 0x9B00F101, 0x1567, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
// The three pin categories also differ in a single digit, 4281 to 4283.
DEFINE_GUID(PIN_CATEGORY_CAPTURE, 0xFB6C4281, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_PREVIEW, 0xFB6C4282, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_ANALOGVIDEOIN, 0xFB6C4283, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
// These numbers are the Id argument of IKsPropertySet and have a meaning only together with
// AMPROPSETID_Pin; other sets use 0 and 1 for their own properties.
#define AMPROPERTY_PIN_CATEGORY 0
#define AMPROPERTY_PIN_MEDIUM 1

// The tuner's property set.
DEFINE_GUID(PROPSETID_TUNER, 0x6A2E0605, 0x28E4, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
// The decoder chip's audio property set (4-byte values, no instance data).
DEFINE_GUID(KSPROPSETID_Audio7134, 0x50468AC0, 0xD014, 0x11D3, 0xA4, 0xD9, 0x00, 0x60, 0x08, 0x0B, 0xA6, 0x34);

// ---- Interface identifiers --------------------------------------------------

DEFINE_GUID(IID_ICreateDevEnum, 0x29840822, 0x5B84, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
// Each identifier has to stay paired with the interface of the same name below. QueryInterface
// hands out an untyped pointer, so a mismatch compiles and then calls through the wrong method
// table.
DEFINE_GUID(IID_IKsPropertySet, 0x31EFAC30, 0x515C, 0x11D0, 0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93);
// This and the next three identifiers share all but one digit of the first field (C6E13340, 50, 60
// and 80).
DEFINE_GUID(IID_IAMStreamConfig, 0xC6E13340, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMAnalogVideoDecoder, 0xC6E13350, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMVideoProcAmp, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMCrossbar, 0xC6E13380, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMBufferNegotiation, 0x56ED71A0, 0xAF5F, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(IID_IAMTuner, 0x211A8761, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
DEFINE_GUID(IID_IAMTVTuner, 0x211A8766, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
DEFINE_GUID(IID_IAMTunerNotification, 0x211A8760, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
DEFINE_GUID(IID_IAMTVAudio, 0x83EC1C30, 0x23D1, 0x11D1, 0x99, 0xE6, 0x00, 0xA0, 0xC9, 0x56, 0x02, 0x66);

// ---- Constants ------------------------------------------------------------------

#define KSPROPERTY_SUPPORT_GET 1
// The two support values are bits that QuerySupported combines: 3 means the property can be both
// read and written.
#define KSPROPERTY_SUPPORT_SET 2

// Video connectors are numbered from 1 and audio connectors from 0x1000, so a comparison with
// 0x1000 tells them apart. The values have gaps, such as 3 to 12, so they cannot index a dense
// array.
typedef enum tagPhysicalConnectorType {
  PhysConn_Video_Tuner = 1,
  PhysConn_Video_Composite = 2,
  PhysConn_Video_SVideo = 3,
  PhysConn_Video_VideoDecoder = 12,
  PhysConn_Audio_Tuner = 0x1000,
  PhysConn_Audio_Line = 0x1001,
  PhysConn_Audio_AudioDecoder = 0x1009,
} PhysicalConnectorType;

// Cable is zero, so a zeroed variable reads as cable and not as unset.
typedef enum tagTunerInputType { TunerInputCable = 0, TunerInputAntenna = 1 } TunerInputType;

// The modes are bits, and GetAvailableModes returns them combined: TV with FM radio is 0x1 | 0x2 =
// 3. The default mode is 0 and has no bit, so a test with & cannot find it.
typedef enum tagAMTunerModeType {
  AMTUNER_MODE_DEFAULT = 0,
  AMTUNER_MODE_TV = 0x1,
  AMTUNER_MODE_FM_RADIO = 0x2,
  AMTUNER_MODE_AM_RADIO = 0x4,
  AMTUNER_MODE_DSS = 0x8,
} AMTunerModeType;

// The two sub-channel values are negative so that they cannot clash with a real sub-channel.
// Stored in an unsigned field such as VideoSubChannel, -1 becomes 0xFFFFFFFF.
#define AMTUNER_SUBCHAN_NO_TUNE (-2)
#define AMTUNER_SUBCHAN_DEFAULT (-1)
// A tuner that cannot measure strength answers -1, which is not zero. A plain truth test on the
// result of SignalPresent would take that for a signal, so compare with the named values.
#define AMTUNER_HASNOSIGNALSTRENGTH (-1)
#define AMTUNER_NOSIGNAL 0
#define AMTUNER_SIGNALPRESENT 1

// These are bits too, with mono and stereo in the lowest hex digit and the languages in the next.
// Stereo together with language A is 0x2 | 0x10 = 0x12.
typedef enum tagTVAudioMode {
  AMTVAUDIO_MODE_MONO = 0x1,
  AMTVAUDIO_MODE_STEREO = 0x2,
  AMTVAUDIO_MODE_LANG_A = 0x10,
  AMTVAUDIO_MODE_LANG_B = 0x20,
  AMTVAUDIO_MODE_LANG_C = 0x40,
} TVAudioMode;

// Each standard is one bit, so a set of standards fits in one long. Bits 0 to 2 are NTSC, 4 to 11
// PAL and 12 to 19 SECAM; bit 20 is a PAL variant that stands apart from the others.
typedef enum tagAnalogVideoStandard {
  AnalogVideo_None = 0,
  AnalogVideo_NTSC_M = 0x1,
  AnalogVideo_NTSC_M_J = 0x2,
  AnalogVideo_NTSC_433 = 0x4,
  AnalogVideo_PAL_B = 0x10,
  AnalogVideo_PAL_D = 0x20,
  AnalogVideo_PAL_G = 0x40,
  AnalogVideo_PAL_H = 0x80,
  AnalogVideo_PAL_I = 0x100,
  AnalogVideo_PAL_M = 0x200,
  AnalogVideo_PAL_N = 0x400,
  AnalogVideo_PAL_60 = 0x800,
  AnalogVideo_SECAM_B = 0x1000,
  AnalogVideo_SECAM_D = 0x2000,
  AnalogVideo_SECAM_G = 0x4000,
  AnalogVideo_SECAM_H = 0x8000,
  AnalogVideo_SECAM_K = 0x10000,
  AnalogVideo_SECAM_K1 = 0x20000,
  AnalogVideo_SECAM_L = 0x40000,
  AnalogVideo_SECAM_L1 = 0x80000,
  AnalogVideo_PAL_N_COMBO = 0x100000,
} AnalogVideoStandard;
#define AnalogVideo_NTSC_Mask 0x00000007
// Bits 4 to 11 give 0xFF0, and PAL_N_COMBO adds 0x100000. The three masks do not overlap, so a
// standard matches exactly one of them; a new standard has to be added to its mask as well.
#define AnalogVideo_PAL_Mask 0x00100FF0
#define AnalogVideo_SECAM_Mask 0x000FF000

// These are plain numbers and not bits. They go in the Property argument of IAMVideoProcAmp, one
// per call.
typedef enum tagVideoProcAmpProperty {
  VideoProcAmp_Brightness = 0,
  VideoProcAmp_Contrast = 1,
  VideoProcAmp_Hue = 2,
  VideoProcAmp_Saturation = 3,
} VideoProcAmpProperty;
// As capabilities the two flags can be combined: 0x3 says that a property has both an automatic
// and a manual setting.
#define VideoProcAmp_Flags_Auto 0x1
#define VideoProcAmp_Flags_Manual 0x2

// The tuner property set's properties.
#define KSPROPERTY_TUNER_CAPS 0
// These ids go with PROPSETID_TUNER. MODE_CAPS and MODE are neighbours, 1 and 2, but carry
// different records.
#define KSPROPERTY_TUNER_MODE_CAPS 1
#define KSPROPERTY_TUNER_MODE 2
#define KSPROPERTY_TUNER_STANDARD 3
#define KSPROPERTY_TUNER_FREQUENCY 4
#define KSPROPERTY_TUNER_INPUT 5
#define KSPROPERTY_TUNER_STATUS 6

// This header takes 16 + 4 + 4 = 24 bytes and stands at the front of the tuner records below, so a
// change to it moves each of their fields.
typedef struct {
  GUID Set;
  ULONG Id;
  ULONG Flags;
} KSPROPERTY;

// The value of KSPROPERTY_TUNER_FREQUENCY: Frequency in Hz.
typedef struct {
  // The header comes first and seven 4-byte fields follow, which makes the record 24 + 28 = 52
  // bytes. Callers and drivers exchange it as raw bytes with a length, so order and sizes must not
  // change.
  KSPROPERTY Property;
  ULONG Frequency;
  ULONG LastFrequency;
  ULONG TuningFlags;
  ULONG VideoSubChannel;
  ULONG AudioSubChannel;
  ULONG Channel;
  ULONG Country;
} KSPROPERTY_TUNER_FREQUENCY_S;

// The value of KSPROPERTY_TUNER_STATUS. PLLOffset holds a signed number of
// fine-tuning steps; SignalStrength is non-zero when the tuner locks.
typedef struct {
  KSPROPERTY Property;
  ULONG CurrentFrequency;
  // The field is unsigned although its content is signed. Convert it to LONG before comparing:
  // 0xFFFFFFFF means -1, one step below, and not a huge offset.
  ULONG PLLOffset;
  ULONG SignalStrength;
  ULONG Busy;
} KSPROPERTY_TUNER_STATUS_S;

// The ids of this set start at 1, so a zeroed id matches none of them.
#define KSPROPERTY_AUDIO7134_LOOPBACK 1
#define KSPROPERTY_AUDIO7134_CHANNEL 2
#define KSPROPERTY_AUDIO7134_INPUT 3

// ---- Stream configuration records ---------------------------------------------

typedef struct _VIDEO_STREAM_CONFIG_CAPS {
  // The record crosses GetStreamCaps as a plain BYTE buffer. The compiler cannot check it, so both
  // sides depend on this exact field order.
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  // A granularity is the step between the smallest and the largest size: sizes in the range that
  // do not fall on a step are not offered.
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  // Intervals are in units of 100 nanoseconds, so 400000 is 25 frames a second. The smallest
  // interval stands for the highest frame rate.
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
} VIDEO_STREAM_CONFIG_CAPS;

typedef struct _AUDIO_STREAM_CONFIG_CAPS {
  // The video and audio records differ in size but both travel as BYTE pointers. A caller tells
  // them apart by the size that GetNumberOfCapabilities reports. Equal minimum and maximum mean a
  // single fixed value.
  GUID guid;
  ULONG MinimumChannels;
  ULONG MaximumChannels;
  ULONG ChannelsGranularity;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG BitsPerSampleGranularity;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
  ULONG SampleFrequencyGranularity;
} AUDIO_STREAM_CONFIG_CAPS;

// ---- Interfaces -------------------------------------------------------------------

struct ICreateDevEnum : IUnknown {
  // S_FALSE and no enumerator when the category has no devices.
  virtual HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID Category, IEnumMoniker **Enum, DWORD Flags) = 0;
};

// The method order in this and the other interfaces is the binary contract. Adding, removing or
// moving a method shifts the slots after it and breaks callers built against the old order.
struct IKsPropertySet : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Set(REFGUID PropSet, DWORD Id, LPVOID InstanceData, DWORD InstanceLength,
                                        LPVOID PropData, DWORD DataLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE Get(REFGUID PropSet, DWORD Id, LPVOID InstanceData, DWORD InstanceLength,
                                        LPVOID PropData, DWORD DataLength, DWORD *Returned) = 0;
  virtual HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID PropSet, DWORD Id, DWORD *TypeSupport) = 0;
};

struct IAMStreamConfig : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE *Type) = 0;
  // The media type is allocated for the caller, who frees both the structure and its format block.
  // The same holds for the type from GetStreamCaps.
  virtual HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE **Type) = 0;
  // Call this before GetStreamCaps: Count limits the index, and Size tells how large the Caps
  // buffer has to be.
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int *Count, int *Size) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamCaps(int Index, AM_MEDIA_TYPE **Type, BYTE *Caps) = 0;
};

struct IAMBufferNegotiation : IUnknown {
  // A suggestion has to come before the pin connects, since buffers are agreed on during
  // connection. Negative fields leave the choice to the pin.
  virtual HRESULT STDMETHODCALLTYPE SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES *Properties) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllocatorProperties(ALLOCATOR_PROPERTIES *Properties) = 0;
};

struct IAMCrossbar : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_PinCounts(long *Outputs, long *Inputs) = 0;
  // The output comes first here and in Route. Both arguments are long, so swapped ones compile
  // without a warning.
  virtual HRESULT STDMETHODCALLTYPE CanRoute(long Output, long Input) = 0;
  virtual HRESULT STDMETHODCALLTYPE Route(long Output, long Input) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsRoutedTo(long Output, long *Input) = 0;
  // IsInput decides which of the two lists Index counts in, so the same index names different pins
  // for TRUE and FALSE. PhysicalType receives a PhysicalConnectorType value as a long.
  virtual HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(BOOL IsInput, long Index, long *Related,
                                                        long *PhysicalType) = 0;
};

struct IAMTunerNotification : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnEvent(long Event) = 0;
};

struct IAMTuner : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_Channel(long Channel, long VideoSubChannel, long AudioSubChannel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Channel(long *Channel, long *VideoSubChannel, long *AudioSubChannel) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChannelMinMax(long *Min, long *Max) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CountryCode(long Country) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CountryCode(long *Country) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TuningSpace(long TuningSpace) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TuningSpace(long *TuningSpace) = 0;
  virtual HRESULT STDMETHODCALLTYPE Logon(HANDLE User) = 0;
  virtual HRESULT STDMETHODCALLTYPE Logout() = 0;
  virtual HRESULT STDMETHODCALLTYPE SignalPresent(long *Strength) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Mode(AMTunerModeType Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Mode(AMTunerModeType *Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAvailableModes(long *Modes) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification *Notify, long Events) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification *Notify) = 0;
};

// The methods here follow IUnknown's 3 and IAMTuner's 15, so the first has slot 18 counted from
// zero. A method added to IAMTuner would move all of these.
struct IAMTVTuner : IAMTuner {
  virtual HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(long *Standards) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TVFormat(long *Standard) = 0;
  // The result of a tune is kept for later use only when StoreAutoTune is called after it.
  virtual HRESULT STDMETHODCALLTYPE AutoTune(long Channel, long *FoundSignal) = 0;
  virtual HRESULT STDMETHODCALLTYPE StoreAutoTune() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumInputConnections(long *Count) = 0;
  // Index counts the tuner's input connections from zero, up to one less than
  // get_NumInputConnections reports.
  virtual HRESULT STDMETHODCALLTYPE put_InputType(long Index, TunerInputType Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InputType(long Index, TunerInputType *Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ConnectInput(long Index) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectInput(long *Index) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VideoFrequency(long *Frequency) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AudioFrequency(long *Frequency) = 0;
};

struct IAMTVAudio : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetHardwareSupportedTVAudioModes(long *Modes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAvailableTVAudioModes(long *Modes) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TVAudioMode(long *Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TVAudioMode(long Mode) = 0;
  // The two callback methods have the same names and parameters as those in IAMTuner. A class that
  // inherits both interfaces directly gets one override serving both.
  virtual HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification *Notify, long Events) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification *Notify) = 0;
};

struct IAMAnalogVideoDecoder : IUnknown {
  // The available formats are a combination of AnalogVideoStandard bits, whereas put_TVFormat
  // takes one of them.
  virtual HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(long *Standards) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TVFormat(long Standard) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TVFormat(long *Standard) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HorizontalLocked(long *Locked) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VCRHorizontalLocking(long VcrLocking) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VCRHorizontalLocking(long *VcrLocking) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumberOfLines(long *Lines) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_OutputEnable(long Enable) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OutputEnable(long *Enable) = 0;
};

struct IAMVideoProcAmp : IUnknown {
  // A caller should ask for the range first: the limits and the step differ between devices, and
  // CapsFlags tells which of the two flags Set may use.
  virtual HRESULT STDMETHODCALLTYPE GetRange(long Property, long *Min, long *Max, long *Step, long *Default,
                                             long *CapsFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Set(long Property, long Value, long Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Get(long Property, long *Value, long *Flags) = 0;
};
