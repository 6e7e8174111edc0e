#pragma once
// A plain, unoptimised transcription of the encoder's steps and of the reading rule: byte-wise
// comparisons, int arrays, one output vector. Tests and the fuzz target hold the fast codec
// against it, byte for byte.
#include <cstdint>
#include <vector>

namespace kestrix::test {

class TReferenceLzss {
 public:
  static std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& input) {
    TReferenceLzss state;
    return state.Run(input);
  }

  static std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& input) {
    std::vector<std::uint8_t> ring(N, 0), out;
    int r = N - F;
    std::size_t at = 0;
    while (at < input.size()) {
      int flags = input[at++];
      for (int bit = 0; bit < 8; ++bit) {
        if (flags & (1 << bit)) {
          if (at >= input.size()) return out;
          std::uint8_t c = input[at++];
          out.push_back(c);
          ring[r] = c;
          r = (r + 1) % N;
        } else {
          if (at + 2 > input.size()) return out;
          int b0 = input[at], b1 = input[at + 1];
          at += 2;
          int position = b1 * 16 + (b0 >> 4);
          int length = (b0 & 0x0F) + 3;
          for (int k = 0; k < length; ++k) {
            std::uint8_t c = ring[(position + k) % N];
            out.push_back(c);
            ring[r] = c;
            r = (r + 1) % N;
          }
        }
      }
    }
    return out;
  }

 private:
  static constexpr int N = 4096, F = 18, NIL = N;

  std::vector<int> ring = std::vector<int>(N + F - 1, 0);
  std::vector<int> lson = std::vector<int>(N + 1), rson = std::vector<int>(N + 257),
                   dad = std::vector<int>(N + 1);
  int matchLength = 0, matchPosition = 0;

  void Insert(int p) {
    int cmp = 1, node = N + 1 + ring[p];
    lson[p] = rson[p] = NIL;
    matchLength = 0;
    for (;;) {
      int& child = cmp >= 0 ? rson[node] : lson[node];
      if (child == NIL) {
        child = p;
        dad[p] = node;
        return;
      }
      node = child;
      int i = 1;
      cmp = 0;
      for (; i < F; ++i) {
        cmp = ring[p + i] - ring[node + i];
        if (cmp != 0) break;
      }
      if (i > matchLength) {
        matchPosition = node;
        matchLength = i;
        if (i >= F) break;
      }
    }
    dad[p] = dad[node];
    lson[p] = lson[node];
    rson[p] = rson[node];
    dad[lson[node]] = p;
    dad[rson[node]] = p;
    if (rson[dad[node]] == node)
      rson[dad[node]] = p;
    else
      lson[dad[node]] = p;
    dad[node] = NIL;
  }

  void Delete(int p) {
    if (dad[p] == NIL) return;
    int q;
    if (rson[p] == NIL)
      q = lson[p];
    else if (lson[p] == NIL)
      q = rson[p];
    else {
      q = lson[p];
      if (rson[q] != NIL) {
        while (rson[q] != NIL) q = rson[q];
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
    dad[p] = NIL;
  }

  std::vector<std::uint8_t> Run(const std::vector<std::uint8_t>& input) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i <= N; ++i) dad[i] = NIL;
    for (int i = N + 1; i <= N + 256; ++i) rson[i] = NIL;
    std::size_t at = 0;
    int s = 0, r = N - F, len = 0;
    for (; len < F && at < input.size(); ++len) ring[r + len] = input[at++];
    if (len == 0) return out;
    for (int i = 1; i <= 17; ++i) Insert(r - i);
    Insert(r);
    std::vector<std::uint8_t> code{0};
    int items = 0;
    do {
      if (matchLength > len) matchLength = len;
      if (matchLength <= 2) {
        matchLength = 1;
        code[0] |= static_cast<std::uint8_t>(1 << items);
        code.push_back(static_cast<std::uint8_t>(ring[r]));
      } else {
        int value = matchPosition * 16 + (matchLength - 3);
        code.push_back(static_cast<std::uint8_t>(value & 0xFF));
        code.push_back(static_cast<std::uint8_t>(value >> 8));
      }
      if (++items == 8) {
        out.insert(out.end(), code.begin(), code.end());
        code.assign(1, 0);
        items = 0;
      }
      int last = matchLength, i = 0;
      for (; i < last && at < input.size(); ++i) {
        Delete(s);
        ring[s] = input[at++];
        if (s < F - 1) ring[s + N] = ring[s];
        s = (s + 1) % N;
        r = (r + 1) % N;
        Insert(r);
      }
      for (; i < last; ++i) {
        Delete(s);
        s = (s + 1) % N;
        r = (r + 1) % N;
        if (--len > 0) Insert(r);
      }
    } while (len > 0);
    if (items > 0) out.insert(out.end(), code.begin(), code.end());
    return out;
  }
};

}  // namespace kestrix::test
