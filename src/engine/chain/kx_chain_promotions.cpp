/*
 * Puts a better reading of the typed key at the front of the candidate list. Three passes build
 * that reading from exact entries and function characters, and one picks a complete row the list
 * already has. Each pass starts its own TkxFullExactChainRun, which supplies syllables and span
 * keys, and then edits the list in place. Segment paths belong to rows by position, so they have
 * to move with them: the full exact pass shifts them by hand, and the other three hold a
 * TkxAlignedSegmentPaths while they change the list.
 */
#include "engine/chain/kx_chain_promotions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_full_exact_step.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_aligned_segment_paths.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/spans/kx_spans_solver.h"

namespace kx {
namespace {

// The single-character chain's own function characters (shuo 说 is one, ba is not).
constexpr std::array<TkxSyllableChar, 11> kx_single_chain_function_chars = {{
    {u"wo", u"我", u"我"},
    {u"ni", u"你", u"你"},
    {u"he", u"和", u"和"},
    {u"qu", u"去", u"去"},
    {u"shi", u"是", u"是"},
    {u"shuo", u"说", u"說"},
    {u"de", u"的", u"的"},
    {u"zai", u"在", u"在"},
    {u"zhe", u"这", u"這"},
    {u"yi", u"一", u"一"},
    {u"ci", u"次", u"次"},
}};

// The pair rule's function characters (ba is 把; yi and ci have none).
constexpr std::array<TkxSyllableChar, 18> kx_pair_function_chars = {{
    {u"dan", u"但", u"但"},
    {u"sui", u"虽", u"雖"},
    {u"er", u"而", u"而"},
    {u"wo", u"我", u"我"},
    {u"ni", u"你", u"你"},
    {u"he", u"和", u"和"},
    {u"qu", u"去", u"去"},
    {u"shi", u"是", u"是"},
    {u"ye", u"也", u"也"},
    {u"yu", u"于", u"於"},
    {u"hui", u"会", u"會"},
    {u"ba", u"把", u"把"},
    {u"de", u"的", u"的"},
    {u"zai", u"在", u"在"},
    {u"zhe", u"这", u"這"},
    {u"que", u"却", u"卻"},
    {u"bing", u"并", u"並"},
    {u"qie", u"且", u"且"},
}};

std::int32_t text_chars(const std::u16string& text) { return count_text_units(trim_view(text)); }

// Characters first .. first + count - 1 joined; empty when the text is shorter.
std::u16string units_joined(const TkxStringArray& units, std::int32_t first, std::int32_t count) {
  if (first < 0 || count <= 0 || first + count > static_cast<std::int32_t>(units.size())) return {};
  std::u16string out;
  for (std::int32_t i = first; i < first + count; ++i) out += units[static_cast<std::size_t>(i)];
  return out;
}

// --- Full exact chain ---------------------------------------------------------

bool has_function_word_conflict(TkxFullExactChainRun& run, const std::u16string& top_text,
                                const std::u16string& chain_text) {
  const TkxStringArray top = run.sc.reading().split_text_units(top_text);
  const TkxStringArray chain = run.sc.reading().split_text_units(chain_text);
  const auto n = static_cast<std::size_t>(run.n);
  // Character i is read as syllable i below, so both texts must cover all n syllables.
  if (top.size() < n || chain.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string f = chain_function_word_char(run.sc, run.syllables[i]);
    // The test runs one way: a chain that spells the function character where the top does not is
    // a conflict, the reverse is not.
    if (!f.empty() && chain[i] == f && top[i] != f) return true;
  }
  return false;
}

// Walks the top's segments with b as the syllable offset, one syllable per character. A segment of
// two or more characters with an exact weight of 700 or more is strong, and if the chain spells
// those syllables differently the caller leaves the top in place.
bool top_path_has_strong_differing_word(TkxFullExactChainRun& run, const std::u16string& top_path,
                                        const std::u16string& chain_text) {
  if (trim_view(top_path).empty() || trim_view(chain_text).empty()) return false;
  const TkxStringArray chain = run.sc.reading().split_text_units(trim(chain_text));
  if (static_cast<std::int32_t>(chain.size()) < run.n) return false;
  std::int32_t b = 0;
  for (const std::u16string& part : split_text(top_path, kx_chain_path_separator)) {
    const std::u16string s = trim(part);
    const std::int32_t c = count_text_units(s);
    if (s.empty() || c <= 0) continue;
    // A path with more characters than the key has syllables does not line up with it, so no later
    // offset would fit either.
    if (b + c > run.n) return false;
    std::int32_t w = 0;
    if (c >= 2 && exact_word_weight(run, b, c, s, w) && w >= 700) {
      const std::u16string spelled = units_joined(chain, b, c);
      if (!spelled.empty() && !same_text_ascii_ci(spelled, s)) return true;
    }
    b += c;
  }
  return false;
}

// Makes the same test without a path, over spans of 2 to 6 characters of the top's text. It
// therefore finds a strong word that the path cuts through, or one in a top that has no path.
// Equal spans are skipped before the weight is looked up.
bool top_text_has_strong_differing_word(TkxFullExactChainRun& run, const std::u16string& top_text,
                                        const std::u16string& chain_text) {
  const TkxStringArray top = run.sc.reading().split_text_units(top_text);
  const TkxStringArray chain = run.sc.reading().split_text_units(chain_text);
  const std::int32_t n = run.n;
  if (static_cast<std::int32_t>(top.size()) < n || static_cast<std::int32_t>(chain.size()) < n) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t len = 2; len <= std::min(n - i, 6); ++len) {
      const std::u16string piece = units_joined(top, i, len);
      if (same_text_ascii_ci(piece, units_joined(chain, i, len))) continue;
      std::int32_t w = 0;
      if (exact_word_weight(run, i, len, piece, w) && w >= 700) return true;
    }
  }
  return false;
}

