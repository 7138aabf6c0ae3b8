/*
 * Reorders a lookup's candidate list in place so that a strong exact word, a strong partial phrase
 * or a few short exact words lead it. Each pass first checks the key's shape (syllable count, full
 * pinyin or apostrophes), then scores entries from dictionary weight, learned choices and segment
 * paths, and finally moves or inserts the winners. Two small run structs hold the build context by
 * reference with the key's syllable split, so their scoring methods share one view of the key.
 * Dictionary access goes through the context's provider, which may be null, so the code tests it
 * before use. Texts are compared trimmed and without regard to ASCII letter case.
 */
#include "engine/promotions/kx_promotions_exact.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/core/kx_engine_user_dictionary.h"  // same_text_and_comment

namespace kx {

namespace {

// Marks "nothing scored yet". It is compared but must not enter arithmetic: partial_head_score
// tests own against it before dividing.
constexpr std::int64_t kNoValue = std::numeric_limits<std::int64_t>::min();

// Normalized syllables start .. start + count - 1 of the split, concatenated;
// empty outside the split.

std::int32_t provider_choice_bonus(TkxDictionaryProvider* provider, const std::u16string& key,
                                   const std::u16string& text) {
  // Without a provider or a key the bonus is 0, which callers read as "never chosen" because they
  // test for values above 0.
  if (provider == nullptr || key.empty()) return 0;
  return provider->get_query_choice_bonus(key, text);
}

// --- Best exact complete promotion ---------------------------------------------------------

struct TkxBestExactRun {
  // Held by reference, so a run must not outlive the pass that created it.
  TkxCandidateBuildContext& ctx;
  std::u16string nkey;
  std::u16string latest;
  TkxPinyinParseResult split;

  bool is_latest(const std::u16string& text) const {
    // Either source is enough. The emptiness test keeps an unset latest text from matching an
    // empty candidate text.
    return learned_evidence(ctx).is_latest_choice(text) || (!latest.empty() && same_text_ascii_ci(latest, text));
  }

  // The rank score plus the positive path evidence and 32 per point of
  // positive path confidence.
  std::int64_t list_entry_promotion_score(const TkxCandidate& c) const {
    // Widened to 64 bits before adding. Negative evidence or confidence counts as 0: rank score
    // 1000, evidence -50 and confidence 10 give 1000 + 0 + 320 = 1320.
    return static_cast<std::int64_t>(rank_evidence(ctx).rank_score(c)) +
           std::max(0, rank_evidence(ctx).path_evidence(c)) + 32LL * std::max(0, rank_evidence(ctx).path_confidence(c));
  }

  std::int64_t exact_entry_promotion_score(const TkxCandidate& entry, const std::u16string& text) const {
    // The larger of the two bonuses is taken, not their sum, so a choice known to both sources
    // counts once.
    const std::int32_t bonus =
        std::max(learned_evidence(ctx).choice_bonus(text), provider_choice_bonus(ctx.provider(), nkey, text));
    std::int64_t d = std::max(0, entry.stored_weight());
    // The flat 50000 lets even a tiny bonus outweigh ordinary weight differences: stored weight 10
    // with bonus 3 gives 10 + 60 + 50000 = 50070. Being the latest choice adds 200000 on top of
    // that.
    if (bonus > 0) d += 20LL * bonus + 50000;
    if (is_latest(text)) d += 200000;
    if (entry.source == cs_user) d += 2048;
    return d;
  }

  bool is_acceptable_exact_choice(const TkxCandidate& entry, const std::u16string& text) const {
    // Any one sign of a user's own choice is enough to keep an exact entry in the contest although
    // the list assembled the same text from a doubtful path.
    return entry.source == cs_user || is_latest(text) || provider_choice_bonus(ctx.provider(), nkey, text) > 0;
  }

