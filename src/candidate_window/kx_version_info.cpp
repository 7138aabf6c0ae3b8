#include "candidate_window/kx_version_info.h"

#include <cstring>
#include <vector>

#include "candidate_window/kx_build_version.h"
#include "common/kx_text.h"
#include "platform/kx_file_section.h"
#include "platform/kx_module_location.h"

namespace kx {

namespace {

constexpr std::uint32_t word_pair(std::uint32_t high, std::uint32_t low) { return (high << 16) | (low & 0xFFFFu); }

// The stamp of whatever links this unit: signature, record version, file
// version (most and least significant halves), product version, flags mask,
// flags, system, type, subtype and date, thirteen little-endian words.
struct TkxVersionStamp {
  std::uint32_t words[13];
};
static_assert(sizeof(TkxVersionStamp) == kx_version_stamp_size);

[[gnu::used, gnu::section("kx_version")]] const TkxVersionStamp kx_version_stamp = {{
    kx_version_stamp_signature,
    0x00010000u,
    word_pair(KX_BUILD_VERSION_MAJOR, KX_BUILD_VERSION_MINOR),
    word_pair(KX_BUILD_VERSION_PATCH, KX_BUILD_VERSION_TWEAK),
    word_pair(KX_BUILD_VERSION_MAJOR, KX_BUILD_VERSION_MINOR),
    word_pair(KX_BUILD_VERSION_PATCH, KX_BUILD_VERSION_TWEAK),
    0x3Fu,
    0,
    0x4u,
    0x1u,
    0,
    0,
    0,
}};

std::uint32_t read_word(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  std::uint32_t w = 0;
  for (std::size_t b = 0; b < 4; ++b) w |= std::uint32_t(bytes[index * 4 + b]) << (8 * b);
  return w;
}

}  // namespace

std::u16string file_version_text(const std::string& path) {
  if (path.empty()) return {};
  std::vector<std::uint8_t> bytes;
  if (!read_file_section(path, kx_version_section_name, bytes)) return {};
  if (bytes.size() < kx_version_stamp_size) return {};
  if (read_word(bytes, 0) != kx_version_stamp_signature) return {};
  const std::uint32_t ms = read_word(bytes, 2);
  const std::uint32_t ls = read_word(bytes, 3);
  return int_to_text(std::int32_t(ms >> 16)) + u"." + int_to_text(std::int32_t(ms & 0xFFFFu)) + u"." +
         int_to_text(std::int32_t(ls >> 16));
}

std::u16string program_version_text() {
  // The stamp is read from the file, as for any other program; the reference
  // keeps this unit's stamp in every program that asks.
  (void)kx_version_stamp.words[0];
  return file_version_text(executable_path());
}

std::u16string build_version_text() { return u16(KX_BUILD_VERSION_TEXT); }

}  // namespace kx
