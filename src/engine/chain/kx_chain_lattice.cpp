/*
 * Finds the best reading of a key by working from its last syllable to its first. Each syllable
 * position keeps a short list of partial readings that run from there to the end; a longer reading
 * is made by putting a chunk in front of one of them and adding bonuses and penalties for the
 * join. Insertion merges readings with equal text, orders them and trims the list, partly with
 * help from language model bonuses. The reading at the front of position 0 becomes the result, and
 * the same bonuses can be collected per word boundary for a finished path.
 */
#include "engine/chain/kx_chain_lattice.h"

#include <algorithm>
#include <utility>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_context_alternatives.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_options.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/core/kx_engine_candidate_policies.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {
namespace {

TkxDictionaryProvider* provider_of(TkxChunkChainSearchContext& sc) { return sc.provider(); }

// Either side may be empty, and the other is then returned alone, so a path gets no leading or
// trailing separator.
std::u16string join_path(const std::u16string& head, const std::u16string& tail) {
  if (tail.empty()) return head;
  return head.empty() ? tail : head + kx_chain_path_separator + tail;
}

void raise_to(std::int32_t& field, std::int32_t value) { field = std::max(field, value); }

// Returns 0 both for a word that is not listed and for missing input, so a caller testing for a
// low weight treats an unlisted word as weak.
std::int32_t exact_entry_weight(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t length,
                                const std::u16string& text) {
  if (key.empty() || text.empty()) return 0;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  const std::u16string want = trim(text);
  for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = trim(c.text);
    if (count_text_units(t) == length && compare_chain_text(t, want) == 0) return c.stored_weight();
  }
  return 0;
}

// Tells whether two neighbouring chunks are together a listed word. It looks at the first three
// entries of the joined key and, unlike exact_entry_weight, also demands a usable dictionary
// weight.
bool is_joined_exact_word(TkxChunkChainSearchContext& sc, const std::u16string& left_key,
                          const std::u16string& right_key, const std::u16string& joined, std::int32_t units) {
  if (left_key.empty() || right_key.empty() || joined.empty() || units <= 0) return false;
  const TkxCandidateList& list = chain_exact_list(sc, left_key + right_key);
  const std::u16string want = trim(joined);
  for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty() || !is_dict_weight_usable(c.dict_weight, c.has_dict_weight)) continue;
    const std::u16string t = trim(c.text);
    if (count_text_units(t) == units && compare_chain_text(t, want) == 0) return true;
  }
  return false;
}

// Forms the word sequence for a language model query. The callers reject empty words beforehand;
// an empty first word would drop its separator and shift the sequence.
std::u16string joined_words(std::initializer_list<const std::u16string*> words) {
  std::u16string out;
  for (const std::u16string* w : words) {
    if (!out.empty()) out += kx_chain_path_separator;
    out += *w;
  }
  return out;
}

}  // namespace

bool chain_state_precedes(const TExactChunkChainState& a, const TExactChunkChainState& b) {
  return chain_reading_precedes(a, b);
}

