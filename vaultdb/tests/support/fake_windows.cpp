/*
 * Puts three functions in the place of the library's window calls and answers them from a map of
 * made-up windows. The functions are plain pointers without an object, so they reach the live
 * FakeWindows through Current; only one may exist at a time.
 */
#include "fake_windows.h"

#include <cstring>

namespace vaultdb::test {

static FakeWindows *Current = nullptr;

static const FakeWindow *find(HWND Window) {
  // A lookup with find adds nothing; operator[] would create an unknown window, and it would be
  // alive by default.
  auto Found = Current->Windows.find(windowId(Window));
  if (Found == Current->Windows.end() || !Found->second.Alive)
    return nullptr;
  return &Found->second;
}

static int fakeClassName(HWND Window, LPSTR Buffer, int Size) {
  if (!find(Window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::strncpy(Buffer, "FakeClient", size_t(Size));
  // The length of "FakeClient", without the terminating zero.
  return 10;
}

static HANDLE fakeProp(HWND Window, LPCSTR Name) {
  const FakeWindow *Found = find(Window);
  if (!Found || std::strcmp(Name, "Vidmora 1.0") != 0)
    return nullptr;
  return reinterpret_cast<HANDLE>(Found->Property);
}

static BOOL fakePost(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  const FakeWindow *Found = find(Window);
  if (!Found) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (Found->QueueFull) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  Current->Posts.push_back({windowId(Window), Message, W, L});
  return TRUE;
}

FakeWindows::FakeWindows() {
  Current = this;
  windowCalls() = {&fakeClassName, &fakeProp, &fakePost};
}

FakeWindows::~FakeWindows() {
  // The real calls go back first, because the fake ones use Current without a null check.
  restoreWindowCalls();
  Current = nullptr;
}

std::vector<PostedMessage> FakeWindows::postsTo(uint32_t Id) const {
  std::vector<PostedMessage> Result;
  for (const PostedMessage &Post : Posts)
    if (Post.Window == Id)
      Result.push_back(Post);
  return Result;
}

} // namespace vaultdb::test
