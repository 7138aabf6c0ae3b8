/*
 * Weighs a chain of dictionary chunks against the exact entries that its syllables, and the spans
 * around them, could have had instead. Lookups by key walk a bounded front part of an exact list
 * and remember the strongest text as a string in the search context; lookups by syllable span put
 * a slot table in front of that. The cover check turns a chain down when a rival word is clearly
 * stronger, while the boundary penalty adds up costs for joins that cut such a word. Both line up
 * character k of a text with syllable k, so the helpers that count characters must agree with the
 * syllable positions.
 */
#include "engine/chain/kx_chain_exact_checks.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_lattice.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "common/kx_surrogates.h"

namespace kx {
namespace {

// A negative limit is raised to 0 before the cast, since as a size it would become huge and open
// the whole list. With 17 entries and a limit of 16 the window is 16.
std::size_t probe_window(TkxChunkChainSearchContext& sc, const TkxCandidateList& list) {
  return std::min<std::size_t>(list.size(), static_cast<std::size_t>(std::max(long_chain_probe_limit(sc), 0)));
}

// The head function character of a syllable, else its chunk character.
std::u16string function_char_at(TkxChunkChainSearchContext& sc, std::int32_t pos) {
  std::u16string fc;
  // pos indexes the syllables directly, so the caller must have checked it. The result may be
  // empty, which callers take as no function character here.
  if (!head_function_char_of_syllable(sc, sc.syllables[pos].text, fc))
    fc = function_char_of_syllable(sc, sc.syllables[pos].text);
  return fc;
}

std::int32_t units_of(TkxChunkChainSearchContext&, const std::u16string& text) {
  return count_text_units(trim_view(text));
}

// Appends the decimal digits of v, with a leading - when negative: what
// int_to_text spells, without its two temporary strings.
void append_decimal(std::u16string& out, std::int64_t v) {
  // Twenty places hold the longest 64-bit magnitude.
  char16_t digits[20];
  std::size_t count = 0;
  // Negating after the cast to unsigned keeps the smallest int64 value well defined; negating it
  // as a signed number would overflow.
  std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  // The test comes after the first round so that 0 still yields one digit. Digits arrive lowest
  // first, 420 as 0, 2, 4, and are therefore copied out backwards below.
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (v < 0) out += u'-';
  while (count > 0) out += digits[--count];
}

// The memo key of one best_exact_chunk_text question: the list it reads
// (the whole one or the usable rows), the script form the word rules
// compare against, the probe limit, the length, the weight floor and the key.
std::u16string best_exact_memo_key(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                                   std::int32_t min_weight) {
  // For the whole list, the non-traditional form, length 2, limit 16, floor 700 and key nihao this
  // spells AS216, a tab, 700, a tab, nihao. Anything else that can change the answer has to be
  // added here, or one question would receive the answer of another.
  std::u16string k;
  k.reserve(key.size() + 24);
  k += sc.build_context->exact_filter_depth > 0 ? u'U' : u'A';
  k += chain_traditional(sc) ? u'T' : u'S';
  // One character is enough because the caller admits lengths 2 to 5 and nothing else. That fixed
  // width is also why the limit can follow without a separator, while the limit and the floor each
  // need a tab after them.
  k += static_cast<char16_t>(u'0' + n);
  append_decimal(k, long_chain_probe_limit(sc));
  k += u'\t';
  append_decimal(k, min_weight);
  k += u'\t';
  k += key;
  return k;
}

// Writes text when an entry qualifies and leaves it untouched otherwise, so the caller clears it.
bool find_best_exact_chunk_text(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                                std::int32_t min_weight, std::u16string& text) {
  const TkxCandidateList& list = chain_exact_list(sc, key);
  if (list.empty()) return false;
  std::int32_t best_damped = 0;
  // A flag, not the starting 0, marks the first hit, so an entry whose damped weight is 0 or less
  // can still be chosen.
  bool found = false;
  const std::size_t window = probe_window(sc, list);
  for (std::size_t i = 0; i < window; ++i) {
    const TkxCandidate& c = list[i];
    // A skipped row still uses up its place in the window: the limit counts rows looked at, not
    // rows accepted.
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = trim(c.text);
    if (t.empty() || count_text_units(t) != n || !is_cjk_text_of_length(t, n)) continue;
    // The floor is held against the stored weight, but the ranking below uses the damped one, so
    // an entry can clear the floor easily and still lose to one stored lower.
    if (c.stored_weight() < min_weight || !is_acceptable_chunk_word(sc, key, n, t, c)) continue;
    const std::int32_t damped = damped_candidate_weight(c);
    // The strict comparison is what lets the earlier entry keep a tie.
    if (!found || damped > best_damped) {
      found = true;
      best_damped = damped;
      text = t;
    }
  }
  return found;
}

}  // namespace

bool best_exact_chunk_text(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                           std::int32_t min_weight, std::u16string& text) {
  text.clear();
  // Refused questions return before the memo and leave no record in it. The length bound also
  // protects the one-character length in the memo key.
  if (key.empty() || n < 2 || n > 5) return false;
  std::u16string memo_key = best_exact_memo_key(sc, key, n, min_weight);
  if (auto it = sc.best_exact_texts.find(memo_key); it != sc.best_exact_texts.end()) {
    // An empty remembered text stands for a miss, so a key without a suitable entry is walked once
    // per memo key and not again.
    text = it->second;
    return !text.empty();
  }
  // A found text is never empty: the walk skips blank entries.
  if (!find_best_exact_chunk_text(sc, key, n, min_weight, text)) text.clear();
  sc.best_exact_texts.emplace(std::move(memo_key), text);
  return !text.empty();
}

namespace {

// The place of a weight floor in the span memo's layout; -1 for a floor it
// does not keep.
int span_memo_floor(std::int32_t min_weight) {
  // The numbers returned are positions in the slot layout and must stay below kx_span_memo_floors.
  // A new floor needs its own number and a larger count; without them it takes the slower path by
  // key.
  switch (min_weight) {
    case 400: return 0;
    case 700: return 1;
    case 800: return 2;
    case 900: return 3;
    default: return -1;
  }
}

constexpr std::size_t kx_span_memo_lengths = 4;  // 2..5
constexpr std::size_t kx_span_memo_floors = 4;

// The syllables of the span are those its normalised keys were made from
// (what syllable_span_key would not normalise again).
bool span_is_normalized(const TkxChunkChainSearchContext& sc, std::size_t start, std::size_t n) {
  // The normalised keys may cover fewer syllables than the split has, so the length is checked
  // before any of them is asked about.
  if (sc.normalized_syllables.size() < start + n) return false;
  for (std::size_t i = start; i < start + n; ++i)
    if (!syllable_key_current(sc, i)) return false;
  return true;
}

}  // namespace

const std::u16string& best_exact_span_text(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t n,
                                           std::int32_t min_weight) {
  // Answers come from three places: scratch for spans and floors without a slot, a known slot
  // whose syllables are still current, or a fresh lookup by key stored into the slot. Scratch is
  // shared, so the next call that has no slot rewrites it.
  TkxSpanBestExactMemo& memo = sc.span_best_exact;
  const std::size_t size = sc.syllables.size();
  // Outside the key or outside 2..5 the key is empty or the length refused:
  // best_exact_chunk_text answers none.
  if (start < 0 || n < 2 || n > 5 || static_cast<std::size_t>(start) + static_cast<std::size_t>(n) > size) {
    memo.scratch.clear();
    return memo.scratch;
  }
  const int floor = span_memo_floor(min_weight);
  if (floor < 0) {
    best_exact_chunk_text(sc, syllable_span_key(sc, start, n), n, min_weight, memo.scratch);
    return memo.scratch;
  }
  const bool traditional = chain_traditional(sc);
  const std::int32_t probe_limit = long_chain_probe_limit(sc);
  // Two lists, four floors, each start and four lengths: a split of 4 syllables needs 2 * 4 * 4 *
  // 4 = 128 slots.
  const std::size_t slots = 2 * kx_span_memo_floors * size * kx_span_memo_lengths;
  // The script form and the probe limit are not part of the slot number, so a change in either
  // must reset the flags just as a new syllable count does. Old strings may survive the resize,
  // but a cleared flag keeps them from being handed out.
  if (memo.syllables != size || memo.traditional != traditional || memo.probe_limit != probe_limit ||
      memo.known.size() != slots) {
    memo.syllables = size;
    memo.traditional = traditional;
    memo.probe_limit = probe_limit;
    memo.known.assign(slots, 0);
    memo.texts.resize(slots);
    memo.covered.assign(size, 0);
  }
  const std::size_t list = sc.build_context->exact_filter_depth > 0 ? 1 : 0;
  // With 4 syllables, the whole list, floor 700 (place 1), start 1 and length 2 this is ((0 * 4 +
  // 1) * 4 + 1) * 4 + 0 = 20. Length 3 gives 21, and the usable rows give 84 for the first
  // question.
  const std::size_t slot =
      ((list * kx_span_memo_floors + static_cast<std::size_t>(floor)) * size + static_cast<std::size_t>(start)) *
          kx_span_memo_lengths +
      static_cast<std::size_t>(n - 2);
  // The flag alone is not enough: a syllable's text may have changed since the slot was filled,
  // and then the stored word belongs to another key.
  if (memo.known[slot] != 0 && span_is_normalized(sc, static_cast<std::size_t>(start), static_cast<std::size_t>(n)))
    return memo.texts[slot];
  // Spelling the key may normalise a syllable again, which forgets the memo.
  const std::u16string key = syllable_span_key(sc, start, n);
  // The slot is filled and flagged after the key has been spelled; flagged earlier, it could be
  // forgotten again by that very step. A miss is stored as an empty text and counts as known too.
  best_exact_chunk_text(sc, key, n, min_weight, memo.texts[slot]);
  memo.known[slot] = 1;
  // Marks the syllables this answer rests on: start 1 with length 2 marks 1 and 2.
  std::fill_n(memo.covered.begin() + start, n, std::int8_t{1});
  return memo.texts[slot];
}

// Unlike the strongest-entry lookup this applies no word rules, no script test and no damping, so
// it can weigh a text that lookup would pass over. A result of 0 means no match, or none with a
// weight above 0.
std::int32_t exact_text_weight(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                               const std::u16string& text) {
  if (key.empty() || text.empty() || n < 2) return 0;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  // The texts are read trimmed in place.
  const std::u16string_view want = trim_view(text);
  std::int32_t best = 0;
  const std::size_t window = probe_window(sc, list);
  for (std::size_t i = 0; i < window; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string_view t = trim_view(c.text);
    // The character count is compared first, so a text whose length differs from n never matches,
    // whatever the key.
    if (count_text_units(t) == n && t.empty() == want.empty() && same_text_ascii_ci(t, want))
      best = std::max(best, c.stored_weight());
  }
  return best;
}

// start is the syllable where next begins, not that of the function character. The word must be
// the strongest of its span, not just one of its entries.
bool is_function_char_before_exact_word(TkxChunkChainSearchContext& sc, const std::u16string& text, std::int32_t start,
                                        std::int32_t n, const std::u16string& next, std::int32_t min_weight) {
  if (text.empty() || next.empty() || n < 2 || !is_standalone_function_char(sc, text)) return false;
  const std::u16string& best = best_exact_span_text(sc, start, n, min_weight);
  return !best.empty() && same_text_ascii_ci(best, trim_view(next));
}

namespace {

// Characters start .. start + n - 1 of the trimmed text, a surrogate pair
// counted once, read in place: the joined texts the search asks about are
// new on almost every call, so splitting them would only fill the cache.
std::u16string trimmed_units_slice(const std::u16string& text, std::int32_t start, std::int32_t n) {
  // All or nothing: when the text has fewer than start + n characters the result is empty, not a
  // shorter piece. Callers rely on this to skip a comparison the chain is too short for, as when
  // three characters are asked of 我们.
  if (start < 0 || n <= 0) return {};
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] <= u' ') ++b;
  while (e > b && text[e - 1] <= u' ') --e;
  // The end after trimming bounds the look at the second half of a pair. A surrogate without its
  // partner advances by one code unit and counts as a character, so the walk always moves on.
  const auto unit_end = [&](std::size_t i) {
    return is_high_surrogate(text[i]) && i + 1 < e && is_low_surrogate(text[i + 1]) ? i + 2 : i + 1;
  };
  std::size_t from = b;
  for (std::int32_t k = 0; k < start; ++k) {
    if (from >= e) return {};
    from = unit_end(from);
  }
  std::size_t to = from;
  for (std::int32_t k = 0; k < n; ++k) {
    if (to >= e) return {};
    to = unit_end(to);
  }
  return text.substr(from, to - from);
}

}  // namespace

