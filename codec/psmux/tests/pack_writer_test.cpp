#include <gtest/gtest.h>

#include "codec/psmux/pack_writer.h"
#include "codec/psmux/tests/canned_streams.h"

using namespace psmux_test;

// Every field at its widest: SCR base 0x123456789 (bit 32 set), extension
// 299, mux rate 0x3FFFFF. Bits worked by hand: [32..30] 100, [29..28] 10 ->
// 66; [27..20] 34; [19..15] 01010, [14..13] 11 -> 57; [12..5] 3C; [4..0]
// 01001, ext[8..7] 10 -> 4E; ext[6..0] 0101011 -> 57.
TEST(PackHeader, Mpeg2FieldsAtTheirLimits) {
  Bytes Out(14);
  psmux::writeMpeg2PackHeader(Out.data(), 0x123456789ull * 300 + 299, 0x3FFFFF);
  EXPECT_EQ(Out, Pattern().hex("00 00 01 BA 66 34 57 3C 4E 57 FF FF FF F8").bytes());
}

// MPEG-1 SCR 0x123456789: 0010 100 1 -> 29; [29..22] 8D; [21..15] 0001010 1 ->
// 15; [14..7] CF; [6..0] 0001001 1 -> 13; mux rate 0x3FFFFF -> FF FF FF.
TEST(PackHeader, Mpeg1FieldsAtTheirLimits) {
  Bytes Out(12);
  psmux::writeMpeg1PackHeader(Out.data(), 0x123456789ull * 300, 0x3FFFFF);
  EXPECT_EQ(Out, Pattern().hex("00 00 01 BA 29 8D 15 CF 13 FF FF FF").bytes());
}

TEST(PaddingPacket, SmallestAndBothForms) {
  Bytes Six(6), Mpeg1(9), Mpeg2(9);
  psmux::writePaddingPacket(Six.data(), 6, true);
  psmux::writePaddingPacket(Mpeg1.data(), 9, true);
  psmux::writePaddingPacket(Mpeg2.data(), 9, false);
  EXPECT_EQ(Six, Pattern().hex("00 00 01 BE 00 00").bytes());
  EXPECT_EQ(Mpeg1, Pattern().hex("00 00 01 BE 00 03 0F FF FF").bytes());
  EXPECT_EQ(Mpeg2, Pattern().hex("00 00 01 BE 00 03 FF FF FF").bytes());
}
