/*
 * Codes Layer II audio through twolame, keeping everything it needs in the caller's context block.
 * The parameter words lie at the front and CoderState follows them at byte 72. The calls go open,
 * checkParameters, encodeFrame per frame, then close. Checked is the gate between them:
 * encodeFrame returns 0 until the parameters have been accepted.
 */
#include "platform/outside/maenca/layer2_coder.h"

#include <cstring>
#include <twolame.h>

namespace maenc {

namespace {

// Kept at the start of the block's state area.
struct CoderState {
  twolame_options *Options;
  bool Checked;
  bool Mono;
};

MaencParams &params(void *Context) { return *static_cast<MaencParams *>(Context); }
CoderState &state(void *Context) {
  return *reinterpret_cast<CoderState *>(static_cast<uint8_t *>(Context) + sizeof(MaencParams));
}

} // namespace

static_assert(sizeof(MaencParams) % alignof(CoderState) == 0);

bool open(void *Context, size_t Size) {
  if (!Context || Size < sizeof(MaencParams) + sizeof(CoderState))
    return false;
  CoderState &S = state(Context);
  // Only the state is reset; the parameter words in front of it survive, so they may be written
  // before or after opening.
  S = {};
  S.Options = twolame_init();
  return S.Options != nullptr;
}

// Layer II bit rates (ISO/IEC 11172-3): 32, 48, 56 and 80 kbit/s only for one
// channel, 224 and above only for two.
static bool validBitRate(uint32_t BitRate, bool Mono) {
  static const uint32_t Rates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  // Without this, 224500 would be cut to 224 by the division below and pass as a listed rate.
  if (BitRate % 1000)
    return false;
  const uint32_t K = BitRate / 1000;
  bool Listed = false;
  for (uint32_t R : Rates)
    Listed |= R == K;
  if (!Listed)
    return false;
  if (Mono)
    return K <= 192;
  return K != 32 && K != 48 && K != 56 && K != 80;
}

bool checkParameters(void *Context) {
  CoderState &S = state(Context);
  const MaencParams &P = params(Context);
  // Parameters are accepted once per open; after a refusal Checked is still false, so corrected
  // words can be tried again.
  if (!S.Options || S.Checked)
    return false;
  if (P.dwLayer != 2 || P.dwMode > MAENC_MODE_SINGLE_CHANNEL)
    return false;
  if (P.dwFrequency != 32000 && P.dwFrequency != 44100 && P.dwFrequency != 48000)
    return false;
  const bool Mono = P.dwMode == MAENC_MODE_SINGLE_CHANNEL;
  if (!validBitRate(P.dwBitRate, Mono))
    return false;
  // Indexed by dwMode, so the order must match the MAENC_MODE_* values; the check above keeps the
  // index within 0 to 3.
  static const TWOLAME_MPEG_mode Modes[4] = {TWOLAME_STEREO, TWOLAME_JOINT_STEREO, TWOLAME_DUAL_CHANNEL,
                                             TWOLAME_MONO};
  twolame_options *O = S.Options;
  if (twolame_set_num_channels(O, Mono ? 1 : 2) || twolame_set_in_samplerate(O, int(P.dwFrequency)) ||
      twolame_set_out_samplerate(O, int(P.dwFrequency)) || twolame_set_bitrate(O, int(P.dwBitRate / 1000)) ||
      twolame_set_mode(O, Modes[P.dwMode]) || twolame_set_version(O, TWOLAME_MPEG1) ||
      twolame_set_padding(O, TWOLAME_PAD_ALL) || twolame_set_error_protection(O, 0))
    return false;
  if (twolame_init_params(O) != 0)
    return false;
  S.Checked = true;
  S.Mono = Mono;
  return true;
}

int encodeFrame(void *Context, const int16_t *Left, const int16_t *Right, uint8_t *Out) {
  CoderState &S = state(Context);
  if (!S.Checked || !Left || !Right || !Out)
    return 0;
  int Bytes = 0;
  if (S.Mono) {
    // One channel carries the mean of both; the caller feeds mono to both.
    short Mixed[MAENC_FRAME_SAMPLES];
    // The sum is taken in int because it can exceed 16 bits: 32767 + 32767 = 65534, halved to
    // 32767.
    for (size_t I = 0; I < MAENC_FRAME_SAMPLES; ++I)
      Mixed[I] = short((int(Left[I]) + int(Right[I])) >> 1);
    Bytes = twolame_encode_buffer(S.Options, Mixed, nullptr, MAENC_FRAME_SAMPLES, Out, MAENC_MAX_FRAME_BYTES);
  } else {
    Bytes = twolame_encode_buffer(S.Options, Left, Right, MAENC_FRAME_SAMPLES, Out, MAENC_MAX_FRAME_BYTES);
  }
  // twolame reports errors as negative values, which become 0 here.
  return Bytes > 0 ? Bytes : 0;
}

int close(void *Context, uint8_t *Out, int *Bytes) {
  CoderState &S = state(Context);
  int Written = 0;
  // Flushing needs an encoder whose parameters were set up; with no Out the remaining bytes are
  // dropped, but the encoder is still released.
  if (S.Checked && Out)
    Written = twolame_encode_flush(S.Options, Out, MAENC_MAX_FRAME_BYTES);
  if (Bytes)
    *Bytes = Written > 0 ? Written : 0;
  if (S.Options)
    twolame_close(&S.Options);
  S = {};
  return 1;
}

} // namespace maenc
