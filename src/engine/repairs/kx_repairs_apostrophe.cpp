/*
 * Makes apostrophes typed in the composition act as fixed syllable boundaries when candidates are
 * looked up, filtered and ordered. The common test for whole texts is
 * respects_explicit_apostrophes, on which the filter and the promotion build; partial rows are
 * checked on their characters and on the rest in their comment. The answer for the apostrophe key
 * is kept in ctx.memos, so a context must stay with one composition. The last pass does not
 * require an apostrophe: it removes user pairs that contradict an offered split before a
 * zero-initial syllable.
 */
#include "engine/repairs/kx_repairs_apostrophe.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// With a single syllable there is no boundary inside the text to enforce.
bool apostrophe_passes_apply(const TkxCandidateBuildContext& ctx) {
  return ctx.has_apostrophe && ctx.syllable_count > 1;
}

// The composition parsed with its apostrophes as hard syllable boundaries.
TkxPinyinParseResult composition_syllables(TkxCandidateBuildContext& ctx) {
  return TkxPinyinParser().parse(lookup_facts(ctx).composition());
}

bool has_char_above_ascii(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0x7F; });
}

// The characters c1..ck of a partial row read as the first k syllables and
// its comment is the rest of them.
bool partial_fits_boundaries(TkxCandidateBuildContext& ctx, const TkxCandidate& c,
                             const TkxPinyinParseResult& syllables) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxStringArray chars = reading.split_text_units(trim(c.text));
  const std::int32_t k = static_cast<std::int32_t>(chars.size());
  // A partial must leave at least one syllable for its comment, so k runs from 1 to syllable_count
  // - 1.
  if (k < 1 || k > ctx.syllable_count - 1) return false;
  // If the parse disagrees with the context's count, characters and syllables cannot be paired one
  // to one.
  if (static_cast<std::int32_t>(syllables.size()) != ctx.syllable_count) return false;
  for (std::int32_t i = 0; i < k; ++i) {
    bool strong = false;
    const std::u16string syllable = normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text);
    if (!reading.single_char_matches_key(syllable, chars[static_cast<std::size_t>(i)], strong)) return false;
  }
  // Joined without separators: with three syllables and k = 1, the comment must equal the second
  // and third run together.
  std::u16string rest;
  for (std::size_t i = static_cast<std::size_t>(k); i < syllables.size(); ++i)
    rest += normalize_lookup_key(syllables[i].text);
  return normalize_lookup_key(trim_view(c.comment)) == rest;
}

}  // namespace

bool is_explicit_apostrophe_key_candidate(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  TkxDictionaryProvider* provider = pass_services(ctx).provider;
  if (!ctx.has_apostrophe || ctx.apostrophe_key.empty() || !provider) return false;
  // Marked done before the call so that a failed lookup is remembered too; its entries are
  // cleared, and later texts then find no match.
  if (!ctx.memos.apostrophe_lookup.done) {
    ctx.memos.apostrophe_lookup.done = true;
    if (!provider->lookup(ctx.apostrophe_key, ctx.memos.apostrophe_lookup.entries))
      ctx.memos.apostrophe_lookup.entries.clear();
  }
  const std::u16string wanted = trim(text);
  return std::any_of(ctx.memos.apostrophe_lookup.entries.begin(), ctx.memos.apostrophe_lookup.entries.end(),
                     [&](const TkxCandidate& c) { return c.is_complete() && trim(c.text) == wanted; });
}

// Entries of the apostrophe key are accepted first, without a look at the readings. Otherwise
// xi'an needs two characters, the first read as xi and the second as an, as in 西安.
bool respects_explicit_apostrophes(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  if (is_explicit_apostrophe_key_candidate(ctx, text)) return true;
  const TkxPassServices services = pass_services(ctx);
  const TkxKeyReading& reading = services.reading;
  TkxDictionaryProvider* provider = services.provider;
  if (!provider) return false;
  const TkxStringArray chars = reading.split_text_units(trim(text));
  if (static_cast<std::int32_t>(chars.size()) != ctx.syllable_count) return false;
  const TkxPinyinParseResult syllables = composition_syllables(ctx);
  if (static_cast<std::int32_t>(syllables.size()) != ctx.syllable_count) return false;
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (!provider->single_char_matches_pinyin(normalize_lookup_key(syllables[i].text), chars[i])) return false;
  return true;
}

bool lookup_apostrophe_key_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out.clear();
  if (!ctx.has_apostrophe || !ctx.multi_syllable || ctx.syllable_count <= 1 || ctx.apostrophe_key.empty()) return false;
  if (!lookup_candidates_cached(ctx, ctx.apostrophe_key, out)) return false;
  // out is handed over to be changed, so the unfiltered answer goes beside it as a separate copy.
  const TkxCandidateList reference = out;
  filter_candidates_by_apostrophes(ctx, out, reference);
  drop_candidates_shorter_than(out, ctx.syllable_count);
  // Filtering can empty the list, and the result is then false although the lookup itself
  // succeeded.
  return !out.empty();
}

