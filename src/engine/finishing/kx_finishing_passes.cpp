/*
 * Corrects the head of a finished candidate list and then writes the perf line. For keys of two or
 * more syllables a table of repair steps runs in order, unless a long lookup already counts as
 * settled; after that the fixed text of a short key is put on top. The steps work on the context's
 * list and on a parallel array of segment paths, so rows here are inserted, removed and moved
 * through helpers that keep the two aligned. A later step sees the order and the raised scores its
 * predecessors left, which makes the sequence part of the result.
 */
#include "engine/finishing/kx_finishing_passes.h"

#include <algorithm>
#include <array>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_fixed_top_policy.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/repairs/kx_repairs_apostrophe.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

using Int64 = std::int64_t;

TkxCandidateList& rows(TkxCandidateBuildContext& ctx) { return ctx.candidate_list(); }

std::int32_t units(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return candidate_char_count(key_reading(ctx), c);
}
std::int32_t text_units_of(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return key_reading(ctx).count_text_units(trim(text));
}
bool complete(const TkxCandidate& c) { return !is_partial_candidate(c); }
std::int32_t tail_syllables(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return key_reading(ctx).count_key_syllables(normalized_comment(c), false);
}
// The sum is formed in 64 bits and then saturated, so a score near the top of the 32-bit range
// stays there instead of wrapping to a negative value.
std::int32_t raised(std::int32_t score, Int64 add) { return saturate_int32(static_cast<Int64>(score) + add); }

// The partial with the most characters whose characters and open syllables
// make up the key's syl syllables and that accept(c, its characters) lets
// through, the higher score first among equals; list.size() when there is
// none. best_units: its characters.
template <class Accept>
std::size_t longest_fitting_partial(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t syl,
                                    std::int32_t& best_units, Accept&& accept) {
  std::size_t best = list.size();
  best_units = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (complete(c)) continue;
    const std::int32_t u = units(ctx, c);
    const std::int32_t tail = tail_syllables(ctx, c);
    // Characters and open syllables must add up exactly: for a key of 5 syllables 3 + 2 fits and 3
    // + 1 does not. The accept test is asked last, so it only sees partials that fit.
    if (tail < 1 || u + tail != syl || !accept(c, u)) continue;
    // Both comparisons are strict, so of two partials equal in length and score the earlier row
    // stays chosen.
    if (best == list.size() || u > best_units || (u == best_units && c.score > list[best].score)) {
      best = i;
      best_units = u;
    }
  }
  return best;
}

// The list's rows and their segment paths move together: an inserted row gets
// an empty path, a removed row takes its path along, a moved row keeps it.
void insert_row(TkxCandidateBuildContext& ctx, std::size_t at, const TkxCandidate& c) {
  TkxCandidateList& list = rows(ctx);
  // A position past the end means append, which keeps the iterator arithmetic below within the
  // list.
  at = std::min(at, list.size());
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  // An empty path array stays empty. A shorter one is first padded, so that the new path gets the
  // same index as its row: with 2 paths and an insertion at 3 it grows to 3 and then to 4.
  if (!paths.empty()) {
    if (paths.size() < at) paths.resize(at);
    paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(at), std::u16string());
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), c);
}
void remove_row(TkxCandidateBuildContext& ctx, std::size_t at) {
  TkxCandidateList& list = rows(ctx);
  if (at >= list.size()) return;
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  // The path array may be shorter than the list; a row beyond its end has no path to take along.
  if (at < paths.size()) paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(at));
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
}
void move_row(TkxCandidateBuildContext& ctx, std::size_t from, std::size_t to) {
  if (from == to) return;
  move_candidate_with_path(ctx.candidate_list(), ctx.segment_paths(), from, to);
}

// The exact list of the key, else its main lookup.
bool exact_else_lookup(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  // The main lookup is asked only when the exact lookup returns false.
  return lookup_exact_full_pinyin_cached(ctx, key, out) || lookup_candidates_cached(ctx, key, out);
}

bool traditional(const TkxCandidateBuildContext& ctx) { return ctx.mode().traditional_script(); }

