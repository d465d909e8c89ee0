// The database's write stamp: every write through the platform's table
// store counts from before the file can change until after it is closed,
// and reading counts nothing.
#include "support/temp_root.h"

#include "vaultdb/core/table_store.h"
#include "vaultdb/core/write_count.h"
#include "vaultdb/vaultdb.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

WriteStamp stampNow() {
  WriteStamp Stamp;
  EXPECT_TRUE(readWriteStamp(Stamp));
  return Stamp;
}

TEST(WriteStamp, EveryStoreWriteCountsWhileItRunsAndReadsCountNothing) {
  TempRoot Root;
  const std::string Path = "C:\\stamp.bin";
  const WriteStamp Start = stampNow();
  EXPECT_TRUE(Start.settled());
  {
    auto File = openDbFile(Path, CreateWrite);
    ASSERT_TRUE(File);
    const WriteStamp Open = stampNow();
    EXPECT_FALSE(Open.settled()) << "a file open for writing is a write under way";
    ASSERT_TRUE(File->write(0, "abcd", 4));
    EXPECT_EQ(stampNow(), Open);
  }
  const WriteStamp Written = stampNow();
  EXPECT_TRUE(Written.settled());
  EXPECT_NE(Written, Start);
  {
    auto File = openDbFile(Path, OpenRead);
    ASSERT_TRUE(File);
    char Bytes[4];
    ASSERT_TRUE(File->readExact(0, Bytes, 4));
  }
  EXPECT_EQ(stampNow(), Written) << "reading changes nothing";

  // Each name operation and whole-file replacement counts too.
  struct {
    const char *What;
    std::function<bool()> Do;
  } const Steps[] = {
      {"replace", [&] { return replaceDbFile(Path, "efgh"); }},
      {"rename", [&] { return tableStore().rename(Path, Path + "2"); }},
      {"remove", [&] { return tableStore().remove(Path + "2"); }},
      {"folder", [&] { return tableStore().createDirectory("C:\\stamped"); }},
  };
  WriteStamp Before = stampNow();
  for (const auto &Step : Steps) {
    ASSERT_TRUE(Step.Do()) << Step.What;
    const WriteStamp After = stampNow();
    EXPECT_TRUE(After.settled()) << Step.What;
    EXPECT_GT(After.Begun, Before.Begun) << Step.What;
    Before = After;
  }

  // The export gives the same counts.
  ULONGLONG Begun = 0, Ended = 0;
  ASSERT_TRUE(_KavoGetWriteStamp(&Begun, &Ended));
  EXPECT_EQ(Begun, Before.Begun);
  EXPECT_EQ(Ended, Before.Ended);
  EXPECT_FALSE(_KavoGetWriteStamp(nullptr, &Ended));
}

} // namespace
