// The kernel set the decoder core is built with.
//
// Each build of the library compiles the core once, against one kernel set
// named by VDEC_KERNEL_SET_HEADER (set by vdec_build in CMake). A set's
// header defines vdec::KernelSet, a struct of constants and static
// functions the core calls:
//   Coef, kCoefsPerBlock     one block's coefficients (type and count)
//   kScaleShift              0: pictures at coded size; 1: half width and height
//   kClearChroma             chroma value of the stores cleared for a new sequence
//   kProgressiveOutputOnly   every picture goes out through the progressive member
//   kOddSizes                the converters take any width and row count
//   position(Raster)         a coefficient's place in Coef[], or -1 to drop it
//   store, storeDc           a dequantised coefficient into its block
//   occupancy(Position)      the bits a coefficient there adds to the block's
//                            mask, which tells the transform what it holds
//   kMismatchControl, mismatch
//   idctIntraStore, idctAddInPlace   the transform stored, or added to the
//                            prediction already in the store; both leave
//                            the block cleared
//   predict, averageInto     predictions straight into the store
//   predictChromaPair        optional: both chroma blocks of a prediction
//                            inside the reference in one call
//   converters(OutputCode)
//   bandConverters(OutputCode)  optional: the same a band of rows at a time,
//                            so a picture goes out while it is in cache
//   setPlainKernels(Plain)   where VDEC_HAS_SIMD_TWINS is 1: forces the
//                            plain twins of the SIMD kernels
// and VDEC_HAS_POST_PROCESSING, VDEC_HAS_SIMD_TWINS (0 or 1).
#pragma once

#ifndef VDEC_KERNEL_SET_HEADER
#error "VDEC_KERNEL_SET_HEADER names the kernel set of this build"
#endif
#include VDEC_KERNEL_SET_HEADER