// wo 我, he 和, yi 一, qu 去, de 的, le/liao 了, ba 把, shi 是.
std::u16string tail_function_word_of_syllable(const std::u16string& syllable) {
  static constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 9> kx_words = {{
      {u"wo", u"\u6211"},
      {u"he", u"\u548c"},
      {u"yi", u"\u4e00"},
      {u"qu", u"\u53bb"},
      {u"de", u"\u7684"},
      {u"le", u"\u4e86"},
      {u"liao", u"\u4e86"},
      {u"ba", u"\u628a"},
      {u"shi", u"\u662f"},
  }};
  for (const auto& [pinyin, word] : kx_words)
    if (syllable == pinyin) return std::u16string(word);
  // Empty makes resolve_tail_text give up the whole tail. The comparison above is exact, so the
  // caller has to pass a normalised syllable.
  return {};
}

// The first word whose pinyin starts with the whole key: wo 我, he 和, yi 一,
// qu 去, le 了, ba 吧, de 的, shi 是.
std::u16string tail_function_word_of_key_prefix(const std::u16string& key) {
  static constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 8> kx_words = {{
      {u"wo", u"\u6211"},
      {u"he", u"\u548c"},
      {u"yi", u"\u4e00"},
      {u"qu", u"\u53bb"},
      {u"le", u"\u4e86"},
      {u"ba", u"\u5427"},
      {u"de", u"\u7684"},
      {u"shi", u"\u662f"},
  }};
  // Every pinyin starts with the empty key, so without this check an empty key would give the
  // first word of the table.
  if (key.empty()) return {};
  // The table order decides between several matches. The syllable ba is the prefix word 吧 here,
  // while the table for whole syllables gives 把.
  for (const auto& [pinyin, word] : kx_words)
    if (starts_with(pinyin, key)) return std::u16string(word);
  return {};
}

// The forms with yi are listed because the caller joins the last two syllables of a three-syllable
// key: zheyige arrives here as yige, zhege as ge.
bool is_measure_tail_key(const std::u16string& key) {
  static constexpr std::array<std::u16string_view, 17> kx_tails = {
      u"ci",   u"hui",   u"bian",   u"ge",   u"zhong",   u"zhonglei",   u"yang",   u"xie",  u"yi",
      u"yici", u"yihui", u"yibian", u"yige", u"yizhong", u"yizhonglei", u"yiyang", u"yixie"};
  for (std::u16string_view t : kx_tails)
    if (same_text_ascii_ci(key, t)) return true;
  return false;
}

std::u16string demonstrative_of(const TkxCandidateBuildContext& ctx, const std::u16string& syllable) {
  if (same_text_ascii_ci(syllable, u"zhe")) return traditional(ctx) ? u"\u9019" : u"\u8fd9";
  if (same_text_ascii_ci(syllable, u"na") || same_text_ascii_ci(syllable, u"nei")) return u"\u90a3";
  return {};
}

// Exact word of the tail: one character per syllable of its split.
bool find_exact_tail_word(TkxCandidateBuildContext& ctx, const std::u16string& tail_key, std::int32_t syllables,
                          std::u16string& text, std::int32_t& score) {
  // A tail that could not be split has no length to compare a word with.
  if (syllables <= 0) return false;
  TkxCandidateList list;
  if (!exact_else_lookup(ctx, tail_key, list)) return false;
  // The first fitting word in lookup order is taken; weights are not compared.
  for (const TkxCandidate& c : list) {
    const std::u16string t = trim(c.text);
    if (!complete(c) || t.empty() || text_units_of(ctx, t) != syllables) continue;
    text = t;
    score = c.weight();
    return true;
  }
  return false;
}

// When this holds, finish_lookup_passes skips the whole table of head repairs.
bool is_settled_long_lookup(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = rows(ctx);
  const std::int32_t syl = ctx.syllable_count;
  if (!ctx.multi_syllable || syl < 7 || list.empty() || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key))
    return false;
  const TkxCandidate& top = list.front();
  // A complete top needs a strong dictionary weight and exactly one character per syllable.
  if (complete(top)) return top.has_dict_weight && top.dict_weight >= 50000 && units(ctx, top) == syl;
  // A partial top may leave one syllable open, with at most 3 letters in its comment: for 9
  // syllables, 8 characters with the comment fan are settled, with the comment xiao they are not.
  return units(ctx, top) >= syl - 1 && normalized_comment(top).size() <= 3;
}

