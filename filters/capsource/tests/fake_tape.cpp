/*
 * Builds 2048-byte program stream packs by writing headers over a buffer prefilled with 0xFF,
 * which stays as filler behind them.
 */
#include "fake_tape.h"

namespace capsource::test {

std::vector<uint8_t> mpeg2Pack(uint64_t MuxRate, bool Sequence) {
  std::vector<uint8_t> P(2048, 0xFF);
  // The rate field counts units of 50 bytes a second, or 400 bit/s: 4000000 gives 10000, stored
  // below as 00 9C 43 with two marker bits last.
  const uint32_t Mux = uint32_t(MuxRate / 400);
  const uint8_t Header[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01,
                              uint8_t(Mux >> 14), uint8_t(Mux >> 6), uint8_t(Mux << 2 | 3), 0xF8};
  std::copy(Header, Header + 14, P.begin());
  // One video packet filling the rest of the pack: a 5-byte PTS header, then
  // the payload.
  const size_t Length = 2048 - 14 - 6;
  // Length counts only what follows its own field: 14 + 6 + 2028 = 2048.
  const uint8_t Packet[14] = {0x00, 0x00, 0x01, 0xE0, uint8_t(Length >> 8), uint8_t(Length), 0x81, 0x80, 0x05,
                              0x21, 0x00, 0x01, 0x00, 0x01};
  std::copy(Packet, Packet + 14, P.begin() + 14);
  // B3 starts a sequence header, 00 a picture.
  const uint8_t Payload[4] = {0x00, 0x00, 0x01, uint8_t(Sequence ? 0xB3 : 0x00)};
  std::copy(Payload, Payload + 4, P.begin() + 28);
  return P;
}

std::vector<uint8_t> mpeg1Pack(uint64_t MuxRate) {
  std::vector<uint8_t> P(2048, 0xFF);
  const uint32_t Mux = uint32_t(MuxRate / 400);
  // Here the 22-bit rate sits between single marker bits: 10000 becomes 80 4E 21.
  const uint8_t Header[12] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01,
                              uint8_t(0x80 | Mux >> 15), uint8_t(Mux >> 7), uint8_t(Mux << 1 | 1)};
  std::copy(Header, Header + 12, P.begin());
  return P;
}

}  // namespace capsource::test
