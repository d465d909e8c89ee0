// The suite's resource library: the texts that the shared libraries (the
// channel database, the recordings database) show, found through the
// registry value "RESOURCEPATH".
#include "platform/kernel/resource.h"

TAVISK_STRING_TABLE(
    // Source captions.
    {20001, "Video input (rear)"},
    {20002, "Video input (front)"},
    {20003, "TV tuner"},
    {20004, "DV input"},
    // The comment line of the channel table file.
    {20005, "# Channels: button,functions,reserved,band,channel,caption,caption 2\n"},
    // Short captions of channels and inputs; 20012, 20013 and 20023 take a number.
    {20011, "TV"},
    {20012, "Cable %d"},
    {20013, "Ch %d"},
    {20021, "Input"},
    {20022, "Video"},
    {20023, "Video %d"},
    {20024, "DV"},
    {20025, "S-Video"},
    // The recordings database's first folder and cabinets.
    {20211, "My Recordings"},
    {20212, "Local disk"},
    {20213, "Demo"});
