#include "vdec/kernels/exact/dispatch.h"

#include "vdec/kernels/kernels.h"

namespace vdec {

#if defined(__SSE2__)
static bool gPlain = false;
#else
static bool gPlain = true;
#endif

bool usePlainKernels() { return gPlain; }

void setPlainKernels(bool Plain) {
#if defined(__SSE2__)
  gPlain = Plain;
#else
  (void)Plain;
#endif
}

}  // namespace vdec
