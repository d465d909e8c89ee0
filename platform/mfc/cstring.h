// CString: a text of UTF-8 bytes, as the suite's windows and dialogs pass
// texts around. Lengths and positions count bytes. It converts to LPCSTR
// wherever a C string is wanted; GetBuffer and ReleaseBuffer let a C call
// write into it.
#pragma once

#include "platform/kernel/types.h"

#include <cstdarg>
#include <string>

class TAVISK_PLATFORM_API CString {
public:
  CString() = default;
  CString(LPCSTR Text) : Text(Text ? Text : "") {}
  CString(LPCSTR Text, int Length) : Text(Text ? std::string(Text, Length > 0 ? Length : 0) : "") {}
  CString(char Ch, int Repeat = 1) : Text(Repeat > 0 ? Repeat : 0, Ch) {}
  CString(const std::string &Text) : Text(Text) {}

  operator LPCSTR() const { return Text.c_str(); }
  LPCSTR GetString() const { return Text.c_str(); }
  const std::string &str() const { return Text; }

  int GetLength() const { return static_cast<int>(Text.size()); }
  bool IsEmpty() const { return Text.empty(); }
  void Empty() { Text.clear(); }
  char GetAt(int Index) const { return Text.at(static_cast<size_t>(Index)); }
  char operator[](int Index) const { return GetAt(Index); }
  void SetAt(int Index, char Ch) { Text.at(static_cast<size_t>(Index)) = Ch; }

  CString &operator=(LPCSTR Other) { return Text = Other ? Other : "", *this; }
  CString &operator+=(const CString &Other) { return Text += Other.Text, *this; }
  CString &operator+=(LPCSTR Other) { return Text += Other ? Other : "", *this; }
  CString &operator+=(char Ch) { return Text += Ch, *this; }
  friend CString operator+(const CString &A, const CString &B) { return CString(A.Text + B.Text); }
  friend CString operator+(const CString &A, LPCSTR B) { return CString(A.Text + (B ? B : "")); }
  friend CString operator+(LPCSTR A, const CString &B) { return CString((A ? A : "") + B.Text); }
  friend CString operator+(const CString &A, char B) { return CString(A.Text + B); }

  int Compare(LPCSTR Other) const;
  int CompareNoCase(LPCSTR Other) const;
  friend bool operator==(const CString &A, const CString &B) { return A.Text == B.Text; }
  friend bool operator==(const CString &A, LPCSTR B) { return A.Compare(B) == 0; }
  friend bool operator==(LPCSTR A, const CString &B) { return B.Compare(A) == 0; }
  friend bool operator!=(const CString &A, const CString &B) { return !(A == B); }
  friend bool operator!=(const CString &A, LPCSTR B) { return !(A == B); }
  friend bool operator<(const CString &A, const CString &B) { return A.Text < B.Text; }

  // printf-style; a format that fails leaves the text empty.
  void Format(LPCSTR Fmt, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(LPCSTR Fmt, va_list Args);
  void AppendFormat(LPCSTR Fmt, ...) __attribute__((format(printf, 2, 3)));
  // String Id of the resource module (AfxGetResourceHandle); FALSE when missing.
  BOOL LoadString(UINT Id);

  CString Left(int Count) const;
  CString Right(int Count) const;
  CString Mid(int First) const;
  CString Mid(int First, int Count) const;
  // -1 when absent.
  int Find(char Ch, int Start = 0) const;
  int Find(LPCSTR Sub, int Start = 0) const;
  int ReverseFind(char Ch) const;
  int FindOneOf(LPCSTR Chars) const;

  CString &MakeUpper();
  CString &MakeLower();
  CString &Trim();
  CString &TrimLeft();
  CString &TrimRight();
  CString &TrimLeft(LPCSTR Chars);
  CString &TrimRight(LPCSTR Chars);
  int Replace(char Old, char New);
  int Replace(LPCSTR Old, LPCSTR New);
  int Remove(char Ch);
  int Insert(int Index, LPCSTR Sub);
  int Delete(int Index, int Count = 1);

  // A writable buffer of at least MinLength bytes plus the terminator; the
  // text is taken back by ReleaseBuffer (NewLength -1: up to the first NUL).
  LPSTR GetBuffer(int MinLength = 0);
  LPSTR GetBufferSetLength(int Length);
  void ReleaseBuffer(int NewLength = -1);

private:
  std::string Text;
};
