/*
 * Keeps one table tying each parameter id to its registry name, descriptor field, default and
 * range; the functions here all walk it. Defaults must be set before the registry is read, because
 * a missing or refused value leaves its field as it was.
 */
#include "mvdecfilt/parameters.h"

#include "mvdecfilt/mvdecfilt.h"
#include "platform/kernel/kernel.h"

namespace mvdecfilt {

const char kParameterKey[] = "Software\\Corvane Corporation\\Kmvd";

namespace {

struct Parameter {
  int Id;
  const char *Value;  // registry value name
  // A pointer to member, so one row works on whichever descriptor is passed in.
  int32_t DecodeFrameDesc::*Field;
  int32_t Default;
  uint32_t Low, High;  // range the registry may set
};

// In the order the registry is read.
const Parameter kParameters[] = {
    {MPEGPOSTSWITCH, "MPEGpostSwitch", &DecodeFrameDesc::MPEGpostSwitch, 0, 0, 1},
    {MPEGPOSTSWITCH2, "MPEGpostSwitch2", &DecodeFrameDesc::MPEGpostSwitch2, 0, 0, 1},
    {IIRMODE, "IIRMode", &DecodeFrameDesc::IIRMode, 1, 0, 3},
    {DBMODE, "DBmode", &DecodeFrameDesc::DBmode, 3, 1, 3},
    {STRONGDIV, "StrongDiv", &DecodeFrameDesc::StrongDiv, 64, 0, 255},
    {MEDIUMDIV, "MediumDiv", &DecodeFrameDesc::MediumDiv, 32, 0, 255},
    {WEAKDIV, "WeakDiv", &DecodeFrameDesc::WeakDiv, 24, 0, 255},
    {EDGETHR, "EdgeThr", &DecodeFrameDesc::EdgeThr, 32, 0, 255},
    {CORRTHR, "CorrThr", &DecodeFrameDesc::CorrThr, 8, 0, 255},
    {VERTICALDEBLOCK, "VerticalDeblock", &DecodeFrameDesc::VerticalDeblock, 0, 0, 1},
    {HORIZONTALDEBLOCK, "HorizontalDeblock", &DecodeFrameDesc::HorizontalDeblock, 0, 0, 1},
    {TEMPORALIIR, "TemporalIIR", &DecodeFrameDesc::TemporalIIR, 1, 0, 1},
    {PROGSCAN, "progscan", &DecodeFrameDesc::progscan, 1, 0, 1},
};

}  // namespace

// The pointer leads into Desc itself, so it is valid only as long as Desc, and writes through it
// bypass the Low to High check. Ids without a row, such as MMXPRESENT, give null.
int32_t *parameterSlot(DecodeFrameDesc &Desc, int Id) {
  for (const Parameter &P : kParameters)
    if (P.Id == Id)
      return &(Desc.*P.Field);
  return nullptr;
}

void setDefaultParameters(DecodeFrameDesc &Desc) {
  for (const Parameter &P : kParameters)
    Desc.*P.Field = P.Default;
}

// Fields of To outside the table keep their values.
void copyParameters(const DecodeFrameDesc &From, DecodeFrameDesc &To) {
  for (const Parameter &P : kParameters)
    To.*P.Field = From.*P.Field;
}

void readRegistryParameters(DecodeFrameDesc &Desc) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kParameterKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return;
  for (const Parameter &P : kParameters) {
    // Whatever its type, a value of at most four bytes reads as a number.
    uint8_t Bytes[4] = {};
    // Reset for each value, since the query overwrites it with the size found. Longer data makes
    // the query fail and is skipped.
    DWORD Size = sizeof Bytes;
    if (RegQueryValueEx(Key, P.Value, nullptr, nullptr, Bytes, &Size) != ERROR_SUCCESS)
      continue;
    const uint32_t Value = uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[2]) << 16 |
                           uint32_t(Bytes[3]) << 24;
    // Out-of-range values are ignored, not clamped: DBmode 4 keeps the earlier setting. The
    // comparison is unsigned, so a stored -1 is refused as 0xFFFFFFFF.
    if (Value >= P.Low && Value <= P.High)
      Desc.*P.Field = int32_t(Value);
  }
  RegCloseKey(Key);
}

}  // namespace mvdecfilt
