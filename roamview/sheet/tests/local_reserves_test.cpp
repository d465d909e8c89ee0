// The timer recordings kept on this computer, in a profile key of the
// test's own machine root: the slots byte for byte after a delete, values
// of another length skipped, the limit of 20, and the once-per-run offer to
// delete recordings whose start has passed.
#include "roamview/sheet/local_reserves.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

namespace roamview::sheet {
namespace {

// Runs the list of timer recordings against a settings key in a temporary machine root, so that
// the stored bytes can be compared with what the list holds. The fixture creates the key and wraps
// it in a profile. A test fills a LocalReserves through add, or writes raw values into the profile
// and calls load. After commit it reads the slots straight from the profile, past the list.
// localRecord makes the test records: half an hour long, in long play, with a memo derived from
// the name so that mixed-up fields show.
ReserveRecord localRecord(uint32_t Start, const char *Name) {
  ReserveRecord R;
  R.Start = Start;
  R.Stop = Start + 1800;
  R.Mode = ModeLongPlay;
  setField(R.Name, Name);
  setField(R.Channel, "Ch 3 News TV");
  setField(R.Memo, "memo of " + std::string(Name));
  return R;
}

class LocalReservesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Root is a member, so it is constructed before SetUp runs and the key is created inside it.
    HKEY Key = nullptr;
    DWORD Disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Player\\Settings", 0, nullptr, 0,
                             KEY_READ | KEY_WRITE, nullptr, &Key, &Disposition),
              ERROR_SUCCESS);
    Profile.emplace(Key);
  }
  // A slot without a value comes back as an empty vector, so a missing record shows up as a wrong
  // size or content.
  std::vector<uint8_t> slot(int Index) { return Profile->binary(reserveSlotName(Index)).value_or(std::vector<uint8_t>{}); }

  // Declared ahead of Profile, so it is destroyed after it: members go in reverse order and the
  // profile still has its root when it ends.
  tavisk::kernel::test::TempRoot Root;
  std::optional<RegistryReserveProfile> Profile;
};

TEST_F(LocalReservesTest, DeletingTheSecondOfThreeLeavesTwoRecordsAndMarksTheOtherSlotsFree) {
  LocalReserves Reserves(*Profile);
  // The start has four different bytes, so a wrong byte order cannot pass. The stop is 0x01020304
  // + 1800 (0x708) = 0x01020A0C, stored as 0C 0A 02 01.
  for (const char *Name : {"first", "second", "third"})
    ASSERT_TRUE(Reserves.add(localRecord(0x01020304, Name)));
  ASSERT_TRUE(Reserves.commit());
  // The index counts from 0, so this takes out "second", and "third" has to move down into slot 1.
  Reserves.remove(1);
  ASSERT_TRUE(Reserves.commit());

  ASSERT_EQ(Reserves.records().size(), 2u);
  const std::vector<uint8_t> First = slot(0), Second = slot(1);
  // 4620 is 12 bytes of numbers, two texts of 256 bytes and a memo of 4096. That puts the texts at
  // 12, 12 + 256 = 268 and 268 + 256 = 524.
  ASSERT_EQ(First.size(), 4620u);
  ASSERT_EQ(Second.size(), 4620u);
  // The layout written out by hand: three little-endian u32, then the texts.
  EXPECT_EQ(std::vector<uint8_t>(First.begin(), First.begin() + 12),
            (std::vector<uint8_t>{4, 3, 2, 1, 0x0C, 0x0A, 2, 1, 2, 0, 0, 0}));
  EXPECT_STREQ(reinterpret_cast<const char *>(First.data() + 12), "first");
  EXPECT_STREQ(reinterpret_cast<const char *>(First.data() + 268), "Ch 3 News TV");
  EXPECT_STREQ(reinterpret_cast<const char *>(First.data() + 524), "memo of first");
  EXPECT_STREQ(reinterpret_cast<const char *>(Second.data() + 12), "third");
  // A free slot is not removed but holds its own index as four bytes: slot 2 reads 2, 0, 0, 0.
  for (int Index = 2; Index < LocalReserveSlots; ++Index)
    EXPECT_EQ(slot(Index), (std::vector<uint8_t>{uint8_t(Index), 0, 0, 0})) << Index;
  EXPECT_FALSE(Profile->binary("ReserveInfo20")) << "saving never writes past the 20 slots";
}