// --- Best complete long candidate ---------------------------------------------

struct TkxPairRun {
  TkxFullExactChainRun chain;                             // the key's syllables and span keys
  std::vector<std::optional<std::u16string>> pair_words;  // best_pair_word_at by position, once asked
};

// The memo keeps three states apart: no value means not asked yet, an empty text means asked and
// nothing found, and any other text is the word. function_pair_adjustment comes back to the same
// positions for each candidate, so a miss has to be remembered as well.
bool best_pair_word_at(TkxPairRun& run, std::int32_t i, std::u16string& word) {
  word.clear();
  if (i < 0 || i >= run.chain.n) return false;
  std::optional<std::u16string>& memo = run.pair_words[static_cast<std::size_t>(i)];
  if (!memo) {
    memo.emplace();
    const std::u16string key = chain_span_key(run.chain, i, 2);
    TkxCandidateList results;
    TkxDictionaryProvider* p = run.chain.sc.provider();
    if (!key.empty() && p && p->lookup_exact_full_pinyin(key, results)) {
      std::int32_t best = 0;
      bool found = false;
      const std::size_t window = std::min<std::size_t>(8, results.size());
      for (std::size_t k = 0; k < window; ++k) {
        const TkxCandidate& c = results[k];
        if (!c.is_complete() || is_runtime_made_candidate(*run.chain.sc.long_search, c) || text_chars(c.text) != 2)
          continue;
        // Equal weights keep the earlier row, and found lets the first word in even at a weight of
        // 0 or below.
        if (!found || c.weight() > best) {
          found = true;
          best = c.weight();
          *memo = trim(c.text);
        }
      }
    }
  }
  word = *memo;
  return !word.empty();
}

std::u16string pair_function_word_char(TkxPairRun& run, std::int32_t i) {
  if (i < 0 || i >= run.chain.n) return {};
  return chain_table_char(run.chain.sc, kx_pair_function_chars, run.chain.syllables[static_cast<std::size_t>(i)]);
}

// Judges a candidate where two neighbouring syllables both have a function character and an exact
// pair word exists. Spelling the pair word earns 12000 and spelling the two function characters
// costs 12000. The path part below can charge the same position again, so a segment made of the
// two function characters can cost 24000 in all.
std::int64_t function_pair_adjustment(TkxPairRun& run, const TkxCandidate& candidate) {
  const std::int32_t n = run.chain.n;
  std::int64_t adjustment = 0;
  const TkxStringArray chars = run.chain.sc.reading().split_text_units(trim(candidate.text));
  if (static_cast<std::int32_t>(chars.size()) == n) {
    for (std::int32_t i = 0; i + 1 < n; ++i) {
      const std::u16string c1 = pair_function_word_char(run, i);
      const std::u16string c2 = pair_function_word_char(run, i + 1);
      std::u16string w;
      if (c1.empty() || c2.empty() || !best_pair_word_at(run, i, w)) continue;
      const std::u16string spelled = units_joined(chars, i, 2);
      if (same_text_ascii_ci(spelled, w))
        adjustment += 12000;
      else if (same_text_ascii_ci(spelled, c1 + c2))
        adjustment -= 12000;
    }
  }
  const std::u16string path = run.chain.sc.paths.candidate_path(candidate, -1);
  // With one segment or none the candidate makes no cut, so only the text part counts.
  if (count_path_segments(path) <= 1) return adjustment;
  const std::vector<std::u16string> segments = split_text(path, kx_chain_path_separator);
  std::int32_t o = 0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const std::u16string s = trim(segments[k]);
    const std::int32_t f = count_text_units(s);
    if (f == 2 && o + 1 < n) {
      std::u16string w;
      const std::u16string c1 = pair_function_word_char(run, o);
      const std::u16string c2 = pair_function_word_char(run, o + 1);
      if (best_pair_word_at(run, o, w) && !c1.empty() && !c2.empty() && same_text_ascii_ci(s, c1 + c2) &&
          !same_text_ascii_ci(s, w))
        adjustment -= 12000;
    } else if (f == 1 && k + 1 < segments.size() && o + 1 < n) {
      const std::u16string next = trim(segments[k + 1]);
      std::u16string w;
      // Two single characters in a row are charged when they do not spell the pair word found
      // there, whether or not they are function characters.
      if (count_text_units(next) == 1 && best_pair_word_at(run, o, w) && !same_text_ascii_ci(s + next, w))
        adjustment -= 12000;
    }
    // o counts the characters passed and serves as the syllable offset, so it must also move on
    // for segments that are not judged.
    o += f;
  }
  return adjustment;
}

