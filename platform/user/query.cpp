// What any process may ask of any window of the machine root: class, text,
// owner, parent, visibility, properties; finding and enumerating windows;
// registered message numbers.
#include "platform/user/user.h"

#include "platform/user/internal/directory.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/own_window.h"
#include "platform/user/internal/transport.h"
#include "platform/user/internal/state.h"
#include "platform/user/internal/text.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tavisk::user {

static int copyOut(const std::string &Text, LPSTR Buffer, int Size) {
  return Size > 0 ? static_cast<int>(copyTextOut(Text, Buffer, static_cast<size_t>(Size))) : 0;
}

// A property name given as a string or as an atom; atoms and names are one
// namespace, so SetProp(MAKEINTATOM(RegisterWindowMessage(x))) and
// GetProp(x) meet.
static std::optional<std::string> propName(LPCSTR Name) {
  if (!Name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if (!IS_INTRESOURCE(Name))
    return std::string(Name);
  UINT Atom = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(Name));
  if (std::optional<std::string> Registered = directory::atomName(Atom))
    return Registered;
  return "#" + std::to_string(Atom);
}

static const char *filterText(LPCSTR Text) {
  if (!Text || IS_INTRESOURCE(Text))
    return nullptr;
  return Text;
}

static HWND findIn(const WindowFilter &Base, HWND ChildAfter, LPCSTR ClassName, LPCSTR Title) {
  WindowFilter Filter = Base;
  std::optional<std::string> ClassFromAtom;
  if (ClassName && IS_INTRESOURCE(ClassName)) {
    ClassFromAtom = directory::atomName(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ClassName)));
    if (!ClassFromAtom)
      return nullptr;
    Filter.Class = ClassFromAtom->c_str();
  } else {
    Filter.Class = filterText(ClassName);
  }
  Filter.Title = Title ? Title : nullptr;
  std::vector<WindowRecord> Found = directory::list(Filter);
  size_t Start = 0;
  if (ChildAfter) {
    auto It = std::find_if(Found.begin(), Found.end(), [&](const WindowRecord &R) {
      return R.Handle == handleValue(ChildAfter);
    });
    if (It == Found.end()) {
      // ChildAfter is not among the matches: start after its place in the
      // stacking order, which the match list does not show; look it up.
      WindowFilter All = Base;
      std::vector<WindowRecord> Order = directory::list(All);
      auto Pos = std::find_if(Order.begin(), Order.end(), [&](const WindowRecord &R) {
        return R.Handle == handleValue(ChildAfter);
      });
      if (Pos == Order.end())
        return nullptr;
      for (auto Next = Pos + 1; Next != Order.end(); ++Next)
        for (const WindowRecord &R : Found)
          if (R.Handle == Next->Handle)
            return handleOf(R.Handle);
      return nullptr;
    }
    Start = static_cast<size_t>(It - Found.begin()) + 1;
  }
  if (Start >= Found.size()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return handleOf(Found[Start].Handle);
}

// The children of a window, top of the stacking order (newest) first: an own
// window's from this process's records, another's from the directory.
// Children live in their parent's process.
std::vector<uint32_t> childrenOf(uint32_t Parent) {
  std::vector<uint32_t> Out;
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    if (P.Windows.count(Parent)) {
      std::vector<std::pair<int64_t, uint32_t>> Found;
      for (const auto &[Handle, W] : P.Windows)
        if (W->Child && handleValue(W->Parent) == Parent)
          Found.emplace_back(W->Seq, Handle);
      std::sort(Found.begin(), Found.end(), std::greater<>());
      for (const auto &F : Found)
        Out.push_back(F.second);
      return Out;
    }
  }
  WindowFilter Filter;
  Filter.Kind = WindowKind::Child;
  Filter.Parent = Parent;
  for (const WindowRecord &R : directory::list(Filter))
    Out.push_back(R.Handle);
  return Out;
}

// The descendants of an own window in enumeration order (each child, newest
// first, followed by its own descendants), from one look at this process's
// records; false when the window is not ours.
static bool ownDescendants(uint32_t Parent, std::vector<uint32_t> &Order) {
  struct Link {
    uint32_t Parent;
    int64_t Seq;
    uint32_t Handle;
  };
  std::vector<Link> Links;
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    if (!P.Windows.count(Parent))
      return false;
    for (const auto &[Handle, W] : P.Windows)
      if (W->Child)
        Links.push_back({handleValue(W->Parent), W->Seq, Handle});
  }
  // By parent, then newest first: each window's children are one run.
  std::sort(Links.begin(), Links.end(), [](const Link &A, const Link &B) {
    return A.Parent != B.Parent ? A.Parent < B.Parent : A.Seq > B.Seq;
  });
  auto childrenOfLink = [&Links](uint32_t Of) {
    return std::equal_range(Links.begin(), Links.end(), Link{Of, 0, 0},
                            [](const Link &A, const Link &B) { return A.Parent < B.Parent; });
  };
  std::vector<uint32_t> Stack{Parent};
  while (!Stack.empty()) {
    uint32_t Next = Stack.back();
    Stack.pop_back();
    if (Next != Parent)
      Order.push_back(Next);
    auto [First, Last] = childrenOfLink(Next);
    for (auto It = Last; It != First;)
      Stack.push_back((--It)->Handle);
    if (Order.size() > Links.size())
      break; // a loop in the tree cannot happen, but never spin on one
  }
  return true;
}

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