// Step 3: a partial whose open tail resolves into a word becomes complete.
void complete_partial_with_tail_word(TkxCandidateBuildContext& ctx) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  TkxCandidateList& list = rows(ctx);
  const std::int32_t syl = ctx.syllable_count;
  if (!ctx.provider() || list.empty() || !reading.is_full_pinyin_key(ctx.lookup_key)) return;
  // From 5 syllables on a supported complete top ends the step; shorter keys go on to the length
  // comparison below.
  if (syl >= 5 && is_supported_complete_candidate(ctx, list.front())) return;
  const std::int32_t top_units = units(ctx, list.front());
  const std::int32_t top_score = list.front().score;
  // The count starts with the top's own length, so a joined text must be longer than the current
  // top to win. A top of 4 characters therefore holds against a joined text of 4.
  std::int32_t best_units = top_units;
  std::size_t best = list.size();
  TkxCandidate joined_candidate;
  std::u16string joined_path;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (complete(c)) continue;
    const std::int32_t u = units(ctx, c);
    // Short heads are skipped unless they are at least as long as the top. With 6 syllables and a
    // top of 5 characters, a head needs 4; with a top of 2, heads of 2 and 3 are tried as well.
    if (u < std::max(syl - 2, 1) && u < top_units) continue;
    const std::u16string tail_key = normalized_comment(c);
    std::u16string tail_text;
    std::int32_t tail_score = 0;
    if (!resolve_tail_text(ctx, tail_key, tail_text, tail_score)) continue;
    std::int32_t tail_count = reading.count_key_syllables(tail_key, false);
    // A tail that yields no syllable is measured by the characters it was resolved to, so it can
    // still fill up the key.
    if (tail_count == 0) tail_count = text_units_of(ctx, tail_text);
    if (u + tail_count != syl) continue;
    // Below 4 syllables a tail in full pinyin is joined only when it is wo; tails that are not
    // full pinyin pass this line.
    if (syl < 4 && reading.is_full_pinyin_key(tail_key) && !same_text_ascii_ci(tail_key, u"wo")) continue;
    const std::u16string joined = trim(c.text) + tail_text;
    // The comparison is strict, so the first of several equally long joins is kept.
    if (text_units_of(ctx, joined) <= best_units) continue;
    best = i;
    best_units = text_units_of(ctx, joined);
    joined_candidate = c;
    joined_candidate.text = joined;
    joined_candidate.comment.clear();
    // The result must lead the old top by at least 1024. A partial of 1000 with a tail of 520
    // gives 3056; over a top of 3000 the second value, 4024, is taken.
    joined_candidate.score = std::max(raised(c.score, static_cast<Int64>(tail_score) + 1536), raised(top_score, 1024));
    joined_candidate.has_dict_weight = true;
    // The join is marked as weighted with a weight no lower than its score, so later steps that
    // spare a weighted complete top spare this one too.
    joined_candidate.dict_weight = std::max(c.dict_weight, joined_candidate.score);
    std::u16string own = path_memory.candidate_path(c, -1);
    // A head without a stored path counts as one segment, so the joined path still has a part
    // before the separator.
    if (trim_view(own).empty()) own = trim(c.text);
    joined_path = own + kx_path_separator + tail_text;
    path_memory.remember(joined, u"", joined_path, joined_candidate.score);
  }
  if (best == list.size()) return;
  // Row and path are replaced at the old index first; the move then carries both to the front
  // together.
  list[best] = joined_candidate;
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  if (best < paths.size()) paths[best] = joined_path;
  move_row(ctx, best, 0);
}