// --- Chain prefix ---------------------------------------------------------------

struct TkxPrefixChainEntry {
  // The missing score marks a position that no chain has reached. A stored score equal to it would
  // read as unreached.
  std::int32_t score = kx_chain_missing_score;
  std::u16string text;
  std::u16string path;
  std::int32_t segments = kx_chain_missing_segments;
  bool has_long_word = false;
  // Stays -1 until the chain holds a word of three or more syllables, in step with has_long_word.
  std::int32_t longest_word = -1;

  bool reached() const { return score != kx_chain_missing_score; }
};

// Whether the new chain takes the place of the stored one.
bool prefix_chain_replaces(const TkxPrefixChainEntry& stored, const TkxPrefixChainEntry& fresh) {
  // Each later test is reached only on a tie in the ones before it. With equal scores a chain with
  // a long word wins, then the longer longest word, then fewer segments, then the text order.
  if (fresh.score != stored.score) return fresh.score > stored.score;
  if (fresh.has_long_word != stored.has_long_word) return fresh.has_long_word;
  if (fresh.longest_word != stored.longest_word) return fresh.longest_word > stored.longest_word;
  if (fresh.segments != stored.segments) return fresh.segments < stored.segments;
  // With no text stored there is nothing to compare, so a fresh chain that has text wins.
  if (stored.text.empty()) return !fresh.text.empty();
  return compare_chain_text(fresh.text, stored.text) < 0;
}

// Extends the best chain ending at pos by one word of 1 to 5 syllables and offers the result to
// the entry at the new end. Positions must be taken in rising order, since an entry is final only
// once the smaller positions have been extended.
void prefix_chain_step(TkxFullExactChainRun& run, std::vector<TkxPrefixChainEntry>& entries, std::int32_t pos) {
  TkxDictionaryProvider* p = run.sc.provider();
  if (!p) return;
  for (std::int32_t len = 1; len <= std::min(run.n - pos, 5); ++len) {
    // from stays valid and unchanged through the loop: len is at least 1, so the entry assigned
    // below lies further on, and the vector does not grow.
    const TkxPrefixChainEntry& from = entries[static_cast<std::size_t>(pos)];
    if (!from.reached()) return;
    const std::u16string key = chain_span_key(run, pos, len);
    TkxCandidateList results;
    if (key.empty() || !p->lookup_exact_full_pinyin(key, results)) continue;
    const std::size_t window = std::min<std::size_t>(8, results.size());
    for (std::size_t k = 0; k < window; ++k) {
      const TkxCandidate& c = results[k];
      const std::u16string word = trim(c.text);
      if (!c.is_complete() || is_runtime_made_candidate(*run.sc.long_search, c) || count_text_units(word) != len)
        continue;
      std::int64_t weight = c.score;
      // The dictionary weight replaces the score for words of up to two syllables, for a score of
      // 0 or less, or when it is larger. A three-syllable word with score 900 and dictionary
      // weight 500 keeps 900.
      if (c.has_dict_weight && (len <= 2 || c.score <= 0 || c.dict_weight > c.score)) weight = c.dict_weight;
      // The square favours one long word over the same syllables cut up: a word of four gets 16 *
      // 1200 = 19200 and the 3200 below, while two words of two get 4800 each.
      weight += learned_query_choice_bonus(run.ctx(), key, word) + len * len * 1200;
      if (len >= 3) weight += 3200;
      TkxPrefixChainEntry fresh;
      // The sum is made in 64 bits and then clamped, so a heavy chain stops at the 32-bit limit
      // and does not wrap.
      fresh.score = saturate_int32(static_cast<std::int64_t>(from.score) + weight);
      fresh.segments = from.segments + 1;
      fresh.has_long_word = from.has_long_word || len >= 3;
      fresh.longest_word = len >= 3 && len > from.longest_word ? len : from.longest_word;
      fresh.text = from.text.empty() ? word : from.text + word;
      fresh.path = from.text.empty() ? word : from.path + kx_chain_path_separator + word;
      TkxPrefixChainEntry& stored = entries[static_cast<std::size_t>(pos + len)];
      if (prefix_chain_replaces(stored, fresh)) stored = std::move(fresh);
    }
  }
}

// The prefix is a leading part of the text, ASCII case ignored.
bool text_starts_with_prefix(const std::u16string& prefix, const std::u16string& text) {
  if (prefix.empty() || text.empty() || text.size() < prefix.size()) return false;
  return same_text_ascii_ci(std::u16string_view(text).substr(0, prefix.size()), prefix);
}