namespace {

// The one body of both insertions: the state is read, then copied or moved
// in once, where it goes into the list.
template <class State>
void insert_state(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& states, State&& state,
                  std::int32_t position, std::int32_t limit) {
  if (state.text.empty()) return;
  const std::int32_t beam = long_chain_beam_width(sc);
  // The value of limit also tells which stage is calling: the code below compares it with beam and
  // prebeam to choose what is recorded and how trimming works.
  if (limit <= 0) limit = beam;
  const std::int32_t prebeam = long_chain_prebeam_width(sc);
  TkxDebugCaptureState& debug = *sc.debug;

  // The debug target: does this state spell the target's tail from position?
  bool target_match = false;
  std::u16string suffix;
  std::int32_t suffix_units = 0;
  if (!debug.m_debug_target_recall_text.empty() && position >= 0) {
    const std::u16string& target = debug.m_debug_target_recall_text;
    // The position serves directly as an index into the target, one UTF-16 unit per syllable. It
    // is clamped because substr throws when the start is past the end.
    suffix = target.substr(std::min<std::size_t>(static_cast<std::size_t>(position), target.size()));
    if (compare_chain_text(trim(state.text), suffix) == 0) {
      target_match = true;
      suffix_units = count_text_units(suffix);
      // The generated marks are raised before the state has won a place, the retained marks in
      // record_target afterwards. Comparing the two shows whether the target was never built or
      // was built and then trimmed.
      raise_to(debug.m_debug_target_max_generated_syllable, suffix_units);
      raise_to(debug.m_debug_target_chain_generated_syllable, suffix_units);
    }
  }
  const auto record_target = [&] {
    if (!target_match) return;
    // The list is searched by text, because state may have been moved from by now and a reading
    // with the same text may have been kept in its place.
    for (const TExactChunkChainState& s : states) {
      if (compare_chain_text(trim(s.text), suffix) != 0) continue;
      raise_to(debug.m_debug_target_max_retained_syllable, suffix_units);
      if (limit == prebeam)
        raise_to(debug.m_debug_target_chain_prebeam_syllable, suffix_units);
      else if (limit == beam)
        raise_to(debug.m_debug_target_chain_beam_syllable, suffix_units);
      return;
    }
  };

  // Only whether two texts are the same matters here, not their order.
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!same_chain_text(states[i].text, state.text)) continue;
    // A baseline state replaces a non-baseline one of the same text whatever their order. It may
    // be better or worse than the one it displaces, so it is moved up first and then down until
    // its neighbours agree. The reverse never happens: a non-baseline state cannot push out a
    // baseline one.
    if (state.baseline_lineage && !states[i].baseline_lineage) {
      states[i] = std::forward<State>(state);
      std::size_t at = i;
      while (at > 0 && chain_state_precedes(states[at], states[at - 1])) {
        std::swap(states[at], states[at - 1]);
        --at;
      }
      while (at + 1 < states.size() && chain_state_precedes(states[at + 1], states[at])) {
        std::swap(states[at], states[at + 1]);
        ++at;
      }
    } else if (!(states[i].baseline_lineage && !state.baseline_lineage)) {
      // The winner keeps the loser's index, even ahead of a better predecessor.
      if (chain_state_precedes(state, states[i])) states[i] = std::forward<State>(state);
    }
    // The text is in the list even when the new state was dropped, so the target still counts as
    // retained.
    record_target();
    return;
  }

  // The new state goes in ahead of the run of states at the end that it
  // precedes, as if it had been swapped up past each of them.
  std::size_t at = states.size();
  while (at > 0 && chain_state_precedes(state, states[at - 1])) --at;
  states.insert(states.begin() + static_cast<std::ptrdiff_t>(at), std::forward<State>(state));

  if (static_cast<std::int32_t>(states.size()) > limit) {
    // A reading about to fall off the beam can take the last kept place if the language model
    // clearly prefers how it starts. Position 0 is left out, so complete readings are trimmed by
    // their order alone.
    if (limit == beam && position > 0) {
      const std::size_t edge = static_cast<std::size_t>(beam - 1);
      const std::int32_t m = chain_head_lm_bonus(sc, states[edge], position);
      std::size_t best = states.size();
      std::int32_t best_bonus = 0;
      for (std::size_t i = edge + 1; i < states.size(); ++i) {
        const std::int32_t bonus = chain_head_lm_bonus(sc, states[i], position);
        if (bonus > best_bonus) {
          best_bonus = bonus;
          best = i;
        }
      }
      // The bonus must reach 360 and beat the edge by 120, and the score may lag by at most 90000.
      // With an edge bonus of 200, 360 is enough; with 300 it takes 420. The 64-bit arithmetic
      // keeps the sum and the difference from overflowing.
      if (best < states.size() && best_bonus >= 360 && static_cast<std::int64_t>(best_bonus) >= std::int64_t{m} + 120 &&
          std::int64_t{states[edge].score} - states[best].score <= 90000)
        states[edge] = states[best];
    }
    // One state was added, so one is removed, by default the last.
    std::size_t remove = states.size() - 1;
    const std::int32_t retained = long_chain_retained_width(sc);
    if (limit == prebeam && retained < prebeam) {
      std::int32_t lineage = 0;
      for (const TExactChunkChainState& s : states) lineage += s.baseline_lineage ? 1 : 0;
      // As long as the baseline states fit the retained width, the lowest state outside the
      // baseline goes instead. With prebeam 3, retained 2 and the order plain, plain, baseline,
      // baseline, the second plain state is removed and the last one stays. With more baseline
      // states than that, the last state goes whatever it is.
      if (lineage <= retained) {
        for (std::size_t i = states.size(); i-- > 0;)
          if (!states[i].baseline_lineage) {
            remove = i;
            break;
          }
      }
    }
    states.erase(states.begin() + static_cast<std::ptrdiff_t>(remove));
  }
  record_target();
}

}  // namespace

