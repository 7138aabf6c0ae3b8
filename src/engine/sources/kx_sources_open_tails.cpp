/*
 * Supplies late additions to a lookup's candidate list. Completions are seeded only when the list
 * lacks a complete entry of the key's length; attempts run from the full key to shorter forms, and
 * the first that takes any word ends the search. The erhua builder composes a phrase from separate
 * character lookups. The last two functions keep the pattern status and debug note held by the
 * context in line with a changed list.
 */
#include "engine/sources/kx_sources_open_tails.h"

#include <algorithm>

#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// Looks at the raw comment, so even one made of blanks marks the entry as partial.
bool is_partial(const TkxCandidate& c) { return !c.comment.empty(); }

// A taken entry without a weight of its own keeps its lookup score as one.
TkxCandidate take_with_bonus(const TkxCandidate& c, std::int32_t bonus) {
  TkxCandidate taken = c;
  if (taken.source != cs_user && !taken.has_dict_weight) {
    taken.has_dict_weight = true;
    // The weight is taken before the bonus: a score of 500 with bonus 780 gives weight 500 and
    // score 1280.
    taken.dict_weight = c.score;
  }
  taken.score = c.score + bonus;
  return taken;
}

bool merge_taken(TkxCandidateBuildContext& ctx, TkxCandidateList& list, TkxCandidateList& taken) {
  if (taken.empty()) return false;
  for (TkxCandidate& c : taken) c.comment.clear();
  sort_candidates_lightweight(ctx, taken);
  // Sorting has to come first, so that the cut to six keeps the best entries.
  if (taken.size() > 6) taken.resize(6);
  list = merge_candidate_lists(lookup_mode(ctx), list, taken, 0);
  return true;
}

// Combines two lookups of one key: exact words of exactly n characters with the larger bonus, and
// prefix words of 2 to n + 1 characters with the smaller one. Both go through a single sort and
// share the limit of six.
bool merge_exact_and_prefix_completions(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const std::u16string& k,
                                        std::int32_t n) {
  TkxCandidateList taken;
  TkxCandidateList exact;
  const bool exact_found = lookup_exact_candidates_cached(ctx, k, exact);
  // For a full pinyin key the exact words are not taken here, yet they still keep the same texts
  // out of the prefix part below.
  if (exact_found && !key_reading(ctx).is_full_pinyin_key(k)) {
    for (const TkxCandidate& c : exact) {
      const std::u16string t = trim(c.text);
      if (!is_partial(c) && !t.empty() && count_code_points(t) == n) taken.push_back(take_with_bonus(c, 1300));
    }
  }
  TkxCandidateList prefix;
  if (lookup_prefix_candidates_cached(ctx, k, prefix)) {
    for (const TkxCandidate& c : prefix) {
      const std::u16string t = trim(c.text);
      if (is_partial(c) || t.empty()) continue;
      const std::int32_t count = count_code_points(t);
      // One character beyond the syllable count is allowed, so three syllables accept words of 2
      // to 4 characters.
      if (count < 2 || count > n + 1) continue;
      if (exact_found && std::any_of(exact.begin(), exact.end(), [&](const TkxCandidate& x) {
            return !is_partial(x) && same_text_ascii_ci(trim_view(x.text), t);
          }))
        continue;
      taken.push_back(take_with_bonus(c, 780));
    }
  }
  return merge_taken(ctx, list, taken);
}

// Looser than the exact part above: it accepts full pinyin keys and words shorter than n, but none
// longer than n.
bool merge_exact_completions(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const std::u16string& k,
                             std::int32_t n) {
  TkxCandidateList exact;
  if (!lookup_exact_candidates_cached(ctx, k, exact)) return false;
  TkxCandidateList taken;
  for (const TkxCandidate& c : exact) {
    const std::u16string t = trim(c.text);
    if (is_partial(c) || t.empty()) continue;
    const std::int32_t count = count_code_points(t);
    if (count >= 2 && count <= n) taken.push_back(take_with_bonus(c, 780));
  }
  return merge_taken(ctx, list, taken);
}

// The three arrays run in parallel, one slot per character. Only the first count slots are filled,
// so loops must stop at count.
struct TkxErhuaKey {
  std::u16string_view key;
  std::u16string_view syllables[3];
  std::u16string_view simplified[3];
  std::u16string_view traditional[3];
  std::size_t count;
};

// Abbreviated and full spellings, such as qner and qunaer, lead to the same phrase. A new row must
// set count to its number of characters, at most three.
constexpr TkxErhuaKey kErhuaKeys[] = {
    {u"ner", {u"na", u"er"}, {u"哪", u"儿"}, {u"哪", u"兒"}, 2},
    {u"naer", {u"na", u"er"}, {u"哪", u"儿"}, {u"哪", u"兒"}, 2},
    {u"qner", {u"qu", u"na", u"er"}, {u"去", u"哪", u"儿"}, {u"去", u"哪", u"兒"}, 3},
    {u"qunaer", {u"qu", u"na", u"er"}, {u"去", u"哪", u"儿"}, {u"去", u"哪", u"兒"}, 3},
    {u"nli", {u"na", u"li"}, {u"哪", u"里"}, {u"哪", u"裡"}, 2},
    {u"qnli", {u"qu", u"na", u"li"}, {u"去", u"哪", u"里"}, {u"去", u"哪", u"裡"}, 3},
};

}  // namespace