  // The segment agrees unless the provider's first complete word of n
  // characters for its syllables is another word.
  bool segment_matches_top_word(const std::u16string& key, const std::u16string& text, std::int32_t n) const {
    TkxDictionaryProvider* provider = ctx.provider();
    // Missing data counts as agreement, here and when the lookup fails, because a false result
    // costs the candidate heavily. Single characters are not judged.
    if (key.empty() || text.empty() || n < 2 || provider == nullptr) return true;
    TkxCandidateList entries;
    if (!provider->lookup(key, entries) || entries.empty()) return true;
    for (const TkxCandidate& c : entries) {
      const std::u16string t = trim(c.text);
      if (!c.is_complete() || t.empty() || count_text_units(t) != n) continue;
      // The first complete word of n characters settles it, so provider order matters: the same
      // text further down the entries does not help.
      return same_text_ascii_ci(t, text);
    }
    return true;
  }

  bool path_has_unmatched_segment(const std::u16string& path) const {
    // A path of one segment has no inner words to check, and a split that disagrees with the
    // syllable count cannot be lined up with characters.
    if (path.empty() || count_path_segments(path) <= 1 || split.size() != static_cast<std::size_t>(ctx.syllable_count))
      return false;
    std::int32_t pos = 0;
    // Segments are separated by U+0003. Each character is taken to use one syllable, so for
    // segments of 1, 2 and 1 characters the middle one is checked against syllables 1 and 2,
    // counted from 0. An empty segment ends the check without a complaint.
    for (const std::u16string& piece : split_text(path, u'\u0003')) {
      const std::u16string s = trim(piece);
      const std::int32_t len = count_text_units(s);
      if (s.empty() || len < 1) return false;
      if (len >= 2 && !segment_matches_top_word(join_syllable_keys(split, pos, len), s, len)) return true;
      pos += len;
    }
    return false;
  }

  bool candidate_path_has_unmatched_segment(const TkxCandidate& c, std::int32_t index) const {
    return path_has_unmatched_segment(segment_path_memory(ctx).candidate_path(c, index));
  }

  bool list_text_has_unmatched_path(const TkxCandidateList& list, const std::u16string& text) const {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The first complete entry with this text decides, even if a later duplicate has another
      // path. A text absent from the list has no path to object to and gives false.
      if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), text))
        return candidate_path_has_unmatched_segment(list[i], static_cast<std::int32_t>(i));
    }
    return false;
  }
};

// --- Ranked partial phrase promotion ----------------------------------------------------------

struct TkxRankedPartialRun {
  TkxCandidateBuildContext& ctx;
  TkxPinyinParseResult split;

  // Must hold before syllable positions are used as character positions. A split left empty for a
  // key that is not full pinyin fails it for a nonzero syllable count.
  bool split_matches() const { return split.size() == static_cast<std::size_t>(ctx.syllable_count); }

  bool exact_or_general(const std::u16string& key, TkxCandidateList& out) const {
    TkxDictionaryProvider* provider = ctx.provider();
    out.clear();
    if (provider == nullptr || key.empty()) return false;
    if (provider->lookup_exact_full_pinyin(key, out) && !out.empty()) return true;
    // Cleared again so that nothing left by the exact lookup mixes with the general results. True
    // is returned only with at least one entry in out.
    out.clear();
    return provider->lookup(key, out) && !out.empty();
  }

  std::u16string top_single_char_of_syllable(const std::u16string& syllable) const {
    TkxDictionaryProvider* provider = ctx.provider();
    if (provider == nullptr) return {};
    TkxCandidateList entries;
    // Takes the first complete single character in provider order. An empty result means no
    // evidence, and partial_head_score then skips the syllable.
    if (!provider->lookup(normalize_lookup_key(syllable), entries)) return {};
    for (const TkxCandidate& c : entries) {
      const std::u16string t = trim(c.text);
      if (c.is_complete() && count_text_units(t) == 1) return t;
    }
    return {};
  }

