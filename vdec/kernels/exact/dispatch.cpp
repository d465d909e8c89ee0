/*
 * Keeps the run-time switch between plain and SSE2 kernels.
 */
#include "vdec/kernels/exact/dispatch.h"

#include "vdec/kernels/kernels.h"

namespace vdec {

#if defined(__SSE2__)
bool gPlainKernels = false;
#else
bool gPlainKernels = true;
#endif

// Without SSE2 the flag stays true, whatever is asked.
void setPlainKernels(bool Plain) {
#if defined(__SSE2__)
  gPlainKernels = Plain;
#else
  (void)Plain;
#endif
}

}  // namespace vdec
