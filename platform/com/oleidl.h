// Data transfer: data objects, their formats and storage media, and the
// drop source and drop target of drag and drop, declared in their documented
// shape. The shell family implements the calls that use them (drag and drop
// and the OLE clipboard, platform/shell/dragdrop.h).
#pragma once

#include "platform/com/unknown.h"

typedef WORD CLIPFORMAT;

typedef struct tagPOINTL {
  LONG x;
  LONG y;
} POINTL;

// tdData[1] only marks where the variable part begins, so sizeof does not give the size of a
// filled block; tdSize does, and a copy must use it.
typedef struct tagDVTARGETDEVICE {
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[1];
} DVTARGETDEVICE;

// In a request tymed is a bit mask, so one call can accept several media: TYMED_HGLOBAL |
// TYMED_ISTREAM is 5.
typedef struct tagFORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE *ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
} FORMATETC, *LPFORMATETC;

#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16
#define TYMED_MFPICT 32
#define TYMED_ENHMF 64

#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8

#define DATADIR_GET 1
#define DATADIR_SET 2

struct IStream;

// tymed selects the union member that may be read; the others share its storage. When
// pUnkForRelease is null the receiver frees the medium itself, otherwise the release goes through
// that object.
typedef struct tagSTGMEDIUM {
  DWORD tymed;
  union {
    void *hBitmap;
    void *hMetaFilePict;
    void *hEnhMetaFile;
    void *hGlobal; // HGLOBAL
    LPOLESTR lpszFileName;
    IStream *pstm;
    void *pstg;
  };
  IUnknown *pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
// The scroll flag is the top bit and is combined with an effect: a copy while scrolling is
// 0x80000001, so a test for one effect has to mask.
#define DROPEFFECT_SCROLL 0x80000000u

#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_LINDEX ((HRESULT)0x80040068L)
#define DV_E_TYMED ((HRESULT)0x80040069L)
#define DV_E_DVASPECT ((HRESULT)0x8004006BL)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#define DATA_S_SAMEFORMATETC ((HRESULT)0x00040130L)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101L)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102L)
// These are success codes, so SUCCEEDED is true for a drop and a cancel alike; the drag loop has
// to compare the exact value to tell them from S_OK.
#define DRAGDROP_S_DROP ((HRESULT)0x00040100L)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102L)
#define CLIPBRD_E_CANT_OPEN ((HRESULT)0x800401D0L)
#define CLIPBRD_E_CANT_SET ((HRESULT)0x800401D2L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)

TAVISK_OLE_GUID(IID_IEnumFORMATETC, 0x00000103, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IDataObject, 0x0000010E, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IDropSource, 0x00000121, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IDropTarget, 0x00000122, 0x0000, 0x0000);

// Callers reach interface methods by their position in the virtual table, so the order of
// declarations is part of the contract; inserting or moving a method breaks separately built
// modules.
struct IEnumFORMATETC : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG Count, FORMATETC *Formats, ULONG *Fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC **Copy) = 0;
};

struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC *Format, STGMEDIUM *Medium) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *Format, STGMEDIUM *Medium) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *Format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *In, FORMATETC *Out) = 0;
  // Release decides ownership: when it is true and the call succeeds, the data object frees the
  // medium; when it is false the caller still does.
  virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC *Format, STGMEDIUM *Medium, BOOL Release) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD Direction, IEnumFORMATETC **Enum) = 0;
  virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *Format, DWORD Flags, IAdviseSink *Sink,
                                            DWORD *Connection) = 0;
  virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD Connection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **Enum) = 0;
};
typedef IDataObject *LPDATAOBJECT;

struct IDropSource : IUnknown {
  // S_OK to go on, DRAGDROP_S_DROP or DRAGDROP_S_CANCEL to end.
  virtual HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) = 0;
  virtual HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) = 0;
};
typedef IDropSource *LPDROPSOURCE;

// A drag calls DragEnter once, then DragOver repeatedly, and ends with either DragLeave or Drop.
// Only DragEnter and Drop pass the data object, so a target that needs it in DragOver keeps its
// own reference until the end. Effect carries the permitted effects in and the chosen one out.
struct IDropTarget : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *Data, DWORD KeyState, POINTL Point,
                                              DWORD *Effect) = 0;
  virtual HRESULT STDMETHODCALLTYPE DragOver(DWORD KeyState, POINTL Point, DWORD *Effect) = 0;
  virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
  virtual HRESULT STDMETHODCALLTYPE Drop(IDataObject *Data, DWORD KeyState, POINTL Point,
                                         DWORD *Effect) = 0;
};
typedef IDropTarget *LPDROPTARGET;