  bool head_has_word_of_length(std::int32_t i) const {
    // A head of one syllable never counts as a word, so the single-character terms in
    // partial_head_score begin with the third character.
    if (i < 2 || ctx.provider() == nullptr || !split_matches()) return false;
    TkxCandidateList entries;
    if (!exact_or_general(join_syllable_keys(split, 0, i), entries)) return false;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const TkxCandidate& c) { return c.is_complete() && count_text_units(trim(c.text)) == i; });
  }

  std::int64_t partial_head_score(const std::u16string& text, std::int32_t n) const {
    // Returns a signed bonus for how well the text, read as one character per syllable from the
    // start of the key, fits known words. A count that differs from n would misplace the
    // comparisons below, so it yields a neutral 0.
    if (!split_matches()) return 0;
    const TkxStringArray chars = key_reading(ctx).split_text_units(trim(text));
    if (static_cast<std::int32_t>(chars.size()) != n) return 0;
    std::int64_t total = 0;

    // The dictionary's first head word of two, else three syllables.
    for (std::int32_t m = 2; m <= 3 && m <= n; ++m) {
      TkxCandidateList entries;
      // When no complete word of two characters is found, three is tried. The break after the
      // first verdict keeps this term to a single +5200 or -7000.
      if (!exact_or_general(join_syllable_keys(split, 0, m), entries)) continue;
      const TkxCandidate* head = nullptr;
      for (const TkxCandidate& c : entries) {
        if (c.is_complete() && count_text_units(trim(c.text)) == m) {
          head = &c;
          break;
        }
      }
      if (head == nullptr) continue;
      const TkxStringArray head_chars = key_reading(ctx).split_text_units(trim(head->text));
      if (static_cast<std::int32_t>(head_chars.size()) != m) continue;
      bool same = true;
      for (std::int32_t k = 0; k < m && same; ++k)
        same = same_text_ascii_ci(chars[static_cast<std::size_t>(k)], head_chars[static_cast<std::size_t>(k)]);
      total += same ? 5200 : -7000;
      break;
    }

    // The syllables' own first characters after a head word.
    for (std::int32_t i = 1; i < n && static_cast<std::size_t>(i) < split.size(); ++i) {
      const std::u16string s = top_single_char_of_syllable(split[static_cast<std::size_t>(i)].text);
      if (s.empty() || !head_has_word_of_length(i)) continue;
      // Characters are compared only where the preceding i syllables form a word, so the
      // syllable's usual character is a fair guess there. A mismatch costs more than a match
      // gains.
      total += same_text_ascii_ci(chars[static_cast<std::size_t>(i)], s) ? 2800 : -4200;
    }

    // Learned and dictionary windows, longest first, never overlapping.
    std::vector<bool> covered(static_cast<std::size_t>(n), false);
    std::int32_t covered_count = 0;
    // With n = 4 the windows are 4 characters at 0, then 3 at 0 and 1, then 2 at 0, 1 and 2. Going
    // longest first stops a short word from blocking the longer one around it.
    for (std::int32_t w = std::min(n, 6); w >= 2; --w) {
      for (std::int32_t p = 0; p + w <= n; ++p) {
        bool free = true;
        for (std::int32_t k = p; k < p + w && free; ++k) free = !covered[static_cast<std::size_t>(k)];
        if (!free) continue;
        const std::u16string key = join_syllable_keys(split, p, w);
        std::u16string window;
        for (std::int32_t k = p; k < p + w; ++k) window += chars[static_cast<std::size_t>(k)];
        if (key.empty() || window.empty()) continue;
        const auto cover = [&] {
          for (std::int32_t k = p; k < p + w; ++k) covered[static_cast<std::size_t>(k)] = true;
          covered_count += w;
        };
        std::u16string learned;
        std::int32_t bonus = 0;
        // A learned choice for these syllables settles the window by itself: whether it agrees or
        // not, the dictionary is not consulted.
        if (lookup_learned_query_choice(ctx, key, learned, bonus)) {
          if (same_text_ascii_ci(trim_view(learned), window)) {
            cover();
            // The bonus part stays within 0..2400: two characters with bonus 100 give 4400 + 100 =
            // 4500.
            total += 2200LL * w + std::min(std::max(bonus, 0), 2400);
          } else if (w > 2) {
            // Only windows of three or more characters are penalised, here by 7200 for three; a
            // two-character mismatch costs nothing.
            total -= 2400LL * w;
          }
          continue;
        }
        if (ctx.provider() == nullptr) continue;
        TkxCandidateList exact;
        lookup_exact_full_pinyin_cached(ctx, key, exact);
        std::int64_t best = kNoValue;
        std::int64_t own = kNoValue;
        for (const TkxCandidate& c : exact) {
          const std::u16string t = trim(c.text);
          if (!c.is_complete() || t.empty() || count_text_units(t) != w) continue;
          // best is the highest score of any word of this length, while own is set only by the
          // window's own text.
          best = std::max<std::int64_t>(best, c.score);
          if (same_text_ascii_ci(t, window)) own = c.score;
        }
        // A two-character word needs a score of at least 4096 to count; longer ones count at any
        // score. Three characters with own = 16000 give 4500 + min(2000, 1600) = 6100.
        if (own != kNoValue && !(w == 2 && own < 4096)) {
          cover();
          total += 1500LL * w + std::min<std::int64_t>(std::max<std::int64_t>(own / 8, 0), 1600);
        } else if (w > 2 && best != kNoValue && best >= 8192) {
          total -= 2200LL * w;
        }
      }
    }
    // Rewards a head that known words explain almost entirely: 4 characters for n = 5, 6 for n =
    // 8. Below four characters it cannot apply.
    if (covered_count >= std::max(4, n - 2)) total += 3200;
    return total;
  }
};

