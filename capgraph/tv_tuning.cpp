// Tuning a channel, choosing a video input through the crossbar, the TV
// sound modes on both hardware paths, the decoder chip's audio property set
// and the signal lock test.
#include "capgraph/managers.h"

#include "capgraph/capgraph_object.h"
#include "capgraph/reg_key.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/outside/zezu_tv_tune/zezu_tv_tune.h"

#include <strings.h>

namespace capgraph {

namespace {

// Decoder chip audio properties.
constexpr DWORD ChipLoopBack = 1, ChipChannel = 2, ChipInput = 3;

// Mono is 1 and stereo 2; 16, 32 and 64 are languages A, B and C. The others are sums, such as 18
// = 16 + 2 for language A in stereo.
constexpr DWORD AcceptedModes[] = {1, 2, 16, 17, 18, 32, 33, 34, 64, 65, 66};
bool acceptedMode(DWORD Mode) {
  for (DWORD M : AcceptedModes)
    if (M == Mode)
      return true;
  return false;
}

// The SECAM bits run without a gap from B at 0x1000 to L1 at 0x80000, so a range test is enough
// for a single standard.
bool isSecam(DWORD Standard) { return Standard >= 0x1000 && Standard <= 0x80000; }

// Process-wide, computed on first use and only ever moving from unset to set.
std::atomic<LONG> ColorStandard{-1};
// Starts true, so the SECAM pause also applies while the standard is still unknown.
std::atomic<bool> SecamFlag{true};
// A value of -1 means not read yet. If the registry has no value it stays -1, and the next tune
// that needs it looks again.
std::atomic<LONG> SecamPause{-1};

const char *const CapgraphDefaultKey = "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH\\Default";

} // namespace

// Only a tuner channel of the region or an external input is a channel.
// The input table alone would match an unknown ID (0, say) to an input
// record whose channel field is unset, and the tuning would go on with a
// channel number nobody chose.
static bool isChannelId(DWORD Id) {
  // Tested before narrowing: 0x10001 would otherwise be taken for ID 1.
  if (Id > 0xFFFF)
    return false;
  const uint16_t Short = uint16_t(Id);
  // These calls answer 0 for yes, so comparing with 0 is the positive test.
  return CHANDB_IsAirForKavo(Short) == 0 || CHANDB_IsCableForKavo(Short) == 0 || CHANDB_IsExInputForKavo(Short) == 0;
}

HRESULT CTVTunerMng::inputOfChannel(DWORD Id, DWORD *Input) const {
  if (!Owner || !isChannelId(Id))
    return E_FAIL;
  return Owner->inputTable().ChToIndex(Id, Input);
}

// Returns S_OK, which is 0, when the step may go ahead, so callers can test the result as a
// condition. With both pointers null, as in the frequency calls, a recording elsewhere always
// refuses.
HRESULT CTVTunerMng::refuseRetune(const char *Step, const DWORD *Channel, const DWORD *Input) {
  TunerClaim::Recorded Other;
  if (!Claim.heldElsewhere(&Other))
    return S_OK;
  // The input counts only when no channel is given. If another program records channel 5 on input
  // 0, tuning to 5 and selecting input 0 pass, while tuning to 6 is refused even though it uses
  // the same input.
  if ((Channel && *Channel == Other.Channel) || (!Channel && Input && *Input == Other.Input))
    return S_OK;
  trace("%s refused: another program records channel %u from the tuner", Step, unsigned(Other.Channel));
  return report(Step, CAPGRAPH_E_TUNER_RECORDING);
}

HRESULT CTVTunerMng::SetTVChannel(DWORD Id) {
  CAutoLock Hold(&ChannelLock);
  trace("SetTVChannel(%u)", unsigned(Id));
  if (!TVTuner) {
    // Kept for the next graph to tune: an unknown ID would replace the last
    // good channel. It is refused as the graph path refuses it.
    if (!isChannelId(Id))
      return S_FALSE;
    setUserDword("Channel", Id);
    return S_OK;
  }
  // Checked before the change flag is set and the sound goes off, so a refused call disturbs
  // nothing.
  if (HRESULT Refused = refuseRetune("SetTVChannel()", &Id, nullptr))
    return Refused;
  setChannelChange(true);
  TvSoundOff();
  // From here on, each early exit has to clear the change flag, which is why they go through this.
  // Code is what gets reported and Returned what the caller sees. That is often S_FALSE, which
  // SUCCEEDED accepts, so callers must compare with S_OK.
  auto Abandon = [&](const char *Step, HRESULT Code, HRESULT Returned) {
    report(Step, Code);
    setChannelChange(false);
    return Returned;
  };
  DWORD Input = 0;
  HRESULT Result = inputOfChannel(Id, &Input);
  if (FAILED(Result))
    return Abandon("m_Input.ChToIndex()", Result, S_FALSE);
  if (Client == CAPGRAPH_CLIENT_RECORDER) {
    // Owner cannot be null here, because inputOfChannel has already failed in that case.
    if (FAILED(Result = Owner->muteRecordingSource(Input))) {
      trace("failed put_Mute(recording selector)");
      return Abandon("put_Mute()", Result, Result);
    }
  }
  FirstTune = 0;
  if (FAILED(Result = SetInputIndex(Input)))
    return Abandon("SetCrossbarSource()", Result, S_FALSE);
  uint16_t Number = 0, ChannelBand = 0;
  CHANDB_KavotoCHANDB(uint16_t(Id), &Number, &ChannelBand);
  HRESULT Answer = S_OK;
  // Nonzero means not an external input, so the tuner has to be set. For an external input the
  // crossbar switch above was all the tuning needed.
  if (CHANDB_IsExInputForKavo(uint16_t(Id)) != 0) {
    const int Region = QualtabGetCountryCode();
    TunerInputType Type = TunerInputAntenna;
    if (Region == 81)
      Type = ChannelBand == 0 ? TunerInputAntenna : TunerInputCable;
    else if (Region != 1)
      Type = Band == 1 ? TunerInputCable : TunerInputAntenna;
    if (FAILED(Result = TVTuner->put_InputType(0, Type)))
      return Abandon("put_InputType()", Result, S_FALSE);
    if (FAILED(Result = TVTuner->put_TuningSpace(Region)))
      return Abandon("put_TuningSpace()", Result, S_FALSE);
    // A result other than S_OK turns the answer into S_FALSE but does not stop the method: the
    // channel is still stored and the guide updated.
    Result = TVTuner->put_Channel(Number, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
    Answer = Result == S_OK ? S_OK : S_FALSE;
    // No mode that SetTassokAudioMode computes is 0, so its next call writes to the chip even if
    // the mode is the same as before.
    LastChipMode = 0;
    // Looked up until an answer other than -1 arrives, then kept for the life of the process.
    if (ColorStandard < 0) {
      DWORD Standard = GetTVFormat();
      if (Standard != DWORD(-1)) {
        ColorStandard = LONG(Standard);
        SecamFlag = isSecam(Standard);
      }
    }
    if (SecamFlag) {
      if (SecamPause < 0) {
        DWORD Pause = 0;
        RegKey Key;
        if (Key.Open(HKEY_LOCAL_MACHINE, CapgraphDefaultKey) && Key.QueryDword("SECAM CH MuteTime", &Pause))
          SecamPause = LONG(Pause);
      }
      // Sleeps with ChannelLock held and the change flag still set, so other channel calls wait
      // until the pause is over.
      if (SecamPause >= 0)
        Sleep(DWORD(SecamPause.load()));
    }
  }
  setChannelChange(false);
  setUserDword("Channel", Id);
  // A recorder that tunes its own recording elsewhere says so to the others.
  if (Claim.held())
    Claim.take({Id, Input});
  // The caption is looked up before GuideLock is taken, so the guide's lock covers only the
  // assignment. It is always taken inside ChannelLock; the opposite order elsewhere could
  // deadlock.
  if (GuideEnabled) {
    char Caption[256] = {};
    if (CHANDB_KavotoCaption(uint16_t(Id), Caption, sizeof Caption) != 0)
      Caption[0] = 0;
    CAutoLock HoldGuide(&GuideLock);
    Current = {Id, Number, ChannelBand, Caption};
  }
  return Answer;
}

HRESULT CTVTunerMng::GetTVChannel(DWORD *Id) {
  if (!Id)
    return E_POINTER;
  CAutoLock Hold(&ChannelLock);
  // Reads the channel back from the hardware. On the Tassok path, or without a tuner, the stored
  // channel is the answer instead.
  if (TVTuner && !tassok()) {
    DWORD Index = 0;
    HRESULT Result = GetInputIndex(&Index);
    if (FAILED(Result))
      return report("GetCrossbarSource()", Result);
    uint16_t Channel = 0;
    CHANDB_InputIndextoKavo(uint16_t(Index), &Channel);
    // On an external input the crossbar alone names the channel, and the tuner's number would be
    // meaningless.
    if (CHANDB_IsExInputForKavo(Channel) == 0) {
      *Id = Channel;
      return S_OK;
    }
    long Number = 0, VideoSub = 0, AudioSub = 0;
    if (FAILED(Result = TVTuner->get_Channel(&Number, &VideoSub, &AudioSub)))
      return report("get_Channel()", Result);
    TunerInputType Type = TunerInputAntenna;
    if (FAILED(Result = TVTuner->get_InputType(0, &Type)))
      return report("get_InputType()", Result);
    // The number alone is ambiguous between antenna and cable. In region 81 the tuner's input type
    // settles it, the reverse of the choice in SetTVChannel; elsewhere Band does.
    uint16_t ChannelBand = QualtabGetCountryCode() == 81 ? (Type == TunerInputCable ? 1 : 0) : Band;
    uint16_t Found = 0;
    CHANDB_CHANDBtoKavo(uint16_t(Number), ChannelBand, &Found);
    *Id = Found;
    return S_OK;
  }
  DWORD Stored = userDword("Channel");
  // Nothing stored yet: take the first channel of the database, or 1 if there is none.
  if (Stored == 0) {
    uint16_t First = 0;
    Stored = CHANDB_Get1stKavofromChannelSDB(&First) == 0 ? First : 1;
  }
  *Id = Stored & 0xFFFF;
  return S_OK;
}

HRESULT CTVTunerMng::GetInputIndex(DWORD *Index) {
  if (!Index)
    return E_POINTER;
  if (!CrossbarFilter || !XbarCtrl) {
    DWORD Stored = 0;
    RegKey Key;
    if (Key.Open(HKEY_CURRENT_USER, CapgraphKey) && Key.QueryDword("Input Index", &Stored))
      *Index = Stored;
    return S_OK;
  }
  std::optional<std::string> Name = XbarCtrl->RoutedVideoInputName(Crossbar.get());
  if (!Name)
    return E_FAIL;
  DWORD Count = 0;
  HRESULT Result = Owner->inputTable().GetInputNum(&Count);
  if (FAILED(Result))
    return Result;
  for (DWORD I = 0; I < Count; ++I) {
    std::string Video, Audio, SVideo;
    if (FAILED(Result = Owner->inputTable().CrossbarNames(I, &Video, &Audio, &SVideo)))
      return Result;
    // Empty names are left out, so an input without S-Video cannot match on a blank. Case is
    // ignored, and the first matching input wins.
    if ((!Video.empty() && strcasecmp(Name->c_str(), Video.c_str()) == 0) ||
        (!SVideo.empty() && strcasecmp(Name->c_str(), SVideo.c_str()) == 0)) {
      *Index = I;
      return S_OK;
    }
  }
  return S_OK;
}

// Routes picture and sound for one input, then applies its picture settings. SetTVChannel calls
// this for each tune, so a failure here, even in the picture settings, abandons that tune.
HRESULT CTVTunerMng::SetInputIndex(DWORD Index) {
  DWORD Id = 0;
  if (!Owner || FAILED(Owner->inputTable().IndexToCh(Index, &Id)))
    return report("IndexToCh()", E_FAIL);
  if (HRESULT Refused = refuseRetune("SetInputIndex()", nullptr, &Index))
    return Refused;
  // Only an external input determines its channel. For a tuner input, SetTVChannel stores the
  // channel itself once it is tuned.
  if (CInputTable::IsExternalInput(Id))
    setUserDword("Channel", Id);
  if (!CrossbarFilter || !Crossbar || !XbarCtrl) {
    setUserDword("Input Index", Index);
    return S_OK;
  }
  std::string VideoName, AudioName, SVideoName;
  if (FAILED(Owner->inputTable().CrossbarNames(Index, &VideoName, &AudioName, &SVideoName)))
    return report("get_CrossbarName()", E_FAIL);
  const long Composite = VideoName.empty() ? -1 : XbarCtrl->InputIndexOfName(VideoName);
  const long SVideo = SVideoName.empty() ? -1 : XbarCtrl->InputIndexOfName(SVideoName);
  const long Sound = AudioName.empty() ? -1 : XbarCtrl->InputIndexOfName(AudioName);
  const long VideoOut = XbarCtrl->OutputPinOfType(Crossbar.get(), PhysConn_Video_VideoDecoder);
  const long AudioOut = XbarCtrl->OutputPinOfType(Crossbar.get(), PhysConn_Audio_AudioDecoder);
  // Either video connector will do, but the sound input and both decoder outputs are required.
  // Nothing has been rerouted yet at this point.
  if ((Composite < 0 && SVideo < 0) || Sound < 0 || VideoOut < 0 || AudioOut < 0)
    return E_FAIL;

  const long RoutedVideo = XbarCtrl->RoutedInput(Crossbar.get(), VideoOut);
  const long RoutedAudio = XbarCtrl->RoutedInput(Crossbar.get(), AudioOut);
  const bool SoundNeedsRoute = Sound != RoutedAudio;
  const long Preferred = SVideo >= 0 ? SVideo : Composite;
  bool VideoDone = false;
  HRESULT Result;
  // If the preferred input is already routed and locked, the picture is left alone. Five polls
  // with 5 ms between them sleep four times, about 20 ms at most.
  if (Preferred == RoutedVideo) {
    DWORD Locked = 0;
    VideoDone = SUCCEEDED(WaitForSignalLock(&Locked, 5)) && Locked;
  }
  if (!VideoDone) {
    const bool HasSVideo = SVideo >= 0 && SUCCEEDED(Crossbar->CanRoute(VideoOut, SVideo));
    HRESULT CompositeCan = Composite >= 0 ? Crossbar->CanRoute(VideoOut, Composite) : E_FAIL;
    const bool HasComposite = SUCCEEDED(CompositeCan);
    if (!HasSVideo && !HasComposite)
      return report("CanRoute(VIDEO)", FAILED(CompositeCan) ? CompositeCan : E_FAIL);
    bool Routed = false;
    Result = E_FAIL;
    // S-Video is kept if it locks, or if there is no composite input to fall back on.
    if (HasSVideo) {
      Result = Crossbar->Route(VideoOut, SVideo);
      DWORD Locked = 0;
      if (SUCCEEDED(Result) && SUCCEEDED(WaitForSignalLock(&Locked, 5)) && Locked)
        Routed = true;
      else if (SUCCEEDED(Result) && !HasComposite)
        Routed = true;
    }
    // Reached when S-Video is absent, failed to route or did not lock. Composite is the last
    // choice, so the wait only gives it time to settle and its outcome is not used.
    if (!Routed && HasComposite) {
      Result = Crossbar->Route(VideoOut, Composite);
      DWORD Locked = 0;
      if (SUCCEEDED(Result))
        WaitForSignalLock(&Locked, 5);
    }
    if (FAILED(Result))
      return report("Route(VIDEO)", Result);
  }
  // The Tassok path routes the sound each time; others do so only when the input differs from the
  // one already routed.
  if (tassok() || SoundNeedsRoute) {
    if (FAILED(Result = Crossbar->CanRoute(AudioOut, Sound)))
      return report("CanRoute(AUDIO)", Result);
    if (FAILED(Result = Crossbar->Route(AudioOut, Sound)))
      return report("Route(AUDIO)", Result);
  }
  setUserDword("Input Index", Index);

  PictureSettings Settings;
  if (FAILED(Result = Owner->inputTable().ReadPictureSettings(Index, &Settings)))
    return Result;
  // On first use of an input the driver's defaults are saved as its settings, so later calls read
  // them back from the table.
  if (!Settings.Initialised) {
    if (FAILED(Result = GetVidProcAmpParamDefault(&Settings.Brightness, &Settings.Contrast, &Settings.Hue,
                                                  &Settings.Saturation)) ||
        FAILED(Result = Owner->inputTable().WritePictureSettings(Index, Settings.Brightness, Settings.Contrast,
                                                                   Settings.Hue, Settings.Saturation)))
      return Result;
  }
  return SetVidProcAmpParam(Settings.Brightness, Settings.Contrast, Settings.Hue, Settings.Saturation);
}

HRESULT CTVTunerMng::IsSignalLocked(DWORD *Locked) {
  *Locked = 0;
  if (!VideoDecoder)
    return E_FAIL;
  // Taken for each single read, so WaitForSignalLock does not hold it while it sleeps.
  CAutoLock Hold(&DecoderLock);
  long Value = 0;
  HRESULT Result = VideoDecoder->get_HorizontalLocked(&Value);
  *Locked = DWORD(Value);
  return Result;
}

// S_OK means only that the polling went through; the caller must look at Locked to learn whether
// there is a signal. Zero polls give S_OK with Locked 0.
HRESULT CTVTunerMng::WaitForSignalLock(DWORD *Locked, DWORD Polls) {
  *Locked = 0;
  for (DWORD I = 0; I < Polls; ++I) {
    HRESULT Result = IsSignalLocked(Locked);
    if (FAILED(Result))
      return Result;
    if (*Locked)
      return S_OK;
    if (I + 1 < Polls)
      Sleep(5);
  }
  return S_OK;
}

// --- TV sound modes ------------------------------------------------------------------

HRESULT CTVTunerMng::GetTVAudioMode(DWORD *Mode) {
  if (!Mode)
    return E_POINTER;
  if (tassok())
    return GetTassokAudioMode(Mode);
  if (!TVAudio)
    return E_FAIL;
  long Value = 0;
  HRESULT Result = TVAudio->get_TVAudioMode(&Value);
  if (FAILED(Result))
    return report("get_TVAudioMode()", Result);
  // A mode outside the accepted list is an error, and the caller's variable stays as it was.
  if (!acceptedMode(DWORD(Value)))
    return E_FAIL;
  *Mode = DWORD(Value);
  return S_OK;
}

// The driver's answer is not passed on: E_FAIL here means a missing interface or a mode outside
// the list. The Tassok path does not check against that list.
HRESULT CTVTunerMng::SetTVAudioMode(DWORD Mode) {
  if (tassok())
    return SetTassokAudioMode(Mode);
  if (!TVAudio || !acceptedMode(Mode))
    return E_FAIL;
  TVAudio->put_TVAudioMode(long(Mode));
  return S_OK;
}

// Asks the chip which properties can be read and written. The Tassok methods test these flags, so
// they answer E_FAIL until this has run.
bool CTVTunerMng::GetTassokAudioPropertySet() {
  if (!tassok() || !KsPropSet)
    return false;
  CAutoLock Hold(&AudioPropertyLock);
  // Cleared first, so a property whose query fails counts as unsupported.
  LoopBackGet = LoopBackSet = ChannelGet = ChannelSet = InputGet = InputSet = false;
  struct Flags {
    DWORD Id;
    bool *Get, *Set;
  } Table[] = {{ChipLoopBack, &LoopBackGet, &LoopBackSet},
               {ChipChannel, &ChannelGet, &ChannelSet},
               {ChipInput, &InputGet, &InputSet}};
  for (const Flags &F : Table) {
    DWORD Support = 0;
    if (SUCCEEDED(KsPropSet->QuerySupported(KSPROPSETID_Audio7134, F.Id, &Support))) {
      *F.Get = (Support & KSPROPERTY_SUPPORT_GET) != 0;
      *F.Set = (Support & KSPROPERTY_SUPPORT_SET) != 0;
    }
  }
  return true;
}

HRESULT CTVTunerMng::GetTassokAudioMode(DWORD *Mode) {
  if (!tassok() || !KsPropSet || !ChannelGet)
    return E_FAIL;
  CAutoLock Hold(&AudioPropertyLock);
  DWORD Value = 0, Returned = 0;
  if (FAILED(KsPropSet->Get(KSPROPSETID_Audio7134, ChipChannel, nullptr, 0, &Value, sizeof Value, &Returned))) {
    trace("failed Get(KSPROPERTY_AUDIO7134_CHANNEL)");
    return E_FAIL;
  }
  // Indexed by the chip's value: 0 is mono, 1 language A in stereo, 2 language B in stereo and 3
  // plain stereo. A value above 3 reads as mono.
  static constexpr DWORD ModeOfChip[] = {1, 18, 34, 2};
  *Mode = Value < 4 ? ModeOfChip[Value] : 1;
  ChipMode = *Mode;
  return S_OK;
}

// What can be set depends on what the chip reports now, so the current mode is read first. If that
// fails, the last one read, ChipMode, stands in.
HRESULT CTVTunerMng::SetTassokAudioMode(DWORD Requested) {
  if (!tassok() || !KsPropSet || !ChannelSet)
    return E_FAIL;
  DWORD Reference = 0;
  if (FAILED(GetTassokAudioMode(&Reference)))
    Reference = ChipMode;
  // With 18 reported, a request for 34 writes 2 and one for 2 writes 1, giving 18. With 2
  // reported, a request for 34 writes 3 and gives 2. With 1 reported, the chip gets 0 whatever was
  // asked.
  DWORD Chip = 0, Resulting = 1;
  if (Reference == 2) {
    if (Requested == 1)
      Chip = 0, Resulting = 1;
    else
      Chip = 3, Resulting = 2;
  } else if (Reference == 18 || Reference == 34) {
    if (Requested == 1)
      Chip = 0, Resulting = 1;
    else if (Requested == 34)
      Chip = 2, Resulting = 34;
    else
      Chip = 1, Resulting = 18;
  }
  // Compares the mode that would result, not the one requested, so different requests with the
  // same outcome are written once.
  if (Resulting == LastChipMode)
    return S_OK;
  CAutoLock Hold(&AudioPropertyLock);
  // A failed write is only traced. LastChipMode keeps its old value, so the same request is tried
  // again next time.
  if (FAILED(KsPropSet->Set(KSPROPSETID_Audio7134, ChipChannel, nullptr, 0, &Chip, sizeof Chip)))
    trace("failed Set(KSPROPERTY_AUDIO7134_CHANNEL)");
  else
    LastChipMode = Resulting;
  return S_OK;
}

HRESULT CTVTunerMng::SetTassokAudioLoopBack(DWORD Value) {
  if (!tassok() || !KsPropSet || !LoopBackSet)
    return E_FAIL;
  CAutoLock Hold(&AudioPropertyLock);
  if (FAILED(KsPropSet->Set(KSPROPSETID_Audio7134, ChipLoopBack, nullptr, 0, &Value, sizeof Value))) {
    trace("failed Set(KSPROPERTY_AUDIO7134_LOOPBACK)");
    return E_FAIL;
  }
  return S_OK;
}

// --- Frequencies through the tuning component (Tassok path) -----------------------------

HRESULT CTVTunerMng::InitScanTune(DWORD Region, DWORD ScanBand, DWORD *Min, DWORD *Max, DWORD *Step) {
  if (!tassok() || !TVTuner || !Tuning)
    return E_FAIL;
  trace("InitScanTune(region=%u, band=%u)", unsigned(Region), unsigned(ScanBand));
  if (!Min || !Max || !Step)
    return E_POINTER;
  *Min = FreqMin;
  *Max = FreqMax;
  *Step = FreqStep;
  return S_OK;
}

HRESULT CTVTunerMng::ScanTune(DWORD Frequency, DWORD Step, DWORD *NewFrequency, DWORD *Signal) {
  if (!tassok() || !TVTuner || !Tuning)
    return E_FAIL;
  if (!NewFrequency || !Signal)
    return E_POINTER;
  // A scan moves the tuner off its channel, so it is refused during another program's recording
  // whatever the frequency.
  if (HRESULT Refused = refuseRetune("ScanTune()", nullptr, nullptr))
    return Refused;
  ULONG Found = 0;
  // The low byte of the answer is the signal value; the frequency comes back separately through
  // Found.
  DWORD Answer = Tuning->ScanVideoFrequency(Frequency, Step, &Found);
  *NewFrequency = Found;
  *Signal = Answer & 0xFF;
  return S_OK;
}

HRESULT CTVTunerMng::put_VideoFrequency(DWORD Frequency) {
  if (!tassok() || !TVTuner || !Tuning)
    return E_FAIL;
  if (HRESULT Refused = refuseRetune("put_VideoFrequency()", nullptr, nullptr))
    return Refused;
  return Tuning->PutVideoFrequency(Frequency);
}

HRESULT CTVTunerMng::GetFrequencyTuning(IUnknown **Out) {
  if (!Out)
    return E_POINTER;
  if (!tassok() || !TVTuner || !Tuning)
    return E_FAIL;
  *Out = Tuning.get();
  return S_OK;
}

} // namespace capgraph