// Step 4: the best head word with the last one or two syllables open.
void ensure_head_word_tail_partial(TkxCandidateBuildContext& ctx) {
  const TkxKeyReading reading = key_reading(ctx);
  TkxCandidateList& list = rows(ctx);
  const std::int32_t syl = ctx.syllable_count;
  if (!ctx.provider() || list.empty() || syl < 3 || !reading.is_full_pinyin_key(ctx.lookup_key)) return;
  const TkxStringArray syllables = key_reading(ctx).normalized_syllables(ctx.lookup_key);
  // The loops below cut the key by syllable index, so the split must have as many parts as the
  // context counts.
  if (static_cast<std::int32_t>(syllables.size()) != syl) return;
  // One open syllable is tried before two, and the first head with a word ends the method. For 5
  // syllables that is a head of 4, then a head of 3; for 3 syllables only the head of 2 is
  // possible, as a head needs at least two syllables.
  for (std::int32_t t = 1; t <= 2 && t <= syl - 1; ++t) {
    const std::int32_t h = syl - t;
    if (h < 2) continue;
    std::u16string head_key, tail_key;
    for (std::int32_t i = 0; i < h; ++i) head_key += syllables[static_cast<std::size_t>(i)];
    for (std::int32_t i = h; i < syl; ++i) tail_key += syllables[static_cast<std::size_t>(i)];
    TkxCandidateList found;
    if (!exact_else_lookup(ctx, head_key, found)) continue;
    const TkxCandidate* picked = nullptr;
    for (const TkxCandidate& c : found) {
      if (!complete(c) || trim_view(c.text).empty() || units(ctx, c) != h) continue;
      // The heaviest word wins and the earlier one on a tie. The pointer refers into found, which
      // lives to the end of this round; the insertion below copies the entry.
      if (!picked || c.weight() > picked->weight()) picked = &c;
    }
    if (!picked) continue;
    std::size_t j = list.size();
    // Text and open tail must both match, as the same head may be listed with another tail.
    for (std::size_t i = 0; i < list.size(); ++i)
      if (same_candidate_text(list[i], picked->text) && same_text_ascii_ci(trim_view(list[i].comment), tail_key)) {
        j = i;
        break;
      }
    // Up to two complete candidates at the front keep their places, so the partial lands at index
    // 0, 1 or 2.
    std::size_t k = 0;
    while (k < 2 && k < list.size() && complete(list[k])) ++k;
    if (j < list.size()) {
      // A listed partial is only ever moved up; one that already stands higher stays where it is.
      if (j > k) move_row(ctx, j, k);
    } else {
      TkxCandidate partial = *picked;
      // The open tail in the comment turns the copied complete word into a partial.
      partial.comment = tail_key;
      partial.score = picked->weight();
      insert_row(ctx, k, partial);
    }
    return;
  }
}

// Step 6: three syllables preferring one character plus a two-syllable tail.
void prefer_one_plus_two_single_partial(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = rows(ctx);
  if (ctx.syllable_count != 3 || ctx.last_lookup().m_last_three_syllable_partial_preference_kind != 1 ||
      list.size() < 2)
    return;
  const TkxCandidate& top = list.front();
  // A complete top with a dictionary weight or from the user is stronger evidence than the split
  // and stays.
  if (complete(top) && (top.has_dict_weight || top.source == cs_user)) return;
  std::size_t best = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (complete(c) || units(ctx, c) != 1 || tail_syllables(ctx, c) != 2) continue;
    // The highest score wins; on a tie the earlier row is kept.
    if (best == list.size() || c.score > list[best].score) best = i;
  }
  if (best < list.size() && best != 0) move_row(ctx, best, 0);
}

// Step 7: the longest partial whose head and tail fit the key.
void promote_longest_fitting_partial(TkxCandidateBuildContext& ctx) {
  const TkxKeyReading reading = key_reading(ctx);
  TkxCandidateList& list = rows(ctx);
  const std::int32_t syl = ctx.syllable_count;
  if (list.size() < 2 || syl < 3 || syl > 5 || !reading.is_full_pinyin_key(ctx.lookup_key)) return;
  const TkxCandidate& top = list.front();
  const std::int32_t top_units = units(ctx, top);
  if (complete(top) && top_units >= syl && (top.has_dict_weight || top.source == cs_user)) return;
  const TkxLastLookupState& l = ctx.last_lookup();
  std::int32_t best_units = 0;
  const std::size_t best =
      longest_fitting_partial(ctx, list, syl, best_units, [&](const TkxCandidate& c, std::int32_t u) {
        // Heads of one character are left to the steps made for them, before and after this one.
        if (u < 2) return false;
        // Three syllables with one left open: only the head the last lookup found exact.
        return !(syl == 3 && u == 2) ||
               (l.m_last_three_syllable_partial_preference_kind == 1 && l.m_last_three_syllable_head_strength > 0 &&
                !l.m_last_three_syllable_head_exact_text.empty() &&
                trim(c.text) == l.m_last_three_syllable_head_exact_text);
      });
  if (best == list.size() || best == 0) return;
  // A top that is partial or too short gives way at once. A complete but unweighted top of full
  // length yields only to a partial with at most two open syllables: for 5 syllables 3 + 2 goes
  // first and 2 + 3 does not.
  if (!complete(top) || top_units < syl || best_units >= syl - 2) move_row(ctx, best, 0);
}

