/*
 * Carries out CString's operations on one std::string of bytes. Cutting, inserting and deleting
 * pass their positions through clampIndex, so values out of range are pulled to the nearest end
 * instead of throwing, while the searches return -1. Formatting measures first and then writes,
 * and LoadString copies from the resource module. GetBuffer lends the string's own storage to C
 * code, and ReleaseBuffer must follow before the length can be relied on.
 */
#include "platform/mfc/cstring.h"

#include "platform/kernel/kernel.h"
#include "platform/mfc/win_app.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Matches ASCII blanks whatever the locale. Bytes of multi-byte UTF-8 characters are all above
// 127, so trimming cannot split one.
bool isBlank(char Ch) { return Ch == ' ' || Ch == '\t' || Ch == '\r' || Ch == '\n' || Ch == '\v' || Ch == '\f'; }

// The sign is tested before the cast, since a negative int would turn into a huge size_t. For size
// 5, -1 gives 0 and 9 gives 5.
size_t clampIndex(int Index, size_t Size) {
  return Index < 0 ? 0 : std::min(static_cast<size_t>(Index), Size);
}

} // namespace

// Null compares as an empty text. The comparison stops at the first NUL, even if the text goes on
// after it.
int CString::Compare(LPCSTR Other) const { return std::strcmp(Text.c_str(), Other ? Other : ""); }

int CString::CompareNoCase(LPCSTR Other) const {
  return ::strcasecmp(Text.c_str(), Other ? Other : "");
}

void CString::Format(LPCSTR Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  FormatV(Fmt, Args);
  va_end(Args);
}

void CString::FormatV(LPCSTR Fmt, va_list Args) {
  va_list Copy;
  // The measuring pass uses up its argument list, so it works on a copy and leaves Args for the
  // writing pass.
  va_copy(Copy, Args);
  const int Needed = std::vsnprintf(nullptr, 0, Fmt, Copy);
  va_end(Copy);
  if (Needed < 0) {
    Text.clear();
    return;
  }
  // One byte more for the NUL that vsnprintf writes, dropped again below: "ab%d" with 7 needs 3,
  // gets 4 and ends at 3.
  std::string Out(static_cast<size_t>(Needed) + 1, '\0');
  std::vsnprintf(Out.data(), Out.size(), Fmt, Args);
  Out.resize(static_cast<size_t>(Needed));
  // Text is replaced only now, so an argument that points into this same string is still valid
  // while formatting.
  Text = std::move(Out);
}

void CString::AppendFormat(LPCSTR Fmt, ...) {
  CString More;
  va_list Args;
  va_start(Args, Fmt);
  More.FormatV(Fmt, Args);
  va_end(Args);
  // A failed format leaves More empty, so the existing text is kept.
  Text += More.Text;
}

BOOL CString::LoadString(UINT Id) {
  const char *Found = nullptr;
  // With a size of 0 the call stores a pointer to the resource's own text in Found instead of
  // copying. That text need not end in a NUL, so the returned length is what bounds it.
  const int Length = ::LoadString(AfxGetResourceHandle(), Id, reinterpret_cast<LPSTR>(&Found), 0);
  if (Length <= 0 || !Found) {
    Text.clear();
    return FALSE;
  }
  Text.assign(Found, static_cast<size_t>(Length));
  return TRUE;
}

CString CString::Left(int Count) const { return CString(Text.substr(0, clampIndex(Count, Text.size()))); }

CString CString::Right(int Count) const {
  const size_t N = clampIndex(Count, Text.size());
  return CString(Text.substr(Text.size() - N));
}

CString CString::Mid(int First) const { return CString(Text.substr(clampIndex(First, Text.size()))); }

CString CString::Mid(int First, int Count) const {
  const size_t From = clampIndex(First, Text.size());
  // Count is clamped to what is left after From: "hello" with 3 and 10 gives "lo".
  return CString(Text.substr(From, clampIndex(Count, Text.size() - From)));
}

int CString::Find(char Ch, int Start) const {
  if (Start < 0 || static_cast<size_t>(Start) > Text.size())
    return -1;
  const size_t At = Text.find(Ch, static_cast<size_t>(Start));
  return At == std::string::npos ? -1 : static_cast<int>(At);
}

