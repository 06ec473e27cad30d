/*
 * Turns a caller's byte source into text pieces. NextPiece takes characters through Peek, which
 * calls Fill when the buffer is used up; InitTextPieces must run first, and once ended is set the
 * source is not called again.
 */
#include "apps/install/ZibSetupCheckDll/text_chunks.h"

namespace zibcheck {
namespace {

constexpr char kCtrlZ = 0x1A;

bool Fill(TextPieces* t) {
  if (t->ended) return false;
  t->pos = 0;
  t->len = t->read(t->ctx, t->buf, sizeof t->buf);
  if (t->len > sizeof t->buf) t->len = 0;  // a source that lies ends the text
  if (t->len == 0) t->ended = true;
  return t->len != 0;
}

// -1 at the end of the text.
int Peek(TextPieces* t) {
  if (t->pos == t->len && !Fill(t)) return -1;
  char c = t->buf[t->pos];
  if (c == kCtrlZ) {
    t->ended = true;
    // Emptying the buffer sends later calls to Fill, which refuses because ended is set.
    t->pos = t->len = 0;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

}  // namespace

void InitTextPieces(TextPieces* t, ByteSource read, void* ctx) {
  t->read = read;
  t->ctx = ctx;
  t->pos = t->len = 0;
  t->ended = false;
}

bool NextPiece(TextPieces* t, Piece* piece) {
  piece->Clear();
  while (piece->length() < Piece::capacity()) {
    int c = Peek(t);
    if (c < 0) break;
    ++t->pos;
    // This Peek may refill the buffer, so a CR LF split between two reads still becomes one LF.
    if (c == '\r' && Peek(t) == '\n') {
      ++t->pos;
      c = '\n';
    }
    piece->AppendChar(static_cast<char>(c));
    if (c == '\n') return true;
  }
  return !piece->empty();
}

}  // namespace zibcheck
