// A resource library for the tests that lacks the default cabinet's name
// (20211) and has texts of its own for the two labels.
#include "platform/kernel/resource.h"

TAVISK_STRING_TABLE(
    {20212, "Local disk"},
    {20213, "Samples disk"});