TEST_F(LocalReservesTest, AValueOfAnotherLengthIsAFreeSlotAndTheNextSaveClosesTheGap) {
  const std::vector<uint8_t> Four = bytesOfRecord(localRecord(100, "four"));
  std::vector<uint8_t> Six = bytesOfRecord(localRecord(200, "six"));
  // A damaged value: every text byte set, no terminating zero anywhere.
  std::fill(Six.begin() + 12, Six.end(), uint8_t('x'));
  // The mark of a free slot 5. Its length is not 4620, which is what makes load pass over it.
  const uint8_t Free[4] = {5, 0, 0, 0};
  ASSERT_TRUE(Profile->writeBinary(reserveSlotName(4), Four.data(), Four.size()));
  ASSERT_TRUE(Profile->writeBinary(reserveSlotName(5), Free, sizeof Free));
  ASSERT_TRUE(Profile->writeBinary(reserveSlotName(6), Six.data(), Six.size()));
  // The same bytes as slot 6 but one short of 4620. Slots 0 to 3 have no value at all, so load
  // meets missing, short and full-length values.
  ASSERT_TRUE(Profile->writeBinary(reserveSlotName(7), Six.data(), 4619));

  LocalReserves Reserves(*Profile);
  Reserves.load();
  ASSERT_EQ(Reserves.records().size(), 2u);
  EXPECT_STREQ(Reserves.records()[0].Name, "four");
  // The stored name has no terminating zero, so the last byte of the field has to become one: 256
  // - 1 = 255 characters remain, and 4096 - 1 = 4095 of the memo.
  EXPECT_EQ(std::string(Reserves.records()[1].Name), std::string(255, 'x')) << "the text ends inside its field";
  EXPECT_EQ(std::string(Reserves.records()[1].Memo).size(), 4095u);
  // The records came from slots 4 and 6 and are saved to 0 and 1, after which slot 4 has to carry
  // the free mark again.
  ASSERT_TRUE(Reserves.commit());
  // An undamaged record survives load and commit without a changed byte.
  EXPECT_EQ(slot(0), Four);
  EXPECT_EQ(slot(1).size(), 4620u);
  EXPECT_EQ(slot(4), (std::vector<uint8_t>{4, 0, 0, 0}));
}

TEST_F(LocalReservesTest, TwentyRecordsRefuseANewOne) {
  LocalReserves Reserves(*Profile);
  for (int I = 0; I < LocalReserveSlots; ++I)
    ASSERT_TRUE(Reserves.add(localRecord(1000 + I, "r")));
  ASSERT_TRUE(Reserves.commit());
  EXPECT_TRUE(Reserves.full());
  // The 21st record is refused by the return value alone. The list stays usable, as the commit and
  // the count after it show.
  EXPECT_FALSE(Reserves.add(localRecord(5000, "one more")));
  ASSERT_TRUE(Reserves.commit());
  EXPECT_EQ(Reserves.records().size(), 20u);
}

TEST_F(LocalReservesTest, RecordingsWhoseStartHasPassedAreOfferedOncePerRun) {
  LocalReserves Reserves(*Profile);
  // The starts lie around the time 1000 used below: 900 and 10 have passed, 1000 is the boundary
  // and counts as passed, 1001 does not. The earliest comes last, so list order and time order
  // differ.
  for (const auto &[Start, Name] : {std::pair{900u, "passed, kept"}, std::pair{1000u, "starts now"},
                                    std::pair{1001u, "to come"}, std::pair{10u, "passed, deleted"}})
    ASSERT_TRUE(Reserves.add(localRecord(Start, Name)));
  ASSERT_TRUE(Reserves.commit());

  PassedStartCheck Check;
  std::vector<std::string> Asked;
  // True means delete. Of the three recordings asked about, one gets false, so run returns 2.
  auto Answer = [&](const ReserveRecord &R) {
    Asked.push_back(R.Name);
    return std::string(R.Name) != "passed, kept";
  };
  EXPECT_EQ(Check.run(Reserves, 1000, Answer), 2);
  // Asked in list order. "starts now" is deleted on the way, and the recording at the end must
  // still be reached.
  EXPECT_EQ(Asked, (std::vector<std::string>{"passed, kept", "starts now", "passed, deleted"}));
  // The test does not call commit after run, so reading the profile again shows that run stored
  // the deletions itself.
  Reserves.load();
  ASSERT_EQ(Reserves.records().size(), 2u);
  EXPECT_STREQ(Reserves.records()[0].Name, "passed, kept");
  EXPECT_STREQ(Reserves.records()[1].Name, "to come");

  Asked.clear();
  // By 5000 "to come" has passed as well, yet the same PassedStartCheck asks about nothing.
  EXPECT_EQ(Check.run(Reserves, 5000, Answer), 0);
  EXPECT_TRUE(Asked.empty()) << "once per run";
}

} // namespace
} // namespace roamview::sheet