// Step 8: one character plus a two-syllable word over a weak first pair.
void promote_one_plus_two_over_weak_pair(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = rows(ctx);
  if (!ctx.provider() || list.size() < 2 || ctx.syllable_count != 3) return;
  const TkxStringArray s = key_reading(ctx).normalized_syllables(ctx.lookup_key);
  if (s.size() != 3) return;
  // This stays 0 when the first two syllables have no two-character word with a positive weight,
  // and then the step ends below.
  std::int32_t pair_weight = 0;
  TkxCandidateList found;
  if (exact_else_lookup(ctx, s[0] + s[1], found))
    for (const TkxCandidate& c : found)
      if (complete(c) && units(ctx, c) == 2) pair_weight = std::max(pair_weight, c.weight());
  // Without a first pair there is nothing to weigh against, and a pair above 220 is too strong to
  // be pushed aside.
  if (pair_weight < 1 || pair_weight > 220) return;
  // A weighted or user word for all three syllables, at whatever position, ends the step.
  for (const TkxCandidate& c : list)
    if (complete(c) && units(ctx, c) == 3 && (c.has_dict_weight || c.source == cs_user)) return;
  const std::u16string tail = s[1] + s[2];
  std::size_t best = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    // The comment must spell the second and third syllable; two open syllables of another spelling
    // are not enough.
    if (complete(c) || units(ctx, c) != 1 || !same_text_ascii_ci(normalized_comment(c), tail)) continue;
    if (best == list.size() || c.score > list[best].score) best = i;
  }
  if (best == list.size() || best == 0) return;
  // The score is lifted over the old top before the move, while front() is still that top.
  list[best].score = std::max(list[best].score, raised(list.front().score, 384));
  move_row(ctx, best, 0);
}

// Step 9: long keys: a partial that leaves at most two syllables open.
void promote_near_full_partial(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = rows(ctx);
  const std::int32_t syl = ctx.syllable_count;
  if (syl < 5 || list.size() < 2) return;
  const TkxCandidate& top = list.front();
  const std::int32_t top_units = units(ctx, top);
  // A complete top that lacks at most one character keeps its place.
  if (complete(top) && top_units >= syl - 1) return;
  std::int32_t best_units = 0;
  const std::size_t best = longest_fitting_partial(ctx, list, syl, best_units,
                                                   [&](const TkxCandidate&, std::int32_t u) { return u >= syl - 2; });
  if (best == list.size() || best == 0) return;
  // The partial needs two more characters than the top or a lead of more than 512 points. For 8
  // syllables a 6-character partial passes a top of 4 at any score, but over a top of 5 with score
  // 1000 it needs 1513. The sum is taken in 64 bits so that it cannot overflow.
  if (best_units > top_units + 1 || static_cast<Int64>(list[best].score) > static_cast<Int64>(top.score) + 512)
    move_row(ctx, best, 0);
}