bool is_exact_entry_text(TkxDictionaryProvider* p, const std::u16string& key, const std::u16string& text) {
  TkxCandidateList results;
  if (key.empty() || text.empty() || !p || !p->lookup_exact_full_pinyin(key, results)) return false;
  const std::size_t window = std::min<std::size_t>(8, results.size());
  for (std::size_t k = 0; k < window; ++k)
    if (results[k].is_complete() && same_text_ascii_ci(trim_view(results[k].text), text)) return true;
  return false;
}

// A row qualifies when it starts with the prefix and the characters after it are themselves an
// exact entry of the rest key; sharing the prefix is not enough. The highest score wins, the
// earlier row on a tie, and -1 means that none fits.
std::int32_t find_prefix_complete_candidate(TkxDictionaryProvider* p, const TkxCandidateList& list, std::int32_t n,
                                            const std::u16string& prefix, const std::u16string& rest_key) {
  std::int32_t found = -1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string text = trim(c.text);
    // The prefix test must come before the substr below, since it proves that the text is at least
    // as long as the prefix.
    if (!c.is_complete() || count_text_units(text) != n || !text_starts_with_prefix(prefix, text)) continue;
    if (!is_exact_entry_text(p, rest_key, text.substr(prefix.size()))) continue;
    if (found < 0 || c.score > list[static_cast<std::size_t>(found)].score) found = static_cast<std::int32_t>(i);
  }
  return found;
}

}  // namespace

// Builds the best chain over all syllables, fills in with two other constructions, and then
// decides whether it may lead the list. A chain found further down is moved up and raised in
// score, a new one is inserted as a rule candidate. A top holding a strong word that the chain
// spells differently keeps its place.
void ensure_full_exact_chain_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 4 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || !pass_services(ctx).provider ||
      has_strong_exact_complete_entry(ctx))
    return;
  TkxFullExactChainRun run;
  if (!start_full_exact_chain_run(ctx, list, run)) return;
  // Steps run from the last syllable back, since entries[i] holds the chain from syllable i to the
  // end and a longer chain builds on a shorter one.
  for (std::int32_t pos = n - 1; pos >= 0; --pos) full_exact_chain_step(run, pos);

  TkxFullExactChainEntry best;
  if (run.entries[0].reached()) best = run.entries[0];
  // Head spans solved as one piece before a chain of the rest.
  for (std::int32_t i = std::min(n - 2, 6); i >= 3; --i) {
    // For n = 6 the heads tried are 4 and 3 syllables long, so the rest keeps at least two
    // syllables. With n = 4 no head is tried.
    const TkxFullExactChainEntry& rest = run.entries[static_cast<std::size_t>(i)];
    if (!rest.reached() || rest.text.empty()) continue;
    const TkxResolvedSpan head = resolved_query_span(ctx, 0, i);
    if (!head.found) continue;
    const std::int64_t total = static_cast<std::int64_t>(head.score) + rest.score;
    // Only a strictly higher total replaces the best so far, so on a tie the plain exact chain
    // stays, and after it the longer head.
    if (total <= best.score) continue;
    best.score = saturate_int32(total);
    best.text = head.text + rest.text;
    best.path = rest.path.empty() ? head.path
                                  : (head.path.empty() ? rest.path : head.path + kx_chain_path_separator + rest.path);
  }
  // A function-word character before the chain of the rest.
  if (best.text.empty()) {
    std::u16string c;
    std::int32_t w = 0;
    const TkxFullExactChainEntry& rest = run.entries[1];
    // Reached only when neither an exact chain nor a solved head gave a text, which leaves the
    // first syllable as the one to bridge.
    if (function_char_weight(run, 0, c, w) && rest.reached() && !rest.text.empty()) {
      best.score = saturate_int32(static_cast<std::int64_t>(w) + rest.score +
                                  function_char_transition_bonus(run, c, rest.path) + 1800);
      best.text = c + rest.text;
      best.path = rest.path.empty() ? c : c + kx_chain_path_separator + rest.path;
    }
  }
  // The joined heads above are not checked for length, and the comparisons with the top below need
  // one character for each syllable.
  if (best.text.empty() || count_text_units(best.text) != n) {
    chain_debug_note(run.sc, u" fxchain=[miss text=" + best.text + u"]");
    return;
  }
  // 0 means that the chain already leads, a higher value is the row to move up, and a negative one
  // means that a new row may have to be inserted.
  const std::int32_t found = find_complete_text(list, best.text);
  if (found == 0) {
    chain_debug_note(run.sc, u" fxchain=[keep text=" + best.text + u"]");
    return;
  }

  const TkxCandidate& top = list.front();
  const std::u16string top_text = trim(top.text);
  const bool top_full = top.is_complete() && count_text_units(top_text) == n;
  // A top that does not spell the whole key gives way at once. A full top needs a function
  // character conflict here, or a close enough score further down.
  bool replace_ok = !top_full || has_function_word_conflict(run, top_text, best.text);
  std::u16string top_path = run.sc.paths.candidate_path(top, -1);
  if (top_path.empty() && top_full) {
    std::int32_t score = 0;
    std::int32_t segments = 0;
    top_path = run.sc.paths.infer_path(ctx.lookup_key, top_text, score, segments, false);
  }
  // These two refusals override replace_ok, and they also hold back a chain that is already listed
  // further down.
  if (top_path_has_strong_differing_word(run, top_path, best.text)) return;
  if (top_full && top_text_has_strong_differing_word(run, top_text, best.text)) return;
  // A full top without a dictionary weight gives way to a chain at most 2048 below it: a chain at
  // 8000 passes a top at 10048 but not one at 10049.
  if (!replace_ok && top_full && !top.has_dict_weight && !same_text_ascii_ci(top_text, best.text))
    replace_ok = static_cast<std::int64_t>(best.score) + 2048 >= top.score;
  // Moving up a row the list already has does not need replace_ok; inserting a new one does.
  if (found <= 0 && !replace_ok) return;

  // Taken before the list changes, because top is a reference into it and stops naming the old
  // first row once rows move or are inserted.
  const std::int64_t raised = static_cast<std::int64_t>(top.score) + 2048;
  TkxStringArray* paths = run.sc.paths.row_paths_of(list);
  if (found > 0) {
    TkxCandidate copy = list[static_cast<std::size_t>(found)];
    copy.score = saturate_int32(
        std::max({raised, static_cast<std::int64_t>(copy.score), static_cast<std::int64_t>(best.score)}));
    run.sc.paths.remember(copy.text, u"", best.path, copy.score);
    // Rows shift down by one starting from the far end, so that none is overwritten before it has
    // been moved, and their paths shift with them. The paths can be fewer than the rows, hence the
    // size check.
    for (std::int32_t j = found; j >= 1; --j) {
      list[static_cast<std::size_t>(j)] = std::move(list[static_cast<std::size_t>(j) - 1]);
      if (paths && static_cast<std::size_t>(j) < paths->size())
        (*paths)[static_cast<std::size_t>(j)] = (*paths)[static_cast<std::size_t>(j) - 1];
    }
    list.front() = std::move(copy);
    if (paths && !paths->empty()) paths->front() = best.path;
  } else {
    TkxCandidate fresh;
    fresh.text = best.text;
    fresh.score = saturate_int32(std::max(raised, static_cast<std::int64_t>(best.score)));
    fresh.source = cs_rule;
    // The row gets its own score as dictionary weight, so tests of has_dict_weight see it as a
    // weighted row.
    fresh.has_dict_weight = true;
    fresh.dict_weight = fresh.score;
    run.sc.paths.remember(fresh.text, u"", best.path, fresh.score);
    list.insert(list.begin(), std::move(fresh));
    // Only a list of paths already in use is extended. The resize then brings it to the number of
    // rows, adding empty paths or dropping surplus ones.
    if (paths && !paths->empty()) {
      paths->insert(paths->begin(), best.path);
      paths->resize(list.size());
    }
  }
  chain_debug_note(run.sc, u" fxchain=[promote text=" + best.text + u"]");
}

