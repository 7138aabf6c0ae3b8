/*
 * Answers which character a syllable or word may use as a function word, and turns the answers
 * into scores for chunk chains. Syllable lookups normalise the key and scan a table for it; text
 * lookups compare the text with the set entries in the configured script. The scoring functions
 * build on these two kinds of lookup. Apart from the memo that the particle tail check keeps in
 * the search context, nothing is stored between calls. Signs differ: single_function_char_penalty
 * returns a positive amount, while de_di_edge_penalty returns a negative one.
 */
#include "engine/chain/kx_chain_function_words.h"

#include <array>
#include <string_view>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_syllable_char.h"

namespace kx {
namespace {

// An entry with an empty second form is written alike in both scripts: in traditional 东 becomes 東,
// but 面 stays 面.
std::u16string_view pick(const TkxChunkChainSearchContext& sc, const TkxVariantChar& c) {
  return variant_form(c, chain_traditional(sc));
}

// Lookups stop at the first row with a matching key, so a second row for the same syllable would
// never be read. The flag matters only to single_function_char_penalty. The table length is
// written out: if it exceeds the rows given, the remainder are empty rows that an empty key would
// match.
struct TkxChunkFunctionChar {
  std::u16string_view key;
  TkxVariantChar ch;
  bool penalised;
};

// The syllable's character as a chunk of its own; the flag marks the
// characters whose one-character chunk is penalised.
constexpr std::array<TkxChunkFunctionChar, 35> kx_chunk_function_chars = {{
    {u"dan", {u"但", u""}, false},    {u"sui", {u"虽", u"雖"}, false}, {u"er", {u"而", u""}, true},
    {u"yi", {u"一", u""}, true},      {u"wo", {u"我", u""}, false},    {u"ni", {u"你", u""}, false},
    {u"ta", {u"他", u""}, false},     {u"he", {u"和", u""}, true},     {u"qu", {u"去", u""}, false},
    {u"shi", {u"是", u""}, true},     {u"ye", {u"也", u""}, true},     {u"yu", {u"于", u"於"}, true},
    {u"hui", {u"会", u"會"}, true},   {u"ba", {u"吧", u""}, true},     {u"de", {u"的", u""}, true},
    {u"ci", {u"次", u""}, false},     {u"zai", {u"在", u""}, true},    {u"zhe", {u"这", u"這"}, true},
    {u"que", {u"却", u"卻"}, true},   {u"bing", {u"并", u"並"}, true}, {u"qie", {u"且", u""}, true},
    {u"jiang", {u"将", u"將"}, true}, {u"rang", {u"让", u"讓"}, true}, {u"gei", {u"给", u"給"}, false},
    {u"dui", {u"对", u"對"}, true},   {u"dao", {u"到", u""}, true},    {u"cong", {u"从", u"從"}, true},
    {u"you", {u"由", u""}, true},     {u"deng", {u"等", u""}, false},  {u"hai", {u"还", u"還"}, false},
    {u"suo", {u"所", u""}, false},    {u"wei", {u"为", u"為"}, false}, {u"mai", {u"买", u"買"}, false},
    {u"le", {u"了", u""}, false},     {u"liao", {u"了", u""}, true},
}};

// Kept apart from the chunk table because a syllable can lead to different characters: ba is 吧 as
// a chunk but 把 as a head, and you is 由 or 有. A change to one table does not carry over to the
// other.
struct TkxHeadChar {
  std::u16string_view key;
  TkxVariantChar ch;
};

// The syllable's character heading a composition.
constexpr std::array<TkxHeadChar, 43> kx_chunk_head_function_chars = {{
    {u"bu", {u"不", u""}},     {u"zai", {u"在", u""}},     {u"gao", {u"高", u""}},    {u"hen", {u"很", u""}},
    {u"geng", {u"更", u""}},   {u"zui", {u"最", u""}},     {u"tai", {u"太", u""}},    {u"yao", {u"要", u""}},
    {u"neng", {u"能", u""}},   {u"ke", {u"可", u""}},      {u"hui", {u"会", u"會"}},  {u"ying", {u"应", u"應"}},
    {u"yi", {u"一", u""}},     {u"jiang", {u"将", u"將"}}, {u"zheng", {u"正", u""}},  {u"you", {u"有", u""}},
    {u"dan", {u"但", u""}},    {u"er", {u"而", u""}},      {u"ye", {u"也", u""}},     {u"hai", {u"还", u"還"}},
    {u"dou", {u"都", u""}},    {u"jiu", {u"就", u""}},     {u"bie", {u"别", u"別"}},  {u"fei", {u"非", u""}},
    {u"mei", {u"没", u"沒"}},  {u"wu", {u"无", u"無"}},    {u"dui", {u"对", u"對"}},  {u"dao", {u"到", u""}},
    {u"cong", {u"从", u"從"}}, {u"he", {u"和", u""}},      {u"yu", {u"于", u"於"}},   {u"ba", {u"把", u""}},
    {u"bei", {u"被", u""}},    {u"gei", {u"给", u"給"}},   {u"rang", {u"让", u"讓"}}, {u"de", {u"的", u""}},
    {u"suo", {u"所", u""}},    {u"shi", {u"是", u""}},     {u"zhi", {u"只", u""}},    {u"cai", {u"才", u""}},
    {u"xiang", {u"像", u""}},  {u"bing", {u"并", u"並"}},  {u"qie", {u"且", u""}},
}};

// Characters that stand as a one-character chunk before a word.
constexpr std::array<TkxVariantChar, 49> kx_standalone_function_chars = {{
    {u"不", u""},   {u"再", u""},   {u"高", u""},   {u"很", u""},   {u"更", u""},   {u"最", u""},   {u"太", u""},
    {u"要", u""},   {u"能", u""},   {u"没", u"沒"}, {u"无", u"無"}, {u"非", u""},   {u"可", u""},   {u"会", u"會"},
    {u"应", u"應"}, {u"将", u"將"}, {u"未", u""},   {u"已", u""},   {u"正", u""},   {u"又", u""},   {u"也", u""},
    {u"还", u"還"}, {u"都", u""},   {u"就", u""},   {u"别", u"別"}, {u"有", u""},   {u"对", u"對"}, {u"到", u""},
    {u"从", u"從"}, {u"和", u""},   {u"与", u"與"}, {u"于", u"於"}, {u"把", u""},   {u"被", u""},   {u"给", u"給"},
    {u"让", u"讓"}, {u"先", u""},   {u"而", u""},   {u"在", u""},   {u"的", u""},   {u"地", u""},   {u"得", u""},
    {u"所", u""},   {u"是", u""},   {u"只", u""},   {u"才", u""},   {u"并", u"並"}, {u"且", u""},   {u"为", u"為"},
}};

// Heads whose composition earns the detachable bonus.
constexpr std::array<TkxVariantChar, 39> kx_detachable_function_chars = {{
    {u"不", u""},   {u"再", u""},   {u"高", u""},   {u"很", u""},   {u"更", u""}, {u"最", u""}, {u"太", u""},
    {u"要", u""},   {u"能", u""},   {u"没", u"沒"}, {u"无", u"無"}, {u"非", u""}, {u"可", u""}, {u"会", u"會"},
    {u"应", u"應"}, {u"将", u"將"}, {u"未", u""},   {u"已", u""},   {u"正", u""}, {u"又", u""}, {u"也", u""},
    {u"还", u"還"}, {u"都", u""},   {u"就", u""},   {u"别", u"別"}, {u"有", u""}, {u"在", u""}, {u"所", u""},
    {u"对", u"對"}, {u"从", u"從"}, {u"于", u"於"}, {u"与", u"與"}, {u"和", u""}, {u"把", u""}, {u"被", u""},
    {u"给", u"給"}, {u"让", u"讓"}, {u"而", u""},   {u"的", u""},
}};

// First characters of the three-character words that earn the triple bonus.
constexpr std::array<TkxVariantChar, 43> kx_triple_head_chars = {{
    {u"不", u""}, {u"再", u""},   {u"高", u""},   {u"很", u""},   {u"更", u""},   {u"最", u""},   {u"太", u""},
    {u"要", u""}, {u"能", u""},   {u"可", u""},   {u"会", u"會"}, {u"应", u"應"}, {u"已", u""},   {u"将", u"將"},
    {u"正", u""}, {u"又", u""},   {u"也", u""},   {u"还", u"還"}, {u"都", u""},   {u"就", u""},   {u"别", u"別"},
    {u"非", u""}, {u"没", u"沒"}, {u"无", u"無"}, {u"未", u""},   {u"但", u""},   {u"而", u""},   {u"有", u""},
    {u"在", u""}, {u"对", u"對"}, {u"到", u""},   {u"从", u"從"}, {u"和", u""},   {u"与", u"與"}, {u"于", u"於"},
    {u"把", u""}, {u"被", u""},   {u"给", u"給"}, {u"让", u"讓"}, {u"的", u""},   {u"所", u""},   {u"是", u""},
    {u"一", u""},
}};

// These words are matched whole because their first characters, 附, 对, 旁 and 周, are not in the
// direction list. Adding those there instead would also admit their pairs with the other side
// characters.
constexpr std::array<TkxVariantChar, 4> kx_locality_whole_words = {{
    {u"附近", u""},
    {u"对面", u"對面"},
    {u"旁边", u"旁邊"},
    {u"周边", u"周邊"},
}};
// Combined freely with the side characters, so 13 directions and 7 sides accept 91 words. A new
// character on either list adds a whole row of words, not just one.
constexpr std::array<TkxVariantChar, 13> kx_locality_direction_chars = {{
    {u"北", u""},
    {u"南", u""},
    {u"东", u"東"},
    {u"西", u""},
    {u"前", u""},
    {u"后", u"後"},
    {u"上", u""},
    {u"下", u""},
    {u"里", u"裡"},
    {u"内", u"內"},
    {u"外", u""},
    {u"左", u""},
    {u"右", u""},
}};
// Accepted only in second place: 东面 is a locality word and 面东 is not.
constexpr std::array<TkxVariantChar, 7> kx_locality_side_chars = {{
    {u"面", u""},
    {u"边", u"邊"},
    {u"侧", u"側"},
    {u"方", u""},
    {u"部", u""},
    {u"端", u""},
    {u"头", u"頭"},
}};

// The text must equal a whole entry, so 不不 does not match 不. Nothing is trimmed or normalised
// here; callers pass the text in the form they want compared.
template <std::size_t N>
bool in_set(const TkxChunkChainSearchContext& sc, const std::array<TkxVariantChar, N>& set, std::u16string_view text) {
  // Also keeps empty text from matching an entry that has no characters.
  if (text.empty()) return false;
  const bool traditional = chain_traditional(sc);
  for (const TkxVariantChar& c : set)
    if (variant_form(c, traditional) == text) return true;
  return false;
}

}  // namespace

// Normalising first lets Zhe find the zhe row. The penalised flag is ignored here, and a syllable
// without a row, such as bei, gives an empty string.
std::u16string function_char_of_syllable(const TkxChunkChainSearchContext& sc, const std::u16string& syllable_text) {
  const std::u16string key = normalize_lookup_key(syllable_text);
  for (const TkxChunkFunctionChar& row : kx_chunk_function_chars)
    if (row.key == key) return std::u16string(pick(sc, row.ch));
  return {};
}

bool head_function_char_of_syllable(const TkxChunkChainSearchContext& sc, const std::u16string& syllable_text,
                                    std::u16string& ch) {
  // Cleared before the lookup so that a caller reusing the string never sees an earlier result.
  // For the same reason ch must not be the same object as syllable_text, which would be emptied
  // before it is read.
  ch.clear();
  const std::u16string key = normalize_lookup_key(syllable_text);
  for (const TkxHeadChar& row : kx_chunk_head_function_chars)
    if (row.key == key) {
      ch = std::u16string(pick(sc, row.ch));
      return true;
    }
  return false;
}

bool is_standalone_function_char(const TkxChunkChainSearchContext& sc, const std::u16string& text) {
  return in_set(sc, kx_standalone_function_chars, text);
}

// Each character of this set is also in the standalone set. That one has ten more: 到, 先, 地, 得, 是,
// 只, 才, 并, 且 and 为.
bool is_detachable_function_char(const TkxChunkChainSearchContext& sc, const std::u16string& text) {
  return in_set(sc, kx_detachable_function_chars, text);
}

// Decides in two stages: the key's last syllable is classed as de, le or other, then the last
// character of the text is held against the spellings allowed for that class. Only the class is
// remembered, since text and weight may change from call to call with the same key.
bool is_weak_particle_tail_word(const TkxChunkChainSearchContext& sc, const std::u16string& key,
                                const std::u16string& text, std::int32_t weight) {
  const TkxKeyReading& reading = sc.reading();
  // The key's parse is the same for the whole search: its last syllable is
  // read once a key.
  auto [memo, fresh] = sc.particle_tail_keys.try_emplace(key, kx_tail_syllable_other);
  // The memo already holds the "other" class at this point. A key that does not parse, or that
  // ends in another syllable, keeps it and is not parsed again.
  if (fresh) {
    const TkxPinyinParseResult& syllables = reading.cached_syllables(key, false);
    if (!syllables.empty()) {
      const std::u16string last = normalize_lookup_key(syllables.back().text);
      if (last == u"de") memo->second = kx_tail_syllable_de;
      if (last == u"le") memo->second = kx_tail_syllable_le;
    }
  }
  if (memo->second == kx_tail_syllable_other) return false;
  const std::u16string ch = last_text_unit(text);
  // A weight of 900 or more excuses an unusual spelling: for haode, 号德 is weak at 899 but not at
  // 900.
  if (memo->second == kx_tail_syllable_de) return ch != u"的" && ch != u"地" && ch != u"得" && weight < 900;
  // Besides 了 the character of 快乐 is accepted, in the configured script only. In traditional, 快乐
  // at weight 100 is therefore weak while 快樂 is not.
  return ch != u"了" && ch != (chain_traditional(sc) ? u"樂" : u"乐") && weight < 900;
}

// The key decides as much as the character: 了 costs 4096 under liao and nothing under le, whose
// row is not flagged. A character other than the row's, such as 把 under ba, costs nothing either.
std::int32_t single_function_char_penalty(const TkxChunkChainSearchContext& sc, const std::u16string& key,
                                          const std::u16string& ch) {
  if (count_text_units(ch) != 1) return 0;
  const std::u16string k = normalize_lookup_key(key);
  if (k.empty()) return 0;
  for (const TkxChunkFunctionChar& row : kx_chunk_function_chars)
    if (row.key == k) return row.penalised && ch == pick(sc, row.ch) ? 4096 : 0;
  return 0;
}

std::int32_t function_head_triple_bonus(const TkxChunkChainSearchContext& sc, std::int32_t n,
                                        const std::u16string& text) {
  // n is the caller's syllable count and is checked separately from the text's length below. 一下子了
  // with n = 3 passes here and is then refused for having four characters.
  if (n != 3 || text.empty()) return 0;
  const TkxStringArray units = sc.reading().split_text_units(trim(text));
  if (units.size() != 3) return 0;
  // Only the first character counts, so 不好意 earns the bonus without being a known word.
  return in_set(sc, kx_triple_head_chars, units[0]) ? 7200 : 0;
}

std::int32_t de_di_edge_penalty(const TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t n,
                                const std::u16string& text) {
  if (n <= 0 || text.empty()) return 0;
  const TkxStringArray units = sc.reading().split_text_units(trim(text));
  // Characters are matched to syllables by position, which holds only when there is one for each
  // syllable.
  if (static_cast<std::int32_t>(units.size()) != n) return 0;
  // Must come before the syllables are indexed. start + n may equal the syllable count, for a span
  // that reaches the end of the key.
  if (start < 0 || start + n > static_cast<std::int32_t>(sc.syllables.size())) return 0;
  std::int32_t p = 0;
  if (normalize_lookup_key(sc.syllables[start].text) == u"de" && units.front() == u"地") p -= 16000;
  // Requiring n > 1 keeps a one-character span from being charged twice for the same 地. Over de
  // kuai de, 地快地 gives -32000 and 的快地 gives -16000; a 地 inside the span is not looked at.
  if (n > 1 && normalize_lookup_key(sc.syllables[start + n - 1].text) == u"de" && units.back() == u"地") p -= 16000;
  return p;
}

bool is_locality_word(const TkxChunkChainSearchContext& sc, const std::u16string& text) {
  // The two characters of the trimmed text read in place (a surrogate pair
  // is one character), as split_text_units would cut them.
  const std::u16string_view t = trim_view(text);
  const auto unit_end = [&t](std::size_t i) { return i + char_units_at(t, i); };
  if (t.empty()) return false;
  // Index where the second character starts, which is 2 rather than 1 when the first is a
  // surrogate pair.
  const std::size_t second = unit_end(0);
  // The size test runs first, so a one-character text is never read past its end. The second test
  // demands exactly two characters: for 东部门 the second one ends at 2 while the size is 3.
  if (second >= t.size() || unit_end(second) != t.size()) return false;
  if (in_set(sc, kx_locality_whole_words, t)) return true;
  return in_set(sc, kx_locality_direction_chars, t.substr(0, second)) &&
         in_set(sc, kx_locality_side_chars, t.substr(second));
}

std::int32_t locality_word_bonus(const TkxChunkChainSearchContext& sc, const std::u16string& text) {
  return is_locality_word(sc, text) ? 3600 : 0;
}

// The left text only has to be two characters long; what it says is not examined. The result does
// not include the 3600 of locality_word_bonus.
std::int32_t locality_word_pair_bonus(const TkxChunkChainSearchContext& sc, const std::u16string& left_text,
                                      const std::u16string& right_text) {
  // Counts characters after trimming, so blanks do not help a short text and a single surrogate
  // pair still counts as one.
  if (count_text_units(trim_view(left_text)) < 2) return 0;
  return is_locality_word(sc, right_text) ? 7200 : 0;
}

}  // namespace kx
