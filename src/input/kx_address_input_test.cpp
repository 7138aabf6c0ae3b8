/*
 * Pins down the address rules with tables of inputs and expected results, mostly one table per
 * function, walked by a loop that prints the failing input. Expected mail completions that depend
 * on the provider list are partly built from the table itself, in its order. Limits are tested on
 * both sides, at 128 and 129 units and at eight completions.
 */
#include "common/kx_gcc_workarounds.h"
#include "input/kx_address_input.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/kx_text.h"
#include "input/testing/kx_text_lists.h"

namespace kx {
namespace {

using Texts = std::vector<std::u16string>;

using testing::show;

// The array sizes are fixed by the declared counts, so a missing initializer would leave an empty
// view rather than a smaller table. For the providers the length check below would catch that.
TEST(AddressTables, DeclaredSizesAndForms) {
  EXPECT_EQ(address_prefixes.size(), 5u);
  EXPECT_EQ(mail_provider_domains.size(), 14u);
  EXPECT_EQ(domain_suffixes.size(), 7u);
  EXPECT_EQ(second_level_names.size(), 5u);
  for (const auto& domain : mail_provider_domains) {
    const std::u16string d(domain);
    // The bounds are those of the present list: "qq.com" has 6 units, "foxmail.com" has 11. A
    // shorter or longer provider needs them changed.
    EXPECT_GE(d.size(), 6u) << u8(d);
    EXPECT_LE(d.size(), 11u) << u8(d);
    EXPECT_EQ(std::count(d.begin(), d.end(), u'.'), 1) << u8(d);
    // The typed domain is lower-cased before the comparison, so a provider with a capital could
    // not be matched.
    EXPECT_EQ(ascii_lower(d), d);
    // A duplicate would be offered twice and take one of the eight places.
    EXPECT_EQ(std::count(mail_provider_domains.begin(), mail_provider_domains.end(), domain), 1) << u8(d);
  }
}

// The two long cases sit on the length limit: 4 + 124 = 128 units pass, one more fails. "a!@qq"
// fails on the character test over the whole text, before its local part is looked at.
TEST(AddressTests, LooksLikeAddress) {
  struct {
    std::u16string text;
    bool want;
  } const cases[] = {
      {u"", false},
      {u"www." + std::u16string(124, u'a'), true},   // 128 units
      {u"www." + std::u16string(125, u'a'), false},  // 129 units
      {u"www.a b", false},
      {u"www.中文", false},
      {u"@abc", false},  // the at sign may not come first
      {u"1@qq", false},  // the local part needs a letter
      {u"+_@qq", false},
      {u"a1@qq", true},
      {u"a@", true},
      {u"a.b_c@x", true},
      {u"ab@cd@ef", true},
      {u"a!@qq", false},
      {u"WWW.abc", true},
      {u"Http:x", true},
      {u"https:", true},
      {u"ftp:x", true},
      {u"MailTo:x", true},
      {u"abc.com", false},  // a bare host needs a prefix
      {u"wwwx", false},
      {u"ww.abc", false},
      {u"http", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_address(c.text), c.want) << u8(c.text);
}

// "ab1" before an at sign is refused although "a1@qq" counts as an address in the test above: the
// word test takes letters only. The slash cases reach the default branch.
TEST(AddressTests, SchemeWords) {
  struct {
    const char16_t* word;
    char16_t next;
    bool want;
  } const cases[] = {
      {u"www", u'.', true},   {u"WWW", u'.', true},   {u"ww", u'.', false},   {u"www", u':', false},
      {u"http", u':', true},  {u"HTTPS", u':', true}, {u"ftp", u':', true},   {u"mailto", u':', true},
      {u"http", u'.', false}, {u"name", u'@', true},  {u"Name", u'@', true},  {u"ab1", u'@', false},
      {u"", u'@', false},     {u"www", u'/', false},  {u"http", u'/', false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_address_scheme_word(c.word, c.next), c.want) << u8(c.word);
}

TEST(AddressTests, CharacterClassesAndTexts) {
  EXPECT_TRUE(is_email_local_part(u"a.b_c%d+e-f9"));
  EXPECT_FALSE(is_email_local_part(u"123"));
  // Guards the any_of half of the test; all_of alone would accept an empty text.
  EXPECT_FALSE(is_email_local_part(u""));
  EXPECT_FALSE(is_email_local_part(u"a b"));
  EXPECT_FALSE(is_email_local_part(u"a#b"));

  EXPECT_TRUE(is_letters_only(u"abcXYZ"));
  EXPECT_FALSE(is_letters_only(u""));
  EXPECT_FALSE(is_letters_only(u"ab1"));

  // A tail may hold separators such as the slash and the question mark, which completion refuses.
  EXPECT_TRUE(is_address_tail_text(u"qq.com/a?b=c#d"));
  EXPECT_TRUE(is_address_tail_text(std::u16string(128, u'a')));
  EXPECT_FALSE(is_address_tail_text(std::u16string(129, u'a')));
  EXPECT_FALSE(is_address_tail_text(u""));
  // The at sign is an address character, so this case needs the separate check in
  // is_address_tail_text.
  EXPECT_FALSE(is_address_tail_text(u"a@b"));
  EXPECT_FALSE(is_address_tail_text(u"a b"));

  // The cast to int prints the code of the failing unit as a number.
  for (const char16_t c : std::u16string_view(u"@#%&+-./:=?_~aZ09")) EXPECT_TRUE(is_address_char(c)) << int(c);
  // Together with the marks in the line above, these cover all 32 ASCII punctuation marks, so a
  // change to the accepted set shows up in one of the two loops.
  for (const char16_t c : std::u16string_view(u" !\"$'()*,;<>[]\\^`{|}中")) EXPECT_FALSE(is_address_char(c)) << int(c);
  for (const char16_t c : std::u16string_view(u"%+-._")) EXPECT_TRUE(is_email_local_char(c));
  for (const char16_t c : std::u16string_view(u"@#&/:=?~")) EXPECT_FALSE(is_email_local_char(c));
  EXPECT_TRUE(is_domain_char(u'-'));
  EXPECT_TRUE(is_domain_char(u'.'));
  // The underscore is allowed in a local part but not in a host.
  EXPECT_FALSE(is_domain_char(u'_'));
  EXPECT_FALSE(is_domain_char(u'@'));
}

TEST(AddressCompletions, TopLevelDomainsAfterADot) {
  struct {
    const char16_t* text;
    Texts want;
  } const cases[] = {
      {u"www.abc.c", {u"www.abc.com", u"www.abc.cn", u"www.abc.com.cn"}},
      {u"www.Abc.c", {u"www.Abc.com", u"www.Abc.cn", u"www.Abc.com.cn"}},
      {u"WWW.abc.C", {u"WWW.abc.com", u"WWW.abc.cn", u"WWW.abc.com.cn"}},
      {u"www.abc.", {u"www.abc.com", u"www.abc.cn", u"www.abc.net", u"www.abc.org"}},
      {u"www.abc.co", {u"www.abc.com", u"www.abc.com.cn"}},
      {u"www.abc.e", {u"www.abc.edu.cn"}},
      {u"www.abc.n", {u"www.abc.net"}},
      {u"www.abc.com.c", {u"www.abc.com.cn"}},  // after a second-level name only .cn
      {u"www.abc.gov.c", {u"www.abc.gov.cn"}},
      {u"www.abc.org.", {u"www.abc.org.cn"}},
      {u"www.a.b.c", {u"www.a.b.com", u"www.a.b.cn", u"www.a.b.com.cn"}},
      {u"www.abc.com", {}},
      {u"www.abc.cn", {}},
      {u"www.abc.com.cn", {}},
      {u"www.abc.x", {}},
      {u"www.abc", {}},
      {u"www.", {}},
      {u"www..c", {}},
      {u"http://abc.c", {u"http://abc.com", u"http://abc.cn", u"http://abc.com.cn"}},
      {u"HTTPS://www.abc.c", {u"HTTPS://www.abc.com", u"HTTPS://www.abc.cn", u"HTTPS://www.abc.com.cn"}},
      {u"http:abc.c", {}},  // neither "://" nor "www."
      {u"abc.c", {}},       // not an address without a prefix
  };
  for (const auto& c : cases) {
    const Texts got = address_completions(c.text);
    EXPECT_EQ(got, c.want) << u8(c.text) << " got " << show(got);
  }
}

// Each host and mail text here passes looks_like_address, so an empty result comes from the
// separator check and not from the address test.
TEST(AddressCompletions, SeparatorsStopCompletion) {
  for (const char16_t sep : std::u16string_view(u"/?#:=&%+~")) {
    const std::u16string host = u"www.ab" + std::u16string(1, sep) + u"cd.c";
    EXPECT_TRUE(address_completions(host).empty()) << u8(host);
    const std::u16string mail = u"me@q" + std::u16string(1, sep);
    EXPECT_TRUE(address_completions(mail).empty()) << u8(mail);
    const std::u16string bare = u"ab" + std::u16string(1, sep) + u"cd.c";
    EXPECT_TRUE(address_completions_for_text(bare).empty()) << u8(bare);
  }
  // The colon of the scheme is skipped, the one before the port is not.
  EXPECT_TRUE(address_completions(u"http://abc.com:8080").empty());
}

TEST(AddressCompletions, MailDomainsAfterTheAtSign) {
  Texts first_eight;
  // Taken from the table, so reordering the providers does not break the "me@" case.
  for (std::size_t i = 0; i < 8; ++i) first_eight.push_back(u"me@" + std::u16string(mail_provider_domains[i]));
  Texts ones;
  for (const auto& d : mail_provider_domains)
    if (d.front() == u'1') ones.push_back(u"me@" + std::u16string(d));
  // With fewer than two matches the "me@1" case would not show that several providers are offered
  // in table order. The present list gives three: 163.com, 126.com and 139.com.
  ASSERT_GE(ones.size(), 2u);

  struct {
    const char16_t* text;
    Texts want;
  } const cases[] = {
      {u"me@", first_eight},
      {u"me@1", ones},
      {u"me@q", {u"me@qq.com"}},
      {u"Me@QQ", {u"Me@qq.com"}},
      {u"me@qq.co", {u"me@qq.com"}},
      {u"me@qq.com", {}},                                                  // exact provider
      {u"me@corp.c", {u"me@corp.com", u"me@corp.cn", u"me@corp.com.cn"}},  // no provider: suffixes
      {u"me@corp.com.c", {u"me@corp.com.cn"}},
      {u"me@corp", {}},
      {u"a@b@q", {u"a@b@qq.com"}},  // the last at sign counts
      {u"1@q", {}},                 // not an address
  };
  // In "a@b@q" the part before the first at sign makes it an address, while the completion
  // replaces what follows the last one.
  for (const auto& c : cases) {
    const Texts got = address_completions(c.text);
    EXPECT_EQ(got, c.want) << u8(c.text) << " got " << show(got);
  }
}

// Repeats hosts that address_completions refuses for want of a prefix, such as "abc.c". "abc@q" is
// handed on to that function because it holds an at sign.
TEST(AddressCompletions, BareHostsCompleteInText) {
  struct {
    std::u16string text;
    Texts want;
  } const cases[] = {
      {u"abc.c", {u"abc.com", u"abc.cn", u"abc.com.cn"}},
      {u"Abc.C", {u"Abc.com", u"Abc.cn", u"Abc.com.cn"}},
      {u"www.abc.c", {u"www.abc.com", u"www.abc.cn", u"www.abc.com.cn"}},
      {u"abc.com.c", {u"abc.com.cn"}},
      {u"abc@q", {u"abc@qq.com"}},
      {u"abc.", {}},  // a dot at the end
      {u".com", {}},  // a dot first
      {u"abc", {}},
      {u"", {}},
      {u"abc.com", {}},
      {std::u16string(126, u'a') + u".c", {}},  // 128 units
  };
  for (const auto& c : cases) {
    const Texts got = address_completions_for_text(c.text);
    // The row of 126 letters plus ".c" has exactly 128 units. Its listed result is not compared;
    // it must give the three completions of "c", and one more letter in front must give none.
    if (c.text.size() == 128) {
      EXPECT_EQ(got.size(), 3u);
      EXPECT_TRUE(address_completions_for_text(u"a" + c.text).empty());
      continue;
    }
    EXPECT_EQ(got, c.want) << u8(c.text) << " got " << show(got);
  }
}

TEST(AddressCompletions, MailDomainAfterCommittedAtSign) {
  Texts ones;
  for (const auto& d : mail_provider_domains)
    if (d.front() == u'1') ones.emplace_back(d);
  struct {
    const char16_t* before;
    const char16_t* typed;
    Texts want;
  } const cases[] = {
      {u"name@", u"q", {u"qq.com"}},
      {u"name@", u"1", ones},
      {u"name@corp", u".c", {u".com", u".cn", u".com.cn"}},
      {u"name@fo", u"x", {u"xmail.com"}},
      {u"x@y@", u"qq", {u"qq.com"}},
      {u"name@", u"", {}},
      {u"name", u"q", {}},
      {u"name@", u"q@x", {}},
      {u"name@", u"q q", {}},
  };
  for (const auto& c : cases) {
    const Texts got = email_domain_completions(c.before, c.typed);
    EXPECT_EQ(got, c.want) << u8(c.before) << " + " << u8(c.typed) << " got " << show(got);
  }
}

// The backward walk ends at a space or a Chinese character, so text before the address is dropped.
// "中@" has no local-part character next to the at sign and gives nothing.
TEST(AddressCompletions, TrailingEmailPrefix) {
  struct {
    const char16_t* text;
    const char16_t* want;
  } const cases[] = {
      {u"联系 abc@", u"abc@"},
      {u"send to abc@qq.", u"abc@qq."},
      {u"我的a.b_c@", u"a.b_c@"},
      {u"x y@z.", u"y@z."},
      {u"a@b@c.", u"b@c."},
      {u"abc@qq", u""},  // a host without its closing dot
      {u"abc", u""},
      {u"@qq.", u""},
      {u"中@", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(trailing_email_prefix(c.text), c.want) << u8(c.text);
}

TEST(AddressCompletions, AtMostEightAreOffered) {
  // All 14 providers match an empty domain; only the first eight are offered.
  EXPECT_EQ(address_completions(u"me@").size(), 8u);
  std::vector<std::u16string> list;
  // The direct call skips the address test and the limit of eight. The three suffixes with an
  // inner dot are missing because nothing follows the dot yet.
  append_domain_suffix_completions(u"ab.", 0, list);
  EXPECT_EQ(list, (Texts{u"ab.com", u"ab.cn", u"ab.net", u"ab.org"}));
  list.clear();
  append_domain_suffix_completions(u"ab.c", 99, list);  // start past the end
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace kx
