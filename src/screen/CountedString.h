// Counted byte string: a length 0..255 and that many bytes. Carries the
// output of the interpreters and the collected sequences.
#pragma once
#include <cstdint>
#include <cstring>

struct CountedString {
  uint8_t len = 0;
  uint8_t bytes[255];

  void clear() { len = 0; }
  void set(uint8_t b) {
    bytes[0] = b;
    len = 1;
  }
  // Appends when there is room; reports whether it did.
  bool append(uint8_t b) {
    if (len == 255) return false;
    bytes[len++] = b;
    return true;
  }
  void assign(const uint8_t* p, int n) {
    if (n > 255) n = 255;
    if (n < 0) n = 0;
    std::memcpy(bytes, p, n);
    len = uint8_t(n);
  }
};
