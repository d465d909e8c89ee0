// A resource library for the tests with the catalogue's three texts, in
// several-byte characters so that labels and names are measured in bytes.
#include "platform/kernel/resource.h"

TAVISK_STRING_TABLE(
    {20211, "未分類"},
    {20212, "録画フォルダ"},
    {20213, "デモ"});