namespace {

// The chain of single characters, function characters and words a key of
// four to six syllables reads as.
struct TSingleCharChain {
  std::u16string text;
  std::u16string path;
  // This flag is enough for the chain to be considered, while used_top_word alone also needs the
  // character model's preference.
  bool used_function_char = false;
  bool used_top_word = false;

  void append(const std::u16string& s) {
    text += s;
    if (!path.empty()) path += kx_chain_path_separator;
    path += s;
  }
};

// The top's word that starts at syllable pos (keys of up to five
// syllables): a base or user word of two characters or more whose
// characters each read their syllable.
bool top_segment_word_at(TkxDictionaryProvider* p, const TkxFullExactChainRun& run, std::int32_t n,
                         const std::vector<std::u16string>& top_segments, std::int32_t pos, std::u16string& word) {
  if (n > 5) return false;
  std::int32_t offset = 0;
  for (const std::u16string& segment : top_segments) {
    const TkxStringArray chars = run.sc.reading().split_text_units(segment);
    const auto a = static_cast<std::int32_t>(chars.size());
    if (offset == pos) {
      if (a < 2) return false;
      const std::u16string key = chain_span_key(run, pos, a);
      if (key.empty() || !(p->is_base_entry(key, segment) || p->is_user_entry(key, segment))) return false;
      // pos + j stays inside the key, because the caller keeps top_segments only when they join up
      // to a top text of n characters.
      for (std::int32_t j = 0; j < a; ++j)
        if (!p->single_char_matches_pinyin(run.sc.syllables[static_cast<std::size_t>(pos + j)].text,
                                           chars[static_cast<std::size_t>(j)]))
          return false;
      word = segment;
      return true;
    }
    // The offset has jumped over pos, so a word of the top runs across this syllable and none
    // starts here.
    if (offset > pos) return false;
    offset += a;
  }
  return false;
}

// The heaviest complete word of len characters among the first eight exact
// entries of a key.
bool best_cached_exact_word(TkxCandidateBuildContext& ctx, const std::u16string& key, std::int32_t len,
                            std::u16string& word) {
  word.clear();
  TkxCandidateList results;
  if (key.empty() || len <= 1 || !lookup_exact_full_pinyin_cached(ctx, key, results)) return false;
  std::int32_t best = 0;
  const std::size_t window = std::min<std::size_t>(8, results.size());
  for (std::size_t k = 0; k < window; ++k) {
    const TkxCandidate& c = results[k];
    if (!c.is_complete() || text_chars(c.text) != len) continue;
    // An empty word means that nothing is kept yet, so the first match is taken even at a weight
    // of 0 or below. Equal weights keep the earlier row.
    if (word.empty() || c.weight() > best) {
      best = c.weight();
      word = trim(c.text);
    }
  }
  return !word.empty();
}

// Reads the key syllable by syllable: a function character (or the top's
// word that starts there), else the best exact word of three or two
// syllables, else the syllable's first single character; false when a
// syllable has none.
bool read_single_char_chain(TkxCandidateBuildContext& ctx, const TkxFullExactChainRun& run,
                            const std::vector<std::u16string>& top_segments, TSingleCharChain& chain) {
  TkxDictionaryProvider* p = run.sc.provider();
  const std::int32_t n = ctx.syllable_count;
  // The reading is greedy: a word once placed is not taken back, even if a later syllable has no
  // entry and the whole chain fails.
  for (std::int32_t pos = 0; pos < n;) {
    const std::u16string c =
        chain_table_char(run.sc, kx_single_chain_function_chars, run.syllables[static_cast<std::size_t>(pos)]);
    std::u16string w;
    if (!c.empty()) {
      // A word of the top that starts on this syllable goes before the function character, which
      // would otherwise cut the word apart.
      if (top_segment_word_at(p, run, n, top_segments, pos, w)) {
        chain.append(w);
        chain.used_top_word = true;
        pos += count_text_units(w);
      } else {
        chain.append(c);
        chain.used_function_char = true;
        pos += 1;
      }
      continue;
    }
    bool placed = false;
    // Lengths are tried from the longest down, so a three-syllable word wins over a two-syllable
    // one whatever their weights are.
    for (std::int32_t len = std::min(n - pos, 3); len >= 2 && !placed; --len) {
      if (!best_cached_exact_word(ctx, chain_span_key(run, pos, len), len, w)) continue;
      chain.append(w);
      pos += count_text_units(w);
      placed = true;
    }
    if (placed) continue;
    const std::u16string key = chain_span_key(run, pos, 1);
    TkxCandidateList results;
    // Only the first row is looked at. If it has more than one character the chain fails and the
    // next row is not tried, so the chain keeps one character per syllable.
    if (key.empty() || !p->lookup(key, results) || results.empty()) return false;
    const std::u16string first = trim(results.front().text);
    if (count_text_units(first) != 1) return false;
    chain.append(first);
    pos += 1;
  }
  return true;
}

// The character model prefers the chain to the top's text by 256 without a
// context, and also after the left context when there is one.
bool chain_preferred_by_char_lm(const TkxLeftContextState& left_context, TkxDictionaryProvider* p,
                                const std::u16string& top_text, const std::u16string& chain) {
  const TkxDictionaryProvider::StringArray texts = {top_text, chain};
  TkxDictionaryProvider::IntArray scores;
  // scores[0] belongs to the top and scores[1] to the chain, in the order of texts. The difference
  // is taken in 64 bits so that it cannot overflow.
  if (!p->get_char_lm_continuation_scores(u"", texts, scores) || scores.size() != 2 ||
      static_cast<std::int64_t>(scores[1]) - scores[0] < 256)
    return false;
  const std::u16string left = sentence_tail_20(nearest_trimmed_left_context(left_context));
  // After a left context the chain only has to score higher, without the margin of 256. A second
  // call that fails counts as no preference.
  return left.empty() ||
         (p->get_char_lm_continuation_scores(left, texts, scores) && scores.size() == 2 && scores[1] > scores[0]);
}

// The chain has a function character where the top has another character.
bool chain_differs_at_function_char(const TkxFullExactChainRun& run, std::int32_t n, const std::u16string& top_text,
                                    const std::u16string& chain) {
  // The same one-way test as has_function_word_conflict, made with the single-character chain's
  // own table.
  const TkxStringArray top_chars = run.sc.reading().split_text_units(top_text);
  const TkxStringArray chain_chars = run.sc.reading().split_text_units(chain);
  bool conflict = false;
  if (static_cast<std::int32_t>(top_chars.size()) >= n && static_cast<std::int32_t>(chain_chars.size()) >= n) {
    for (std::int32_t i = 0; i < n && !conflict; ++i) {
      const std::u16string f =
          chain_table_char(run.sc, kx_single_chain_function_chars, run.syllables[static_cast<std::size_t>(i)]);
      conflict =
          !f.empty() && chain_chars[static_cast<std::size_t>(i)] == f && top_chars[static_cast<std::size_t>(i)] != f;
    }
  }
  return conflict;
}

}  // namespace

