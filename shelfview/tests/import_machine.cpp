/*
 * Makes movie and index bytes, stores them in capsules through the Kavo calls, writes them out as
 * files and reads capsules back. Movies and indexes are patterned byte vectors, so a test can
 * compare what comes back with what went in. The lookups by name and count go through Api and
 * rebuild its index first, so they see capsules made since the last rebuild.
 */
#include "import_machine.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"

#include <filesystem>
#include <cstring>
#include <fstream>

namespace shelfview::test {

// The headers take 40 bytes, so a smaller Size still gives 40.
ImportMachine::Bytes ImportMachine::acceptedMovie(size_t Size, unsigned Width, unsigned Height, unsigned Aspect) {
  Bytes M = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0xEA, 0x63, 0xF8};
  // Width and height are 12 bits each, packed into three bytes: 720 x 480 is 0x2D0 and 0x1E0,
  // giving 2D 01 E0. Aspect fills the high half of the next byte, so 2 gives 0x23.
  const Bytes Sequence = {0x00, 0x00, 0x01, 0xB3, uint8_t(Width >> 4), uint8_t(((Width & 0xF) << 4) | (Height >> 8)),
                          uint8_t(Height), uint8_t((Aspect << 4) | 3), 0xFF, 0xFF, 0xE0, 0x18};
  // The packet length counts what follows its own field: 8 header bytes and the 12 of the sequence
  // header, 20 in all.
  const size_t Length = 8 + Sequence.size();
  const Bytes Packet = {0x00, 0x00, 0x01, 0xE0, uint8_t(Length >> 8), uint8_t(Length), 0x81, 0x80, 0x05,
                        0x21, 0x00, 0x01, 0x00, 0x01};
  M.insert(M.end(), Packet.begin(), Packet.end());
  M.insert(M.end(), Sequence.begin(), Sequence.end());
  // Neighbouring filler bytes differ by 7 modulo 256, so two zeros never meet and no false start
  // code appears.
  for (size_t I = M.size(); I < Size; ++I)
    M.push_back(uint8_t(0x47 + I * 7));
  return M;
}

ImportMachine::Bytes ImportMachine::indexBytes(uint32_t Records) {
  Bytes B(328 + size_t(Records) * 7220, 0);
  std::memcpy(B.data(), "SSix", 4);
  B[4] = 0x48;
  B[5] = 1;
  // Only the low byte of the count is written, so Records must stay below 256 to match the size.
  B[16] = uint8_t(Records);
  B[28] = uint8_t(Records);
  B[40] = 1; // an index quality code
  for (uint32_t R = 0; R < Records; ++R)
    for (size_t I = 0; I < 7220; ++I)
      B[328 + R * 7220 + I] = uint8_t(R * 13 + I);
  return B;
}

DWORD ImportMachine::capsuleWith(const std::string &Name, const Bytes &Movie, const Bytes &Index) {
  const DWORD Tape = makeTape(Name);
  TapeInfo *Open = nullptr;
  EXPECT_EQ(KavoOpenTape(client(), &Open, Tape, 1), 0u);
  // The id is returned even when opening fails; the EXPECT above has already failed the test.
  if (!Open)
    return Tape;
  ULONGLONG Written = 0;
  EXPECT_EQ(KavoWriteMovieData(client(), Movie.data(), DWORD(Movie.size()), 0, &Written, Open), 0u);
  EXPECT_EQ(KavoWriteIndexInfoData(client(), Index.data(), DWORD(Index.size()), 0, &Written, Open), 0u);
  EXPECT_EQ(KavoCloseTape(client(), Open), 0u);
  return Tape;
}

std::string ImportMachine::exportPath(const std::string &File) {
  const std::string Folder = "C:\\Export";
  // The result is ignored because the call fails harmlessly when the folder is already there.
  CreateDirectory(Folder.c_str(), nullptr);
  return Folder + "\\" + File;
}

void ImportMachine::writeFile(const std::string &SuitePath, const Bytes &Data) {
  const auto Host = tavisk::kernel::hostPathFromSuitePath(SuitePath);
  ASSERT_TRUE(Host.has_value());
  std::ofstream(*Host, std::ios::binary).write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
}

namespace {

std::vector<uint8_t> readAll(HWND Client, DWORD Tape, bool Movie) {
  std::vector<uint8_t> Out;
  TapeInfo *Open = nullptr;
  if (KavoOpenTape(Client, &Open, Tape, 0) != 0 || !Open)
    return Out;
  std::vector<uint8_t> Block(65536);
  for (;;) {
    ULONGLONG Got = 0;
    const DWORD R = Movie ? KavoReadMovieData(Client, Block.data(), DWORD(Block.size()), 0, &Got, Open)
                          : KavoReadIndexInfoData(Client, Block.data(), DWORD(Block.size()), 0, &Got, Open);
    // Bytes are kept before the result is checked, so a last block delivered with a nonzero result
    // is not lost. A read error therefore shows up as short data, and a failed open as an empty
    // vector.
    Out.insert(Out.end(), Block.begin(), Block.begin() + ptrdiff_t(Got));
    if (R != 0 || Got == 0)
      break;
  }
  KavoCloseTape(Client, Open);
  return Out;
}

} // namespace

ImportMachine::Bytes ImportMachine::movieOf(DWORD Tape) { return readAll(client(), Tape, true); }
ImportMachine::Bytes ImportMachine::indexOf(DWORD Tape) { return readAll(client(), Tape, false); }

DWORD ImportMachine::capsuleNamed(const std::string &Name) {
  Api->RebuildIndex();
  for (int I = 0; I < Api->GetCapsuleCount(); ++I) {
    const DWORD Id = DWORD(Api->GetCapsuleIdAt(I));
    if (Api->GetCapsuleName(Id) == Name)
      return Id;
  }
  return 0;
}

int ImportMachine::capsuleCount() {
  Api->RebuildIndex();
  return Api->GetCapsuleCount();
}

} // namespace shelfview::test