void filter_candidates_by_explicit_apostrophes(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!apostrophe_passes_apply(ctx) || list.empty()) return;
  const TkxKeyReading reading = key_reading(ctx);
  // Parsed once here, since the partial rows are all held against the same syllables.
  const TkxPinyinParseResult syllables = composition_syllables(ctx);
  std::erase_if(list, [&](const TkxCandidate& c) {
    const std::u16string text = trim(c.text);
    // A complete row is judged only when it has one character per syllable; other lengths stay.
    if (c.is_complete())
      return reading.count_text_units(text) == ctx.syllable_count && !respects_explicit_apostrophes(ctx, c.text);
    // Partial rows of plain ASCII text stay, as they hold no characters whose readings could be
    // compared.
    return has_char_above_ascii(text) && !partial_fits_boundaries(ctx, c, syllables);
  });
}

void promote_explicit_apostrophe_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!apostrophe_passes_apply(ctx)) return;
  TkxDictionaryProvider* provider = pass_services(ctx).provider;
  if (!provider) return;
  // The provider's answers, in the order they are searched.
  auto plain = [&](const std::u16string& key, TkxCandidateList& out) { return provider->lookup(key, out); };
  auto exact = [&](const std::u16string& key, TkxCandidateList& out) {
    return provider->lookup_exact_full_pinyin(key, out);
  };
  TkxCandidate found;
  bool have = false;
  // Keeps the first acceptable answer and does nothing once one is found, so the order of the four
  // calls below is their priority.
  auto search = [&](auto&& ask, const std::u16string& key) {
    if (have || key.empty()) return;
    TkxCandidateList answer;
    if (!ask(key, answer)) return;
    for (const TkxCandidate& c : answer) {
      if (!c.is_complete() || trim_view(c.text).empty() || !respects_explicit_apostrophes(ctx, c.text)) continue;
      found = c;
      have = true;
      return;
    }
  };
  search(plain, ctx.apostrophe_key);
  search(exact, ctx.apostrophe_key);
  search(plain, ctx.lookup_key);
  search(exact, ctx.lookup_key);
  if (!have) return;
  // The row is complete, so no rest of the input may be left in its comment.
  found.comment.clear();
  // Lifts low scores only: 100 becomes 4196, while 2048 stays 2048.
  if (found.score < 2048) found.score += 4096;
  const std::u16string text = trim(found.text);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_complete() || trim(list[i].text) != text) continue;
    if (i == 0) {
      // Already first, so the row stays in place; its score may rise but never falls.
      list[0].score = std::max(list[0].score, found.score);
    } else {
      // Moves row i to the front and shifts the rows before it down by one: with i = 2, A B C
      // becomes C A B. The row keeps its own score.
      std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i),
                  list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    return;
  }
  // Reached only when no complete row has this text, so the insertion creates no duplicate of one.
  list.insert(list.begin(), found);
}

// Works on two-syllable input whose second syllable is zero-initial. User pairs go only when the
// list also offers the split through a single head character. dropped_count is added to and not
// reset, so the caller must initialise it.
void drop_unsupported_zero_initial_user_pairs(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                              std::int32_t& dropped_count) {
  const TkxPassServices services = pass_services(ctx);
  const TkxKeyReading& reading = services.reading;
  TkxDictionaryProvider* provider = services.provider;
  if (!provider || ctx.syllable_count != 2 || list.size() < 2) return;
  TkxPinyinParseResult split = parse_with_zero_initial_splits(lookup_facts(ctx).composition());
  // The lookup key is the second source when the composition does not split into exactly two
  // syllables.
  if (split.size() != 2) split = parse_with_zero_initial_splits(ctx.lookup_key);
  if (split.size() != 2) return;
  const std::u16string head = normalize_lookup_key(split[0].text);
  const std::u16string tail = normalize_lookup_key(split[1].text);
  if (head.empty() || tail.empty() || !is_zero_initial_syllable(tail)) return;

  // The split reading is on offer: a character of the head with the tail left.
  const bool split_offered = std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    const std::u16string text = trim(c.text);
    return normalize_lookup_key(trim_view(c.comment)) == tail && reading.count_text_units(text) == 1 &&
           provider->single_char_matches_pinyin(head, text);
  });
  if (!split_offered) return;

  // Fetched at most once, and not until a user row fails the reading test; if the lookup yields no
  // rows, nothing is backed.
  TkxCandidateList exact;
  bool exact_fetched = false;
  auto backed_by_exact_row = [&](const std::u16string& text) {
    if (!exact_fetched) {
      exact_fetched = true;
      lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact);
    }
    return std::any_of(exact.begin(), exact.end(), [&](const TkxCandidate& c) {
      // User rows do not count as backing, or a user pair could vouch for itself.
      return c.source != cs_user && c.is_complete() && trim(c.text) == text;
    });
  };
  std::erase_if(list, [&](const TkxCandidate& c) {
    if (!c.is_complete() || c.source != cs_user) return false;
    const std::u16string text = trim(c.text);
    const TkxStringArray chars = reading.split_text_units(text);
    // User rows of another length are outside this check and stay.
    if (chars.size() != 2) return false;
    // With head xi and tail an, 西安 fits both syllables and stays.
    if (provider->single_char_matches_pinyin(head, chars[0]) && provider->single_char_matches_pinyin(tail, chars[1]))
      return false;
    if (backed_by_exact_row(text)) return false;
    // std::erase_if applies the predicate once per row, so a removal is counted once.
    ++dropped_count;
    return true;
  });
}

}  // namespace kx
