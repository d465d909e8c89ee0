// Small host-side helpers for the files, drives and profile tests: they set
// up and inspect fixtures directly on the host, so a test does not check the
// kernel with the kernel.
#pragma once

#include <string>

namespace tavisk::kernel::test {

// Writes Bytes to a host file (creating folders on the way).
void writeHostFile(const std::string &Path, const std::string &Bytes);
// The bytes of a host file ("" when missing).
std::string readHostBytes(const std::string &Path);
bool hostExists(const std::string &Path);

// Reads a whole file through the kernel (CreateFile/ReadFile); "" on failure.
std::string readSuiteFile(const char *SuitePath);
// Creates or replaces a file through the kernel; false on failure.
bool writeSuiteFile(const char *SuitePath, const std::string &Bytes);

// Waits up to TimeoutMs for a host file to exist.
bool waitForHostFile(const std::string &Path, int TimeoutMs);

} // namespace tavisk::kernel::test