std::u16string first_text_unit(const std::u16string& text) { return trimmed_units_slice(text, 0, 1); }

std::u16string trimmed_leading_units(const std::u16string& text, std::int32_t n) {
  return trimmed_units_slice(text, 0, n);
}

std::u16string text_units_slice(const std::u16string& text, std::int32_t start, std::int32_t n) {
  return trimmed_units_slice(text, start, n);
}

bool text_starts_with(const std::u16string& text, const std::u16string& prefix) {
  return !prefix.empty() && text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Walks the pieces from left to right with pos as the number of syllables used so far, one per
// character. A piece fails on its own weight, on a stronger rival for the same span, or on a
// strong word that crosses into the next piece.
bool is_exact_cover_segmentation(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state) {
  if (state.path.empty() || !sc.provider()) return false;
  const std::vector<std::u16string> parts = split_text(state.path, kx_chain_path_separator);
  const std::int32_t n = sc.syllable_count;
  std::int32_t pos = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::u16string seg = trim(parts[i]);
    const std::int32_t u = count_text_units(seg);
    if (seg.empty() || u < 1 || pos + u > n) return false;
    const bool last = i + 1 == parts.size();
    if (u > 1) {
      const std::u16string key = syllable_span_key(sc, pos, u);
      if (key.empty()) return false;
      const TkxCandidateList& list = chain_exact_list(sc, key);
      if (list.empty()) return false;
      // Both weights are gathered in one pass over the window: the strongest text of this length
      // and the piece's own. This uses stored weights and no word rules, so the rival may differ
      // from what best_exact_chunk_text would name.
      std::int32_t best_w = 0;
      std::u16string best_t;
      std::int32_t seg_w = 0;
      const std::size_t window = probe_window(sc, list);
      for (std::size_t k = 0; k < window; ++k) {
        const TkxCandidate& c = list[k];
        if (!trim_view(c.comment).empty()) continue;
        const std::u16string t = trim(c.text);
        if (count_text_units(t) != u || !is_cjk_text_of_length(t, u)) continue;
        const std::int32_t w = c.stored_weight();
        if (w > best_w) {
          best_w = w;
          best_t = t;
        }
        if (same_text_ascii_ci(t, seg)) seg_w = w;
      }
      if (seg_w <= 0) return false;
      // The rival has to lead by 420: against a piece of 500, 919 is tolerated and 920 is not. The
      // sums are taken in 64 bits so that large weights cannot overflow.
      if (std::int64_t{best_w} >= std::int64_t{seg_w} + 420 && !best_t.empty() && !same_text_ascii_ci(best_t, seg))
        return false;
    }
    // A single character may be the torn-off head of a strong pair. If the pair reads differently
    // from this character plus the next one, the next piece must outweigh it by 700: against a
    // pair of 800, 1500 passes and 1499 fails.
    if (u == 1 && !last && pos + 2 <= n) {
      const std::u16string key2 = syllable_span_key(sc, pos, 2);
      std::u16string best2;
      if (best_exact_chunk_text(sc, key2, 2, 700, best2)) {
        const std::u16string next = trim(parts[i + 1]);
        const std::int32_t nu = count_text_units(next);
        const std::u16string joined = seg + first_text_unit(next);
        if (!joined.empty() && !same_text_ascii_ci(joined, best2)) {
          const std::int32_t wb = exact_text_weight(sc, key2, 2, best2);
          // A one-character next piece counts as 0, which cannot reach the margin because the pair
          // already weighs at least 700.
          const std::int32_t wn = nu >= 2 ? exact_text_weight(sc, syllable_span_key(sc, pos + 1, nu), nu, next) : 0;
          if (std::int64_t{wn} < std::int64_t{wb} + 700) return false;
        }
      }
    }
    // A pair that opens with its syllable's function character may have swallowed the start of the
    // following word. With 在家 before 吃饭 and 加持 strong on the middle syllables, 在加持 is expected but
    // 在家吃 is found, so the chain fails.
    if (u == 2 && !last) {
      const std::u16string fc = function_char_at(sc, pos);
      if (!fc.empty() && first_text_unit(seg) == fc && pos + 3 <= n) {
        std::u16string best;
        if (best_exact_chunk_text(sc, syllable_span_key(sc, pos + 1, 2), 2, 800, best)) {
          const std::u16string actual = text_units_slice(state.text, pos, 3);
          if (!actual.empty() && !same_text_ascii_ci(actual, fc + best)) return false;
        }
      }
    }
    pos += u;
  }
  // The overrun test in the loop stops pieces that are too long; this one catches a chain that
  // ends before the last syllable.
  return pos == n;
}

