// The index bytes the film roll reads; the layout is shared with the
// network player's film roll.
#pragma once

#include "common/filmroll_core/index_layout.h"

namespace tvdeck::filmroll {

using tavisk::filmroll::HeaderBytes;
using tavisk::filmroll::HeaderCountAt;
using tavisk::filmroll::headerRecordCount;
using tavisk::filmroll::PictureAt;
using tavisk::filmroll::PictureBytes;
using tavisk::filmroll::readRecordHead;
using tavisk::filmroll::RecordAudioKindAt;
using tavisk::filmroll::RecordBytes;
using tavisk::filmroll::RecordHead;
using tavisk::filmroll::RecordPositionAt;

} // namespace tvdeck::filmroll
