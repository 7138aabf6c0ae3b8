/*
 * Recognises web and mail addresses in typed text and builds the texts that would complete them.
 * The main path first requires looks_like_address, then looks at the last at sign: without one the
 * host goes to the suffix completion, with one the provider table is tried first and the suffixes
 * only when no provider fits. Comparisons run on a lower-cased copy, while completions start with
 * the typed text, so its case survives up to the completed part. The other two completion
 * functions reach the same code by different gates, one for bare hosts and one for an address
 * whose front part is already committed.
 */
#include "input/kx_address_input.h"

#include <algorithm>

#include "common/kx_text.h"

namespace kx {

// Compared with lower-cased text, so an entry with a capital would never match.
const std::array<std::u16string_view, kx_address_prefix_count> address_prefixes = {u"www.", u"http:", u"https:",
                                                                                   u"ftp:", u"mailto:"};

// Edit this list to change the offered providers; its order is the order of
// the completions.
const std::array<std::u16string_view, kx_mail_provider_domain_count> mail_provider_domains = {
    u"qq.com",      u"163.com",     u"126.com", u"gmail.com", u"foxmail.com", u"sina.com",   u"sohu.com",
    u"outlook.com", u"hotmail.com", u"139.com", u"yeah.net",  u"aliyun.com",  u"icloud.com", u"yahoo.com"};

// Table order is the order of the completions. An entry with an inner dot is offered only once a
// letter after the dot has been typed.
const std::array<std::u16string_view, kx_domain_suffix_count> domain_suffixes = {u"com",    u"cn",     u"net",   u"org",
                                                                                 u"com.cn", u"edu.cn", u"gov.cn"};

// A host label equal to one of these leaves only "cn" as a completion, as in "abc.com.c".
const std::array<std::u16string_view, kx_second_level_name_count> second_level_names = {u"com", u"net", u"org", u"edu",
                                                                                        u"gov"};

namespace {

bool holds_separator(std::u16string_view text) {
  return text.find_first_of(address_completion_separators) != std::u16string_view::npos;
}

// Cuts from the end, so the table order decides which completions survive.
void keep_first_completions(std::vector<std::u16string>& list) {
  if (list.size() > static_cast<std::size_t>(kx_address_max_completions)) list.resize(kx_address_max_completions);
}

}  // namespace

bool is_address_char(char16_t c) {
  if (is_ascii_letter(c) || is_ascii_digit(c) || c == u'@') return true;
  return std::u16string_view(u"#%&+-./:=?_~").find(c) != std::u16string_view::npos;
}

bool is_email_local_char(char16_t c) {
  if (is_ascii_letter(c) || is_ascii_digit(c)) return true;
  return std::u16string_view(u"%+-._").find(c) != std::u16string_view::npos;
}

bool is_domain_char(char16_t c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == u'-' || c == u'.'; }

// all_of holds for an empty text, so it is any_of that refuses one, along with "123".
bool is_email_local_part(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), is_email_local_char) &&
         std::any_of(text.begin(), text.end(), is_ascii_letter);
}

bool is_letters_only(std::u16string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_letter);
}

bool looks_like_address(std::u16string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(kx_address_max_length)) return false;
  if (!std::all_of(text.begin(), text.end(), is_address_char)) return false;
  const std::size_t at = text.find(u'@');
  if (at != std::u16string_view::npos && at > 0 && is_email_local_part(text.substr(0, at))) return true;
  const std::u16string lower = ascii_lower(text);
  for (const auto& prefix : address_prefixes)
    if (starts_with(lower, prefix)) return true;
  return false;
}

bool is_address_scheme_word(std::u16string_view word, char16_t next) {
  if (!is_letters_only(word)) return false;
  const std::u16string lower = ascii_lower(word);
  switch (next) {
    case u'.': return lower == u"www";
    case u':': return lower == u"http" || lower == u"https" || lower == u"ftp" || lower == u"mailto";
    // The word is letters only by now, so "name" passes and "ab1" was refused above.
    case u'@': return true;
    default: return false;
  }
}

bool is_address_tail_text(std::u16string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(kx_address_max_length)) return false;
  if (text.find(u'@') != std::u16string_view::npos) return false;
  return std::all_of(text.begin(), text.end(), is_address_char);
}

