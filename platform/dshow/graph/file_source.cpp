// "File Source (Async.)": the asynchronous reader over a file on the suite's
// drives, loaded through IFileSourceFilter.
#include "platform/dshow/base/async_reader.h"
#include "platform/dshow/graph/graph_classes.h"

#include <cstring>
#include <mutex>
#include <string>
#include <new>

namespace tavisk::dshow {

namespace {

class FileStream final : public CAsyncStream {
public:
  ~FileStream() override { close(); }
  HRESULT open(LPCOLESTR Path) {
    HANDLE H = CreateFile(Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (H == INVALID_HANDLE_VALUE)
      return HRESULT_FROM_WIN32(GetLastError());
    LARGE_INTEGER Bytes{};
    if (!GetFileSizeEx(H, &Bytes)) {
      HRESULT Result = HRESULT_FROM_WIN32(GetLastError());
      CloseHandle(H);
      return Result;
    }
    close();
    File = H;
    Total = Bytes.QuadPart;
    return S_OK;
  }
  void close() {
    if (File != INVALID_HANDLE_VALUE)
      CloseHandle(File);
    File = INVALID_HANDLE_VALUE;
  }
  HRESULT SetPointer(LONGLONG Position) override {
    LARGE_INTEGER To{};
    To.QuadPart = Position;
    return SetFilePointerEx(File, To, nullptr, FILE_BEGIN) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  }
  HRESULT Read(BYTE *Buffer, DWORD Length, BOOL, LPDWORD Read) override {
    DWORD Got = 0;
    *Read = 0;
    while (*Read < Length) {
      if (!ReadFile(File, Buffer + *Read, Length - *Read, &Got, nullptr))
        return HRESULT_FROM_WIN32(GetLastError());
      if (Got == 0)
        break;
      *Read += Got;
    }
    return *Read == Length ? S_OK : S_FALSE;
  }
  LONGLONG Size(LONGLONG *Available) override {
    if (Available)
      *Available = Total;
    return Total;
  }
  DWORD Alignment() override { return 1; }
  bool ReadsNeverWait() override { return true; }
  void Lock() override { Mutex.lock(); }
  void Unlock() override { Mutex.unlock(); }

private:
  HANDLE File = INVALID_HANDLE_VALUE;
  LONGLONG Total = 0;
  std::mutex Mutex;
};

// The kind of byte stream a file holds, told by its first bytes, so that a
// parser registered for that kind is found. An MPEG pack header says which
// system layer it is: '01' after the start code begins an MPEG-2 program
// stream pack, '0010' an MPEG-1 one. A Video CD track is a RIFF file of
// form CDXA. Anything else stays of no particular kind.
const GUID &streamSubtypeOf(const BYTE *Head, DWORD Size) {
  if (Size >= 5 && Head[0] == 0 && Head[1] == 0 && Head[2] == 1 && Head[3] == 0xBA) {
    if ((Head[4] & 0xC0) == 0x40)
      return MEDIASUBTYPE_MPEG2_PROGRAM;
    if ((Head[4] & 0xF0) == 0x20)
      return MEDIASUBTYPE_MPEG1System;
  }
  if (Size >= 12 && std::memcmp(Head, "RIFF", 4) == 0 && std::memcmp(Head + 8, "CDXA", 4) == 0)
    return MEDIASUBTYPE_MPEG1VideoCD;
  return GUID_NULL;
}

// The stream is a member that must exist before the reader's I/O: it is
// held in a base that comes first.
struct StreamHolder {
  FileStream Stream;
};

class FileSource final : private StreamHolder, public CAsyncReader, public IFileSourceFilter {
public:
  FileSource(LPUNKNOWN Outer, HRESULT *Result)
      : CAsyncReader("File Source (Async.)", Outer, &Stream, Result, CLSID_AsyncReader) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IFileSourceFilter)
      return GetInterface(static_cast<IFileSourceFilter *>(this), Object);
    return CAsyncReader::NonDelegatingQueryInterface(Iid, Object);
  }

  STDMETHODIMP Load(LPCOLESTR File, const AM_MEDIA_TYPE *Type) override {
    if (!File)
      return E_POINTER;
    CAutoLock Guard(&m_csFilter);
    if (m_bLoaded)
      return E_UNEXPECTED;
    HRESULT Result = Stream.open(File);
    if (FAILED(Result))
      return Result;
    if (Type) {
      m_mt = *Type;
    } else {
      m_mt.InitMediaType();
      m_mt.SetType(&MEDIATYPE_Stream);
      BYTE Head[16] = {};
      DWORD Got = 0;
      if (FAILED(Stream.SetPointer(0)) || FAILED(Stream.Read(Head, sizeof Head, FALSE, &Got)))
        Got = 0;
      m_mt.SetSubtype(&streamSubtypeOf(Head, Got));
    }
    Name = File;
    m_bLoaded = true;
    IncrementPinVersion();
    return S_OK;
  }

  STDMETHODIMP GetCurFile(LPOLESTR *File, AM_MEDIA_TYPE *Type) override {
    if (!File)
      return E_POINTER;
    CAutoLock Guard(&m_csFilter);
    *File = nullptr;
    if (!m_bLoaded)
      return S_OK;
    *File = static_cast<char *>(CoTaskMemAlloc(Name.size() + 1));
    if (!*File)
      return E_OUTOFMEMORY;
    std::memcpy(*File, Name.c_str(), Name.size() + 1);
    if (Type)
      return CopyMediaType(Type, &m_mt);
    return S_OK;
  }

private:
  std::string Name;
};

} // namespace

CUnknown *createFileSource(LPUNKNOWN Outer, HRESULT *Result) { return new (std::nothrow) FileSource(Outer, Result); }

} // namespace tavisk::dshow