int GetClassName(HWND Window, LPSTR Buffer, int Size) {
  std::optional<WindowRecord> R = windowRecord(Window);
  if (!R)
    return 0;
  if (!Buffer || Size <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return copyOut(R->Class, Buffer, Size);
}

int GetWindowText(HWND Window, LPSTR Buffer, int Size) {
  if (!Buffer || Size <= 0)
    return 0;
  Buffer[0] = 0;
  // The owner's procedure answers for its own windows; another process's
  // window is read from the directory without disturbing its owner.
  if (std::shared_ptr<tavisk::user::Window> W = localWindow(Window))
    return static_cast<int>(SendMessage(Window, WM_GETTEXT, static_cast<WPARAM>(Size),
                                        reinterpret_cast<LPARAM>(Buffer)));
  std::optional<WindowRecord> R = directory::lookup(handleValue(Window));
  return R ? copyOut(R->Title, Buffer, Size) : 0;
}

int GetWindowTextLength(HWND Window) {
  if (localWindow(Window))
    return static_cast<int>(SendMessage(Window, WM_GETTEXTLENGTH, 0, 0));
  std::optional<WindowRecord> R = directory::lookup(handleValue(Window));
  return R ? static_cast<int>(R->Title.size()) : 0;
}

BOOL SetWindowText(HWND Window, LPCSTR Text) {
  if (!IsWindow(Window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessage(Window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text ? Text : "")) ? TRUE
                                                                                         : FALSE;
}

DWORD GetWindowThreadProcessId(HWND Window, LPDWORD ProcessId) {
  std::optional<WindowRecord> R = windowRecord(Window);
  if (!R)
    return 0;
  if (ProcessId)
    *ProcessId = static_cast<DWORD>(R->Owner.Pid);
  return static_cast<DWORD>(R->Tid);
}

// The few fields the tree questions need, from this process's record of an
// own window or the directory's copy of another's.
namespace {
struct TreeFacts {
  WindowKind Kind;
  uint32_t Parent;
  uint32_t Style;
  int32_t Id;
};
} // namespace

static std::optional<TreeFacts> treeFacts(HWND Window) {
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    auto It = P.Windows.find(handleValue(Window));
    if (It != P.Windows.end()) {
      const tavisk::user::Window &W = *It->second;
      WindowKind Kind = W.MessageOnly ? WindowKind::MessageOnly
                        : W.Child     ? WindowKind::Child
                                      : WindowKind::TopLevel;
      return TreeFacts{Kind, handleValue(W.Parent), W.Style, W.Id};
    }
  }
  std::optional<WindowRecord> R = directory::lookup(handleValue(Window));
  if (!R)
    return std::nullopt;
  return TreeFacts{R->Kind, R->Parent, R->Style, R->Id};
}

HWND GetParent(HWND Window) {
  std::optional<TreeFacts> R = treeFacts(Window);
  if (!R || R->Kind == WindowKind::MessageOnly)
    return nullptr;
  // A child's parent, or a popup's owner; a plain top-level window has none.
  if (R->Kind == WindowKind::TopLevel && !(R->Style & WS_POPUP))
    return nullptr;
  if (R->Parent && !IsWindow(handleOf(R->Parent)))
    return nullptr;
  return handleOf(R->Parent);
}

BOOL IsChild(HWND Parent, HWND Window) {
  for (int Depth = 0; Depth < 4096; ++Depth) {
    std::optional<TreeFacts> R = treeFacts(Window);
    if (!R || R->Kind != WindowKind::Child)
      return FALSE;
    if (R->Parent == handleValue(Parent))
      return TRUE;
    Window = handleOf(R->Parent);
  }
  return FALSE;
}

BOOL IsWindowVisible(HWND Window) {
  for (int Depth = 0; Depth < 4096; ++Depth) {
    std::optional<TreeFacts> R = treeFacts(Window);
    if (!R || !(R->Style & WS_VISIBLE))
      return FALSE;
    if (R->Kind != WindowKind::Child)
      return TRUE;
    Window = handleOf(R->Parent);
  }
  return FALSE;
}

int GetDlgCtrlID(HWND Window) {
  std::optional<TreeFacts> R = treeFacts(Window);
  return R && R->Kind == WindowKind::Child ? R->Id : 0;
}

BOOL SetProp(HWND Window, LPCSTR Name, HANDLE Data) {
  std::optional<std::string> Key = propName(Name);
  if (!Key)
    return FALSE;
  const int64_t Value = reinterpret_cast<intptr_t>(Data);
  if (std::shared_ptr<tavisk::user::Window> W = localWindow(Window)) {
    setOwnProp(*W, *Key, Value);
    return TRUE;
  }
  std::optional<WindowRecord> R = directory::lookup(handleValue(Window));
  if (!R)
    return FALSE;
  // Another process's window: its owner keeps the property.
  RemoteOutcome Out = remoteField(R->Owner, R->Handle, wire::FieldOp::SetProp, Value, *Key);
  if (Out.Error) {
    SetLastError(Out.Error == ERROR_TIMEOUT ? ERROR_INVALID_WINDOW_HANDLE : Out.Error);
    return FALSE;
  }
  return TRUE;
}

HANDLE GetProp(HWND Window, LPCSTR Name) {
  std::optional<std::string> Key = propName(Name);
  if (!Key)
    return nullptr;
  if (std::shared_ptr<tavisk::user::Window> W = localWindow(Window)) {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    auto It = W->Props.find(*Key);
    return It == W->Props.end() ? nullptr : reinterpret_cast<HANDLE>(static_cast<intptr_t>(It->second));
  }
  std::optional<int64_t> Value = directory::getProp(handleValue(Window), *Key);
  return Value ? reinterpret_cast<HANDLE>(static_cast<intptr_t>(*Value)) : nullptr;
}

HANDLE RemoveProp(HWND Window, LPCSTR Name) {
  std::optional<std::string> Key = propName(Name);
  if (!Key)
    return nullptr;
  std::optional<int64_t> Value;
  if (std::shared_ptr<tavisk::user::Window> W = localWindow(Window)) {
    Value = removeOwnProp(*W, *Key);
  } else if (std::optional<WindowRecord> R = directory::lookup(handleValue(Window))) {
    RemoteOutcome Out = remoteField(R->Owner, R->Handle, wire::FieldOp::RemoveProp, 0, *Key);
    if (!Out.Error)
      Value = Out.Value;
  }
  return Value ? reinterpret_cast<HANDLE>(static_cast<intptr_t>(*Value)) : nullptr;
}

HWND FindWindow(LPCSTR ClassName, LPCSTR WindowName) {
  WindowFilter Filter;
  Filter.Kind = WindowKind::TopLevel;
  return findIn(Filter, nullptr, ClassName, WindowName);
}

HWND FindWindowEx(HWND Parent, HWND ChildAfter, LPCSTR ClassName, LPCSTR WindowName) {
  // The desktop's children are the top-level windows.
  if (handleValue(Parent) == DesktopHandle)
    Parent = nullptr;
  WindowFilter Filter;
  if (Parent == HWND_MESSAGE) {
    Filter.Kind = WindowKind::MessageOnly;
  } else if (!Parent) {
    Filter.Kind = WindowKind::TopLevel;
  } else {
    if (!IsWindow(Parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    Filter.Kind = WindowKind::Child;
    Filter.Parent = handleValue(Parent);
  }
  return findIn(Filter, ChildAfter, ClassName, WindowName);
}

BOOL EnumWindows(WNDENUMPROC Proc, LPARAM Param) {
  if (!Proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowFilter Filter;
  Filter.Kind = WindowKind::TopLevel;
  // A snapshot: windows made or destroyed by the callback do not disturb it.
  for (const WindowRecord &R : directory::list(Filter))
    if (!Proc(handleOf(R.Handle), Param))
      return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND Parent, WNDENUMPROC Proc, LPARAM Param) {
  if (!Proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Parent || handleValue(Parent) == DesktopHandle)
    return EnumWindows(Proc, Param);
  // Every descendant, each child followed by its own children.
  std::vector<uint32_t> Order;
  if (ownDescendants(handleValue(Parent), Order)) {
    for (uint32_t Handle : Order)
      if (!Proc(handleOf(Handle), Param))
        return FALSE;
    return TRUE;
  }
  std::vector<uint32_t> Stack{handleValue(Parent)};
  while (!Stack.empty()) {
    uint32_t Next = Stack.back();
    Stack.pop_back();
    if (Next != handleValue(Parent))
      Order.push_back(Next);
    std::vector<uint32_t> Children = childrenOf(Next);
    for (auto It = Children.rbegin(); It != Children.rend(); ++It)
      Stack.push_back(*It);
  }
  for (uint32_t Handle : Order)
    if (!Proc(handleOf(Handle), Param))
      return FALSE;
  return TRUE;
}

UINT RegisterWindowMessage(LPCSTR Name) {
  if (!Name || !*Name || IS_INTRESOURCE(Name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (std::strlen(Name) > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return directory::atomFor(Name);
}

} // extern "C"
