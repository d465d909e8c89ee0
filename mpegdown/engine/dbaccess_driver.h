// The converter's connection to the database access server: every call by
// dispatch identifier through IDispatch, as an automation client does, with
// 32-bit arguments by value or by reference and the method's result value
// as the answer (nonzero for success or yes). Buffers and texts travel as
// pointers, the server living in this process.
#pragma once

#include "platform/com/com.h"

#include <cstdint>
#include <string>

namespace mpegdown {

class DbaccessDriver {
public:
  DbaccessDriver() = default;
  // Takes a reference of its own.
  explicit DbaccessDriver(IDispatch *Server);
  ~DbaccessDriver();
  DbaccessDriver(const DbaccessDriver &) = delete;
  DbaccessDriver &operator=(const DbaccessDriver &) = delete;

  // Creates the server by its program identifier; false when it is missing.
  bool create();
  bool connected() const { return Server != nullptr; }
  IDispatch *server() const { return Server; }

  LONG OpenVideoCapsule(LONG CapsuleID, LONG *Handle);
  LONG CloseVideoCapsule(LONG Handle);
  LONG ReadMovie(LONG Handle, void *Buffer, LONG *Count);
  LONG SeekMovie(LONG Handle, uint64_t Offset);
  LONG GetMovieType(LONG Handle, char *Text, LONG *Size);
  LONG GetCapsuleName(LONG Handle, char *Text, LONG *Size);
  LONG GetMovieByte(LONG Handle, uint64_t *Bytes);
  LONG IsMpeg2(LONG Handle);
  LONG IsMpeg1(LONG Handle);
  LONG IsPlayList(LONG Handle);
  LONG GetMovieLength(LONG Handle, LONG *Milliseconds);
  LONG IsRecordingNow(LONG Handle);
  LONG ReadIndex(LONG Handle, void *Buffer, LONG *Count);
  LONG SeekIndex(LONG Handle, uint64_t Offset);
  LONG SetRecStartMessage(LONG Window, LONG Message);
  LONG GetIndexByte(LONG Handle, uint64_t *Bytes);
  LONG IsNoMovie(LONG Handle);
  LONG CreateMpeg1VidoeCapsule(const std::string &Name, LONG SourceHandle, LONG *Handle);
  LONG WriteMpeg1Movie(LONG Handle, const void *Buffer, LONG *Count);
  LONG WriteMpeg1Index(LONG Handle, const void *Buffer, LONG *Count);
  LONG CloseWritableVideoCapsule(LONG Handle, LONG Milliseconds);
  LONG CreateMpeg1OptionFiles(LONG SourceHandle, const std::string &BasePath);
  LONG GetMpeg1MaxRecording(LONG *Milliseconds);
  LONG IsError(LONG Handle);
  LONG IsNotice();
  LONG IsPAL(LONG Handle);

  // The capsule's name, or empty.
  std::string capsuleName(LONG Handle, size_t BufferBytes);

private:
  LONG call(DISPID Id, std::initializer_list<VARIANT> Args);

  IDispatch *Server = nullptr;
};

} // namespace mpegdown