bool lacks_word_lm_support(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state) {
  const std::int32_t n = sc.build_context->syllable_count;
  if ((n != 7 && n != 8) || state.segments < 2) return false;
  // The call fills stats, so it has to stand first in the condition. Requiring at least one
  // boundary keeps a chain with nothing to judge from being reported as unsupported.
  TLongWordLmBoundaryStats stats;
  return collect_word_lm_boundary_stats(sc, state, 0, stats) == 0 && stats.boundary_count >= 1 &&
         stats.supported_count == 0;
}

// The checks are independent and their costs add up, so one bad join can be charged by several.
// joined begins at the option, so its character k belongs to syllable start + k.
std::int32_t chunk_option_boundary_penalty(TkxChunkChainSearchContext& sc, const std::u16string& joined,
                                           std::int32_t start, std::int32_t span, const TExactChunkChainOption& option,
                                           const TExactChunkChainState& following) {
  if (joined.empty() || following.first_chunk_text.empty()) return 0;
  const TkxKeyReading& reading = sc.reading();
  const std::int32_t n = sc.syllable_count;
  std::int32_t penalty = 0;

  // A longer strong word from the option's start.
  for (std::int32_t i = 3; i <= std::min(n - start, 5); ++i) {
    if (i <= span) continue;
    const std::u16string& best = best_exact_span_text(sc, start, i, 900);
    if (best.empty()) continue;
    const std::u16string lead = trimmed_leading_units(joined, i);
    if (lead.empty() || same_text_ascii_ci(lead, best)) continue;
    const std::u16string key = syllable_span_key(sc, start, i);
    const std::int32_t wb = exact_text_weight(sc, key, i, best);
    const std::int32_t wl = exact_text_weight(sc, key, i, lead);
    if (wb >= 900 && (wl <= 0 || std::int64_t{wb} >= std::int64_t{wl} + 180)) penalty += 128000;
  }
  // A two-part option that splits a strong two-syllable head.
  if (option.segments > 1 && span > 2 && start + 2 <= n) {
    const std::u16string& best = best_exact_span_text(sc, start, 2, 900);
    if (!best.empty()) {
      const std::u16string lead = trimmed_leading_units(joined, 2);
      if (!lead.empty() && !same_text_ascii_ci(lead, best)) penalty += 96000;
    }
  }
  if (span == 2) {
    const std::u16string fc = function_char_at(sc, start);
    if (!fc.empty()) {
      // An option that is itself the strongest entry of its key at 900 or more is trusted over the
      // function-character reading; 在家 at 800 would not be.
      bool own = false;
      if (option.segments == 1) {
        std::u16string best;
        own = best_exact_chunk_text(sc, option.query_key, 2, 900, best) &&
              same_text_ascii_ci(best, trim_view(option.text));
      }
      if (!own) {
        if (first_text_unit(option.text) == fc) {
          const std::u16string& best = best_exact_span_text(sc, start + 1, 2, 800);
          if (!best.empty()) {
            const std::u16string lead = trimmed_leading_units(joined, 3);
            if (!lead.empty() && !same_text_ascii_ci(lead, fc + best)) penalty += 72000;
          }
        } else {
          // Here the option does not open with the function character, so words of two and of
          // three syllables after it are both tried, and each may be charged.
          for (std::int32_t k = 2; k <= 3; ++k) {
            if (start + 1 + k > n) continue;
            const std::u16string& best = best_exact_span_text(sc, start + 1, k, 800);
            if (best.empty()) continue;
            const std::u16string lead = trimmed_leading_units(joined, k + 1);
            if (!lead.empty() && !same_text_ascii_ci(lead, fc + best)) penalty += 72000;
          }
        }
      }
    }
    if (start + 3 <= n) {
      const std::u16string& best = best_exact_span_text(sc, start, 3, 900);
      // Charged when the strong three-syllable word continues the option but the chain goes on
      // differently.
      if (!best.empty() && text_starts_with(best, option.text)) {
        const std::u16string lead = trimmed_leading_units(joined, 3);
        if (!lead.empty() && !same_text_ascii_ci(lead, best)) penalty += 96000;
      }
    }
  }
  if (span == 1) {
    const std::u16string first = trim(following.first_chunk_text);
    const std::int32_t nu = count_text_units(first);
    if (nu >= 1 && start + 2 <= n) {
      const std::u16string& best = best_exact_span_text(sc, start, 2, 700);
      if (!best.empty() && text_starts_with(best, option.text)) {
        const std::u16string lead = trimmed_leading_units(joined, 2);
        if (!lead.empty() && !same_text_ascii_ci(lead, best)) {
          // A function character may stand apart from the pair when what follows it is the
          // strongest word of its own span at 700 or more.
          const bool excused = nu >= 2 && is_standalone_function_char(sc, option.text) &&
                               same_text_ascii_ci(best_exact_span_text(sc, start + 1, nu, 700), first);
          if (!excused) penalty += 96000;
        }
      }
    }
  }
  if (span >= 2) {
    const std::int32_t nu = units_of(sc, following.first_chunk_text);
    const TkxStringArray own = reading.split_text_units(trim(option.text));
    // An option ending in 地 or 得 on the syllable de is charged before a chunk of two or more
    // characters, unless it is an entry of its own weighing at least 700.
    if (static_cast<std::int32_t>(own.size()) == span && nu >= 2 && (own.back() == u"地" || own.back() == u"得") &&
        normalize_lookup_key(sc.syllables[start + span - 1].text) == u"de" &&
        exact_text_weight(sc, option.query_key, span, option.text) < 700)
      penalty += 30000;
    // Slides windows of 3 and 4 syllables over the join, with b characters from the option's end
    // and i - b from the next chunk, never reaching past that chunk. For 我们 before 一期, i = 4 and b
    // = 2 compare 我们一期 with the strongest word there; 我们一起 would cost 96000.
    for (std::int32_t i = 3; i <= 4; ++i) {
      for (std::int32_t b = 2; b <= std::min(span, i - 1); ++b) {
        const std::int32_t c = start + span - b;
        if (!(0 < i - b && i - b <= nu) || c + i > n) continue;
        const std::u16string& best = best_exact_span_text(sc, c, i, 900);
        if (best.empty()) continue;
        // The window starts at span - b in joined but at start + span - b among the syllables, as
        // joined leaves out what precedes the option.
        const std::u16string window = text_units_slice(joined, span - b, i);
        const std::u16string tail = text_units_slice(joined, span - b, b);
        if (!window.empty() && !tail.empty() && text_starts_with(best, tail) && !same_text_ascii_ci(window, best))
          penalty += 96000;
      }
    }
  }
  return penalty;
}

}  // namespace kx