void insert_chain_state(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& states,
                        const TExactChunkChainState& state, std::int32_t position, std::int32_t limit) {
  insert_state(sc, states, state, position, limit);
}

void insert_chain_state(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& states,
                        TExactChunkChainState&& state, std::int32_t position, std::int32_t limit) {
  insert_state(sc, states, std::move(state), position, limit);
}

// Rates how well the first two or three words of a reading follow each other. Keys of five
// syllables or fewer, readings of a single word and a missing provider all give 0.
std::int32_t chain_head_lm_bonus(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state,
                                 std::int32_t position) {
  TkxDictionaryProvider* provider = provider_of(sc);
  if (!provider || sc.syllable_count <= 5 || position < 0 || state.path.empty()) return 0;
  const std::vector<std::u16string> parts = split_text(state.path, kx_chain_path_separator);
  if (parts.size() < 2) return 0;
  const std::u16string a = trim(parts[0]);
  const std::u16string b = trim(parts[1]);
  const std::int32_t ua = count_text_units(a);
  const std::int32_t ub = count_text_units(b);
  if (a.empty() || b.empty() || ua <= 0 || ub <= 0 || position + ua + ub > sc.syllable_count) return 0;
  // The key spans the syllables of both words, so its length has to match their character counts;
  // that is why the range check comes first.
  const std::int32_t bigram =
      provider->get_lm_transition_bonus(syllable_span_key(sc, position, ua + ub), joined_words({&a, &b}));
  std::int32_t trigram = 0;
  if (parts.size() >= 3) {
    const std::u16string c = trim(parts[2]);
    const std::int32_t uc = count_text_units(c);
    // A third word that is blank or runs past the key costs the trigram alone; the bigram still
    // counts.
    if (!c.empty() && uc > 0 && position + ua + ub + uc <= sc.syllable_count)
      trigram =
          provider->get_lm_transition_bonus(syllable_span_key(sc, position, ua + ub + uc), joined_words({&a, &b, &c}));
  }
  return std::max(bigram, trigram);
}