// Step 10: a whole-key word the dictionary lists without a weight.
void promote_unweighted_whole_key_word(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = rows(ctx);
  const std::int32_t syl = ctx.syllable_count;
  if (!ctx.provider() || ctx.lookup_key.empty() || list.empty() || syl < 3 ||
      ctx.composition().m_composition_text.find(u'\'') != std::u16string::npos)
    return;
  if (syl >= 5 && is_supported_complete_candidate(ctx, list.front())) return;
  TkxCandidateList found;
  // Up to 4 syllables the main lookup serves as a second source; longer keys rely on the exact
  // list alone.
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, found) &&
      !(syl <= 4 && lookup_candidates_cached(ctx, ctx.lookup_key, found)))
    return;
  const TkxCandidate* entry = nullptr;
  for (const TkxCandidate& c : found) {
    // Only unweighted entries outside the user's words qualify, with one character per syllable
    // and at least one character that is not ASCII.
    const std::u16string t = trim(c.text);
    if (!complete(c) || t.empty() || units(ctx, c) != syl || !has_non_ascii_char(t) || c.source == cs_user ||
        c.has_dict_weight)
      continue;
    if (!entry || c.score > entry->score) entry = &c;
  }
  if (!entry) return;
  const TkxCandidate& top = list.front();
  const std::int32_t top_units = units(ctx, top);
  // An unweighted rule candidate that covers exactly the whole key also keeps the top.
  if (complete(top) && top_units == syl && top.source == cs_rule && !top.has_dict_weight) return;
  if (complete(top) && top_units >= syl && (top.has_dict_weight || top.source == cs_user)) return;
  std::size_t j = list.size();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (complete(list[i]) && same_candidate_text(list[i], entry->text)) {
      j = i;
      break;
    }
  if (j < list.size() && j == 0) return;
  const std::int32_t top_score = top.score;
  // A row already in the list keeps its own data; otherwise the dictionary entry is copied and its
  // comment cleared so that it is complete as stored.
  TkxCandidate promoted = j < list.size() ? list[j] : *entry;
  if (j == list.size()) promoted.comment.clear();
  // Over a top of 3000 the word gets at least 3128, and it is marked as weighted from here on.
  promoted.score = std::max(promoted.score, raised(top_score, 128));
  promoted.has_dict_weight = true;
  promoted.dict_weight = std::max(promoted.score, entry->score);
  if (j < list.size()) {
    list[j] = promoted;
    move_row(ctx, j, 0);
  } else {
    insert_row(ctx, 0, promoted);
  }
}

// Step 11: without a whole-key complete, the lookup's best covering partial.
void promote_best_covering_lookup_partial(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = rows(ctx);
  const std::int32_t syl = ctx.syllable_count;
  if (!ctx.provider() || ctx.lookup_key.empty() || syl < 2 || syl > 8) return;
  // One complete of the whole key anywhere in the list is enough to stop, weighted or not. A word
  // the step before has just inserted therefore also ends this one.
  for (const TkxCandidate& c : list)
    if (complete(c) && units(ctx, c) == syl) return;
  TkxCandidateList found;
  if (!lookup_candidates_cached(ctx, ctx.lookup_key, found)) return;
  const TkxCandidate* entry = nullptr;
  for (const TkxCandidate& c : found) {
    if (complete(c)) continue;
    const std::int32_t u = units(ctx, c);
    const std::int32_t tail = tail_syllables(ctx, c);
    // A partial needs at least two characters and an open tail, and the two together must cover
    // the key exactly.
    if (u < 2 || tail < 1 || u + tail != syl) continue;
    if (!entry || c.score > entry->score) entry = &c;
  }
  if (!entry) return;
  std::size_t j = list.size();
  // Text and comment identify a partial together, since one text can stand in the list with
  // different open tails.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_candidate_text(list[i], entry->text) &&
        same_text_ascii_ci(trim_view(list[i].comment), trim_view(entry->comment))) {
      j = i;
      break;
    }
  if (j < list.size() && j == 0) return;
  if (j < list.size()) {
    // A listed row moves up with its score unchanged; only a newly inserted one is raised over the
    // top.
    move_row(ctx, j, 0);
    return;
  }
  TkxCandidate inserted = *entry;
  // The list may be empty here; the partial then goes in with its own score as the only row.
  if (!list.empty()) inserted.score = std::max(inserted.score, raised(list.front().score, 512));
  insert_row(ctx, 0, inserted);
}

