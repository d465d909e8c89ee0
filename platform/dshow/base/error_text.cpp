// The texts of the graph's result codes.
#include "platform/dshow/errors.h"

#include <algorithm>
#include <cstdio>

namespace {

// One row of the lookup table: a result code and the fixed English text that belongs to it.
struct ErrorText {
  // Compared as a whole, severity included, so the success and error forms of a similar name, such
  // as VFW_S_DUPLICATE_NAME and VFW_E_DUPLICATE_NAME, need a row each.
  HRESULT Code;
  // Points to a string literal, so nothing is allocated or freed.
  const char *Text;
};

// The rows need no order, because the search runs from the top and stops at the first match; a
// second row for the same code would never be reached. A new text needs only a new row. Mind the
// near twins: VFW_E_INVALIDMEDIATYPE is about a type passed in, VFW_E_INVALID_MEDIA_TYPE about one
// found in a corrupt file. S_OK and S_FALSE have no row and so give no text.
const ErrorText Texts[] = {
    {VFW_E_INVALIDMEDIATYPE, "An invalid media type was specified."},
    {VFW_E_INVALIDSUBTYPE, "An invalid media subtype was specified."},
    {VFW_E_NEED_OWNER, "This object can only be created as an aggregated object."},
    {VFW_E_ENUM_OUT_OF_SYNC, "The enumerator has become invalid."},
    {VFW_E_ALREADY_CONNECTED, "At least one of the pins involved in the operation is already connected."},
    {VFW_E_FILTER_ACTIVE, "This operation cannot be performed because the filter is active."},
    {VFW_E_NO_TYPES, "One of the specified pins supports no media types."},
    {VFW_E_NO_ACCEPTABLE_TYPES, "There is no common media type between these pins."},
    {VFW_E_INVALID_DIRECTION, "Two pins of the same direction cannot be connected together."},
    {VFW_E_NOT_CONNECTED, "The operation cannot be performed because the pins are not connected."},
    {VFW_E_NO_ALLOCATOR, "No sample buffer allocator is available."},
    {VFW_E_RUNTIME_ERROR, "A run-time error occurred."},
    {VFW_E_BUFFER_NOTSET, "No buffer space has been set."},
    {VFW_E_BUFFER_OVERFLOW, "The buffer is not big enough."},
    {VFW_E_BADALIGN, "An invalid alignment was specified."},
    {VFW_E_ALREADY_COMMITTED, "Cannot change allocated memory while the filter is active."},
    {VFW_E_BUFFERS_OUTSTANDING, "One or more buffers are still active."},
    {VFW_E_NOT_COMMITTED, "Cannot allocate a sample when the allocator is not active."},
    {VFW_E_SIZENOTSET, "Cannot allocate memory because no size has been set."},
    {VFW_E_NO_CLOCK, "Cannot lock for synchronization because no clock has been defined."},
    {VFW_E_NO_SINK, "Quality messages could not be sent because no quality sink has been defined."},
    {VFW_E_NO_INTERFACE, "A required interface has not been implemented."},
    {VFW_E_NOT_FOUND, "An object or name was not found."},
    {VFW_E_CANNOT_CONNECT, "No combination of intermediate filters could be found to make the connection."},
    {VFW_E_CANNOT_RENDER, "No combination of filters could be found to render the stream."},
    {VFW_E_CHANGING_FORMAT, "Could not change formats dynamically."},
    {VFW_E_STATE_CHANGED, "The state changed while waiting to process the sample."},
    {VFW_E_NOT_STOPPED, "The operation could not be performed because the filter is not stopped."},
    {VFW_E_NOT_PAUSED, "The operation could not be performed because the filter is not paused."},
    {VFW_E_NOT_RUNNING, "The operation could not be performed because the filter is not running."},
    {VFW_E_WRONG_STATE, "The operation could not be performed because the filter is in the wrong state."},
    {VFW_E_START_TIME_AFTER_END, "The sample start time is after the sample end time."},
    {VFW_E_TYPE_NOT_ACCEPTED, "The specified media type is not acceptable."},
    {VFW_E_SAMPLE_REJECTED, "The sample was rejected."},
    {VFW_E_SAMPLE_REJECTED_EOS, "The sample was rejected because the end of the stream was reached."},
    {VFW_E_DUPLICATE_NAME, "An object with this name already exists."},
    {VFW_S_DUPLICATE_NAME, "A filter was added under a changed name, as its name was in use."},
    {VFW_E_TIMEOUT, "A time-out has expired."},
    {VFW_E_INVALID_FILE_FORMAT, "The file format is invalid."},
    {VFW_E_ENUM_OUT_OF_RANGE, "The list has already been exhausted."},
    {VFW_E_CIRCULAR_GRAPH, "The filter graph is circular."},
    {VFW_E_TIME_ALREADY_PASSED, "The time has already passed."},
    {VFW_E_ALREADY_CANCELLED, "The operation was already cancelled."},
    {VFW_E_ADVISE_ALREADY_SET, "An advise link already exists."},
    {VFW_S_STATE_INTERMEDIATE, "The state transition has not completed."},
    {VFW_E_NO_ADVISE_SET, "No advise link has been set."},
    {VFW_E_UNKNOWN_FILE_TYPE, "The media type of this file is not recognized."},
    {VFW_E_CANNOT_LOAD_SOURCE_FILTER, "The source filter for this file could not be loaded."},
    {VFW_S_PARTIAL_RENDER, "Some of the streams in this file are in an unsupported format."},
    {VFW_E_FILE_TOO_SHORT, "A file appeared to be incomplete."},
    {VFW_E_INVALID_FILE_VERSION, "The version number of the file is invalid."},
    {VFW_E_INVALID_CLSID, "This file is corrupt: it contains an invalid class identifier."},
    {VFW_E_INVALID_MEDIA_TYPE, "This file is corrupt: it contains an invalid media type."},
    {VFW_E_SAMPLE_TIME_NOT_SET, "No time stamp has been set for this sample."},
    {VFW_E_MEDIA_TIME_NOT_SET, "No media time stamp has been set for this sample."},
    {VFW_E_NO_TIME_FORMAT_SET, "No media time format has been selected."},
    {VFW_E_NOT_IN_GRAPH, "Cannot perform the requested function on an object that is not in the filter graph."},
    {VFW_E_NO_TIME_FORMAT, "The object does not support the specified time format."},
    {VFW_E_READ_ONLY, "The object is read-only."},
    {VFW_E_BUFFER_UNDERFLOW, "The buffer is not full enough."},
    {VFW_E_UNSUPPORTED_STREAM, "This file format is not supported."},
    {VFW_E_NO_TRANSPORT, "The pins cannot connect because they do not support the same transport."},
    {VFW_S_CANT_CUE, "The filter is live: it produces no data when paused."},
    {VFW_S_NO_MORE_ITEMS, "The end of the list has been reached."},
    {VFW_E_NO_CAPTURE_HARDWARE, "No capture hardware is available."},
    {E_FAIL, "Unspecified error."},
    {E_OUTOFMEMORY, "Out of memory."},
    {E_INVALIDARG, "An invalid parameter was passed."},
    {E_POINTER, "An invalid pointer was passed."},
    {E_NOTIMPL, "Not implemented."},
    {E_NOINTERFACE, "No such interface supported."},
    {E_UNEXPECTED, "Catastrophic failure."},
};

} // namespace