// Goes over each boundary between neighbouring words and returns the average bonus. A blank word
// or one running past the key ends it with 0, leaving stats partly filled but boundary_count not
// yet set, so the other fields need a non-zero boundary_count to mean anything.
std::int32_t collect_word_lm_boundary_stats(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state,
                                            std::int32_t position, TLongWordLmBoundaryStats& stats) {
  stats = TLongWordLmBoundaryStats{};
  // Starting value for the running minimum; it remains in place when the function leaves before
  // the first boundary.
  stats.min_bonus = kx_chain_missing_segments;
  TkxDictionaryProvider* provider = provider_of(sc);
  if (!provider || sc.syllable_count <= 5 || position < 0 || state.path.empty()) return 0;
  const std::vector<std::u16string> parts = split_text(state.path, kx_chain_path_separator);
  if (parts.size() < 2) return 0;
  std::int32_t p = position;
  std::u16string previous;
  std::int32_t pu = 0;
  std::int32_t count = 0;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::u16string a = trim(parts[i]);
    const std::u16string b = trim(parts[i + 1]);
    const std::int32_t ua = count_text_units(a);
    const std::int32_t ub = count_text_units(b);
    if (a.empty() || b.empty() || ua <= 0 || ub <= 0 || p + ua + ub > sc.syllable_count) return 0;
    const std::int32_t bigram =
        provider->get_lm_transition_bonus(syllable_span_key(sc, p, ua + ub), joined_words({&a, &b}));
    std::int32_t trigram = 0;
    // The trigram looks back to the preceding word, where chain_head_lm_bonus looks ahead, so its
    // key starts pu syllables earlier. The first boundary has no such word and uses the bigram
    // alone.
    if (i > 0 && !previous.empty() && pu > 0)
      trigram = provider->get_lm_transition_bonus(syllable_span_key(sc, p - pu, pu + ua + ub),
                                                  joined_words({&previous, &a, &b}));
    const std::int32_t v = std::max(bigram, trigram);
    if (count == 0) stats.first_bonus = v;
    stats.last_bonus = v;
    stats.min_bonus = std::min(stats.min_bonus, v);
    stats.max_bonus = std::max(stats.max_bonus, v);
    if (v > 0)
      ++stats.supported_count;
    else
      ++stats.zero_count;
    if (v >= 360) ++stats.strong_count;
    if (trigram > 0) ++stats.trigram_count;
    ++count;
    sum += v;
    previous = a;
    pu = ua;
    // Advances by the left word alone, since the right word is the left one of the next boundary.
    p += ua;
  }
  stats.boundary_count = count;
  // At least two parts mean count is 1 or more here. Bonuses of 400, 0 and 500 return 300, with
  // two strong boundaries, one zero and a minimum of 0.
  return static_cast<std::int32_t>(sum / count);
}

