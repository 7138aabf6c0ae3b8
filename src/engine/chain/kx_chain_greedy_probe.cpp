/*
 * Builds one chain over a long key by walking its syllables from left to right without going back.
 * At each position the build loop asks word_chunk for an exact word and, if none is accepted,
 * single_chunk for one character; where both refuse, the whole probe fails. The position p and the
 * count singles live in the probe object, the first advanced by the loop and the second by
 * single_chunk, and the checks on neighbouring syllables depend on both being current. Accepted
 * chunks are appended to the caller's state, whose path so far also feeds the bonus of the chunk
 * that completes the key.
 */
#include "engine/chain/kx_chain_greedy_probe.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_path_prior.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_syllable_char.h"

namespace kx {
namespace {

struct TkxGreedyProbe {
  TkxChunkChainSearchContext& sc;
  std::int32_t n;
  std::int32_t window;
  std::int32_t p = 0;
  std::int32_t singles = 0;

  // The limit is clamped to 0 before the cast, because a negative window would turn into a huge
  // unsigned count.
  std::size_t probe_window(const TkxCandidateList& list) const {
    return std::min<std::size_t>(list.size(), static_cast<std::size_t>(std::max(window, 0)));
  }

  bool takes_entry(const std::u16string& key, std::int32_t length, const TkxCandidate& c) const {
    if (!trim_view(c.comment).empty()) return false;
    const std::u16string t = trim(c.text);
    return !t.empty() && count_text_units(t) == length && is_cjk_text_of_length(t, length) &&
           is_acceptable_chunk_word(sc, key, length, t, c);
  }

  // The end of the key counts as a yes, which lets a last single character pass as a bridge. No
  // weight or margin is tested here, so word_chunk may still refuse the word this finds.
  bool exact_word_starts_at(std::int32_t q) const {
    if (q >= n) return true;
    if (q < 0) return false;
    for (std::int32_t len = std::min(n - q, 3); len >= 2; --len) {
      const std::u16string key = syllable_span_key(sc, q, len);
      const TkxCandidateList& list = chain_exact_list(sc, key);
      for (std::size_t i = 0; i < probe_window(list); ++i)
        if (takes_entry(key, len, list[i])) return true;
    }
    return false;
  }

  // In wo men zai xue xiao xue xi, zai at p = 2 qualifies because an exact word starts at position
  // 3.
  bool is_bridging_single_char(const std::u16string& syllable, const std::u16string& ch) const {
    const std::u16string k = normalize_lookup_key(syllable);
    return !ch.empty() && !k.empty() && k != u"yi" && p > 0 && singles < 2 && exact_word_starts_at(p + 1);
  }

  bool is_near_key_end() const { return p > 0 && n - p <= 3; }

  // True when taking the pair at p would swallow the first syllable of a strong pair at p + 1,
  // although syllable p could stand alone as a function character. A pair that itself begins with
  // that function character is not held back.
  bool hides_next_strong_pair(const std::u16string& text) const {
    if (p + 2 >= n || text.empty()) return false;
    std::u16string fc;
    if (!head_function_char_of_syllable(sc, sc.syllables[p].text, fc)) return false;
    const TkxStringArray units = sc.reading().split_text_units(trim(text));
    return units.size() == 2 && !same_text_ascii_ci(units[0], fc) &&
           has_acceptable_exact_chunk_word(sc, syllable_span_key(sc, p + 1, 2), 2, 700);
  }

  // The score of a single character ch at key k: base, or the damped weight
  // of its first exact entry plus 1200 when that is more.
  std::int32_t single_char_score(const std::u16string& key, const std::u16string& ch, std::int32_t base) const {
    const TkxCandidateList& list = chain_exact_list(sc, key);
    for (std::size_t i = 0; i < probe_window(list); ++i)
      if (same_text_ascii_ci(trim_view(list[i].text), ch))
        return std::max(base, damped_candidate_weight(list[i]) + 1200);
    return base;
  }

