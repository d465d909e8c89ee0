// The request queue over a scripted server: which capsules are refused with
// which text, in which order the refusals are tested, where each kind of
// request's output goes, the file titles, and requests that arrive while a
// pass runs.
#include <gtest/gtest.h>

#include "dbaccess/dbaccess.h"
#include "mpegdown/engine/conversion_queue.h"
#include "mpegdown/engine/convert_capsule.h"
#include "mpegdown/engine/file_title.h"

#include <cstring>
#include <functional>
#include <map>

namespace mpegdown {
namespace {

// What the scripted server says about one capsule.
struct CapsuleFacts {
  // The defaults describe a plain MPEG-2 capsule that passes every refusal, so a test that gives
  // only a name gets one that converts.
  std::string Name;
  bool Error = false, NoMovie = false, Mpeg1 = false, Playlist = false, Mpeg2 = true, Recording = false;
};

// A dispatch server that answers the queue's calls from a table of capsules
// (the handle is the capsule ID plus 5000) and notes what was closed.
class ScriptedServer : public IDispatch {
public:
  // Keyed by capsule ID. Handles exist only as arithmetic, so ID 7 is handle 5007 and each lookup
  // takes the 5000 off again.
  std::map<LONG, CapsuleFacts> Capsules;
  std::vector<LONG> Closed;

  // Hands out the same object whatever interface is asked for. The counts below are constants and
  // nothing is ever deleted, because the fixture owns the server by value.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **Out) override {
    *Out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *C) override {
    *C = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  // Replies with S_OK and a VT_I4 result whatever the member; failure is told only by a result of
  // 0. The result variant is written without a check, so a caller has to pass one.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID Id, REFIID, LCID, WORD, DISPPARAMS *P, VARIANT *R, EXCEPINFO *,
                                   UINT *) override {
    // Arguments arrive last first.
    auto arg = [&](UINT I) -> VARIANT & { return P->rgvarg[P->cArgs - 1 - I]; };
    const CapsuleFacts *C = nullptr;
    // Open is left out because its first argument is a capsule ID, while the other calls carry a
    // handle there. C stays null for a handle that matches no capsule, and the cases below rely on
    // that.
    if (Id != DISPID_OpenVideoCapsule && P->cArgs) {
      auto Found = Capsules.find(arg(0).lVal - 5000);
      C = Found == Capsules.end() ? nullptr : &Found->second;
    }
    LONG Result = 0;
    switch (Id) {
    case DISPID_OpenVideoCapsule:
      // An unknown ID leaves the caller's handle untouched and returns 0, which is how a capsule
      // that cannot be opened is played.
      if (Capsules.count(arg(0).lVal)) {
        *arg(1).plVal = arg(0).lVal + 5000;
        Result = 1;
      }
      break;
    case DISPID_CloseVideoCapsule:
      Closed.push_back(arg(0).lVal - 5000);
      Result = 1;
      break;
    case DISPID_GetCapsuleName:
      // The size must exceed the length, since the terminating zero is copied too: the name "c"
      // needs room for 2 bytes. The buffer travels in the plVal pointer but is filled as plain
      // characters.
      if (C && size_t(*arg(2).plVal) > C->Name.size()) {
        std::memcpy(arg(1).plVal, C->Name.c_str(), C->Name.size() + 1);
        Result = 1;
      }
      break;
    // An unknown handle counts as an error here, whereas the questions below answer 0 for it.
    case DISPID_IsError: Result = C ? C->Error : 1; break;
    case DISPID_IsNoMovie: Result = C && C->NoMovie; break;
    case DISPID_IsMpeg1: Result = C && C->Mpeg1; break;
    case DISPID_IsPlayList: Result = C && C->Playlist; break;
    case DISPID_IsMpeg2: Result = C && C->Mpeg2; break;
    case DISPID_IsRecordingNow: Result = C && C->Recording; break;
    default: break;
    }
    R->vt = VT_I4;
    R->lVal = Result;
    return S_OK;
  }
};

struct Converted {
  LONG CapsuleID;
  std::string Target;
  int Kind;
  // Needed to compare whole vectors of conversions in one EXPECT_EQ; the stream operator below
  // makes a mismatch readable.
  bool operator==(const Converted &) const = default;
};
std::ostream &operator<<(std::ostream &O, const Converted &C) {
  return O << "{" << C.CapsuleID << ", " << C.Target << ", " << C.Kind << "}";
}

// Plays the queue's surroundings: settings come from the two maps, and whatever the queue shows,
// logs or converts is kept in vectors for the test to compare.
class ScriptedQueueHost : public QueueHost {
public:
  std::map<std::string, int> Ints;
  std::map<std::string, std::string> Strings;
  bool Japanese = false;
  std::vector<std::string> Messages, Log, Tips;
  std::vector<Converted> Conversions;
  // Starts minus stops. It has to be 1 inside convert and back at 0 after a pass, so a missing
  // stop or a double start shows up.
  int Animating = 0;
  // Called from inside convert, after the conversion has been noted, so a test can act while the
  // pass is still running.
  std::function<void()> DuringConversion;