// --- Short exact promotion and merge ---------------------------------------------------------

std::int64_t short_exact_learned_value(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const std::u16string k = normalize_lookup_key(ctx.lookup_key);
  const std::u16string t = trim(text);
  // The result is 0 when nothing was learned, and merge_short_exact_candidates relies on that to
  // tell a learned top from a plain one. The context's latest choice and the latest choice stored
  // for the key add up, so a text can collect 200000 twice.
  if (t.empty() || k.empty()) return 0;
  std::int64_t value = 0;
  if (learned_evidence(ctx).is_latest_choice(t)) value += 200000;
  if (TkxDictionaryProvider* provider = ctx.provider()) {
    if (same_text_ascii_ci(t, learned_evidence(ctx).latest_choice_text(k))) value += 200000;
    const std::int32_t b = provider->get_query_choice_bonus(k, t);
    if (b > 0) value += 20LL * b + 50000;
  }
  return value;
}

std::int64_t short_exact_merge_value(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  // The dictionary weight takes part only when the entry has one, and then the larger number
  // counts: score 1 with weight 900 gives 900 before the learned value.
  const std::int32_t weight = c.has_dict_weight ? std::max(c.score, c.dict_weight) : c.score;
  return weight + short_exact_learned_value(ctx, c.text);
}

}  // namespace

