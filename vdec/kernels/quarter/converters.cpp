// The converters of vdecpenq: the plain set's, with an SSE2 twin of the
// progressive packed-YUV member (the only member this set's pictures use).
#include "vdec/kernels/plain/plain.h"
#include "vdec/kernels/quarter/quarter.h"

namespace vdec::quarter {

#if defined(__SSE2__)
static void yuyvProgressive(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst,
                            int Width, int Rows, int Pitch) {
  if (usePlainKernels())
    plain::yuyvProgressive(Y, Cb, Cr, Dst, Width, Rows, Pitch);
  else
    yuyvProgressiveSse2(Y, Cb, Cr, Dst, Width, Rows, Pitch);
}
#endif

const ConverterRow *converters(int32_t OutputCode) {
#if defined(__SSE2__)
  if (OutputCode == 1) {
    static const ConverterRow Yuyv = [] {
      ConverterRow Row = *plain::converters(1);
      Row.Progressive = yuyvProgressive;
      return Row;
    }();
    return &Yuyv;
  }
#endif
  return plain::converters(OutputCode);
}

}  // namespace vdec::quarter
