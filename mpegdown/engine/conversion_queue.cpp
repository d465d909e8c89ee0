/*
 * Takes queued capsule requests one at a time, opens each capsule, decides where its output goes,
 * refuses what cannot be converted and hands the rest to the host. The add methods only append;
 * work drains the queue from the front, and requests added meanwhile join the same pass. Whichever
 * way convertOne returns after a successful open, it closes the handle first.
 */
#include "mpegdown/engine/conversion_queue.h"

#include "mpegdown/engine/convert_capsule.h"
#include "mpegdown/engine/file_title.h"
#include "mpegdown/engine/text_format.h"
#include "platform/mfc/mfc.h"

namespace mpegdown {

namespace {

constexpr size_t kNameBuffer = 260;
constexpr size_t kPathBuffer = 520;
constexpr size_t kBaseBytes = 256;
constexpr size_t kCapsuleNameBytes = 250;

} // namespace

ConversionTarget ChooseTarget(const std::string &CapsuleName, bool Automatic, QueueHost &Host) {
  const int Output = Host.profileInt(Automatic ? "AutoOutput" : "DDOutput", 1);
  if (Output != 1)
    return {OutputCapsule, cutUtf8(CapsuleName, kCapsuleNameBytes) + "-MPEG1"};
  const std::string Folder = Host.profileString(Automatic ? "AutoFolder" : "DDFolder", Host.documentsFolder());
  std::string Base = Folder + "\\" + MakeFileTitle(CapsuleName, Host.japaneseSystem());
  // The extension is added after the cut, so a long folder or title cannot cost the file its
  // ".mpg".
  Base = cutUtf8(cutUtf8(Base, kPathBuffer - 1), kBaseBytes);
  return {OutputFileSet, Base + ".mpg"};
}

std::string LogLine(int64_t Start, int64_t End, const std::string &Name, bool WasRecording) {
  const CTime From(Start), To(End);
  // A run of 3725 seconds reads "(0.01:02:05)": days, then hours, minutes and seconds.
  const CTimeSpan Took(End - Start);
  std::string Line = std::string(From.Format("%c")) + " - " + std::string(To.Format("%c")) + " " +
                     std::string(Took.Format("(%D.%H:%M:%S)")) + " " + Name;
  if (WasRecording)
    Line += "(*)";
  return Line;
}

void ConversionQueue::add(int32_t Request) {
  if (Request > 0)
    Requests.push_back(uint32_t(Request));
}

void ConversionQueue::add(const std::vector<uint32_t> &More) {
  Requests.insert(Requests.end(), More.begin(), More.end());
}

void ConversionQueue::work(DbaccessDriver &Server, QueueHost &Host) {
  if (Passing)
    return; // the running pass takes the new requests
  Passing = true;
  while (!Requests.empty()) {
    // Copied and removed before the conversion, so nothing held here depends on the queue while
    // new requests are added to it.
    const uint32_t Request = Requests.front();
    Requests.pop_front();
    convertOne(Server, Host, Request);
  }
  Passing = false;
}

void ConversionQueue::convertOne(DbaccessDriver &Server, QueueHost &Host, uint32_t Request) {
  const bool Automatic = (Request & kAutomaticRequest) != 0;
  // The automatic flag shares the number with the ID and must be cleared before the server is
  // asked for the capsule.
  const LONG CapsuleID = LONG(Request & ~kAutomaticRequest);
  LONG Handle = 0;
  if (!Server.OpenVideoCapsule(CapsuleID, &Handle))
    return;
  const std::string Name = Server.capsuleName(Handle, kNameBuffer);
  const ConversionTarget Target = ChooseTarget(Name, Automatic, Host);

  // Refusals, first match wins; each shows its text and logs nothing.
  unsigned Refusal = 0;
  if (Server.IsError(Handle))
    Refusal = kTextInError;
  else if (Server.IsNoMovie(Handle))
    Refusal = kTextNoMovie;
  else if (Server.IsMpeg1(Handle))
    Refusal = Automatic ? kTextLongPlayAuto : kTextLongPlayManual;
  else if (Server.IsPlayList(Handle))
    Refusal = kTextPlaylist;
  if (Refusal) {
    Host.showMessage(formatText(Host.text(Refusal), Name));
    Server.CloseVideoCapsule(Handle);
    return;
  }
  if (!Server.IsMpeg2(Handle)) {
    Server.CloseVideoCapsule(Handle);
    return;
  }

  // Read before converting, as a recording can end during the run and the log marks the state at
  // its start.
  const bool WasRecording = Server.IsRecordingNow(Handle) == 1;
  const int64_t Start = CTime::GetCurrentTime().GetTime();
  Host.startAnimation(unsigned(Host.profileInt("AniInterval", 200)));
  Host.setTrayTip(Host.text(kTextProcessing));
  Host.convert(Handle, Target.Target, Target.Kind);
  Host.stopAnimation();
  const int64_t End = CTime::GetCurrentTime().GetTime();
  // The name is asked for again, so the log shows the one the server gives after the run.
  Host.appendLog(LogLine(Start, End, Server.capsuleName(Handle, kNameBuffer), WasRecording));
  Server.CloseVideoCapsule(Handle);
}

} // namespace mpegdown