void promote_best_exact_complete_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  // Two contests follow, one among the list's entries and one among the provider's exact entries,
  // both limited to complete texts of exactly n characters. Their winners are then compared.
  if (!ctx.provider() || ctx.lookup_key.empty() || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || n <= 3)
    return;
  TkxCandidateList exact;
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact) || exact.empty()) return;
  TkxBestExactRun run{
      ctx, normalize_lookup_key(ctx.lookup_key), {}, key_reading(ctx).split_syllables(ctx.lookup_key, false)};
  if (!run.nkey.empty()) run.latest = trim(learned_evidence(ctx).latest_choice_text(run.nkey));

  std::int32_t best_list = -1;
  std::int64_t best_list_value = kNoValue;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || t.empty() || count_text_units(t) != n) continue;
    std::int64_t value = run.list_entry_promotion_score(c);
    // Large enough to sink a strong entry: 200000 becomes -40000 and loses to a plain 1000. It
    // still wins if no other entry has full length.
    if (run.candidate_path_has_unmatched_segment(c, static_cast<std::int32_t>(i))) value -= 240000;
    // The strict comparison keeps the earlier entry on equal values.
    if (best_list < 0 || value > best_list_value) {
      best_list = static_cast<std::int32_t>(i);
      best_list_value = value;
    }
  }

  std::int32_t best_exact = -1;
  std::int64_t best_exact_value = kNoValue;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    const TkxCandidate& c = exact[i];
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || t.empty() || count_text_units(t) != n) continue;
    const std::int64_t d = run.exact_entry_promotion_score(c, t);
    // The same doubt about the path applies to the exact entry of that text, which drops out
    // altogether unless the user's choices support it.
    if (run.list_text_has_unmatched_path(list, t) && !run.is_acceptable_exact_choice(c, t)) continue;
    if (best_exact < 0 || d > best_exact_value) {
      best_exact = static_cast<std::int32_t>(i);
      best_exact_value = d;
    }
  }

  std::u16string chosen;
  if (best_exact < 0 && best_list < 0) return;
  if (best_exact < 0) {
    // An exact winner normally beats the list winner whatever the values. Only one from the user
    // dictionary has to lead by 512: with stored weight 10, no bonus and not the latest choice it
    // scores 2058, so it yields to a list value above 1546.
    chosen = trim(list[static_cast<std::size_t>(best_list)].text);
  } else if (exact[static_cast<std::size_t>(best_exact)].source != cs_user || best_list < 0 ||
             best_exact_value >= best_list_value + 512) {
    chosen = trim(exact[static_cast<std::size_t>(best_exact)].text);
  } else {
    chosen = trim(list[static_cast<std::size_t>(best_list)].text);
  }

  if (!list.empty() && list.front().is_complete() && same_text_ascii_ci(trim_view(list.front().text), chosen)) return;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), chosen)) {
      // Moving the existing entry avoids a duplicate and keeps its own record.
      move_entry_to_front(list, i);
      return;
    }
  }
  // Only an exact winner can be missing from the list.
  TkxCandidate copy = exact[static_cast<std::size_t>(best_exact)];
  copy.comment.clear();
  if (copy.score < 0) copy.score = 0;
  list.insert(list.begin(), copy);
}