// Returns true only when the character model preferred the chain. A chain shown for its function
// character goes to the front as well but gives false, so false does not mean that the list is
// unchanged.
bool ensure_single_char_chain_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxDictionaryProvider* p = pass_services(ctx).provider;
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || !p || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || n < 4 || n > 6 ||
      has_strong_exact_complete_entry(ctx))
    return false;
  TkxFullExactChainRun run;
  if (!start_full_exact_chain_run(ctx, list, run)) return false;

  const TkxCandidate& top = list.front();
  const std::u16string top_text = trim(top.text);
  // The top's own words, from the path of its row when the row paths follow
  // the list, else from the path recorded for its text.
  std::vector<std::u16string> top_segments;
  if (n <= 5 && top.is_complete() && count_text_units(top_text) == n) {
    const TkxStringArray* paths = run.sc.paths.row_paths_of(list);
    const std::int32_t index = paths && paths->size() == list.size() ? 0 : -1;
    top_segments = split_text(run.sc.paths.candidate_path(top, index), kx_chain_path_separator);
    // A path that does not join up to the top's text would place its words at the wrong syllables.
    if (join_text(top_segments, u"") != top_text) top_segments.clear();
  }
  TSingleCharChain chain;
  if (!read_single_char_chain(ctx, run, top_segments, chain)) return false;

  // The model is asked only when the chain took a word from the top and still differs from it;
  // otherwise its answer could not change the result in the intended way.
  const bool lm_preferred = chain.used_top_word && chain.text != top_text &&
                            chain_preferred_by_char_lm(*run.sc.left_context, p, top_text, chain.text);
  if (chain.text.empty() || !(chain.used_function_char || (chain.used_top_word && lm_preferred)) ||
      count_text_units(chain.text) != n || same_text_ascii_ci(chain.text, top_text))
    return false;
  // Against a top of full length the chain must also put a function character where the top has
  // another one, unless the model has already decided for it.
  if (count_text_units(top_text) == n && !lm_preferred && !chain_differs_at_function_char(run, n, top_text, chain.text))
    return false;

  {
    const TkxAlignedSegmentPaths aligned(ctx.candidate_state(), ctx.segment_paths(), list);
    const std::int32_t k = find_complete_text(list, chain.text);
    // A chain that is already listed keeps its own score when it moves up, while a new row gets
    // 4096 more than the old top.
    if (k > 0) {
      move_entry_to_front(list, static_cast<std::size_t>(k));
    } else {
      TkxCandidate fresh;
      fresh.text = chain.text;
      fresh.score = saturate_int32(static_cast<std::int64_t>(list.front().score) + 4096);
      fresh.source = cs_rule;
      fresh.has_dict_weight = true;
      fresh.dict_weight = fresh.score;
      list.insert(list.begin(), std::move(fresh));
    }
    // In both branches the chain's row is the first one by now, so its text and score are read
    // from there.
    run.sc.paths.remember(list.front().text, u"", chain.path, list.front().score);
  }
  if (!lm_preferred) return false;
  list.front().display_kind = cdk_lm_compound;
  return true;
}

