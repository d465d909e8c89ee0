/*
 * Manages the memory behind AM_MEDIA_TYPE: the format block, allocated with CoTaskMemAlloc, and
 * the reference on pUnk. The free functions copy and release plain structures, and CMediaType
 * builds on them to own one for its lifetime. Its constructors initialise the structure before
 * calling Set, because Set first frees whatever the object holds. pbFormat and cbFormat must
 * change together, since comparisons and copies trust the length.
 */
#include "platform/dshow/base/media_type.h"

#include <algorithm>
#include <cstring>

const AM_MEDIA_TYPE g_NullMediaType{};

// Releases what the structure owns but not the structure itself. The fields are cleared, so a
// second call finds nothing to free.
void FreeMediaType(AM_MEDIA_TYPE &Type) {
  if (Type.cbFormat != 0 || Type.pbFormat)
    CoTaskMemFree(Type.pbFormat);
  Type.cbFormat = 0;
  Type.pbFormat = nullptr;
  if (Type.pUnk) {
    Type.pUnk->Release();
    Type.pUnk = nullptr;
  }
}

void DeleteMediaType(AM_MEDIA_TYPE *Type) {
  if (!Type)
    return;
  FreeMediaType(*Type);
  CoTaskMemFree(Type);
}

// Target is overwritten without being freed, so it must not own anything on entry.
HRESULT CopyMediaType(AM_MEDIA_TYPE *Target, const AM_MEDIA_TYPE *Source) {
  if (!Target || !Source)
    return E_POINTER;
  *Target = *Source;
  if (Source->cbFormat != 0 && Source->pbFormat) {
    Target->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(Source->cbFormat));
    if (!Target->pbFormat) {
      Target->cbFormat = 0;
      // The pointer was copied but not yet referenced, so it is cleared to keep a later
      // FreeMediaType from releasing a reference that was never taken.
      Target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(Target->pbFormat, Source->pbFormat, Source->cbFormat);
  } else {
    Target->pbFormat = nullptr;
    Target->cbFormat = 0;
  }
  if (Target->pUnk)
    Target->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *Source) {
  auto *Made = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!Made)
    return nullptr;
  // A null Source fails here as well, so the result is null both for that and for lack of memory.
  if (FAILED(CopyMediaType(Made, Source))) {
    CoTaskMemFree(Made);
    return nullptr;
  }
  return Made;
}

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID *MajorType) {
  InitMediaType();
  if (MajorType)
    majortype = *MajorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE &Other) {
  InitMediaType();
  Set(Other);
}

CMediaType::CMediaType(const CMediaType &Other) : AM_MEDIA_TYPE() {
  InitMediaType();
  Set(Other);
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType &CMediaType::operator=(const AM_MEDIA_TYPE &Other) {
  Set(Other);
  return *this;
}

CMediaType &CMediaType::operator=(const CMediaType &Other) {
  Set(Other);
  return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE &Other) {
  // Without this test, self-assignment would free the format block before copying from it.
  if (&Other == this)
    return S_OK;
  FreeMediaType(*this);
  HRESULT Result = CopyMediaType(this, &Other);
  // A failed copy has already filled in the GUIDs, so the object is reset to an empty type.
  // Constructors and assignment drop this result; call Set directly to see it.
  if (FAILED(Result))
    InitMediaType();
  return Result;
}

// Sample size, the flags and pUnk take no part in equality.
bool CMediaType::operator==(const CMediaType &Other) const {
  return majortype == Other.majortype && subtype == Other.subtype && formattype == Other.formattype &&
         cbFormat == Other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, Other.pbFormat, cbFormat) == 0);
}

BOOL CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

// A null GUID is a wildcard only on this side. Video with a null subtype matches video YUY2, but
// not the other way round. With a null formattype the format blocks are not compared either.
BOOL CMediaType::MatchesPartial(const CMediaType *Other) const {
  if (majortype != GUID_NULL && majortype != Other->majortype)
    return FALSE;
  if (subtype != GUID_NULL && subtype != Other->subtype)
    return FALSE;
  if (formattype != GUID_NULL) {
    if (formattype != Other->formattype || cbFormat != Other->cbFormat)
      return FALSE;
    if (cbFormat != 0 && std::memcmp(pbFormat, Other->pbFormat, cbFormat) != 0)
      return FALSE;
  }
  return TRUE;
}

void CMediaType::SetSampleSize(ULONG Size) {
  if (Size == 0) {
    SetVariableSize();
    return;
  }
  bFixedSizeSamples = TRUE;
  lSampleSize = Size;
}

BYTE *CMediaType::AllocFormatBuffer(ULONG Length) {
  if (Length == 0)
    return nullptr;
  // A block of the right length is reused, but zeroed, so old contents never survive this call. If
  // a new allocation fails, the old block stays in place.
  if (cbFormat == Length) {
    std::memset(pbFormat, 0, Length);
    return pbFormat;
  }
  auto *Block = static_cast<BYTE *>(CoTaskMemAlloc(Length));
  if (!Block)
    return nullptr;
  std::memset(Block, 0, Length);
  CoTaskMemFree(pbFormat);
  pbFormat = Block;
  cbFormat = Length;
  return Block;
}

BYTE *CMediaType::ReallocFormatBuffer(ULONG Length) {
  if (Length == 0)
    return nullptr;
  auto *Block = static_cast<BYTE *>(CoTaskMemAlloc(Length));
  if (!Block)
    return nullptr;
  std::memset(Block, 0, Length);
  // Growing from 88 to 100 bytes keeps the 88 and leaves the last 12 zero; shrinking cuts the tail
  // off.
  if (pbFormat)
    std::memcpy(Block, pbFormat, std::min(Length, cbFormat));
  CoTaskMemFree(pbFormat);
  pbFormat = Block;
  cbFormat = Length;
  return Block;
}

BOOL CMediaType::SetFormat(const BYTE *Format, ULONG Length) {
  if (Length == 0) {
    ResetFormatBuffer();
    return TRUE;
  }
  // The old block is zeroed or freed here, so Format must not point into this object's own buffer.
  if (!AllocFormatBuffer(Length))
    return FALSE;
  std::memcpy(pbFormat, Format, Length);
  return TRUE;
}

void CMediaType::ResetFormatBuffer() {
  CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

// Overwrites the pointers without freeing them, so call it only when the object owns nothing. The
// default is fixed-size samples of one byte.
void CMediaType::InitMediaType() {
  std::memset(static_cast<AM_MEDIA_TYPE *>(this), 0, sizeof(AM_MEDIA_TYPE));
  bFixedSizeSamples = TRUE;
  lSampleSize = 1;
}