bool promote_ranked_partial_phrase(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t min_units) {
  if (list.empty()) return false;
  const std::int32_t n = ctx.syllable_count;
  // The split stays empty for keys that are not full pinyin. Path inference is then skipped and
  // partial_head_score adds 0.
  TkxRankedPartialRun run{ctx, {}};
  if (key_reading(ctx).is_full_pinyin_key(ctx.lookup_key))
    run.split = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  std::u16string notes;

  std::int32_t best = -1;
  std::int32_t best_units = -1;
  std::int64_t best_raw = kNoValue;
  std::int64_t best_rank = kNoValue;
  bool best_rel = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    // The comment holds the part of the key the candidate leaves over. An empty one marks an entry
    // with nothing left, which is not a partial.
    const std::u16string k = normalize_lookup_key(trim_view(c.comment));
    if (k.empty()) continue;
    const std::u16string text = trim(c.text);
    const std::int32_t units = count_text_units(text);
    if (units < min_units) continue;
    std::int32_t ts = key_reading(ctx).count_key_syllables(k, false);
    // When the context flags an initial tail, a remainder in which no syllable can be counted
    // still takes one place.
    if (ts <= 0 && ctx.has_initial_tail) ts = 1;
    if (ts <= 0) continue;
    // Syllables used by the head itself; at least one is required. Keys of eight or more syllables
    // also need a head of three characters.
    const std::int32_t diff = n - ts;
    if (diff <= 0 || (n > 7 && units < 3)) continue;

    std::int64_t raw = c.weight();
    // Reliable means a positive dictionary weight or the user dictionary as source. It shifts the
    // margins in the comparison below rather than the rank.
    bool rel = (c.has_dict_weight && c.dict_weight > 0) || c.source == cs_user;
    std::int64_t rank = raw;
    if (n <= 6 && list.size() <= 24 && run.split_matches()) {
      const std::u16string head_key = join_syllable_keys(run.split, 0, diff);
      if (!head_key.empty()) {
        std::int32_t path_score = 0;
        std::int32_t segments = 0;
        const std::u16string path = segment_path_memory(ctx).infer_path(head_key, text, path_score, segments, false);
        // raw becomes the path score, or 0 without a path, and from here on serves only ties and
        // debug notes. rank can only rise: a better path score replaces it and also makes the
        // entry reliable.
        raw = path.empty() ? 0 : path_score;
        if (!path.empty() && path_score > rank) {
          rank = path_score;
          rel = true;
        }
      }
    }
    // Longer heads and shorter remainders rank higher: three characters with two syllables left
    // add 192 - 64 = 128, before the word evidence.
    rank += 64LL * units - 32LL * ts + run.partial_head_score(text, units);
    if (lookup_mode(ctx).debug_mode && i <= 5) {
      notes += u" prank[" + int_to_text(static_cast<std::int64_t>(i)) + u"]=" + text + u"/" + trim(c.comment) +
               u" hs=" + int_to_text(units) + u" ts=" + int_to_text(ts) + u" rank=" + int_to_text(rank) + u" raw=" +
               int_to_text(raw) + u" rel=" + (rel ? u"1" : u"0");
    }

    bool wins = false;
    if (best < 0) {
      wins = true;
    } else if (rel == best_rel) {
      wins = rank > best_rank || (rank == best_rank && (units > best_units || (units == best_units && raw > best_raw)));
    } else if (rel) {
      // A reliable entry may trail an unreliable best by 96, while the reverse needs a lead of
      // more than 256. List order can therefore decide: of a reliable 1000 and an unreliable 1100,
      // whichever comes first stays best.
      wins = rank >= best_rank - 96;
    } else {
      wins = rank > best_rank + 256;
    }
    if (wins) {
      best = static_cast<std::int32_t>(i);
      best_units = units;
      best_raw = raw;
      best_rank = rank;
      best_rel = rel;
    }
  }
  if (best < 0) return false;
  // Also runs, and returns true, when the winner already stands at the top.
  move_entry_to_front(list, static_cast<std::size_t>(best));
  if (lookup_mode(ctx).debug_mode && !notes.empty()) ctx.last_lookup().m_last_full_path_debug_info += notes;
  return true;
}

bool promote_ranked_partial_unless_weak_complete(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                 std::int32_t min_units) {
  // On false the list is untouched. The length limit belongs to this wrapper;
  // promote_ranked_partial_phrase itself accepts longer keys.
  if (ctx.syllable_count >= 8 || has_exact_complete_entry(ctx)) return false;
  return promote_ranked_partial_phrase(ctx, list, min_units);
}

void promote_strongest_short_exact_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 2 || n > 4 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return;
  const auto weighted_complete = [](const TkxCandidate& c) { return c.is_complete() && c.has_dict_weight; };
  // Refers into the list, so it must not be read after move_entry_to_front has shifted the
  // entries.
  const TkxCandidate& top = list.front();
  // Any weighted complete top stays, even when a heavier one follows.
  if (weighted_complete(top)) return;
  const std::u16string top_text = trim(top.text);
  if (top.source == cs_user && !top_text.empty() && top.is_complete() && count_text_units(top_text) == n) {
    const std::u16string key = normalize_lookup_key(ctx.lookup_key);
    // A full-length user word holds the top without a dictionary weight if it was the latest
    // choice or has a bonus of at least 200 for this key.
    if (learned_evidence(ctx).is_latest_choice(top_text) ||
        (ctx.provider() && ctx.provider()->get_query_choice_bonus(key, top_text) >= 200))
      return;
  }
  // list.size() stands for "none found". Equal weights fall back to the score, and a full tie
  // keeps the earlier entry.
  std::size_t best = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (!weighted_complete(c)) continue;
    if (best == list.size() || c.dict_weight > list[best].dict_weight ||
        (c.dict_weight == list[best].dict_weight && c.score > list[best].score))
      best = i;
  }
  if (best < list.size()) move_entry_to_front(list, best);
}

