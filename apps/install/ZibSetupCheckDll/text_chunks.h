// Reads an 8-bit text file the way the C library's text mode does on the
// target (CR LF reads as LF, Ctrl-Z ends the file), in pieces of at most
// 499 characters: a longer line is delivered as several pieces.
#ifndef ZIBSETUPCHECKDLL_TEXT_CHUNKS_H_
#define ZIBSETUPCHECKDLL_TEXT_CHUNKS_H_

#include <stdint.h>

#include "common/bounded_string.h"

namespace zibcheck {

constexpr uint32_t kPieceSize = 500;  // 499 characters and the NUL
using Piece = bounded::BoundedString<kPieceSize>;

// Fills buf with up to size bytes; returns the count, 0 at the end or on a
// read error (either ends the text).
using ByteSource = uint32_t (*)(void* ctx, char* buf, uint32_t size);

struct TextPieces {
  ByteSource read;
  void* ctx;
  char buf[4096];
  uint32_t pos;
  uint32_t len;
  bool ended;
};

void InitTextPieces(TextPieces* t, ByteSource read, void* ctx);

// The next piece, with its line feed when the line ended inside it.
// False at the end of the text.
bool NextPiece(TextPieces* t, Piece* piece);

}  // namespace zibcheck

#endif  // ZIBSETUPCHECKDLL_TEXT_CHUNKS_H_