  // Rates the finished path both as it stands and with its tail particles split off, keeping the
  // better query bonus. Negative bonuses count as 0, and the sum is doubled and capped: 300 + 100
  // gives 800, while 900 gives 1600.
  std::int32_t completing_bonus(const std::u16string& path, const std::u16string& text) const {
    const std::u16string& query = sc.build_context->lookup_key;
    const std::u16string full = path + kx_chain_path_separator + text;
    std::int64_t b = std::max(0, sc.evidence.query_path_bonus(query, full));
    const std::u16string split = split_tail_particles_in_path(sc, full);
    if (!split.empty() && !same_text_ascii_ci(split, full))
      b = std::max<std::int64_t>(b, std::max(0, sc.evidence.query_path_bonus(query, split)));
    b += std::max(0, sc.evidence.session_path_choice_bonus(query, full)) +
         std::max(0, sc.evidence.session_ranked_path_bonus(full));
    return b > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(2 * b, 1600)) : 0;
  }

  struct Pick {
    std::u16string text;
    std::int32_t weight = kx_chain_missing_score;
    std::int32_t score = kx_chain_missing_score;
  };

  // The accepted word chunk at p, longest first; false when none is.
  bool word_chunk(const TExactChunkChainState& state, std::u16string& text, std::u16string& key, std::int32_t& length,
                  std::int32_t& score) const {
    // A length whose best word fails the tests below does not end the search; the next shorter
    // length gets its turn.
    for (std::int32_t len = std::min(n - p, 5); len >= 2; --len) {
      const std::u16string k = syllable_span_key(sc, p, len);
      if (k.empty()) continue;
      const TkxCandidateList& list = chain_exact_list(sc, k);
      if (list.empty()) continue;
      Pick best;
      Pick second;
      const bool final_pair = len == 2 && p > 0 && p + 2 == n;
      // The peer is the greatest stored weight among the two-character entries without a comment.
      // It skips is_acceptable_chunk_word, so a word refused as a chunk can still set the bar.
      std::int32_t peer = 0;
      if (final_pair) {
        for (std::size_t i = 0; i < probe_window(list); ++i) {
          const TkxCandidate& c = list[i];
          if (trim_view(c.comment).empty() && is_cjk_text_of_length(trim(c.text), 2))
            peer = std::max(peer, c.stored_weight());
        }
      }
      // Long words need less weight because they cover more of the key. A lone entry needs only
      // 180, so a single word of 400 passes in a seven-syllable key where two entries of 400 and
      // 300 both fall below 500.
      std::int32_t floor = len >= 4 ? 220 : (n > 6 ? 500 : 450);
      if (list.size() == 1) floor = std::min(floor, 180);
      for (std::size_t i = 0; i < probe_window(list); ++i) {
        const TkxCandidate& c = list[i];
        if (!takes_entry(k, len, c)) continue;
        const std::u16string t = trim(c.text);
        const std::int32_t w = c.stored_weight();
        if (de_di_edge_penalty(sc, p, len, t) != 0) continue;
        if (len == 2 && hides_next_strong_pair(t)) continue;
        std::int32_t s = 0;
        // Only a pair at most 1400 lighter than the peer can be lifted. With a peer of 1700 and a
        // weight of 950, support of 2000 adds 1800 after the cap, while 1999 adds nothing because
        // the peer is at least 900.
        if (final_pair && peer > 0 && w < peer && std::int64_t{w} + 1400 >= peer) {
          if (auto* provider = sc.provider()) s = provider->get_compound_tail_support(t);
          if (s <= 0 || (peer >= 900 && s < 2000))
            s = 0;
          else
            s = std::min(s, 1800);
        }
        // Support above zero also lets a word through that lies below the floor.
        if (w < floor && s == 0) continue;
        // Each step down the list costs 96, so list order separates words of similar weight.
        std::int32_t cs =
            damped_candidate_weight(c) + chunk_length_bonus(len) + 96 * (window - static_cast<std::int32_t>(i)) + s;
        if (p + len == n && !state.path.empty()) cs += completing_bonus(state.path, t);
        // Equal scores keep the earlier entry. The old best moves down to second, whose text is
        // never read, only its weight and score.
        if (cs > best.score) {
          second = best;
          best = {t, w, cs};
        } else if (cs > second.score) {
          second = {u"", w, cs};
        }
      }
      if (best.text.empty()) continue;
      const std::int64_t bw = best.weight;
      const std::int64_t sw = second.weight;
      const std::int64_t bs = best.score;
      const std::int64_t ss = second.score;
      // For two entries in a six-syllable key, 750 over 650 can pass by the 96 weight margin if
      // the scores are 64 apart. 690 over 460 misses the 700 minimum but passes the ratio test
      // exactly, 69000 against 69000. A missing score in second means there was no rival at all.
      const bool accepted = bw >= 50000 || (len <= 3 && bw >= 700 && bw >= sw + 96 && bs >= ss + 64) ||
                            second.score == kx_chain_missing_score || bw >= sw + 700 ||
                            (n <= 6 && bw > 0 && sw > 0 && 100 * bw >= 150 * sw) || bs >= ss + 1600;
      if (!accepted) continue;
      text = best.text;
      key = k;
      length = len;
      score = best.score;
      return true;
    }
    return false;
  }