void merge_short_exact_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.provider() || n < 2 || n > 4) return;
  if (!ctx.has_apostrophe && !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return;
  TkxCandidateList source;
  if (ctx.has_apostrophe) {
    // With apostrophes the words come from the list itself and are filtered by the marked
    // boundaries. A copy is needed because the list is edited further down.
    source = list;
  } else if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, source)) {
    return;
  }

  TkxCandidateList collected;
  // The limit of 12 counts entries read, not entries accepted, so refused ones use it up too.
  for (std::size_t i = 0; i < source.size() && i < 12; ++i) {
    const TkxCandidate& c = source[i];
    const std::u16string t = trim(c.text);
    if (t.empty() || !c.is_complete() || count_text_units(t) != n) continue;
    if (ctx.has_apostrophe && !candidate_respects_apostrophes(ctx, t)) continue;
    const bool seen = std::any_of(collected.begin(), collected.end(),
                                  [&](const TkxCandidate& k) { return same_text_ascii_ci(k.text, t); });
    if (seen) continue;
    TkxCandidate copy = c;
    // Trimmed text and an empty comment let same_text_and_comment recognise the same word in the
    // list later on.
    copy.text = t;
    copy.comment.clear();
    collected.push_back(copy);
  }
  if (collected.empty()) return;

  // Exchange order by merge value (not a strict weak ordering over ties).
  std::vector<std::int64_t> values;
  for (const TkxCandidate& c : collected) values.push_back(short_exact_merge_value(ctx, c));
  // values is swapped in step with collected so that indexes keep matching. Ties may change
  // places: for 5, 5, 9 the first and last are swapped, which leaves the two fives reversed. A
  // stable sort would give another order.
  for (std::size_t i = 0; i + 1 < collected.size(); ++i) {
    for (std::size_t j = i + 1; j < collected.size(); ++j) {
      if (values[i] < values[j]) {
        std::swap(collected[i], collected[j]);
        std::swap(values[i], values[j]);
      }
    }
  }
  if (collected.size() > 3) collected.resize(3);

  bool keep_top = false;
  if (!list.empty()) {
    const TkxCandidate& top = list.front();
    if (same_text_and_comment(top, collected.front())) {
      keep_top = true;
    } else if (top.is_complete() && count_text_units(trim(top.text)) == n) {
      const std::int64_t top_value = short_exact_learned_value(ctx, top.text);
      // A full-length top stays only on learned value, not on weight: it needs more than 0 and at
      // least as much as the best collected word.
      keep_top = top_value > 0 && top_value >= short_exact_learned_value(ctx, collected.front().text);
    }
  }
  const std::size_t position = keep_top ? 1 : 0;
  // Inserting from weakest to strongest at one fixed position leaves the strongest first: C, then
  // B, then A gives A, B, C.
  for (std::size_t r = collected.size(); r-- > 0;) {
    TkxCandidate entry = collected[r];
    // The search below starts at 1, so without this test a word already in front would be inserted
    // a second time.
    if (!list.empty() && same_text_and_comment(list.front(), entry)) continue;
    for (std::size_t i = 1; i < list.size(); ++i) {
      if (same_text_and_comment(list[i], entry)) {
        // The list's own record replaces the copy and keeps its source and score. It is erased
        // before the insertion, and since its index is at least 1 the front entry stays where it
        // is.
        entry = list[i];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (position <= list.size())
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), entry);
    else
      list.push_back(entry);
  }
}

}  // namespace kx
