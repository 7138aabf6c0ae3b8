#include "engine/core/kx_engine_state.h"
#include "engine/kit/kx_kit_exact_entries.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_rank_score.h"
#include "engine/kit/testing/kx_short_query_fixture.h"

namespace kx {
namespace {

using testing::texts;
using testing::TkxShortQueryFixture;

TEST(LookupPartialsSupport, KeyTests) {
  TkxShortQueryFixture fx;
  fx.exact(u"nihaoma", {rule_candidate(u"你好吗", 600)});
  fx.exact(u"haoma", {fake_candidate(u"好吗", 800)});
  fx.exact(u"nihao", {fake_candidate(u"你好", 900)});
  fx.provider->m_base_entries.insert(join_key({u"haoma", u"好吗"}));
  auto& ctx = fx.key(u"nihaoma");
  EXPECT_TRUE(has_exact_complete_entry(ctx));
  EXPECT_FALSE(has_strong_exact_complete_entry(ctx));  // 600 is below 700
  EXPECT_TRUE(has_strong_exact_suffix_word(ctx, 2));
  EXPECT_FALSE(has_strong_exact_suffix_word(ctx, 3));

  fx.provider->m_base_entries.insert(join_key({u"nihao", u"你好"}));
  EXPECT_TRUE(has_strong_exact_complete_entry(fx.key(u"nihao")));
  EXPECT_FALSE(has_exact_complete_entry(fx.key(u"nihaom")));  // not full pinyin

  struct Tail {
    std::u16string key;
    bool in_place;    // the last syllable takes a letter
    bool extendable;  // more than three syllables keep their count
    bool open;
  } tails[] = {
      {u"wohenha", true, false, true},
      {u"womenzoulu", true, true, true},
      {u"womenzoushang", false, false, false},
      {u"womenzoux", false, true, true},  // a bare initial ends the key
  };
  for (const Tail& t : tails) {
    auto& c = fx.key(t.key);
    c.has_initial_tail = key_has_initial_tail(c, t.key);
    EXPECT_EQ(last_syllable_extends_in_place(c, t.key), t.in_place) << u8(t.key);
    EXPECT_EQ(key_has_extendable_tail_cached(c, t.key, c.syllable_count), t.extendable) << u8(t.key);
    EXPECT_EQ(current_key_has_open_tail(c), t.open) << u8(t.key);
  }
}

TEST(LookupPartialsSupport, LastSyllableExtendsInPlace) {
  struct Case {
    std::u16string key;
    bool expected;
  } cases[] = {
      {u"wohenha", true},         // ha + n is han
      {u"xi", true},              // xi + a is xia
      {u"e", true},               // e + r is er
      {u"nihao", false},          // no letter grows hao into one syllable
      {u"womenzoushang", false},  // nor shang
      {u"nihaom", false},         // a bare initial tail is no full pinyin, though m + a is ma
      {u"nhaoji", false},         // nor an abbreviated head, though ji + a is jia
      {u"", false},
  };
  TkxShortQueryFixture fx;
  for (const Case& c : cases) EXPECT_EQ(last_syllable_extends_in_place(fx.key(c.key), c.key), c.expected) << u8(c.key);
}

TEST(LookupPartialsSupport, ExtendableTail) {
  struct Case {
    std::u16string key;
    std::int32_t count;
    bool expected;
  } cases[] = {
      {u"womenzoulu", 4, true},      // lu + o is luo
      {u"womenzoushang", 4, false},  // no letter keeps shang one syllable
      {u"wohenha", 3, false},        // han would keep three, but three is too few
      {u"womenzou", 4, true},        // the count asked, not the key's own: zou + a splits into four
      {u"womenzoulu", 5, true},      // lu + a splits into five
      {u"womenzoulu", 6, false},     // one letter never reaches six
      {u"", 4, false},
  };
  TkxShortQueryFixture fx;
  for (const Case& c : cases)
    EXPECT_EQ(key_has_extendable_tail_cached(fx.key(u"womenzoulu"), c.key, c.count), c.expected)
        << u8(c.key) << " " << c.count;

  // The answer for the last key and count asked stands for the lookup: the
  // same key in another letter case and the same count read it, another
  // key or count replaces it, and a new lookup forgets it.
  auto& ctx = fx.key(u"womenzoushang");
  ctx.memos.extendable_tail = {true, u"womenzoushang", 4, true};
  EXPECT_TRUE(key_has_extendable_tail_cached(ctx, u"WomenZouShang", 4));
  EXPECT_TRUE(key_has_extendable_tail_cached(ctx, u"womenzoushang", 5));  // shang + a
  EXPECT_FALSE(key_has_extendable_tail_cached(ctx, u"womenzoushang", 4));
  EXPECT_EQ(ctx.memos.extendable_tail.key, u"womenzoushang");
  EXPECT_EQ(ctx.memos.extendable_tail.count, 4);
  ctx.memos.extendable_tail = {true, u"womenzoushang", 4, true};
  reset_lookup(ctx, reset_state_for_lookup(fx.e()));
  EXPECT_FALSE(key_has_extendable_tail_cached(ctx, u"womenzoushang", 4));
  ctx.memos.extendable_tail = {true, u"", 4, true};  // an empty key is answered from the cache too
  EXPECT_TRUE(key_has_extendable_tail_cached(ctx, u"", 4));
}

TEST(LookupPartialsSupport, OpenTail) {
  struct Case {
    std::u16string key;
    bool initial_tail;  // the set-up's has_initial_tail
    bool expected;
  } cases[] = {
      {u"wohenha", false, true},         // ha + n is han
      {u"nihaoji", false, true},         // ji + a is jia
      {u"xi", false, true},              // one syllable that grows
      {u"wohenhan", false, false},       // han has three letters, though hang is one syllable
      {u"womenzoushang", false, false},  // six letters
      {u"womenzoux", true, true},        // an initial tail is open whatever the split
      {u"womenzoux", false, false},      // the set-up's flag decides: the key is no full pinyin
      {u"nhaoji", false, false},         // an abbreviated head is no full pinyin
      {u"", false, false},
  };
  TkxShortQueryFixture fx;
  for (const Case& c : cases) {
    auto& ctx = fx.key(c.key);
    ctx.has_initial_tail = c.initial_tail;
    EXPECT_EQ(current_key_has_open_tail(ctx), c.expected) << u8(c.key) << (c.initial_tail ? " (initial tail)" : "");
    EXPECT_TRUE(ctx.memos.open_tail.cached);
    EXPECT_EQ(ctx.memos.open_tail.open, c.expected) << u8(c.key);
  }

  // The first answer stands for the lookup; a new lookup asks again.
  auto& ctx = fx.key(u"womenzoushang");
  ctx.memos.open_tail = {true, true};
  EXPECT_TRUE(current_key_has_open_tail(ctx));
  ctx.memos.open_tail = {true, false};
  ctx.has_initial_tail = true;
  EXPECT_FALSE(current_key_has_open_tail(ctx));
  reset_lookup(ctx, reset_state_for_lookup(fx.e()));
  EXPECT_TRUE(current_key_has_open_tail(ctx));
}

TEST(LookupPartialsSupport, StrongExactCompleteEntry) {
  enum Held { none, base, user };
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate entry;
    Held held;
    bool expected;
  };
  TkxCandidate weak_score_strong_weight = rule_candidate(u"你好", 100);
  weak_score_strong_weight.has_dict_weight = true;
  weak_score_strong_weight.dict_weight = 700;
  TkxCandidate user_word = rule_candidate(u"你好", 900);
  user_word.source = cs_user;
  const Case cases[] = {
      {"a base entry of 700", u"nihao", rule_candidate(u"你好", 700), base, true},
      {"a base entry of 699", u"nihao", rule_candidate(u"你好", 699), base, false},
      {"the dictionary weight lifts a low score", u"nihao", weak_score_strong_weight, base, true},
      {"a user entry", u"nihao", rule_candidate(u"你好", 900), user, true},
      {"a user-sourced row neither dictionary holds", u"nihao", user_word, none, false},
      {"a row neither dictionary holds", u"nihao", rule_candidate(u"你好", 900), none, false},
      {"a partial", u"nihao", rule_candidate(u"你", 900, u"hao"), base, false},
      {"the wrong length", u"nihao", rule_candidate(u"你好吗", 900), base, false},
      {"a key that is not full pinyin", u"nihaom", rule_candidate(u"你好吗", 900), base, true},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    fx.exact(c.key, {c.entry});
    const std::u16string entry = join_key({c.key, trim(c.entry.text)});
    if (c.held == base) fx.provider->m_base_entries.insert(entry);
    if (c.held == user) fx.provider->m_user_entries.insert(entry);
    EXPECT_EQ(has_strong_exact_complete_entry(fx.key(c.key)), c.expected) << c.note;
  }
}

TEST(LookupPartialsSupport, StrongExactSuffixWord) {
  enum Held { none, base, user };
  enum Readings { no_readings, weak_readings, strong_readings };
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t n;
    TkxCandidate entry;  // the one exact row of the tail key haoma
    Held held;
    Readings readings;  // how 好 and 吗 read as single characters
    bool expected;
  };
  TkxCandidate user_row = rule_candidate(u"好吗", 900);
  user_row.source = cs_user;
  TkxCandidate weak_score_strong_weight = rule_candidate(u"好吗", 100);
  weak_score_strong_weight.has_dict_weight = true;
  weak_score_strong_weight.dict_weight = 700;
  const Case cases[] = {
      {"a base word of 700", u"nihaoma", 2, rule_candidate(u"好吗", 700), base, strong_readings, true},
      {"a base word of 699", u"nihaoma", 2, rule_candidate(u"好吗", 699), base, strong_readings, false},
      {"the dictionary weight lifts a low score", u"nihaoma", 2, weak_score_strong_weight, base, weak_readings, true},
      {"a user word", u"nihaoma", 2, rule_candidate(u"好吗", 900), user, strong_readings, true},
      {"a user-sourced row neither dictionary holds", u"nihaoma", 2, user_row, none, strong_readings, false},
      {"a row neither dictionary holds", u"nihaoma", 2, fake_candidate(u"好吗", 900), none, strong_readings, false},
      {"spelled from weak single readings: composed", u"nihaoma", 2, rule_candidate(u"好吗", 900), base, weak_readings,
       false},
      {"a user word spelled from weak readings: composed", u"nihaoma", 2, user_row, user, weak_readings, false},
      {"a weighted word is never composed", u"nihaoma", 2, fake_candidate(u"好吗", 900), base, weak_readings, true},
      {"a partial", u"nihaoma", 2, fake_candidate(u"好", 900, u"ma"), base, strong_readings, false},
      {"the wrong length", u"nihaoma", 2, fake_candidate(u"好吗呀", 900), base, strong_readings, false},
      {"the tail is the whole key", u"haoma", 2, fake_candidate(u"好吗", 900), base, strong_readings, true},
      {"more syllables than the key has", u"haoma", 3, fake_candidate(u"好吗", 900), base, strong_readings, false},
      {"one syllable is no tail word", u"nihaoma", 1, fake_candidate(u"好吗", 900), base, strong_readings, false},
      {"a key that is not full pinyin", u"nihaomx", 2, fake_candidate(u"好吗", 900), base, strong_readings, false},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    fx.exact(u"haoma", {c.entry});
    fx.exact(u"ma", {fake_candidate(u"吗", 900)});  // a strong one-syllable word
    fx.provider->m_base_entries.insert(join_key({u"ma", u"吗"}));
    const std::u16string entry = join_key({u"haoma", trim(c.entry.text)});
    if (c.held == base) fx.provider->m_base_entries.insert(entry);
    if (c.held == user) fx.provider->m_user_entries.insert(entry);
    if (c.readings != no_readings) {
      fx.provider->m_char_readings.insert(join_key({u"hao", u"好"}));
      fx.provider->m_char_readings.insert(join_key({u"ma", u"吗"}));
    }
    if (c.readings == strong_readings) {
      fx.lookup(u"hao", {fake_candidate(u"好", 500)});
      fx.lookup(u"ma", {fake_candidate(u"吗", 500)});
    }
    EXPECT_EQ(has_strong_exact_suffix_word(fx.key(c.key), c.n), c.expected) << c.note;
  }
}

TEST(LookupPartialsSupport, DirectionCompoundBonus) {
  struct Case {
    const char16_t* text;
    bool traditional;  // the dictionary variant
    std::int32_t bonus;
  } cases[] = {
      {u"上面", false, 180}, {u" 东边 ", false, 180}, {u"右侧", false, 180}, {u"北部", false, 180},
      {u"上去", false, 0},   {u"上面的", false, 0},   {u"上", false, 0},     {u"", false, 0},
      {u"中间", false, 0},   {u"内部", false, 0},     {u"旁边", false, 0},   {u"前头", false, 0},
      {u"東邊", false, 0},   {u"東邊", true, 180},    {u"後面", true, 180},  {u"裡側", true, 180},
      {u"上面", true, 180},  {u"东边", true, 0},      {u"后面", true, 0},    {u"里边", true, 0},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx(false, c.traditional);
    EXPECT_EQ(direction_compound_bonus(fx.key(u"shangmian"), c.text), c.bonus)
        << u8(c.text) << (c.traditional ? " (traditional)" : "");
  }
}

}  // namespace
}  // namespace kx