// Step 12: a demonstrative plus a measure word stays open as 这 + "ge".
void apply_demonstrative_measure_partial(TkxCandidateBuildContext& ctx) {
  const TkxKeyReading reading = key_reading(ctx);
  TkxCandidateList& list = rows(ctx);
  const std::int32_t syl = ctx.syllable_count;
  if (list.empty() || syl < 2 || syl > 3 || !reading.is_full_pinyin_key(ctx.lookup_key)) return;
  const TkxStringArray s = key_reading(ctx).normalized_syllables(ctx.lookup_key);
  // The syllables are read by index below, so the split has to agree with the context's count.
  if (static_cast<std::int32_t>(s.size()) != syl) return;
  const std::u16string demonstrative = demonstrative_of(ctx, s[0]);
  if (demonstrative.empty()) return;
  // A two-syllable key gives its second syllable as the measure word, zhege the tail ge. A
  // three-syllable key must have yi in the middle, so that zheyige gives yige; other keys leave
  // here.
  std::u16string measure;
  if (syl == 2)
    measure = s[1];
  else if (same_text_ascii_ci(s[1], u"yi"))
    measure = u"yi" + s[2];
  else
    return;
  if (!is_measure_tail_key(measure)) return;
  // Complete texts of the whole key that begin with the demonstrative are removed, so that they do
  // not compete with the partial. The loop runs backwards because a removal shifts the rows behind
  // it.
  for (std::size_t i = list.size(); i-- > 0;) {
    const TkxCandidate& c = list[i];
    if (!complete(c) || units(ctx, c) != syl) continue;
    const TkxStringArray chars = reading.split_text_units(trim(c.text));
    if (!chars.empty() && chars.front() == demonstrative) remove_row(ctx, i);
  }
  std::size_t j = list.size();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (trim(list[i].text) == demonstrative && same_text_ascii_ci(normalized_comment(list[i]), measure)) {
      j = i;
      break;
    }
  if (j < list.size() && j == 0) return;
  if (j < list.size()) {
    list[j].score = std::max(list[j].score, raised(list.front().score, 512));
    move_row(ctx, j, 0);
    return;
  }
  TkxCandidate partial;
  partial.text = demonstrative;
  partial.comment = measure;
  // The removals above may have emptied the list, so there may be no top score to build on.
  partial.score = list.empty() ? 512 : raised(list.front().score, 512);
  insert_row(ctx, 0, partial);
}

// One- and two-syllable keys: the listed fixed text heads the list.
void enforce_fixed_top_text(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = rows(ctx);
  // This step also runs for one-syllable keys, which the head repairs leave out.
  if (ctx.syllable_count > 2 || list.empty()) return;
  const std::u16string fixed =
      fixed_top_text(normalize_lookup_key(ctx.lookup_key), ctx.syllable_count, ctx.mode().dictionary_variant);
  // An empty result means that the key has no fixed text. A top that already shows it as a
  // complete candidate is left alone, score included.
  if (fixed.empty() || (complete(list.front()) && trim(list.front().text) == fixed)) return;
  const std::int32_t top_score = list.front().score;
  for (std::size_t i = 0; i < list.size(); ++i) {
    TkxCandidate& c = list[i];
    // A partial with the same text does not count, because it would leave part of the key open.
    if (!complete(c) || trim(c.text) != fixed) continue;
    // The values are changed before the move, since the reference belongs to the index and not to
    // the row.
    c.score = std::max(c.score, raised(top_score, 512));
    c.has_dict_weight = true;
    c.dict_weight = std::max(c.dict_weight, c.score);
    move_row(ctx, i, 0);
    return;
  }
  // A fixed text missing from the list is added as a new weighted row, 512 points over the old
  // top.
  TkxCandidate top;
  top.text = fixed;
  top.score = raised(top_score, 512);
  top.has_dict_weight = true;
  top.dict_weight = top.score;
  insert_row(ctx, 0, top);
}

}  // namespace

bool is_collected_three_syllable_pair_text(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  // The ranking service is asked only once the pairs have been collected; until then the answer is
  // false.
  return ctx.memos.short_pair_evidence.three_syllable_pairs_collected &&
         ranking_services(ctx).is_short_three_exact_pair_text(ctx.lookup_key, text);
}

