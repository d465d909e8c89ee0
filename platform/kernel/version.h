// A module file's version block, read from the file without loading it (a
// program cannot be loaded into another process here), and its values.
#pragma once

#include "platform/kernel/resource.h"
#include "platform/kernel/version_block.h"

extern "C" {

// Size of FileName's version block; 0 with ERROR_FILE_NOT_FOUND (no file),
// ERROR_BAD_FORMAT (not a module of ours, truncated or inconsistent) or
// ERROR_RESOURCE_TYPE_NOT_FOUND (a module without one). Handle receives 0.
TAVISK_PLATFORM_API DWORD GetFileVersionInfoSize(LPCSTR FileName, LPDWORD Handle);
// Copies the block into Data (Length bytes, at least the size above).
TAVISK_PLATFORM_API BOOL GetFileVersionInfo(LPCSTR FileName, DWORD Handle, DWORD Length,
                                            LPVOID Data);
// "\" gives the VS_FIXEDFILEINFO, "\VarFileInfo\Translation" the block's
// language and code page (two WORDs), "\StringFileInfo\LLLLCCCC\NAME" a value
// of the string table of that translation, in hex digits of any case (Length
// counts its NUL); another translation's table answers FALSE.
TAVISK_PLATFORM_API BOOL VerQueryValue(LPCVOID Block, LPCSTR SubBlock, LPVOID *Buffer,
                                       PUINT Length);
}

#define GetFileVersionInfoSizeA GetFileVersionInfoSize
#define GetFileVersionInfoA GetFileVersionInfo
#define VerQueryValueA VerQueryValue

namespace tavisk::kernel {

// Reads Length bytes at Offset of a file; false when the file is shorter.
using ReadAt = bool (*)(void *Context, uint64_t Offset, void *Out, size_t Length);

// The version block of an ELF file read through Read: the block's bytes, or
// empty with the reason in Error (ERROR_BAD_FORMAT, ERROR_RESOURCE_TYPE_NOT_FOUND).
// Everything the file says is checked against its size, so a truncated or
// lying file gives an error, never a read outside it.
TAVISK_PLATFORM_API std::vector<uint8_t> readVersionBlock(ReadAt Read, void *Context,
                                                          uint64_t FileSize, DWORD &Error);
// Whether Data (Size bytes) is a whole, consistent version block.
TAVISK_PLATFORM_API bool validVersionBlock(const uint8_t *Data, size_t Size);

} // namespace tavisk::kernel
