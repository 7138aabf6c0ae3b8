#pragma once
// Web and mail addresses typed in Chinese mode: whether a composition is an
// address, whether a word typed before ".", ":" or "@" starts one, and the
// completions of mail domains (after "@") and top-level domains (after a dot).
// All tests work on UTF-16 units and ASCII only; the unit keeps no state.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

inline constexpr int kx_address_max_length = 128;
inline constexpr int kx_address_max_completions = 8;

inline constexpr int kx_address_prefix_count = 5;
inline constexpr int kx_mail_provider_domain_count = 14;
inline constexpr int kx_domain_suffix_count = 7;
inline constexpr int kx_second_level_name_count = 5;

// "www.", "http:", "https:", "ftp:", "mailto:".
extern const std::array<std::u16string_view, kx_address_prefix_count> address_prefixes;
// Public mail services (label.tld, lower case), in the order they are offered.
extern const std::array<std::u16string_view, kx_mail_provider_domain_count> mail_provider_domains;
// "com", "cn", "net", "org", "com.cn", "edu.cn", "gov.cn".
extern const std::array<std::u16string_view, kx_domain_suffix_count> domain_suffixes;
// "com", "net", "org", "edu", "gov".
extern const std::array<std::u16string_view, kx_second_level_name_count> second_level_names;
// Characters after which no completion is offered.
inline constexpr std::u16string_view address_completion_separators = u"/?#:=&%+~";

// A letter, a digit, "@" or one of # % & + - . / : = ? _ ~.
bool is_address_char(char16_t c);
// A letter, a digit or one of % + - . _.
bool is_email_local_char(char16_t c);
// A letter, a digit, "-" or ".".
bool is_domain_char(char16_t c);

// At most 128 address characters, and either a mail local part before the
// first "@" (which is not the first character) or one of the address
// prefixes (ASCII case ignored).
bool looks_like_address(std::u16string_view text);
// Whether word typed before next starts an address: "www" before ".",
// "http", "https", "ftp" or "mailto" before ":", any letters before "@".
bool is_address_scheme_word(std::u16string_view word, char16_t next);
// Only local-part characters and at least one letter.
bool is_email_local_part(std::u16string_view text);
// Non-empty and only ASCII letters.
bool is_letters_only(std::u16string_view text);
// Text typed after an address that has started: non-empty, at most 128
// address characters, no "@".
bool is_address_tail_text(std::u16string_view text);

// Completions of an address text (mail domains after "@", top-level domains
// after a dot), at most 8.
std::vector<std::u16string> address_completions(std::u16string_view text);
// Like address_completions, but a bare host (a word, a dot and a partial
// suffix) completes too, without an address prefix.
std::vector<std::u16string> address_completions_for_text(std::u16string_view text);
// For a mail address whose "@" was committed earlier (address_before): the
// completions of what is typed now, each beginning with typed.
std::vector<std::u16string> email_domain_completions(std::u16string_view address_before, std::u16string_view typed);
// The mail address being typed at the end of text ("name@" or "name@host."),
// or empty.
std::u16string trailing_email_prefix(std::u16string_view text);

// Appends the top-level-domain completions of the host that begins at the
// 0-based position start of text.
void append_domain_suffix_completions(std::u16string_view text, std::size_t start, std::vector<std::u16string>& list);
template <std::size_t N>
bool string_in_list(std::u16string_view text, const std::array<std::u16string_view, N>& table) {
  for (const auto& item : table)
    if (item == text) return true;
  return false;
}

}  // namespace kx