  // The single-character chunk at p; false when the rules allow none.
  bool single_chunk(std::u16string& text, std::u16string& key, std::int32_t& score) {
    key = syllable_span_key(sc, p, 1);
    const std::u16string& syllable = sc.syllables[p].text;
    std::u16string ch;
    // The particle reading is tried only on the last syllable and goes first there; otherwise the
    // head function character is preferred to the general one.
    if (p != n - 1 || !sentence_final_particle_char(sc, syllable, ch)) {
      if (!head_function_char_of_syllable(sc, syllable, ch)) ch = function_char_of_syllable(sc, syllable);
    }
    // Short keys allow a single character at any position and do not count it in singles.
    if (n <= 6) {
      if (!ch.empty()) {
        text = ch;
        score = single_char_score(key, ch, 2400);
        return true;
      }
      std::int32_t s = 0;
      if (!best_exact_single_char(sc, key, text, s)) return false;
      score = s - 900;
      return true;
    }
    // The last syllable of a longer key can land here too, since exact_word_starts_at accepts the
    // end of the key; it then starts from 2100 instead of the flat 1800 below.
    if (is_bridging_single_char(syllable, ch)) {
      text = ch;
      score = single_char_score(key, ch, 2100);
      ++singles;
      return true;
    }
    // A character that is no bridge is allowed only within the last three syllables and never at
    // the start.
    if (!is_near_key_end()) return false;
    if (!ch.empty()) {
      text = ch;
      score = 1800;
    } else {
      std::int32_t s = 0;
      if (!best_exact_single_char(sc, key, text, s)) return false;
      score = s - 500;
    }
    ++singles;
    return true;
  }
};

}  // namespace

// The output is overwritten on failure as well and is then empty; single_chunk relies on this when
// it falls through to the function characters.
bool sentence_final_particle_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable,
                                  std::u16string& character) {
  // Every row has a character, so an empty one means no row.
  character =
      syllable_table_char(kx_sentence_final_particle_chars, normalize_lookup_key(syllable), chain_traditional(sc));
  return !character.empty();
}

bool build_greedy_exact_probe_chain(TkxChunkChainSearchContext& sc, TExactChunkChainState& state) {
  state = TExactChunkChainState{};
  const std::int32_t n = sc.syllable_count;
  if (n < 6 || !sc.provider()) return false;
  TkxGreedyProbe probe{sc, n, long_chain_probe_limit(sc)};
  std::u16string first_text;
  std::u16string first_key;
  while (probe.p < n) {
    std::u16string text;
    std::u16string key;
    std::int32_t length = 1;
    std::int32_t score = 0;
    if (!probe.word_chunk(state, text, key, length, score)) {
      length = 1;
      if (!probe.single_chunk(text, key, score)) return false;
    }
    if (first_text.empty()) {
      first_text = text;
      first_key = key;
    }
    state.text += text;
    if (!state.path.empty()) state.path += kx_chain_path_separator;
    state.path += text;
    // The 720 charged per chunk favours chains of fewer, longer chunks: three cost 2160 and four
    // cost 2880.
    state.score += score - 720;
    state.segments += 1;
    state.anchor_units = std::max(state.anchor_units, length);
    probe.p += length;
  }
  // The characters chosen by single_chunk are not length-checked there, so this count is what
  // ensures one text unit per syllable.
  if (state.text.empty() || state.segments < 2 || count_text_units(state.text) != n) return false;
  state.first_chunk_text = first_text;
  state.first_chunk_query_key = first_key;
  state.has_anchor = true;
  state.score += 2200;
  return true;
}

}  // namespace kx