bool search_exact_chunk_lattice(TkxChunkChainSearchContext& sc, TkxLatticeResult& result) {
  result = TkxLatticeResult{};
  const std::int32_t n = sc.syllable_count;
  // One slot per syllable plus one for the end of the key. Slot n receives the end state, so the
  // last chunk is joined by the same code as the others.
  sc.chain_states.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, {});
  sc.chain_states[static_cast<std::size_t>(std::max(n, 0))].push_back(chain_end_state());
  TkxDictionaryProvider* provider = provider_of(sc);
  std::vector<TExactChunkChainOption> options;
  // The order matters: slot p is built from slots further right, which must be finished by then.
  for (std::int32_t p = n - 1; p >= 0; --p) {
    std::vector<TExactChunkChainState>& here = sc.chain_states[static_cast<std::size_t>(p)];
    here.clear();
    for (std::int32_t len = 1; len <= std::min(n - p, 8); ++len) {
      const std::int32_t end = p + len;
      // A chunk has at least one syllable, so this is a different slot from here, and inserting
      // below does not disturb the loop over it.
      const std::vector<TExactChunkChainState>& tails = sc.chain_states[static_cast<std::size_t>(end)];
      // An empty slot means that nothing reads the rest of the key from there, so a chunk ending
      // at that point leads nowhere.
      if (end < n && tails.empty()) continue;
      if (!build_exact_chunk_options(sc, p, len, options)) continue;
      const std::u16string& last_syllable = sc.syllables[static_cast<std::size_t>(end - 1)].text;
      for (const TExactChunkChainOption& o : options) {
        for (const TExactChunkChainState& s : tails) {
          std::int32_t score = o.score + s.score;
          if (!s.first_chunk_text.empty() && provider) {
            score += provider->get_context_bonus(o.text, s.first_chunk_text);
            score += locality_word_pair_bonus(sc, o.text, s.first_chunk_text);
            const std::int32_t units = count_text_units(o.text) + count_text_units(s.first_chunk_text);
            // Two chunks that together form one of the top entries of their joined key gain 512,
            // which makes up for part of the cost of splitting a known word.
            if (is_joined_exact_word(sc, o.query_key, s.first_chunk_query_key, o.text + s.first_chunk_text, units))
              score += 512;
          }
          std::int32_t c = 0;
          if (!s.first_chunk_text.empty()) {
            std::int32_t v = 0;
            // A refusal drops this pairing altogether. The two amounts are kept apart because c is
            // taken back for the alternative further down.
            if (!function_char_join_adjustments(sc, last_syllable, o.text, s.text, s.first_chunk_text, c, v)) continue;
            score += c;
            score += v;
          }
          // A chunk of two or more characters ending in 地 or 得 on the syllable "de" loses 30000
          // when another word of two or more follows, unless it is listed with weight 700 or more.
          // The weight lookup comes last, so it runs only for chunks that meet the other
          // conditions.
          const TkxStringArray own = sc.reading().split_text_units(trim(o.text));
          if (static_cast<std::int32_t>(own.size()) == len && len >= 2 &&
              count_text_units(trim_view(s.first_chunk_text)) >= 2 && (own.back() == u"地" || own.back() == u"得") &&
              normalize_lookup_key(last_syllable) == u"de" && exact_entry_weight(sc, o.query_key, len, o.text) < 700)
            score -= 30000;

          TExactChunkChainState next;
          next.text = o.text + s.text;
          next.path = join_path(o.path, s.path);
          next.first_chunk_text = o.text;
          next.first_chunk_query_key = o.query_key;
          next.score = score;
          next.segments = o.segments + s.segments;
          next.has_anchor = o.has_anchor || s.has_anchor;
          next.anchor_units = std::max(o.anchor_units, s.anchor_units);
          // A limit of 0 stands for the beam width. Passing next as an lvalue copies it, which
          // matters because the alternatives below start from it.
          insert_chain_state(sc, here, next, p, 0);

          std::u16string alt_text;
          std::u16string alt_path;
          std::int32_t bonus = 0;
          // This alternative rewrites the text after the chunk. The chunk stays in front, so the
          // first-chunk fields copied from next remain right.
          if (function_char_context_alternative(sc, o.text, s.text, s.path, s.first_chunk_text, s.first_chunk_query_key,
                                                alt_text, alt_path, bonus)) {
            TExactChunkChainState alt = next;
            alt.text = o.text + alt_text;
            alt.path = join_path(o.path, alt_path);
            alt.score = score + bonus;
            insert_chain_state(sc, here, alt, p, 0);
          }
          // This one replaces the chunk itself, which works for a single segment because the new
          // path puts one word in its place. The syllables do not change, so the query key copied
          // from next still applies.
          if (o.segments == 1 && !s.first_chunk_text.empty() &&
              de_tail_alternative(sc, last_syllable, o.text, s.first_chunk_text, alt_text, bonus)) {
            TExactChunkChainState alt = next;
            alt.text = alt_text + s.text;
            alt.path = s.path.empty() ? alt_text : alt_text + kx_chain_path_separator + s.path;
            alt.first_chunk_text = alt_text;
            // c was worked out for the replaced text, so it is taken out before the bonus goes in;
            // the other adjustments stay.
            alt.score = score - c + bonus;
            insert_chain_state(sc, here, alt, p, 0);
          }
        }
      }
    }
  }
  // The length test is needed as well: with no syllables slot 0 is the end slot and holds the end
  // state, so it would not be empty.
  if (n <= 0 || sc.chain_states[0].empty()) return false;
  const TExactChunkChainState& best = sc.chain_states[0].front();
  result.text = best.text;
  result.path = best.path;
  result.score = best.score;
  result.segments = best.segments;
  result.has_anchor = best.has_anchor;
  result.anchor_units = best.anchor_units;
  return !result.text.empty();
}

}  // namespace kx
