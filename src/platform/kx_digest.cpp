/*
 * Computes two unrelated digests: SHA-256 through OpenSSL, written as hex text, and the 32-bit
 * lookup3 hash, done here by hand. The lookup3 code folds the input into three words, twelve bytes
 * at a time, and scrambles them with mix between blocks and with final_mix after the last one.
 */
#include "platform/kx_digest.h"

#include <openssl/evp.h>

#include <cstdio>

namespace kx {

std::string sha256_hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  // The high half of each byte goes first, so 0xAF becomes "af"; the 32 bytes of SHA-256 give 64
  // digits.
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 15]);
  }
  return out;
}

// Bob Jenkins' lookup3 hashlittle, byte-wise form (the result does not depend
// on the alignment of the data).
namespace {
// k must lie between 1 and 31, since a shift by 32 is undefined; the callers pass constants from 4
// to 25.
inline std::uint32_t rot(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
inline void mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  a -= c;
  a ^= rot(c, 4);
  c += b;
  b -= a;
  b ^= rot(a, 6);
  a += c;
  c -= b;
  c ^= rot(b, 8);
  b += a;
  a -= c;
  a ^= rot(c, 16);
  c += b;
  b -= a;
  b ^= rot(a, 19);
  a += c;
  c -= b;
  c ^= rot(b, 4);
  b += a;
}
inline void final_mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  c ^= b;
  c -= rot(b, 14);
  a ^= c;
  a -= rot(c, 11);
  b ^= a;
  b -= rot(a, 25);
  c ^= b;
  c -= rot(b, 16);
  a ^= c;
  a -= rot(c, 4);
  b ^= a;
  b -= rot(a, 14);
  c ^= b;
  c -= rot(b, 24);
}
}  // namespace

std::uint32_t lookup3_hash(const void* data, std::size_t length, std::uint32_t initval) {
  const auto* k = static_cast<const unsigned char*>(data);
  std::uint32_t a, b, c;
  a = b = c = 0xdeadbeef + static_cast<std::uint32_t>(length) + initval;
  // A last block of exactly 12 bytes is left to the switch, so 24 bytes take one round of mix and
  // 25 take two, leaving 1 byte.
  while (length > 12) {
    // The bytes are widened to unsigned before shifting, because a byte of 0x80 or more shifted by
    // 24 would overflow an int.
    a += k[0] + (std::uint32_t(k[1]) << 8) + (std::uint32_t(k[2]) << 16) + (std::uint32_t(k[3]) << 24);
    b += k[4] + (std::uint32_t(k[5]) << 8) + (std::uint32_t(k[6]) << 16) + (std::uint32_t(k[7]) << 24);
    c += k[8] + (std::uint32_t(k[9]) << 8) + (std::uint32_t(k[10]) << 16) + (std::uint32_t(k[11]) << 24);
    mix(a, b, c);
    length -= 12;
    k += 12;
  }
  // Each case adds its byte and falls through to the lower ones, so 3 left-over bytes run cases 3,
  // 2 and 1.
  switch (length) {
    case 12: c += std::uint32_t(k[11]) << 24; [[fallthrough]];
    case 11: c += std::uint32_t(k[10]) << 16; [[fallthrough]];
    case 10: c += std::uint32_t(k[9]) << 8; [[fallthrough]];
    case 9: c += k[8]; [[fallthrough]];
    case 8: b += std::uint32_t(k[7]) << 24; [[fallthrough]];
    case 7: b += std::uint32_t(k[6]) << 16; [[fallthrough]];
    case 6: b += std::uint32_t(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += std::uint32_t(k[3]) << 24; [[fallthrough]];
    case 3: a += std::uint32_t(k[2]) << 16; [[fallthrough]];
    case 2: a += std::uint32_t(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    // Reached only for empty input, which answers the starting value without final_mix.
    case 0: return c;
  }
  final_mix(a, b, c);
  return c;
}

}  // namespace kx
