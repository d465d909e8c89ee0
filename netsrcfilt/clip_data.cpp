// The built-in clip as the table of its pieces. The bytes are made by
// tools/clipgen with the suite's encoder and multiplexer: 108 packs of 2048
// bytes at 4,000,000 bit/s, one 720 x 480 MPEG-2 sequence of seven pictures
// with Layer II sound, ending with the program end code.
#include "netsrcfilt/clip_source.h"

namespace netsrc {

namespace {
alignas(16) const uint8_t Piece00[] = {
#include "netsrcfilt/clip/clip_piece_00.inc"
};
alignas(16) const uint8_t Piece01[] = {
#include "netsrcfilt/clip/clip_piece_01.inc"
};
alignas(16) const uint8_t Piece02[] = {
#include "netsrcfilt/clip/clip_piece_02.inc"
};
alignas(16) const uint8_t Piece03[] = {
#include "netsrcfilt/clip/clip_piece_03.inc"
};
alignas(16) const uint8_t Piece04[] = {
#include "netsrcfilt/clip/clip_piece_04.inc"
};
alignas(16) const uint8_t Piece05[] = {
#include "netsrcfilt/clip/clip_piece_05.inc"
};
alignas(16) const uint8_t Piece06[] = {
#include "netsrcfilt/clip/clip_piece_06.inc"
};
alignas(16) const uint8_t Piece07[] = {
#include "netsrcfilt/clip/clip_piece_07.inc"
};
alignas(16) const uint8_t Piece08[] = {
#include "netsrcfilt/clip/clip_piece_08.inc"
};
alignas(16) const uint8_t Piece09[] = {
#include "netsrcfilt/clip/clip_piece_09.inc"
};
alignas(16) const uint8_t Piece10[] = {
#include "netsrcfilt/clip/clip_piece_10.inc"
};
alignas(16) const uint8_t Piece11[] = {
#include "netsrcfilt/clip/clip_piece_11.inc"
};
alignas(16) const uint8_t Piece12[] = {
#include "netsrcfilt/clip/clip_piece_12.inc"
};
alignas(16) const uint8_t Piece13[] = {
#include "netsrcfilt/clip/clip_piece_13.inc"
};
alignas(16) const uint8_t Piece14[] = {
#include "netsrcfilt/clip/clip_piece_14.inc"
};
alignas(16) const uint8_t Piece15[] = {
#include "netsrcfilt/clip/clip_piece_15.inc"
};
alignas(16) const uint8_t Piece16[] = {
#include "netsrcfilt/clip/clip_piece_16.inc"
};
alignas(16) const uint8_t Piece17[] = {
#include "netsrcfilt/clip/clip_piece_17.inc"
};
} // namespace

const ClipPiece BuiltInClipPieces[] = {
    {Piece00, sizeof Piece00}, {Piece01, sizeof Piece01}, {Piece02, sizeof Piece02}, {Piece03, sizeof Piece03},
    {Piece04, sizeof Piece04}, {Piece05, sizeof Piece05}, {Piece06, sizeof Piece06}, {Piece07, sizeof Piece07},
    {Piece08, sizeof Piece08}, {Piece09, sizeof Piece09}, {Piece10, sizeof Piece10}, {Piece11, sizeof Piece11},
    {Piece12, sizeof Piece12}, {Piece13, sizeof Piece13}, {Piece14, sizeof Piece14}, {Piece15, sizeof Piece15},
    {Piece16, sizeof Piece16}, {Piece17, sizeof Piece17}, {nullptr, 0},
};

} // namespace netsrc
