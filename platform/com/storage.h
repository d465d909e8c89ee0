// Persistence, streams, property bags and monikers: declared in their
// documented shape for the servers that implement or pass them; the family
// itself implements none of them.
#pragma once

#include "platform/com/oleauto.h"

DEFINE_GUID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
TAVISK_OLE_GUID(IID_IStream, 0x0000000C, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IPersistStream, 0x00000109, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IMoniker, 0x0000000F, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IBindCtx, 0x0000000E, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IEnumMoniker, 0x00000102, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IEnumString, 0x00000101, 0x0000, 0x0000);
DEFINE_GUID(IID_IPropertyBag, 0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
DEFINE_GUID(IID_IErrorLog, 0x3127CA40, 0x446E, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
DEFINE_GUID(IID_IPersistPropertyBag, 0x37D84F60, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);

// Filled in by Stat. pwcsName is memory the receiver of the structure must free with
// CoTaskMemFree, unless Stat was asked to leave the name out.
typedef struct tagSTATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

// The byte counts come back through the last parameter. A read at the end of the data can return
// fewer bytes than asked for and still succeed, so a caller goes by the count, not the result
// alone.
struct ISequentialStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Read(void *Buffer, ULONG Size, ULONG *Read) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void *Buffer, ULONG Size, ULONG *Written) = 0;
};

struct IStream : ISequentialStream {
  // Move is signed though positions are not, so that steps can go backwards: -16 with
  // STREAM_SEEK_END lands 16 bytes before the end.
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER Move, DWORD Origin, ULARGE_INTEGER *NewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER NewSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream *Target, ULARGE_INTEGER Size, ULARGE_INTEGER *Read,
                                           ULARGE_INTEGER *Written) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER Offset, ULARGE_INTEGER Size, DWORD Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER Offset, ULARGE_INTEGER Size, DWORD Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG *Stat, DWORD Flags) = 0;
  // The copy shares the stream's bytes but has its own seek position, so reading through one does
  // not move the other.
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream **Copy) = 0;
};
typedef IStream *LPSTREAM;

struct IPersist : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID *Clsid) = 0;
};

struct IPersistStream : IPersist {
  // Answers S_OK for changed and S_FALSE for unchanged. Both pass SUCCEEDED, so the result has to
  // be compared with S_OK.
  virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(IStream *Stream) = 0;
  // ClearDirty is true when saving to the object's own stream and false for a copy, which leaves
  // the object marked as changed.
  virtual HRESULT STDMETHODCALLTYPE Save(IStream *Stream, BOOL ClearDirty) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER *Size) = 0;
};

struct IErrorLog : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddError(LPCOLESTR PropertyName, EXCEPINFO *Info) = 0;
};

struct IPropertyBag : IUnknown {
  // Value is used both ways: its type on entry asks for a conversion, with VT_EMPTY accepting the
  // stored type, and the property comes back in it.
  virtual HRESULT STDMETHODCALLTYPE Read(LPCOLESTR PropertyName, VARIANT *Value, IErrorLog *Log) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(LPCOLESTR PropertyName, VARIANT *Value) = 0;
};

// Shares the IPersist base with IPersistStream without virtual inheritance. A class that derives
// from both therefore holds two IPersist and two IUnknown parts, and has to name one path when
// converting to either; the Load and Save overloads differ by their parameters.
struct IPersistPropertyBag : IPersist {
  virtual HRESULT STDMETHODCALLTYPE InitNew() = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(IPropertyBag *Bag, IErrorLog *Log) = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(IPropertyBag *Bag, BOOL ClearDirty, BOOL SaveAll) = 0;
};

struct IEnumString : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG Count, LPOLESTR *Items, ULONG *Fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumString **Enum) = 0;
};

// cbStruct holds the size of the structure and is set by the caller before the call, so that the
// receiver knows which fields are present.
typedef struct tagBIND_OPTS {
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  DWORD dwTickCountDeadline;
} BIND_OPTS;

// IEnumMoniker and IMoniker refer to each other, so one has to be declared ahead;
// IRunningObjectTable is used by pointer alone.
struct IRunningObjectTable;
struct IMoniker;

struct IBindCtx : IUnknown {
  // The context keeps a reference to the object until it is revoked or ReleaseBoundObjects runs,
  // so the object stays alive between binds that share the context.
  virtual HRESULT STDMETHODCALLTYPE RegisterObjectBound(IUnknown *Object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RevokeObjectBound(IUnknown *Object) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReleaseBoundObjects() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBindOptions(BIND_OPTS *Options) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBindOptions(BIND_OPTS *Options) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRunningObjectTable(IRunningObjectTable **Table) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterObjectParam(LPOLESTR Key, IUnknown *Object) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectParam(LPOLESTR Key, IUnknown **Object) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumObjectParam(IEnumString **Enum) = 0;
  virtual HRESULT STDMETHODCALLTYPE RevokeObjectParam(LPOLESTR Key) = 0;
};
typedef IBindCtx *LPBC;

struct IEnumMoniker : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG Count, IMoniker **Items, ULONG *Fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker **Enum) = 0;
};

// Inherits persistence, so eight methods precede BindToObject in the virtual table: three of
// IUnknown, one of IPersist and four of IPersistStream.
struct IMoniker : IPersistStream {
  virtual HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx *Context, IMoniker *Left, REFIID Iid, void **Object) = 0;
  virtual HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx *Context, IMoniker *Left, REFIID Iid, void **Object) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reduce(IBindCtx *Context, DWORD HowFar, IMoniker **ToLeft, IMoniker **Reduced) = 0;
  virtual HRESULT STDMETHODCALLTYPE ComposeWith(IMoniker *Right, BOOL OnlyIfNotGeneric, IMoniker **Composite) = 0;
  virtual HRESULT STDMETHODCALLTYPE Enum(BOOL Forward, IEnumMoniker **Enum) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsEqual(IMoniker *Other) = 0;
  // Monikers that IsEqual calls equal must give equal hashes, or lookups in a hash table miss
  // them.
  virtual HRESULT STDMETHODCALLTYPE Hash(DWORD *Hash) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsRunning(IBindCtx *Context, IMoniker *Left, IMoniker *NewlyRunning) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeOfLastChange(IBindCtx *Context, IMoniker *Left, FILETIME *Time) = 0;
  virtual HRESULT STDMETHODCALLTYPE Inverse(IMoniker **Inverse) = 0;
  virtual HRESULT STDMETHODCALLTYPE CommonPrefixWith(IMoniker *Other, IMoniker **Prefix) = 0;
  virtual HRESULT STDMETHODCALLTYPE RelativePathTo(IMoniker *Other, IMoniker **RelativePath) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx *Context, IMoniker *Left, LPOLESTR *Name) = 0;
  // Eaten tells how many characters of Name were parsed, so the caller can go on with the rest and
  // compose the results.
  virtual HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx *Context, IMoniker *Left, LPOLESTR Name, ULONG *Eaten,
                                                     IMoniker **Out) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsSystemMoniker(DWORD *Kind) = 0;
};
typedef IMoniker *LPMONIKER;