// Copies the text for a result code into the caller's buffer and returns its length without the
// terminator. The table is searched row by row, and a text that does not fit is cut. It reads only
// constant data, so calls from several threads need no lock as long as each has its own buffer.
DWORD AMGetErrorText(HRESULT Result, char *Buffer, DWORD MaxLength) {
  // With no room even for a terminator nothing may be written, so this case leaves before the
  // buffer is touched; the later lines rely on MaxLength being at least 1.
  if (!Buffer || MaxLength == 0)
    return 0;
  for (const ErrorText &Entry : Texts) {
    if (Entry.Code != Result)
      continue;
    // snprintf ends the text with a zero even when it cuts it, and returns the length the whole
    // text would have had. Passing the text through "%s" keeps a percent sign in it from being
    // read as a format.
    int Written = std::snprintf(Buffer, MaxLength, "%s", Entry.Text);
    // Turns that full length into the number of characters stored. "Out of memory." has 14: a
    // buffer of 64 gives 14, while one of 10 holds "Out of me" and gives 9. A buffer of 1 holds
    // only the terminator and gives 0, the same answer as for an unknown code.
    return Written < 0 ? 0 : std::min<DWORD>(DWORD(Written), MaxLength - 1);
  }
  // An unknown code leaves an empty string, so a caller that ignores the return value does not
  // show what the buffer held before.
  Buffer[0] = 0;
  return 0;
}
