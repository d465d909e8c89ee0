// One filter graph that plays the MPEG program stream of the player's
// network source filter: the source, an MPEG splitter, the video and audio
// decoders and the platform's renderers. The player holds one for
// recordings and one for live TV and polls it; no graph event reaches a
// window.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <string>
#include <vector>

struct IGraphBuilder;
struct IMediaControl;
struct IMediaPosition;
struct IVideoWindow;
struct IMediaEventEx;
struct IMediaSeeking;
struct IBasicAudio;
struct IBaseFilter;
struct IMpegProp;
struct IMadecChannel;
struct IQualProp;
struct IFileSourceFilter;
struct ISourceControl;

namespace roamview {

enum PlaybackGraphError : int {
  GraphNoError = 0,
  GraphPartMissing = 4097, // graph manager, splitter or renderer
  GraphDecoderMissing = 4098,
  GraphSourceFailed = 8192,
};

struct RendererStatistics {
  int FramesDrawn = 0, FramesDropped = 0, AvgFrameRate = 0, Jitter = 0, AvgSyncOffset = 0, DevSyncOffset = 0;
};

class CPlaybackGraph {
public:
  CPlaybackGraph() = default;
  CPlaybackGraph(const CPlaybackGraph &) = delete;
  CPlaybackGraph &operator=(const CPlaybackGraph &) = delete;
  ~CPlaybackGraph() { TearDown(); }

  // Kind is the source filter's source mode (1 files, 2 server tape, 3 local
  // capsule, 4 live, 5 built-in clip); stream type 1 picks the MPEG-1
  // splitter, any other the MPEG-2 splitter.
  void SetSource(int Kind, int StreamType) {
    SourceKind = Kind;
    StreamType_ = StreamType;
  }
  void SetGrowing(int Flag) { Growing = Flag; }
  // 1 when the graph is built and the source rendered; 0 with ErrorCode set.
  int Open(const std::string &Name);
  void TearDown();
  int IsBuilt() const { return Graph != nullptr; }
  // The graph manager while built (tests look at the filters in it).
  IGraphBuilder *graph() const { return Graph; }
  int ErrorCode() const { return Error; }

  int SeekAndRun(double Start, double Stop);
  int Stop();
  int Pause();
  double Position() const;
  double Duration() const;
  int SetPosition(double Seconds);
  // Refused (0) outside 0 to 2.
  int SetRate(double Rate);
  double Rate() const;
  // The graph's state, State_Stopped, State_Paused or State_Running; -1
  // when not built.
  long State() const;

  void Show(int Sound, int Video);
  void Hide(int Sound, int Video);
  void AttachVideo(HWND Window);
  void DetachVideo();
  HWND VideoOwner() const;
  void VideoPosition(long Left, long Top, long Width, long Height);
  void MessageDrain(HWND Window);
  RendererStatistics Statistics() const;
  void Deinterlace(int Off);
  void SetAudioChannel(int Value);
  int AudioChannel() const;

  int Hold(int Flag);
  int Length(int64_t &Bytes, double &Seconds) const;
  int SetLength(int64_t Bytes);
  int LiveClock(int64_t &Bytes, double &Seconds) const;
  int LiveBuffered(int64_t &Bytes, double &Seconds) const;

  // Whether the built-in clip renders whole with the graph's own choice of
  // filters: 1, else 0. Any graph of this object is torn down first and the
  // probe's own graph after it.
  int ProbeFullQuality();

private:
  int build();
  int setUpSource(const std::string &Name);
  bool addNew(const void *Class, const char *Name, IBaseFilter *&Filter);

  int SourceKind = 0, StreamType_ = 0, Growing = 0, Error = 0, Built = 0;
  long SavedVolume = 0;
  IGraphBuilder *Graph = nullptr;
  IMediaControl *Control = nullptr;
  IMediaPosition *MediaPosition = nullptr;
  IVideoWindow *VideoWindow = nullptr;
  IMediaEventEx *Events = nullptr;
  IMediaSeeking *Seeking = nullptr;
  IBasicAudio *Audio = nullptr;
  IBaseFilter *Splitter = nullptr, *VideoDecoder = nullptr, *AudioDecoder = nullptr, *VideoRenderer = nullptr,
              *AudioRenderer = nullptr, *Source = nullptr;
  IMpegProp *MpegProp = nullptr;
  IMadecChannel *Channel = nullptr;
  IQualProp *Quality = nullptr;
  IFileSourceFilter *FileSource = nullptr;
  ISourceControl *SourceControl = nullptr;
};

// The paths of a file list "a*b*c*": each path ends with '*'; text after
// the last '*' is no path.
std::vector<std::string> SplitFileList(const std::string &Name);

} // namespace roamview
