// The yardstick for whole-process figures: the classic step-by-step form of the same encoder and
// decoder, byte by byte over stdio, with the stream layout of our archives (zero-filled window,
// positions and lengths as P * 16 + (L - 3)). Its output is the same as `kbank compress`.
//   lzss_classic e|d INPUT OUTPUT
#include <cstdio>
#include <cstring>

namespace {

constexpr int N = 4096;
constexpr int F = 18;
constexpr int Threshold = 2;
constexpr int Nil = N;

unsigned char textBuf[N + F - 1];
int matchPosition, matchLength;
int lson[N + 1], rson[N + 257], dad[N + 1];

void InitTree() {
  for (int i = N + 1; i <= N + 256; i++) rson[i] = Nil;
  for (int i = 0; i < N; i++) dad[i] = Nil;
}

void InsertNode(int r) {
  int cmp = 1;
  unsigned char* key = &textBuf[r];
  int p = N + 1 + key[0];
  rson[r] = lson[r] = Nil;
  matchLength = 0;
  for (;;) {
    if (cmp >= 0) {
      if (rson[p] != Nil) {
        p = rson[p];
      } else {
        rson[p] = r;
        dad[r] = p;
        return;
      }
    } else {
      if (lson[p] != Nil) {
        p = lson[p];
      } else {
        lson[p] = r;
        dad[r] = p;
        return;
      }
    }
    int i;
    for (i = 1; i < F; i++) {
      if ((cmp = key[i] - textBuf[p + i]) != 0) break;
    }
    if (i > matchLength) {
      matchPosition = p;
      if ((matchLength = i) >= F) break;
    }
  }
  dad[r] = dad[p];
  lson[r] = lson[p];
  rson[r] = rson[p];
  dad[lson[p]] = r;
  dad[rson[p]] = r;
  if (rson[dad[p]] == p)
    rson[dad[p]] = r;
  else
    lson[dad[p]] = r;
  dad[p] = Nil;
}

void DeleteNode(int p) {
  int q;
  if (dad[p] == Nil) return;
  if (rson[p] == Nil) {
    q = lson[p];
  } else if (lson[p] == Nil) {
    q = rson[p];
  } else {
    q = lson[p];
    if (rson[q] != Nil) {
      do q = rson[q];
      while (rson[q] != Nil);
      rson[dad[q]] = lson[q];
      dad[lson[q]] = dad[q];
      lson[q] = lson[p];
      dad[lson[p]] = q;
    }
    rson[q] = rson[p];
    dad[rson[p]] = q;
  }
  dad[q] = dad[p];
  if (rson[dad[p]] == p)
    rson[dad[p]] = q;
  else
    lson[dad[p]] = q;
  dad[p] = Nil;
}

void Encode(FILE* in, FILE* out) {
  int i, c, len, r, s, lastMatchLength, codeBufPtr;
  unsigned char codeBuf[17], mask;
  InitTree();
  codeBuf[0] = 0;
  codeBufPtr = mask = 1;
  s = 0;
  r = N - F;
  std::memset(textBuf, 0, sizeof textBuf);
  for (len = 0; len < F && (c = getc(in)) != EOF; len++)
    textBuf[r + len] = static_cast<unsigned char>(c);
  if (len == 0) return;
  for (i = 1; i < F; i++) InsertNode(r - i);
  InsertNode(r);
  do {
    if (matchLength > len) matchLength = len;
    if (matchLength <= Threshold) {
      matchLength = 1;
      codeBuf[0] |= mask;
      codeBuf[codeBufPtr++] = textBuf[r];
    } else {
      codeBuf[codeBufPtr++] = static_cast<unsigned char>(((matchPosition & 0x0F) << 4) |
                                                         (matchLength - (Threshold + 1)));
      codeBuf[codeBufPtr++] = static_cast<unsigned char>(matchPosition >> 4);
    }
    if ((mask = static_cast<unsigned char>(mask << 1)) == 0) {
      for (i = 0; i < codeBufPtr; i++) putc(codeBuf[i], out);
      codeBuf[0] = 0;
      codeBufPtr = mask = 1;
    }
    lastMatchLength = matchLength;
    for (i = 0; i < lastMatchLength && (c = getc(in)) != EOF; i++) {
      DeleteNode(s);
      textBuf[s] = static_cast<unsigned char>(c);
      if (s < F - 1) textBuf[s + N] = static_cast<unsigned char>(c);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(r);
    }
    while (i++ < lastMatchLength) {
      DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) InsertNode(r);
    }
  } while (len > 0);
  if (codeBufPtr > 1) {
    for (i = 0; i < codeBufPtr; i++) putc(codeBuf[i], out);
  }
}

void Decode(FILE* in, FILE* out) {
  int i, j, k, r, c;
  unsigned int flags = 0;
  std::memset(textBuf, 0, sizeof textBuf);
  r = N - F;
  for (;;) {
    if (((flags >>= 1) & 256) == 0) {
      if ((c = getc(in)) == EOF) break;
      flags = static_cast<unsigned>(c) | 0xff00;
    }
    if (flags & 1) {
      if ((c = getc(in)) == EOF) break;
      putc(c, out);
      textBuf[r++] = static_cast<unsigned char>(c);
      r &= (N - 1);
    } else {
      if ((i = getc(in)) == EOF) break;
      if ((j = getc(in)) == EOF) break;
      const int position = (j << 4) | (i >> 4);
      const int length = (i & 0x0F) + Threshold;
      for (k = 0; k <= length; k++) {
        c = textBuf[(position + k) & (N - 1)];
        putc(c, out);
        textBuf[r++] = static_cast<unsigned char>(c);
        r &= (N - 1);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "e") != 0 && std::strcmp(argv[1], "d") != 0)) {
    std::fprintf(stderr, "usage: lzss_classic e|d INPUT OUTPUT\n");
    return 1;
  }
  FILE* in = std::fopen(argv[2], "rb");
  FILE* out = std::fopen(argv[3], "wb");
  if (!in || !out) {
    std::fprintf(stderr, "lzss_classic: cannot open the files\n");
    return 1;
  }
  if (argv[1][0] == 'e')
    Encode(in, out);
  else
    Decode(in, out);
  std::fclose(in);
  return std::fclose(out) == 0 ? 0 : 1;
}