  // Looks the entry up before indexing, because operator[] on a map would insert a 0 and hide the
  // queue's own default from later reads.
  int profileInt(const char *E, int D) override { return Ints.count(E) ? Ints[E] : D; }
  std::string profileString(const char *E, const std::string &D) override {
    return Strings.count(E) ? Strings[E] : D;
  }
  std::string documentsFolder() override { return "C:\\Docs"; }
  bool japaneseSystem() override { return Japanese; }
  // Puts the text's number into the text itself, so the message "164:'c'" proves both which string
  // was chosen and that the capsule's name was formatted into it.
  std::string text(unsigned Id) override { return std::to_string(Id) + ":'%s'"; }
  void showMessage(const std::string &T) override { Messages.push_back(T); }
  void appendLog(const std::string &L) override { Log.push_back(L); }
  void startAnimation(unsigned) override { ++Animating; }
  void stopAnimation() override { --Animating; }
  void setTrayTip(const std::string &T) override { Tips.push_back(T); }
  // Takes the 5000 off the handle so that tests compare capsule IDs, and reports success for each
  // conversion.
  bool convert(LONG Handle, const std::string &Target, int Kind) override {
    EXPECT_EQ(Animating, 1);
    Conversions.push_back({Handle - 5000, Target, Kind});
    if (DuringConversion)
      DuringConversion();
    return true;
  }
};

class RequestQueue : public ::testing::Test {
protected:
  ScriptedServer Server;
  // Holds a pointer to Server, which must therefore stay declared before it: members are built in
  // this order and destroyed in reverse.
  DbaccessDriver Driver{&Server};
  ScriptedQueueHost Host;
  ConversionQueue Queue;
};

TEST_F(RequestQueue, RefusalsAreTestedInOrderWithTheirTexts) {
  struct Case {
    CapsuleFacts Facts;
    bool Automatic;
    const char *Message; // empty: none
    bool Converts;
  };
  auto facts = [](bool Error, bool NoMovie, bool Mpeg1, bool Playlist, bool Mpeg2) {
    CapsuleFacts F;
    F.Name = "c";
    F.Error = Error, F.NoMovie = NoMovie, F.Mpeg1 = Mpeg1, F.Playlist = Playlist, F.Mpeg2 = Mpeg2;
    return F;
  };
  // Each of the first five rows also sets the flags that are tested after its own, so the text
  // that appears shows which test came first. Rows three and four have the same facts and differ
  // only in the automatic flag, which turns text 160 into 161. The sixth row is not MPEG-2 and is
  // dropped without a message.
  const Case Cases[] = {
      {facts(true, true, true, true, true), false, "164:'c'", false},
      {facts(false, true, true, true, true), false, "162:'c'", false},
      {facts(false, false, true, true, true), false, "160:'c'", false},
      {facts(false, false, true, true, true), true, "161:'c'", false},
      {facts(false, false, false, true, true), false, "163:'c'", false},
      {facts(false, false, false, false, false), false, "", false},
      {facts(false, false, false, false, true), false, "", true},
  };
  LONG ID = 1;
  for (const Case &C : Cases) {
    SCOPED_TRACE(ID);
    Server.Capsules[ID] = C.Facts;
    Host.Messages.clear();
    Host.Conversions.clear();
    Host.Log.clear();
    // The automatic flag shares one 32-bit word with the capsule ID, so it is joined by an OR on
    // unsigned values before the cast.
    Queue.add(int32_t(uint32_t(ID) | (C.Automatic ? kAutomaticRequest : 0)));
    Queue.work(Driver, Host);
    EXPECT_EQ(Host.Messages, C.Message[0] ? std::vector<std::string>{C.Message} : std::vector<std::string>{});
    EXPECT_EQ(Host.Conversions.size(), C.Converts ? 1u : 0u);
    // Only a conversion is logged; every opened capsule is closed.
    EXPECT_EQ(Host.Log.size(), C.Converts ? 1u : 0u);
    EXPECT_EQ(Server.Closed.back(), ID);
    ++ID;
  }
  // A capsule that cannot be opened: dropped in silence.
  Queue.add(999);
  Queue.work(Driver, Host);
  // ID was raised after the last row and is now 8, so the last closed capsule is still 7: nothing
  // was closed for the one that never opened.
  EXPECT_EQ(Server.Closed.back(), ID - 1);
}

TEST_F(RequestQueue, EachKindOfRequestTakesItsOwnOutputSettings) {
  // The colon tells the two outputs apart: a file name must turn it into an underscore, while a
  // capsule name keeps it and gains "-MPEG1".
  Server.Capsules[7] = CapsuleFacts{"news: late"};
  Host.Ints["AutoOutput"] = 0;
  Host.Strings["DDFolder"] = "D:\\Video";
  Queue.add(7);
  Queue.add(int32_t(7 | kAutomaticRequest));
  Queue.add(7); // "DDOutput" default 1, folder from the profile
  // Set after the requests were added and still in effect for them, since add is given no host and
  // the settings can be read only in work.
  Host.Ints["DDOutput"] = 1;
  Queue.work(Driver, Host);
  // Results come in the order of adding, and the same capsule requested three times is converted
  // three times; duplicates are not merged.
  const std::vector<Converted> Expected = {{7, "D:\\Video\\news_ late.mpg", OutputFileSet},
                                           {7, "news: late-MPEG1", OutputCapsule},
                                           {7, "D:\\Video\\news_ late.mpg", OutputFileSet}};
  EXPECT_EQ(Host.Conversions, Expected);
  EXPECT_EQ(Host.Tips, std::vector<std::string>(3, "133:'%s'"));
  EXPECT_EQ(Host.Animating, 0);
  // Without a folder value, the documents folder.
  Host.Strings.clear();
  Host.Conversions.clear();
  Queue.add(7);
  Queue.work(Driver, Host);
  // The output kind is still the 1 set above, because only the strings were cleared. The at call
  // throws if nothing was converted, where an index would read past the end.
  EXPECT_EQ(Host.Conversions.at(0).Target, "C:\\Docs\\news_ late.mpg");
}

TEST_F(RequestQueue, RequestsDuringAPassJoinItAndAreConvertedAfter) {
  Server.Capsules[1] = CapsuleFacts{"one"};
  Server.Capsules[2] = CapsuleFacts{"two"};
  Server.Capsules[3] = CapsuleFacts{"three"};
  Host.DuringConversion = [&] {
    // Acts during the first conversion only; otherwise each conversion would add capsule 3 again
    // and the pass would not end.
    if (Host.Conversions.size() == 1) {
      Queue.add(3);
      // Returns without converting because the outer pass is still running. That outer pass then
      // picks up capsule 3 after 1 and 2, which gives the order checked below.
      Queue.work(Driver, Host); // nested: only appends
      EXPECT_EQ(Host.Conversions.size(), 1u);
    }
  };
  Queue.add(std::vector<uint32_t>{1, 2});
  Queue.work(Driver, Host);
  ASSERT_EQ(Host.Conversions.size(), 3u);
  EXPECT_EQ(Host.Conversions[0].CapsuleID, 1);
  EXPECT_EQ(Host.Conversions[1].CapsuleID, 2);
  EXPECT_EQ(Host.Conversions[2].CapsuleID, 3);
  EXPECT_FALSE(Queue.passRunning());
  // Zero and negative numbers are not accepted as requests. The pass above has emptied the queue,
  // so anything pending here would come from these two calls.
  Queue.add(0);
  Queue.add(-5);
  EXPECT_TRUE(Queue.pending().empty());
}

TEST(FileTitles, SignsBecomeUnderscoresOrFullWidthForms) {
  // All nine signs that Windows forbids in file names become underscores, while the dot and the
  // exclamation mark stay.
  EXPECT_EQ(MakeFileTitle("a:b<c>d\\e/f*g?h|i\"j.k!", false), "a_b_c_d_e_f_g_h_i_j.k!");
  // The literal is split because a hexadecimal escape takes as many digits as follow, and the
  // letter b would be read as part of it.
  EXPECT_EQ(MakeFileTitle("a:b", true), "a\xEF\xBC\x9A" "b"); // the full-width colon
  // In the full-width form the backslash becomes the yen sign U+FFE5, and the dot is replaced too,
  // although the underscore form leaves it alone.
  EXPECT_EQ(MakeFileTitle("x\\y.z", true), "x\xEF\xBF\xA5y\xEF\xBC\x8Ez");
  // Multibyte characters pass unchanged (their bytes are never signs).
  EXPECT_EQ(MakeFileTitle("\xE3\x83\x8B\xE3\x83\xA5:", false), "\xE3\x83\x8B\xE3\x83\xA5_");
}

TEST_F(RequestQueue, LongNamesAreCutWithoutBreakingACharacter) {
  ScriptedQueueHost &H = Host;
  const std::string Long(300, 'n');
  // The name is cut so that the whole path has 260 characters: 8 for the folder with its
  // backslash, 248 for the name and 4 for the extension.
  EXPECT_EQ(ChooseTarget(Long, false, H).Target, std::string("C:\\Docs\\") + std::string(248, 'n') + ".mpg");
  H.Ints["DDOutput"] = 0;
  EXPECT_EQ(ChooseTarget(Long, false, H).Target, std::string(250, 'n') + "-MPEG1");
  // A three-byte character across the cut is left out whole.
  const std::string Wide = std::string(249, 'n') + "\xE3\x83\x8B";
  // The name has 249 + 3 = 252 bytes. A cut at 250 would keep one byte of the last character, so
  // the cut moves back to 249.
  EXPECT_EQ(ChooseTarget(Wide, false, H).Target, std::string(249, 'n') + "-MPEG1");
}

TEST(ConversionLogLine, TimesElapsedNameAndTheRecordingMark) {
  // The second time is one day plus 3723 seconds later, and 3723 is 1 hour, 2 minutes and 3
  // seconds, hence "1.01:02:03".
  const std::string Line = LogLine(1000000, 1000000 + 86400 + 3723, "tape", true);
  EXPECT_NE(Line.find(" - "), std::string::npos);
  EXPECT_NE(Line.find(" (1.01:02:03) tape(*)"), std::string::npos) << Line;
  // Compares only the last 15 characters, the length of the expected tail, so the dates before it
  // do not matter. Without the recording flag the name ends the line.
  EXPECT_EQ(LogLine(5, 5, "t", false).substr(LogLine(5, 5, "t", false).size() - 15), " (0.00:00:00) t");
}

} // namespace
} // namespace mpegdown

