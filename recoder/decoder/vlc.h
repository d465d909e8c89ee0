// The decoder's VLC lookup tables are the shared ones of codec/common.
#pragma once

#include "codec/common/mpeg12_vlc.h"

namespace mvdec {

using mpeg12::vlc::DctEntry;
using mpeg12::vlc::DctTable;
using mpeg12::vlc::kDctEob;
using mpeg12::vlc::kDctEscape;
using mpeg12::vlc::kDctInvalid;
using mpeg12::vlc::kDctLong;
using mpeg12::vlc::kDctMedium;
using mpeg12::vlc::kMbaEscape;
using mpeg12::vlc::kMbaStuffing;
using mpeg12::vlc::MB_BACKWARD;
using mpeg12::vlc::MB_FORWARD;
using mpeg12::vlc::MB_INTRA;
using mpeg12::vlc::MB_PATTERN;
using mpeg12::vlc::MB_QUANT;
using mpeg12::vlc::MbTypeFlag;
using mpeg12::vlc::VlcEntry;
using mpeg12::vlc::VlcTables;
using mpeg12::vlc::vlcTables;

}  // namespace mvdec