void append_domain_suffix_completions(std::u16string_view text, std::size_t start, std::vector<std::u16string>& list) {
  // substr would throw for a start past the end; a start equal to the size gives an empty tail.
  if (start > text.size()) return;
  std::u16string tail = ascii_lower(text.substr(start));
  if (starts_with(tail, u"www.")) tail.erase(0, 4);
  const std::size_t d = tail.rfind(u'.');
  // A dot with nothing before it names no host.
  if (d == std::u16string::npos || d < 1) return;
  const std::u16string typed = tail.substr(d + 1);
  // A whole suffix ends the search even if a longer one begins with it: "abc.com" does not offer
  // "abc.com.cn".
  if (string_in_list(typed, domain_suffixes)) return;
  const std::size_t prev = tail.rfind(u'.', d - 1);
  const std::size_t label_start = prev == std::u16string::npos ? 0 : prev + 1;
  const std::u16string label = tail.substr(label_start, d - label_start);
  const std::u16string base(text.substr(0, text.size() - typed.size()));
  const bool after_second_level = string_in_list(label, second_level_names);
  for (const auto& suffix : domain_suffixes) {
    if (after_second_level && suffix != u"cn") continue;
    // After a bare dot "com", "cn", "net" and "org" remain.
    if (typed.empty() && suffix.find(u'.') != std::u16string_view::npos) continue;
    if (!starts_with(suffix, typed) || suffix == typed) continue;
    list.push_back(base + std::u16string(suffix));
  }
}

std::vector<std::u16string> address_completions(std::u16string_view text) {
  std::vector<std::u16string> list;
  if (!looks_like_address(text)) return list;
  const std::u16string lower = ascii_lower(text);
  const std::size_t at = text.rfind(u'@');
  if (at == std::u16string_view::npos) {
    std::size_t start = 0;
    if (const std::size_t scheme = lower.find(u"://"); scheme != std::u16string::npos)
      start = scheme + 3;
    else if (!starts_with(lower, u"www."))
      return list;
    if (holds_separator(std::u16string_view(lower).substr(start))) return list;
    append_domain_suffix_completions(text, start, list);
  } else {
    const std::u16string domain = lower.substr(at + 1);
    if (holds_separator(domain)) return list;
    const std::u16string head(text.substr(0, at + 1));
    for (const auto& provider : mail_provider_domains)
      if (starts_with(provider, domain) && provider != domain) list.push_back(head + std::u16string(provider));
    if (list.empty() && domain.find(u'.') != std::u16string::npos) append_domain_suffix_completions(text, at + 1, list);
  }
  keep_first_completions(list);
  return list;
}

std::vector<std::u16string> address_completions_for_text(std::u16string_view text) {
  if (text.find(u'@') != std::u16string_view::npos) return address_completions(text);
  std::vector<std::u16string> list;
  // The length is tested here because this path does not go through looks_like_address.
  if (text.empty() || text.size() > static_cast<std::size_t>(kx_address_max_length) || holds_separator(text))
    return list;
  const std::size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos || dot == 0 || dot + 1 == text.size()) return list;
  append_domain_suffix_completions(text, 0, list);
  keep_first_completions(list);
  return list;
}

std::vector<std::u16string> email_domain_completions(std::u16string_view address_before, std::u16string_view typed) {
  std::vector<std::u16string> out;
  const std::size_t at = address_before.rfind(u'@');
  if (at == std::u16string_view::npos || !is_address_tail_text(typed)) return out;
  const std::u16string after(address_before.substr(at));
  // "a" stands in for the local part that was committed already.
  const std::u16string probe = u"a" + after + std::u16string(typed);
  const std::size_t cut = 1 + after.size();
  for (const auto& completion : address_completions(probe))
    if (completion.size() > cut) out.push_back(completion.substr(cut));
  return out;
}

std::u16string trailing_email_prefix(std::u16string_view text) {
  std::size_t i = text.size();
  while (i > 0 && is_domain_char(text[i - 1])) --i;
  // The walk stopped at the first character that cannot belong to a host; unless that is an at
  // sign, no mail address ends here.
  if (i == 0 || text[i - 1] != u'@') return {};
  const std::size_t at = i - 1;
  // A host that has begun must end in a dot: "abc@" and "abc@qq." pass, "abc@qq" does not.
  if (at + 1 < text.size() && text.back() != u'.') return {};
  std::size_t local = at;
  while (local > 0 && is_email_local_char(text[local - 1])) --local;
  // One local-part character is enough and no letter is required. The walk stops at an earlier at
  // sign, so "a@b@c." yields "b@c.".
  if (local == at) return {};
  return std::u16string(text.substr(local));
}

}  // namespace kx
