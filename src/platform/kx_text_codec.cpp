/*
 * Converts text between UTF-8, UTF-16, GBK and Base64, and compares ASCII prefixes without case.
 * The functions share no state and may be called in any order. One strict UTF-8 decoder serves
 * both the converter, which replaces a bad byte and goes on, and the validity check, which stops
 * at the first fault. The UTF conversions and the GBK one put U+FFFD where input is malformed,
 * while Base64 decoding refuses the whole text.
 */
#include "platform/kx_text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace kx {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point, or -1 for a
// malformed, overlong, surrogate or truncated sequence. len gets its length.
long decode_utf8(std::string_view s, std::size_t i, std::size_t& len) {
  // The lead byte fixes the number of continuation bytes. 0xC0 and 0xC1 could only start overlong
  // forms and bytes above 0xF4 would pass U+10FFFF, so they are refused with the stray
  // continuation bytes. For E4 BD A0 the value grows 0x4, 0x13D, 0x4F60.
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  int need;
  long cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
  } else
    return -1;
  // Checked before the loop reads ahead: with need 2, the index i + 2 must still lie inside s.
  if (i + static_cast<std::size_t>(need) >= s.size()) return -1;
  for (int k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return -1;
    // The second byte alone decides these cases: after E0 and F0 a low one means an overlong form,
    // after ED a high one means a surrogate, after F4 a high one means a value above U+10FFFF.
    if (k == 1) {
      if (b0 == 0xE0 && b < 0xA0) return -1;
      if (b0 == 0xED && b > 0x9F) return -1;
      if (b0 == 0xF0 && b < 0x90) return -1;
      if (b0 == 0xF4 && b > 0x8F) return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Set only on success; on failure len stays 1.
  len = static_cast<std::size_t>(need) + 1;
  return cp;
}

}  // namespace

void append_utf16_code_point(std::u16string& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // Twenty bits remain after the subtraction and are split ten and ten. U+1F600 leaves 0xF600,
    // which gives 0xD83D and 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: a sequence of up to three bytes gives one unit, one of four bytes gives
  // two.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const long cp = decode_utf8(text, i, len);
    if (cp < 0) {
      out.push_back(u'\uFFFD');
      // Moves on by one byte, not by the length the lead byte promised, so a valid character right
      // after a broken lead byte is kept.
      i += 1;
    } else {
      append_utf16_code_point(out, static_cast<std::uint32_t>(cp));
      i += len;
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned long cp = text[i];
    // A high surrogate counts as a pair only with a low one right behind it. Otherwise it falls to
    // the next branch, as a low one on its own does, and the following unit is still read by
    // itself.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t len = 1;
    if (decode_utf8(bytes, i, len) < 0) return false;
    i += len;
  }
  return true;
}

std::u16string gbk_to_utf16(std::string_view bytes) {
  std::u16string out;
  iconv_t cd = iconv_open("UTF-16LE", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Without a GBK converter the ASCII part survives and each other byte becomes U+FFFD.
    for (char c : bytes) out.push_back(static_cast<unsigned char>(c) < 0x80 ? char16_t(c) : u'\uFFFD');
    return out;
  }
  // iconv takes a non-const input pointer and advances it, so it works on a copy.
  std::string input(bytes);
  char* in = input.data();
  std::size_t in_left = input.size();
  std::vector<char> buffer(input.size() * 2 + 16);
  while (in_left > 0) {
    char* outp = buffer.data();
    std::size_t out_left = buffer.size();
    std::size_t r = iconv(cd, &in, &in_left, &outp, &out_left);
    const std::size_t produced = buffer.size() - out_left;
    // Takes over what was written before looking at the error, since iconv may convert a good
    // stretch and then fail. The units are put together from low and high byte, whatever the
    // machine's byte order.
    for (std::size_t k = 0; k + 1 < produced; k += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[k]) |
                                          (static_cast<unsigned char>(buffer[k + 1]) << 8)));
    if (r == static_cast<std::size_t>(-1)) {
      // The output buffer was full: in and in_left already stand behind the converted part, so the
      // next pass goes on from there.
      if (errno == E2BIG) continue;
      // Invalid or truncated sequence: replace one byte and go on.
      out.push_back(u'\uFFFD');
      ++in;
      --in_left;
      // Puts the converter back into its initial state before it meets the next byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kBase64Alphabet[(v >> 18) & 63]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out.push_back(kBase64Alphabet[(v >> 6) & 63]);
    out.push_back(kBase64Alphabet[v & 63]);
  }
  // One or two bytes are left over. A single 'M' (0x4D) becomes 0x4D0000, whose top two groups are
  // 19 and 16, so the result is "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out.push_back(kBase64Alphabet[(v >> 18) & 63]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out.push_back(kBase64Alphabet[(v >> 18) & 63]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out.push_back(kBase64Alphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n')) clean.push_back(c);
  if (clean.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = clean[i + k];
      if (c == '=') {
        // Padding only at the very end, in the last two places.
        if (i + 4 != clean.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++pad;
      } else {
        // After a '=' nothing but another '=' may follow in the group, so "TQ=x" is refused.
        if (pad) return std::nullopt;
        v[k] = base64_value(c);
        if (v[k] < 0) return std::nullopt;
      }
    }
    // Four values of six bits make three bytes, and each padding sign takes one off the end:
    // "TQ==" gives 0x4D0000 with pad 2, and just 'M' is written.
    const unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

bool ascii_starts_with_ci(std::string_view s, std::string_view prefix) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != lower(prefix[i])) return false;
  return true;
}

}  // namespace kx
