/*
 * Runs a folder choice with no visible dialog: answers come from a script, and each is put to the
 * caller's callback the way a click would be. SHBrowseForFolder makes a hidden window, enters a
 * BrowserState for it in a per-thread map, and lets browse loop until an answer is accepted or the
 * choice is cancelled. The callback changes that state by sending the window messages, which
 * browserProc matches to the state through the same map. The remaining functions convert between
 * item lists, paths and special folders.
 */
#include "platform/shell/browse_folder.h"

#include "platform/com/objbase.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/shell/internal/item_list.h"
#include "platform/shell/internal/file_kinds.h"
#include "platform/shell/internal/records.h"
#include "platform/shell/internal/text.h"
#include "platform/shell/shell_exec.h"

#include <cstdio>
#include <map>
#include <strings.h>

namespace tavisk::shell {

namespace {

// What the browser's window holds while the callback talks to it.
struct BrowserState {
  // Read again after the callback returns, so a selection sent by the callback replaces the
  // scripted answer.
  std::string Selection;
  bool OkEnabled = true;
  std::string Status;
};

// The browsers open on this thread (one, unless a callback opens another).
thread_local std::map<HWND, BrowserState *> OpenBrowsers;

constexpr const char *BrowserClass = "TaviskFolderBrowser";

} // namespace

static LRESULT CALLBACK browserProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  // Messages that arrive while CreateWindowEx still runs, or after the entry is erased, find no
  // state and get the default handling.
  auto It = OpenBrowsers.find(Window);
  if (It == OpenBrowsers.end())
    return DefWindowProc(Window, Message, W, L);
  BrowserState &S = *It->second;
  switch (Message) {
  case BFFM_SETSELECTION:
    // wParam TRUE: lParam is a path; FALSE: an item list.
    if (W) {
      if (L)
        S.Selection = reinterpret_cast<LPCSTR>(L);
    } else if (std::optional<std::string> Path =
                   itemListPath(reinterpret_cast<LPCITEMIDLIST>(L))) {
      // Reached only when the list yields a path; otherwise the selection stays as it was.
      S.Selection = *Path;
    }
    return 0;
  case BFFM_ENABLEOK:
    S.OkEnabled = L != 0;
    return 0;
  case BFFM_SETSTATUSTEXT:
    S.Status = L ? reinterpret_cast<LPCSTR>(L) : "";
    return 0;
  case BFFM_SETOKTEXT:
  case BFFM_SETEXPANDED:
    return 0;
  default:
    return DefWindowProc(Window, Message, W, L);
  }
}

// The path without a trailing backslash, except a drive's root ("C:\").
static std::string tidy(std::string Path) {
  // "C:\TV\" becomes "C:\TV"; the length limit of 3 keeps "C:\" whole, and a bare "C:" gains its
  // backslash below.
  while (Path.size() > 3 && Path.back() == '\\')
    Path.pop_back();
  if (Path.size() == 2 && Path[1] == ':')
    Path += '\\';
  return Path;
}

// Whether Path is Root or lies below it, ignoring case; an empty Root admits everything. The
// character after the prefix must be a backslash: with Root "C:\TV", "C:\TV\News" passes but
// "C:\TVShows" does not. A Root such as "C:\" already ends in one.
static bool within(const std::string &Root, const std::string &Path) {
  if (Root.empty())
    return true;
  if (strncasecmp(Root.c_str(), Path.c_str(), Root.size()) != 0)
    return false;
  return Path.size() == Root.size() || Root.back() == '\\' || Path[Root.size()] == '\\';
}

// The last component: "C:\TV\News" gives "News" and "C:\" gives "C:". Without a backslash, rfind's
// npos plus 1 wraps to 0 and the whole text is returned.
static std::string displayName(const std::string &Path) {
  if (Path.size() <= 3)
    return Path.substr(0, 2); // a drive
  return Path.substr(Path.rfind('\\') + 1);
}

static HWND makeBrowserWindow(HWND Owner, const char *Title) {
  // A function-local static, so the class is registered once per process however many browsers
  // open.
  static bool Registered = [] {
    WNDCLASS C{};
    C.lpfnWndProc = browserProc;
    C.lpszClassName = BrowserClass;
    return RegisterClass(&C) != 0;
  }();
  (void)Registered;
  return CreateWindowEx(0, BrowserClass, Title ? Title : "", WS_POPUP | WS_CAPTION, 0, 0, 320,
                        400, Owner, nullptr, nullptr, nullptr);
}

