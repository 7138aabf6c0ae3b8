#pragma once
// Text encodings at the edges of the system: UTF-8 <-> UTF-16, the legacy
// GBK ("ANSI") code page of old user files, standard Base64, and the ASCII
// case-blind prefix test of object names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// Appends the code point as one UTF-16 unit, or as a surrogate pair above
// U+FFFF.
void append_utf16_code_point(std::u16string& out, std::uint32_t cp);
// Invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// Decodes GBK (code page 936) bytes; invalid bytes become U+FFFD.
std::u16string gbk_to_utf16(std::string_view bytes);

std::string base64_encode(std::string_view bytes);
// Standard alphabet with padding; whitespace is ignored; nullopt on any other fault.
std::optional<std::string> base64_decode(std::string_view text);

// s begins with prefix, ASCII letters compared without case (object and pipe
// names ignore it); other bytes compare as they are.
bool ascii_starts_with_ci(std::string_view s, std::string_view prefix);

}  // namespace kx