// Acts only when the first row is partial and its comment is a full pinyin key. The best complete
// row takes its place if its value is at least 2048 above that row's score; no row is added.
void promote_best_complete_long_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || n < 4 || list.front().is_complete() ||
      !key_reading(ctx).is_full_pinyin_key(normalize_lookup_key(trim_view(list.front().comment))))
    return;
  TkxPairRun run;
  if (!start_full_exact_chain_run(ctx, list, run.chain)) return;
  // best_pair_word_at indexes the memo by syllable, so the n slots must exist before the first
  // candidate is valued.
  run.pair_words.assign(static_cast<std::size_t>(n), std::nullopt);

  std::int32_t best_index = -1;
  std::int64_t best_value = INT64_MIN;
  std::int32_t best_segments = kx_chain_missing_segments;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (!c.is_complete() || is_runtime_made_candidate(*run.chain.sc.long_search, c) || text_chars(c.text) != n)
      continue;
    const std::int32_t segs = count_path_segments(run.chain.sc.paths.candidate_path(c, -1));
    // Without a dictionary weight, a user source or a path of several segments there is nothing to
    // back the row, so it is passed over.
    if (!c.has_dict_weight && c.source != cs_user && segs <= 1) continue;
    std::int64_t value = c.score;
    // Half the dictionary weight counts, up to 1600: a weight of 2000 adds 1000, and 5000 adds
    // 1600.
    if (c.has_dict_weight) value += std::min(c.dict_weight / 2, 1600);
    // Segments that average three syllables or more earn 2000, shorter ones 1200. For n = 6 two
    // segments give 3 * 2 <= 6 and so 2000, while three segments give 1200.
    if (segs > 1) value += 3 * segs <= n ? 2000 : 1200;
    value += function_pair_adjustment(run, c);
    // On equal value the reading with fewer segments wins, and after that the earlier row.
    if (best_index < 0 || value > best_value || (value == best_value && segs < best_segments)) {
      best_index = static_cast<std::int32_t>(i);
      best_value = value;
      best_segments = segs;
    }
  }
  // The bonuses serve this comparison alone; the row that moves up keeps its own score, which may
  // be lower than the one behind it.
  if (best_index < 1 || best_value < static_cast<std::int64_t>(list.front().score) + 2048) return;
  const TkxAlignedSegmentPaths aligned(ctx.candidate_state(), ctx.segment_paths(), list);
  move_entry_to_front(list, static_cast<std::size_t>(best_index));
}

