/*
 * Sets up a machine root and COM for a test, and undoes them in reverse order. makeFilter takes
 * one reference on a new filter and records it in Made; TearDown gives that reference back while
 * COM is still up, so a test must not release it itself. The stream and file helpers stand apart
 * from that list.
 */
#include "netsrc_fixture.h"

namespace netsrc::test {

std::vector<uint8_t> mpegBytes(const PackHeader &First, size_t Size) {
  std::vector<uint8_t> Bytes(Size);
  // A Size of 4096 is wholly synthetic; past 3 * 2324 = 6972 the counting bytes start, with 169.
  const size_t Synthetic = std::min<size_t>(Size, 3 * 2324);
  buildWhole(First, StreamParams{}, 0, std::span<uint8_t>(Bytes.data(), Synthetic));
  for (size_t I = Synthetic; I < Size; ++I)
    Bytes[I] = uint8_t(I * 7 + 5);
  return Bytes;
}

void NetSourceTest::SetUp() {
  TempMachineRoot::SetUp();
  if (HasFatalFailure())
    return;
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

void NetSourceTest::TearDown() {
  for (CNetSourceFilter *Filter : Made)
    Filter->NonDelegatingRelease();
  CoFreeUnusedLibraries();
  CoUninitialize();
  TempMachineRoot::TearDown();
}

void NetSourceTest::writeFile(const std::string &Path, const std::vector<uint8_t> &Bytes) {
  // Readers may hold the file: a recording grows while it plays.
  HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE) << Path;
  DWORD Written = 0;
  ASSERT_TRUE(WriteFile(File, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr));
  ASSERT_EQ(Written, Bytes.size());
  CloseHandle(File);
}

CNetSourceFilter *NetSourceTest::makeFilter() {
  HRESULT Result = S_OK;
  auto *Filter = static_cast<CNetSourceFilter *>(CNetSourceFilter::CreateInstance(nullptr, &Result));
  EXPECT_EQ(Result, S_OK);
  Filter->NonDelegatingAddRef();
  Made.push_back(Filter);
  return Filter;
}

} // namespace netsrc::test