bool seed_open_tail_completions(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const std::u16string& key) {
  if (!ctx.provider() || key.empty()) return false;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(key, false);
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  if (n < 3 || syllables.back().text.empty()) return false;

  // Three syllables always qualify. From four on, some letter a to z must fit behind the key
  // without raising the syllable count, which shows that the last syllable can still grow.
  bool extendable = n < 4;
  for (char16_t letter = u'a'; letter <= u'z' && !extendable; ++letter)
    extendable = key_reading(ctx).count_key_syllables(key + letter, false) == n;
  if (!extendable) return false;
  // One complete entry with n text units is enough to make seeding unnecessary.
  if (std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
        return !is_partial(c) && key_reading(ctx).count_text_units(trim(c.text)) == n;
      }))
    return false;

  if (merge_exact_and_prefix_completions(ctx, list, key, n)) return true;
  // The looser and shortened attempts below are reserved for keys of five or more syllables.
  if (n <= 4) return false;
  if (merge_exact_completions(ctx, list, key, n)) return true;

  const std::u16string k1 = key.substr(0, key.size() - 1);
  // Dropping a letter may remove a whole syllable; the shorter key counts only if it still has n.
  if (key_reading(ctx).count_key_syllables(k1, false) == n && merge_exact_completions(ctx, list, k1, n)) return true;

  const std::size_t letters = syllables.back().text.size();
  if (letters >= 2 && key.size() > letters - 1) {
    // Leaves just the first letter of the last syllable: a tail of four letters loses three. With
    // a two-letter tail this equals k1, which the next check skips.
    const std::u16string k2 = key.substr(0, key.size() - (letters - 1));
    if (k2 != k1 && key_reading(ctx).count_key_syllables(k2, false) == n)
      return merge_exact_completions(ctx, list, k2, n);
  }
  return false;
}

// The candidate is reset first, so a false return leaves a default one. All characters of the
// phrase must be found; a single missing one abandons it.
bool build_erhua_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& candidate) {
  candidate = TkxCandidate();
  if (!ctx.provider()) return false;
  const std::u16string key = ascii_lower(trim_view(ctx.lookup_key));
  const auto entry =
      std::find_if(std::begin(kErhuaKeys), std::end(kErhuaKeys), [&](const TkxErhuaKey& k) { return k.key == key; });
  if (entry == std::end(kErhuaKeys)) return false;
  const bool traditional = lookup_mode(ctx).traditional_script();

  std::u16string text;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < entry->count; ++i) {
    const std::u16string character(traditional ? entry->traditional[i] : entry->simplified[i]);
    TkxCandidateList found;
    lookup_candidates_cached(ctx, std::u16string(entry->syllables[i]), found);
    bool have = false;
    std::int64_t best = 0;
    for (const TkxCandidate& c : found) {
      if (c.text != character) continue;
      // A user entry gains 1000 in the comparison: 200 from the user beats 1100 from elsewhere.
      // The wider type keeps the addition from overflowing.
      const std::int64_t value = static_cast<std::int64_t>(c.score) + (c.source == cs_user ? 1000 : 0);
      // The flag, rather than a starting value of 0, lets an entry with a negative score be
      // chosen.
      if (!have || value > best) {
        best = value;
        have = true;
      }
    }
    if (!have) return false;
    text += character;
    sum += best;
  }
  const std::int64_t m = static_cast<std::int64_t>(entry->count);
  candidate.text = text;
  candidate.source = cs_rule;
  candidate.has_dict_weight = true;
  // Two characters worth 900 and 700 give 2 x 1600 + 80 + 560 = 3840 here and an average weight of
  // 800 below. Both are clamped to 32 bits.
  candidate.score = saturate_int32(2 * sum + 40 * m + 560);
  candidate.dict_weight = saturate_int32(sum / m);
  return true;
}

// Flags on the context and texts in the long search describe the same pattern, so they are cleared
// together.
void clear_runtime_pattern_state(TkxCandidateBuildContext& ctx) {
  ctx.runtime_pattern_found = false;
  ctx.redup_found = false;
  ctx.long_search().m_runtime_chain_text.clear();
  ctx.long_search().m_runtime_common_pattern_text.clear();
  ctx.long_search().m_runtime_redup_text.clear();
}

void refresh_top_debug_note(TkxCandidateBuildContext& ctx) {
  if (!lookup_mode(ctx).debug_mode || ctx.candidate_list().empty()) return;
  KX_GCC12_BOGUS_RESTRICT_BEGIN
  const std::u16string note = u" " + learned_evidence(ctx).describe_top(ctx.candidate_list().front());
  KX_GCC12_BOGUS_RESTRICT_END
  std::u16string& extra = ctx.last_lookup().m_last_lookup_debug_extra;
  // The search includes the leading space that the note carries, so a replacement neither loses
  // nor doubles it.
  const std::size_t at = extra.find(u" top=[");
  if (at == std::u16string::npos) {
    extra += note;
    return;
  }
  const std::size_t close = extra.find(u']', at);
  // Without a closing bracket the end of the old note is unknown, so the line stays unchanged.
  if (close == std::u16string::npos) return;
  extra.replace(at, close - at + 1, note);
}

}  // namespace kx