int CString::Find(LPCSTR Sub, int Start) const {
  // A start equal to the length is allowed; an empty Sub is then found there.
  if (!Sub || Start < 0 || static_cast<size_t>(Start) > Text.size())
    return -1;
  const size_t At = Text.find(Sub, static_cast<size_t>(Start));
  return At == std::string::npos ? -1 : static_cast<int>(At);
}

int CString::ReverseFind(char Ch) const {
  const size_t At = Text.rfind(Ch);
  return At == std::string::npos ? -1 : static_cast<int>(At);
}

int CString::FindOneOf(LPCSTR Chars) const {
  const size_t At = Text.find_first_of(Chars ? Chars : "");
  return At == std::string::npos ? -1 : static_cast<int>(At);
}

// Case changes touch ASCII letters only: other bytes are parts of UTF-8
// characters and stay as they are.
CString &CString::MakeUpper() {
  for (char &Ch : Text)
    if (Ch >= 'a' && Ch <= 'z')
      Ch = static_cast<char>(Ch - 'a' + 'A');
  return *this;
}

CString &CString::MakeLower() {
  for (char &Ch : Text)
    if (Ch >= 'A' && Ch <= 'Z')
      Ch = static_cast<char>(Ch - 'A' + 'a');
  return *this;
}

CString &CString::Trim() { return TrimRight().TrimLeft(); }

CString &CString::TrimLeft() {
  size_t N = 0;
  while (N < Text.size() && isBlank(Text[N]))
    ++N;
  Text.erase(0, N);
  return *this;
}

CString &CString::TrimRight() {
  while (!Text.empty() && isBlank(Text.back()))
    Text.pop_back();
  return *this;
}

CString &CString::TrimLeft(LPCSTR Chars) {
  // If every byte is in Chars the search returns npos, which min turns into the length, so the
  // whole text goes. A null set trims nothing.
  Text.erase(0, std::min(Text.find_first_not_of(Chars ? Chars : ""), Text.size()));
  return *this;
}

CString &CString::TrimRight(LPCSTR Chars) {
  const size_t Last = Text.find_last_not_of(Chars ? Chars : "");
  Text.erase(Last == std::string::npos ? 0 : Last + 1);
  return *this;
}

int CString::Replace(char Old, char New) {
  int Count = 0;
  for (char &Ch : Text)
    if (Ch == Old)
      Ch = New, ++Count;
  return Count;
}

int CString::Replace(LPCSTR Old, LPCSTR New) {
  if (!Old || !*Old)
    return 0;
  // Copies, since Old or New may point into the text being changed.
  const std::string From(Old), To(New ? New : "");
  int Count = 0;
  // The search resumes after the inserted text, so a replacement that contains Old cannot loop:
  // "a" to "aa" on "aa" gives "aaaa" and a count of 2.
  for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size())) {
    Text.replace(At, From.size(), To);
    ++Count;
  }
  return Count;
}

int CString::Remove(char Ch) {
  const size_t Before = Text.size();
  Text.erase(std::remove(Text.begin(), Text.end(), Ch), Text.end());
  return static_cast<int>(Before - Text.size());
}

int CString::Insert(int Index, LPCSTR Sub) {
  Text.insert(clampIndex(Index, Text.size()), Sub ? Sub : "");
  return GetLength();
}

int CString::Delete(int Index, int Count) {
  const size_t From = clampIndex(Index, Text.size());
  Text.erase(From, clampIndex(Count, Text.size() - From));
  return GetLength();
}

LPSTR CString::GetBuffer(int MinLength) {
  // Only grows the text. The added bytes are NUL, so ReleaseBuffer still finds the old end if
  // nothing was written.
  if (MinLength > GetLength())
    Text.resize(static_cast<size_t>(MinLength));
  return Text.data();
}

LPSTR CString::GetBufferSetLength(int Length) {
  // Both arguments come from Length, so this only turns a negative one into 0.
  Text.resize(clampIndex(Length, static_cast<size_t>(Length < 0 ? 0 : Length)));
  return Text.data();
}

void CString::ReleaseBuffer(int NewLength) {
  if (NewLength < 0)
    NewLength = static_cast<int>(std::strlen(Text.c_str()));
  // Can shorten but not extend: a NewLength above the current size leaves the size as it is.
  Text.resize(std::min(static_cast<size_t>(NewLength), Text.size()));
}