// Runs one browser over the scripted answers; the chosen path, or nullopt.
static std::optional<std::string> browse(const BROWSEINFO &Info, const std::string &Root,
                                         HWND Window, BrowserState &S) {
  auto Call = [&](UINT Message, LPARAM Param) {
    return Info.lpfn ? Info.lpfn(Window, Message, Param, Info.lParam) : 1;
  };
  Call(BFFM_INITIALIZED, 0);
  for (;;) {
    bool Exhausted = false;
    std::optional<std::string> Answer = nextDialogAnswer(&Exhausted);
    if (!Answer) {
      // Only a script that has run out is reported; a scripted cancel ends the browser silently.
      if (Exhausted)
        std::fprintf(stderr, "folder browser \"%s\": no answer, cancelled\n",
                     Info.lpszTitle ? Info.lpszTitle : "");
      return std::nullopt;
    }
    std::string Path = *Answer;
    // An answer without a drive is taken relative to the root: "News" under "C:\TV" becomes
    // "C:\TV\News".
    if (Path.size() < 2 || Path[1] != ':')
      Path = Root.empty() ? Path : tidy(Root) + (Root.back() == '\\' ? "" : "\\") + Path;
    Path = tidy(Path);
    // The user clicks the item: it becomes the selection and the callback
    // hears of it (and may disable OK for it).
    S.Selection = Path;
    // Reset for each answer, before the callback runs, so a disabled OK affects only the answer it
    // was sent for.
    S.OkEnabled = true;
    // The list is lent to the callback for this call only and freed right after it.
    if (LPITEMIDLIST Item = makeItemList(Path)) {
      Call(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(Item));
      CoTaskMemFree(Item);
    }
    const bool Folder = isFolder(S.Selection);
    if (!Folder && (Info.ulFlags & BIF_VALIDATE) && Info.lpfn) {
      if (Call(BFFM_VALIDATEFAILED, reinterpret_cast<LPARAM>(S.Selection.c_str())) == 0)
        return std::nullopt;
      continue;
    }
    // Tests S.Selection rather than Path, since the callback may have moved the selection.
    const bool Choosable =
        Folder || ((Info.ulFlags & BIF_BROWSEINCLUDEFILES) && pathExists(S.Selection));
    if (!Choosable || !within(Root, S.Selection) || !S.OkEnabled)
      continue; // OK would not take it; the next answer is the user's next try
    return S.Selection;
  }
}

} // namespace tavisk::shell

using namespace tavisk::shell;

extern "C" {

PIDLIST_ABSOLUTE SHBrowseForFolder(LPBROWSEINFO Info) {
  if (!Info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string Root;
  // A root that cannot be read as a path fails here, before a window or a record exists.
  if (Info->pidlRoot) {
    std::optional<std::string> Path = itemListPath(Info->pidlRoot);
    if (!Path) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    Root = *Path;
  }
  DialogRecord Record;
  Record.Kind = testing::DialogKind::Folder;
  Record.Title = Info->lpszTitle ? Info->lpszTitle : "";
  Record.Folder = Root;
  Record.Flags = Info->ulFlags;

  HWND Window = makeBrowserWindow(Info->hwndOwner, Info->lpszTitle);
  BrowserState State;
  // The map points at a local variable, so the entry must be erased before this function returns.
  OpenBrowsers[Window] = &State;
  std::optional<std::string> Chosen = browse(*Info, Root, Window, State);
  OpenBrowsers.erase(Window);
  DestroyWindow(Window);

  // Cancelled choices are recorded too, with an empty name.
  Record.Cancelled = !Chosen;
  Record.Name = Chosen.value_or("");
  recordDialog(Record);
  if (!Chosen)
    return nullptr;
  if (Info->pszDisplayName)
    copyOut(cutAtCharacter(displayName(*Chosen), MAX_PATH - 1), Info->pszDisplayName, MAX_PATH);
  return makeItemList(*Chosen);
}

BOOL SHGetPathFromIDList(PCIDLIST_ABSOLUTE List, LPSTR Path) {
  // The computer's empty path counts as a failure, and on failure a given buffer is left as an
  // empty string.
  std::optional<std::string> P = itemListPath(List);
  if (!Path || !P || P->empty() || !copyOut(*P, Path, MAX_PATH)) {
    if (Path)
      Path[0] = 0;
    return FALSE;
  }
  return TRUE;
}

HRESULT SHGetMalloc(LPMALLOC *Malloc) { return CoGetMalloc(1, Malloc); }

void ILFree(LPITEMIDLIST List) { CoTaskMemFree(List); }

HRESULT SHGetSpecialFolderLocation(HWND Owner, int Folder, LPITEMIDLIST *List) {
  if (!List)
    return E_INVALIDARG;
  *List = nullptr;
  std::string Path;
  // These two keep Path empty, which makes the list that stands for the computer.
  if (Folder != CSIDL_DRIVES && Folder != CSIDL_DESKTOP) {
    char Buffer[MAX_PATH];
    HRESULT R = SHGetFolderPath(Owner, Folder, nullptr, 0, Buffer);
    if (FAILED(R))
      return R;
    Path = Buffer;
  }
  *List = makeItemList(Path);
  return *List ? S_OK : E_OUTOFMEMORY;
}

} // extern "C"
