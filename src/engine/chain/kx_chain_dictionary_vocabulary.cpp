/*
 * Sets up a run by splitting the lookup key once, then answers the solvers' questions from it:
 * length limits come from n, bounds from count, and membership from fixed tables. Tests that
 * depend on the script ask the run whether it is traditional, so one table serves both forms. Word
 * questions go through the cached exact lookup, with the item helpers deciding which results
 * count. Memo tables stay empty until reset_recursive_memo sizes them, so that call must come
 * before the recursive solver uses them.
 */
#include "engine/chain/kx_chain_dictionary_vocabulary.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/chain/kx_chain_context.h"
#include "engine/core/kx_engine_candidate_policies.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "common/kx_int_math.h"

namespace kx::dictionary_chain {
namespace {

// One row per syllable, holding the simplified and then the traditional form. A syllable has a
// single answer here: ba gives 把, so 吧 is known only to k_chain_function_chars. The array size
// must follow the rows, because a size that is too large leaves blank entries at the end.
constexpr std::array<TkxSyllableChar, 17> k_function_word_chars = {{
    {u"wo", u"我", u"我"},
    {u"ni", u"你", u"你"},
    {u"ta", u"他", u"他"},
    {u"he", u"和", u"和"},
    {u"qu", u"去", u"去"},
    {u"shi", u"是", u"是"},
    {u"yi", u"一", u"一"},
    {u"zai", u"在", u"在"},
    {u"ye", u"也", u"也"},
    {u"hui", u"会", u"會"},
    {u"de", u"的", u"的"},
    {u"dou", u"都", u"都"},
    {u"sha", u"啥", u"啥"},
    {u"mei", u"没", u"沒"},
    {u"le", u"了", u"了"},
    {u"wan", u"完", u"完"},
    {u"ba", u"把", u"把"},
}};

// A subset of both function character sets below, so a linking character also passes
// is_chain_function_char and is_chunk_function_char.
constexpr std::array<TkxVariantChar, 4> k_linking_chars = {{
    {u"是", u"是"},
    {u"的", u"的"},
    {u"把", u"把"},
    {u"会", u"會"},
}};

// Holds all 17 characters of k_function_word_chars plus 16 more, such as 不, 很 and 就, that no
// syllable maps to in that table.
constexpr std::array<TkxVariantChar, 33> k_chain_function_chars = {{
    {u"我", u"我"}, {u"你", u"你"}, {u"他", u"他"}, {u"和", u"和"}, {u"去", u"去"}, {u"是", u"是"}, {u"把", u"把"},
    {u"会", u"會"}, {u"不", u"不"}, {u"很", u"很"}, {u"更", u"更"}, {u"最", u"最"}, {u"太", u"太"}, {u"要", u"要"},
    {u"能", u"能"}, {u"可", u"可"}, {u"应", u"應"}, {u"将", u"將"}, {u"正", u"正"}, {u"又", u"又"}, {u"还", u"還"},
    {u"都", u"都"}, {u"就", u"就"}, {u"别", u"別"}, {u"也", u"也"}, {u"在", u"在"}, {u"没", u"沒"}, {u"啥", u"啥"},
    {u"的", u"的"}, {u"了", u"了"}, {u"一", u"一"}, {u"吧", u"吧"}, {u"完", u"完"},
}};

// A narrower set drawn from k_chain_function_chars: 了, 完, 啥 and the adverbs, for example, are left
// out.
constexpr std::array<TkxVariantChar, 14> k_chunk_function_chars = {{
    {u"我", u"我"},
    {u"你", u"你"},
    {u"他", u"他"},
    {u"是", u"是"},
    {u"的", u"的"},
    {u"把", u"把"},
    {u"会", u"會"},
    {u"没", u"沒"},
    {u"一", u"一"},
    {u"也", u"也"},
    {u"都", u"都"},
    {u"在", u"在"},
    {u"去", u"去"},
    {u"和", u"和"},
}};

// Code points, the same under both variants.
constexpr std::array<char32_t, 29> k_yi_measure_chars = {
    U'下', U'个', U'些', U'副', U'匹', U'双', U'只', U'台', U'回', U'天', U'对', U'幢', U'年', U'批', U'把',
    U'条', U'栋', U'根', U'桶', U'次', U'步', U'点', U'爿', U'片', U'瓶', U'盘', U'轮', U'遍', U'部',
};

constexpr std::array<TkxVariantChar, 14> k_time_words = {{
    {u"时间", u"時間"},
    {u"时候", u"時候"},
    {u"期间", u"期間"},
    {u"过程", u"過程"},
    {u"阶段", u"階段"},
    {u"时刻", u"時刻"},
    {u"瞬间", u"瞬間"},
    {u"早晨", u"早晨"},
    {u"夜晚", u"夜晚"},
    {u"上午", u"上午"},
    {u"下午", u"下午"},
    {u"中午", u"中午"},
    {u"年代", u"年代"},
    {u"时代", u"時代"},
}};

// Compares the whole text with the form of the run's own script only, so 會 fails in a simplified
// run and 会 in a traditional one. Nothing is trimmed, so a text with spaces around it does not
// match.
template <std::size_t N>
bool in_variant_set(const TkxDictionaryChainRun& run, const std::array<TkxVariantChar, N>& set,
                    const std::u16string& text) {
  const bool trad = run.traditional();
  for (const TkxVariantChar& c : set)
    if (text == variant_form(c, trad)) return true;
  return false;
}

}  // namespace

TkxDictionaryProvider* TkxDictionaryChainRun::provider() const { return sc.provider(); }

bool TkxDictionaryChainRun::traditional() const { return chain_traditional(sc); }

// Answering an empty string outside 0 .. count - 1 lets callers ask for a neighbouring syllable
// without checking the edges first.
std::u16string TkxDictionaryChainRun::syllable(std::int32_t i) const {
  if (i < 0 || i >= count) return {};
  return normalize_lookup_key(sc.syllables[static_cast<std::size_t>(i)].text);
}

// The run keeps a pointer to ctx, so the build context must outlive it. The two lengths have
// different sources and need not agree: count is the size of this split and bounds syllable
// indexes, while n is the build's own figure and picks the length limits.
TkxDictionaryChainRun make_dictionary_chain_run(TkxCandidateBuildContext& ctx) {
  TkxDictionaryChainRun run;
  run.ctx = &ctx;
  run.sc.build_context = &ctx;
  run.sc.candidates = nullptr;
  attach_chunk_chain_services(run.sc, ctx);
  run.sc.syllables = run.sc.reading().split_syllables(ctx.lookup_key, false);
  run.sc.syllable_count = static_cast<std::int32_t>(run.sc.syllables.size());
  run.count = run.sc.syllable_count;
  run.n = ctx.syllable_count;
  return run;
}

void reset_recursive_memo(TkxDictionaryChainRun& run) {
  // The extra slot makes the position after the last syllable, count itself, a valid index. Using
  // assign also wipes results left from an earlier solve.
  const std::size_t size = static_cast<std::size_t>(run.count) + 1;
  run.memo_visited.assign(size, false);
  run.memo_ok.assign(size, false);
  run.memo_text.assign(size, std::u16string());
  run.memo_path.assign(size, std::u16string());
  run.memo_score.assign(size, 0);
  run.memo_phrases.assign(size, 0);
}

std::int32_t clamp_score(std::int64_t v) { return saturate_int32(v); }

std::u16string dictionary_chain_span_key(const TkxDictionaryChainRun& run, std::int32_t start, std::int32_t count) {
  if (count <= 0) return {};
  return syllable_span_key(run.sc, start, count);
}

// Longer input gets shorter words, which keeps down the number of spans to look up: 9 syllables
// allow words of 5, 10 to 13 allow 4, and 14 or more allow 3.
std::int32_t chain_max_word_syllables(const TkxDictionaryChainRun& run) {
  if (run.n > 13) return 3;
  if (run.n < 10) return 5;
  return 4;
}

// Narrows with length in the same way: 7 syllables scan 12 items, 8 and 9 scan 10, and 10 or more
// scan 8.
std::int32_t chain_item_scan_limit(const TkxDictionaryChainRun& run) {
  if (run.n > 9) return 8;
  if (run.n < 8) return 12;
  return 10;
}

std::size_t chain_items_to_scan(const TkxDictionaryChainRun& run, const TkxCandidateList& items) {
  return std::min(items.size(), static_cast<std::size_t>(chain_item_scan_limit(run)));
}

// Tests the sound and not the chosen character, so 得 or 地 read as de counts as well as 的.
bool follows_de_or_zhi(const TkxDictionaryChainRun& run, std::int32_t position) {
  if (position <= 0) return false;
  const std::u16string s = run.syllable(position - 1);
  return s == u"de" || s == u"zhi";
}

std::int32_t time_word_after_de_bonus(const TkxDictionaryChainRun& run, const std::u16string& text,
                                      std::int32_t position) {
  return follows_de_or_zhi(run, position) && is_time_word(run, text) ? 4200 : 0;
}

bool multi_syllable_word_starts_at(TkxDictionaryChainRun& run, std::int32_t position) {
  if (position < 0 || position >= run.count) return false;
  // Keeps each span inside the syllables. At the last syllable the limit is 1, so the loop never
  // runs and the answer is false.
  const std::int32_t limit = std::min(chain_max_word_syllables(run), run.count - position);
  TkxCandidateList items;
  for (std::int32_t len = 2; len <= limit; ++len) {
    if (!lookup_exact_candidates_cached(*run.ctx, dictionary_chain_span_key(run, position, len), items)) continue;
    for (const TkxCandidate& item : items) {
      if (!is_complete_item(item)) continue;
      const std::u16string t = trim(item.text);
      // One character per syllable is required, so an entry such as a single character listed
      // under a two-syllable key does not count as a word. Weight plays no part.
      if (!t.empty() && char_count(run, t) == len) return true;
    }
  }
  return false;
}

// Pronouns stay on offer even where a longer word starts, and inputs under 4 syllables suppress
// nothing. Whether the character is a function word is left to the caller. The lookup comes last
// in the chain, so the cheap tests can spare it.
bool suppresses_function_single(TkxDictionaryChainRun& run, std::int32_t position, const std::u16string& character) {
  const std::u16string c = trim(character);
  return run.n >= 4 && !c.empty() && !is_pronoun_char(c) && multi_syllable_word_starts_at(run, position);
}

// A lookup item that covers only part of its key carries a comment, so a blank comment marks a
// full match.
bool is_complete_item(const TkxCandidate& item) { return trim_view(item.comment).empty(); }

bool is_usable_item(const TkxCandidate& item) { return is_dict_weight_usable(item.dict_weight, item.has_dict_weight); }

// Dereferences the run's long_search, so that pointer must be set before any item is tested.
bool is_runtime_item(const TkxDictionaryChainRun& run, const TkxCandidate& item) {
  return is_runtime_made_candidate(*run.sc.long_search, item);
}

std::int32_t chain_item_weight(const TkxCandidate& item) { return std::max(item.weight(), 0); }

std::int32_t char_count(const TkxDictionaryChainRun&, const std::u16string& text) { return count_text_units(text); }

std::vector<std::u16string> text_chars(const TkxDictionaryChainRun& run, const std::u16string& text) {
  return run.sc.reading().split_text_units(text);
}

// Splitting into text units first keeps a surrogate pair whole, where taking the last UTF-16 unit
// would return half a character.
std::u16string last_char(const TkxDictionaryChainRun& run, const std::u16string& text) {
  const std::vector<std::u16string> chars = text_chars(run, trim(text));
  return chars.empty() ? std::u16string() : chars.back();
}

std::u16string append_path_segment(const std::u16string& path, const std::u16string& segment) {
  return join_chain_paths(path, segment);
}

std::u16string dictionary_chain_first_segment(const std::u16string& path) {
  const std::u16string t = trim(path);
  const std::size_t at = t.find(kx_chain_path_separator);
  return at == std::u16string::npos ? t : t.substr(0, at);
}

std::u16string last_path_segment(const std::u16string& path) {
  const std::u16string t = trim(path);
  const std::size_t at = t.rfind(kx_chain_path_separator);
  // A path of one segment has no separator and is returned whole; otherwise the + 1 steps over the
  // separator itself.
  return at == std::u16string::npos ? t : t.substr(at + 1);
}

std::u16string first_text_char(const std::u16string& text) {
  const std::u16string t = trim(text);
  return t.empty() ? std::u16string() : t.substr(0, 1);
}

std::u16string last_text_units(const TkxDictionaryChainRun& run, const std::u16string& text, std::int32_t count) {
  const std::u16string t = trim(text);
  if (t.empty() || count <= 0) return {};
  const std::vector<std::u16string> chars = text_chars(run, t);
  // Capping at the text's length keeps the start index below from wrapping under zero. With 4
  // characters and a count of 2 the loop copies indexes 2 and 3; a count of 9 copies all 4.
  const std::size_t take = std::min(chars.size(), static_cast<std::size_t>(count));
  std::u16string out;
  for (std::size_t i = chars.size() - take; i < chars.size(); ++i) out += chars[i];
  return out;
}

bool is_direction_compound(const TkxDictionaryChainRun& run, const std::u16string& text) {
  return direction_compound_bonus(*run.ctx, text) > 0;
}

std::u16string function_word_char_for_syllable(const TkxDictionaryChainRun& run, const std::u16string& syllable) {
  return syllable_table_char(k_function_word_chars, normalize_lookup_key(syllable), run.traditional());
}

bool is_pronoun_syllable(const std::u16string& syllable) {
  const std::u16string s = normalize_lookup_key(syllable);
  return s == u"wo" || s == u"ni" || s == u"ta";
}

// These three characters are written alike in both scripts, which is why no run is needed.
bool is_pronoun_char(const std::u16string& text) { return text == u"我" || text == u"你" || text == u"他"; }

bool is_linking_char(const TkxDictionaryChainRun& run, const std::u16string& text) {
  return in_variant_set(run, k_linking_chars, text);
}

bool is_chain_function_char(const TkxDictionaryChainRun& run, const std::u16string& text) {
  return in_variant_set(run, k_chain_function_chars, text);
}

bool is_chunk_function_char(const TkxDictionaryChainRun& run, const std::u16string& text) {
  return in_variant_set(run, k_chunk_function_chars, text);
}

bool is_chain_place_suffix_char(const TkxDictionaryChainRun& run, const std::u16string& text) {
  return in_variant_set(run, kx_place_noun_chars, text);
}

// Accepts exactly one character, given as one unit or as a surrogate pair. A lone surrogate half
// gets through the size test but equals no table entry. No run is taken and the table has only one
// form, so 个 matches and 個 does not in either script.
bool is_yi_measure_char(const std::u16string& text) {
  char32_t code = 0;
  if (text.size() == 1) {
    code = text[0];
  } else if (is_surrogate_pair(text)) {
    code = code_point_of_pair(text[0], text[1]);
  } else {
    return false;
  }
  return std::find(k_yi_measure_chars.begin(), k_yi_measure_chars.end(), code) != k_yi_measure_chars.end();
}

bool is_time_word(const TkxDictionaryChainRun& run, const std::u16string& text) {
  return in_variant_set(run, k_time_words, text);
}

bool is_motion_syllable(const std::u16string& syllable) {
  const std::u16string s = normalize_lookup_key(syllable);
  return s == u"qu" || s == u"lai" || s == u"dao";
}

// These report the declared array sizes, so a row removed without lowering the size leaves the
// count unchanged.
std::size_t chain_function_char_count() { return k_chain_function_chars.size(); }
std::size_t chunk_function_char_count() { return k_chunk_function_chars.size(); }
std::size_t place_suffix_char_count() { return kx_place_noun_chars.size(); }
std::size_t yi_measure_char_count() { return k_yi_measure_chars.size(); }
std::size_t time_word_count() { return k_time_words.size(); }

}  // namespace kx::dictionary_chain