#include "mpegdown/engine/command_line.h"
#include "tools/testing/temp_machine_root.h"

namespace mpegdown {
namespace {

TEST(ConverterCommandLine, HideExactlyIdsByTheirLeadingDigitsTheRestIgnored) {
  struct Case {
    std::vector<std::string> Args;
    bool Hide;
    std::vector<uint32_t> Ids;
  };
  // Only the exact spelling "/hide" counts: "/HIDE" and "-hide" are ignored. An argument without a
  // leading digit yields no ID at all, not a 0. IDs stay below 2 to the power of 27, so 134217727
  // is kept and 134217728 dropped. A plain "0" passes here, although the queue refuses it later.
  const Case Cases[] = {
      {{"12", "/hide", "34"}, true, {12, 34}},
      {{"/HIDE", "12abc"}, false, {12}},
      {{"-hide", "x12", "/hide"}, true, {}},
      {{"99999999999", "134217728", "134217727", "0"}, false, {134217727, 0}}, // too large, bit 27, largest
  };
  for (const Case &C : Cases) {
    const ConverterArguments A = ParseConverterArguments(C.Args);
    EXPECT_EQ(A.Hide, C.Hide) << ::testing::PrintToString(C.Args);
    EXPECT_EQ(A.Ids, C.Ids) << ::testing::PrintToString(C.Args);
  }
}

using LogonStart = tavisk::testing::TempMachineRoot;

TEST_F(LogonStart, TheRunValueQuotesTheProgramAndStartsItHidden) {
  EXPECT_FALSE(LogonStartSet());
  ASSERT_TRUE(WriteLogonStart("C:\\Program Files\\Tavisk\\mpegdown.exe"));
  EXPECT_TRUE(LogonStartSet());
  HKEY Key = nullptr;
  // Reads the value through the registry functions themselves, so its exact form is checked and
  // not just that LogonStartSet agrees with WriteLogonStart.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &Key),
            ERROR_SUCCESS);
  char Text[300] = {};
  DWORD Size = sizeof Text, Type = 0;
  ASSERT_EQ(RegQueryValueEx(Key, "mpegdown.exe", nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  EXPECT_EQ(Type, DWORD(REG_SZ));
  // The path contains a space, so the quotes must close before the switch; unquoted, the command
  // line could be split after "Program". The switch has the one spelling the argument parser
  // accepts.
  EXPECT_STREQ(Text, "\"C:\\Program Files\\Tavisk\\mpegdown.exe\" /hide");
  // A REG_SZ size counts the terminating zero, so the value must have been written with it.
  EXPECT_EQ(Size, DWORD(std::strlen(Text) + 1));
  ASSERT_TRUE(DeleteLogonStart());
  EXPECT_FALSE(LogonStartSet());
}

} // namespace
} // namespace mpegdown