// Turns an open tail into a text in falling order of evidence: an exact word with one character
// per syllable, the first complete prefix candidate, then the function words. For a tail that is
// not full pinyin the prefix lookup comes before the exact word. On failure the text is empty and
// the score 0.
bool resolve_tail_text(TkxCandidateBuildContext& ctx, const std::u16string& tail_key, std::u16string& text,
                       std::int32_t& score) {
  text.clear();
  score = 0;
  const TkxKeyReading reading = key_reading(ctx);
  if (!ctx.provider() || tail_key.empty()) return false;
  const TkxPinyinParseResult split = reading.split_syllables(tail_key, false);
  const std::int32_t count = static_cast<std::int32_t>(split.size());
  const bool full = reading.is_full_pinyin_key(tail_key);
  if (full && find_exact_tail_word(ctx, tail_key, count, text, score)) return true;
  TkxCandidateList prefixed;
  if (lookup_prefix_candidates_cached(ctx, tail_key, prefixed))
    for (const TkxCandidate& c : prefixed)
      if (complete(c) && !trim_view(c.text).empty()) {
        text = trim(c.text);
        score = c.weight();
        return true;
      }
  if (!full && find_exact_tail_word(ctx, tail_key, count, text, score)) return true;
  if (split.empty()) {
    // A tail without a complete syllable is matched as the beginning of a function word; the flat
    // score of 520 stands in for a dictionary weight.
    text = tail_function_word_of_key_prefix(tail_key);
    score = text.empty() ? 0 : 520;
    return !text.empty();
  }
  for (const TkxPinyinSyllable& s : split) {
    const std::u16string word = tail_function_word_of_syllable(normalize_lookup_key(s.text));
    // One syllable without a function word drops the words already joined, so a tail is never
    // resolved in part.
    if (word.empty()) {
      text.clear();
      score = 0;
      return false;
    }
    text += word;
    // Each syllable adds the same amount: if the lookups find nothing for woqu, it becomes 我去 with
    // a score of 1040.
    score += 520;
  }
  return !text.empty();
}

namespace {

TkxCandidateList& current_list(TkxCandidateBuildContext& ctx) { return ctx.candidate_list(); }

// The head repairs of a multi-syllable lookup, in the order they run.
struct TkxHeadRepairStep {
  const char* name;
  void (*run)(TkxCandidateBuildContext&);
};

// A later step that moves a row to the front pushes down what an earlier one put there, so the
// last entries have the final say. The whole-key word comes before the covering partial because a
// complete of the whole key stops the latter.
const TkxHeadRepairStep k_head_repair_steps[] = {
    {"explicit-apostrophe-top",
     [](TkxCandidateBuildContext& c) { promote_explicit_apostrophe_candidate(c, current_list(c)); }},
    {"explicit-apostrophe-filter",
     [](TkxCandidateBuildContext& c) { filter_candidates_by_explicit_apostrophes(c, current_list(c)); }},
    {"partial-with-tail-word", complete_partial_with_tail_word},
    {"head-word-tail-partial", ensure_head_word_tail_partial},
    {"self-drop", apply_self_drop_filter},
    {"one-plus-two-single-partial", prefer_one_plus_two_single_partial},
    {"longest-fitting-partial", promote_longest_fitting_partial},
    {"one-plus-two-over-weak-pair", promote_one_plus_two_over_weak_pair},
    {"near-full-partial", promote_near_full_partial},
    {"unweighted-whole-key-word", promote_unweighted_whole_key_word},
    {"best-covering-lookup-partial", promote_best_covering_lookup_partial},
    {"demonstrative-measure-partial", apply_demonstrative_measure_partial},
};

}  // namespace

// One-syllable keys and settled long lookups skip the repairs. The fixed text is enforced after
// them so that no repair can displace it, and the perf line is written last, when the list is
// final.
void finish_lookup_passes(TkxCandidateBuildContext& ctx) {
  if (ctx.syllable_count > 1 && !is_settled_long_lookup(ctx))
    for (const TkxHeadRepairStep& step : k_head_repair_steps) step.run(ctx);
  enforce_fixed_top_text(ctx);
  write_full_perf_line(ctx);
}

}  // namespace kx