// Looks for the longest leading part, of three syllables or more, that a chain spells and that
// leaves a full pinyin rest. It then prefers a complete row beginning with that prefix, next a
// partial row that already shows it, and last a new partial row whose comment is the rest key.
void ensure_chain_prefix_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 3 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || !pass_services(ctx).provider)
    return;
  TkxFullExactChainRun run;
  if (!start_full_exact_chain_run(ctx, list, run)) return;

  std::vector<TkxPrefixChainEntry> entries(static_cast<std::size_t>(n) + 1);
  // Position 0 must count as reached with a score of 0, or no step could start from it.
  entries[0].score = 0;
  entries[0].segments = 0;
  for (std::int32_t pos = 0; pos < n; ++pos) prefix_chain_step(run, entries, pos);

  std::int32_t j = -1;
  std::u16string rest_key;
  // The first prefix that fits ends the search, so length goes before score. For n = 5 the ends
  // tried are 4 and then 3.
  for (std::int32_t end = n - 1; end >= 3 && j < 0; --end) {
    const TkxPrefixChainEntry& entry = entries[static_cast<std::size_t>(end)];
    if (!entry.reached() || entry.text.empty()) continue;
    const std::u16string key = chain_span_key(run, end, n - end);
    if (key.empty() || !run.sc.reading().is_full_pinyin_key(key)) continue;
    j = end;
    rest_key = key;
  }
  if (j < 0) {
    chain_debug_note(run.sc, u" xchainp=[miss]");
    return;
  }
  const TkxPrefixChainEntry& prefix = entries[static_cast<std::size_t>(j)];
  const std::u16string& prefix_text = prefix.text;

  const std::int32_t complete = find_prefix_complete_candidate(run.sc.provider(), list, n, prefix_text, rest_key);
  if (complete == 0) {
    chain_debug_note(run.sc, u" xchainp=[keep complete text=" + trim(list.front().text) + u"]");
    return;
  }
  // A complete reading that begins with the prefix is moved up whatever its score, so no partial
  // row is needed.
  if (complete > 0) {
    const TkxAlignedSegmentPaths aligned(ctx.candidate_state(), ctx.segment_paths(), list);
    move_entry_to_front(list, static_cast<std::size_t>(complete));
    chain_debug_note(run.sc, u" xchainp=[prefer complete text=" + trim(list.front().text) + u"]");
    return;
  }

  std::int32_t k = -1;
  // Text and comment must both match, as the same prefix with another comment stands for a
  // different rest.
  for (std::size_t i = 0; i < list.size() && k < 0; ++i)
    if (same_text_ascii_ci(trim_view(list[i].text), prefix_text) &&
        same_text_ascii_ci(normalize_lookup_key(trim_view(list[i].comment)), rest_key))
      k = static_cast<std::int32_t>(i);
  if (k == 0) {
    chain_debug_note(run.sc, u" xchainp=[top text=" + prefix_text + u" comment=" + rest_key + u"]");
    return;
  }
  const TkxCandidate& top = list.front();
  const std::int32_t c = text_chars(top.text);
  const std::u16string tk = normalize_lookup_key(trim_view(top.comment));
  // The top gives way when it is complete, is not a weighted partial, has fewer characters than
  // the prefix, or has as many but another rest and no dictionary weight. A prefix row already
  // listed moves up in any case, so a longer weighted partial holds its place only against a new
  // row.
  const bool go = top.is_complete() || !is_weighted_multi_char_partial(ctx, top) || c < j ||
                  (c == j && tk != rest_key && !top.has_dict_weight) || k > 0;
  if (!go) {
    chain_debug_note(run.sc, u" xchainp=[skip text=" + prefix_text + u" comment=" + rest_key + u" top=" +
                                 trim(top.text) + u"/" + tk + u"]");
    return;
  }
  {
    const TkxAlignedSegmentPaths aligned(ctx.candidate_state(), ctx.segment_paths(), list);
    if (k > 0) {
      move_entry_to_front(list, static_cast<std::size_t>(k));
    } else {
      TkxCandidate fresh;
      fresh.text = prefix_text;
      fresh.comment = rest_key;
      // top refers into the list, so its score has to be read before the insert below makes the
      // reference invalid.
      fresh.score = saturate_int32(
          std::max(static_cast<std::int64_t>(top.score), static_cast<std::int64_t>(prefix.score)) + 2048);
      fresh.source = cs_rule;
      // The path is recorded first, because the text and comment are moved out of fresh by the
      // insert.
      run.sc.paths.remember(fresh.text, fresh.comment, prefix.path, fresh.score);
      list.insert(list.begin(), std::move(fresh));
    }
  }
  // prefix_text refers into entries and not into the list, so it can still be read after rows have
  // moved.
  chain_debug_note(run.sc, u" xchainp=[promote text=" + prefix_text + u" comment=" + rest_key + u"]");
}

}  // namespace kx
