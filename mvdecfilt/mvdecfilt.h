// The MPEG video decoder filter's public interfaces. The network player and
// the capture component include this header; the suite's MPEG audio decoder
// filter answers IDecoderTimeScale too, so the player can speed up both
// decoders with one call each.
#pragma once

#include "platform/com/com.h"

// {00703520-B199-11CF-8410-00A024EC9DA6}
DEFINE_GUID(IID_IMpegProp, 0x00703520, 0xB199, 0x11CF, 0x84, 0x10, 0x00, 0xA0, 0x24, 0xEC, 0x9D, 0xA6);
// {6E3450F6-5393-4AB6-9722-28D6FACD568F}
DEFINE_GUID(IID_IDecoderTimeScale, 0x6E3450F6, 0x5393, 0x4AB6, 0x97, 0x22, 0x28, 0xD6, 0xFA, 0xCD, 0x56, 0x8F);

// Decoder parameters by id; an unknown id reads nothing and stores nothing.
struct IMpegProp : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE getProperty(int Id, int *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE putProperty(int Id, int Value) = 0;
};

// With the flag on, output times are divided by the segment rate, so a
// graph played faster than real time keeps its pictures in step.
struct IDecoderTimeScale : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetTimeScale(int On) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeScale(int *On) = 0;
};

// The module's classes. The player creates the filter by its identifier;
// the filter's page list names the two pages.
// {DDF3D840-2D73-11D2-90FD-00C06C602E5F}
DEFINE_GUID(CLSID_MpegVideoDecoder, 0xDDF3D840, 0x2D73, 0x11D2, 0x90, 0xFD, 0x00, 0xC0, 0x6C, 0x60, 0x2E, 0x5F);
// {FCC26B80-E003-11D3-AEB4-0000C1470C74}
DEFINE_GUID(CLSID_PostPropertiesPage, 0xFCC26B80, 0xE003, 0x11D3, 0xAE, 0xB4, 0x00, 0x00, 0xC1, 0x47, 0x0C, 0x74);
// {FCC26B81-E003-11D3-AEB4-0000C1470C74}
DEFINE_GUID(CLSID_MpegPropertiesPage, 0xFCC26B81, 0xE003, 0x11D3, 0xAE, 0xB4, 0x00, 0x00, 0xC1, 0x47, 0x0C, 0x74);

// The ids of IMpegProp. 1007 to 1018 and 1025 read and write the decoder's
// parameters; 1026 and 1027 only read.
enum DecoderParamId : int {
  MPEGPOSTSWITCH = 1007,     // post-processing on for MPEG-1 streams
  MPEGPOSTSWITCH2 = 1008,    // post-processing on for MPEG-2 streams
  VERTICALDEBLOCK = 1009,
  HORIZONTALDEBLOCK = 1010,
  TEMPORALIIR = 1011,
  STRONGDIV = 1012,          // step limits of the three deblocking strengths
  MEDIUMDIV = 1013,
  WEAKDIV = 1014,
  EDGETHR = 1015,            // edge threshold of the strong deblocking
  CORRTHR = 1016,            // correlation threshold of the medium deblocking
  IIRMODE = 1017,            // temporal filter mode 0-3
  DBMODE = 1018,             // deblocking strength: 1 strong, 2 medium, 3 weak
  PROGSCAN = 1025,           // de-interlace interlaced pictures
  MMXPRESENT = 1026,         // read only: the decoder can run on this processor
  ISMPEG2 = 1027,            // read only: the accepted input is MPEG-2
};
