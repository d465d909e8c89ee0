// CMediaType: an AM_MEDIA_TYPE that owns its format block and its unknown.
#pragma once

#include "platform/dshow/dshow.h"

class CMediaType : public AM_MEDIA_TYPE {
public:
  CMediaType();
  explicit CMediaType(const GUID *MajorType);
  CMediaType(const AM_MEDIA_TYPE &Other);
  CMediaType(const CMediaType &Other);
  ~CMediaType();
  CMediaType &operator=(const AM_MEDIA_TYPE &Other);
  CMediaType &operator=(const CMediaType &Other);
  bool operator==(const CMediaType &Other) const;
  bool operator!=(const CMediaType &Other) const { return !(*this == Other); }

  // Major type, subtype and format type are all set.
  BOOL IsValid() const { return majortype != GUID_NULL; }
  BOOL IsPartiallySpecified() const;
  // Wildcards (GUID_NULL) in this type match anything in Other.
  BOOL MatchesPartial(const CMediaType *Other) const;

  const GUID *Type() const { return &majortype; }
  void SetType(const GUID *Type) { majortype = *Type; }
  const GUID *Subtype() const { return &subtype; }
  void SetSubtype(const GUID *Type) { subtype = *Type; }
  const GUID *FormatType() const { return &formattype; }
  void SetFormatType(const GUID *Type) { formattype = *Type; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
  void SetSampleSize(ULONG Size);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL Compressed) { bTemporalCompression = Compressed; }

  BYTE *Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // A new zeroed format block of Length bytes (null when out of memory).
  BYTE *AllocFormatBuffer(ULONG Length);
  // Grows or shrinks the block, keeping its start (null when out of memory).
  BYTE *ReallocFormatBuffer(ULONG Length);
  BOOL SetFormat(const BYTE *Format, ULONG Length);
  void ResetFormatBuffer();
  void InitMediaType();

private:
  HRESULT Set(const AM_MEDIA_TYPE &Other);
};

// The "no preference" type filters return for positions they do not offer.
extern const AM_MEDIA_TYPE g_NullMediaType;
