// The lightweight beam's exact sub-span resolution (a small memoised dynamic
// program over one to five syllables), its function-character vocabulary and
// the tests that decide which entries a chunk may use.
#include <algorithm>
#include <string_view>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/spans/kx_spans_light_chunks.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

// A partial answer covering the syllables from the span's start up to one offset. The score ranks
// states against each other and carries bonuses and penalties, while the weight sums plain entry
// weights and is what callers receive. prev_text holds the last piece added, which the context
// bonus for the next piece needs.
struct TSubspanState {
  std::int32_t score = 0;
  std::int32_t weight = 0;
  std::u16string text;
  std::u16string prev_text;
  // Counts the pieces taken as a function character, as a learned choice or as a word of three or
  // more syllables. A three-syllable word adds 1, not 3.
  std::int32_t anchor_units = 0;
};

// Holds one state per text, since different splits can spell the same characters; the higher score
// wins and a tie keeps the state already there.
void insert_subspan_state(std::vector<TSubspanState>& list, TSubspanState t) {
  for (TSubspanState& kept : list) {
    if (kept.text != t.text) continue;
    if (t.score > kept.score) kept = std::move(t);
    return;
  }
  list.push_back(std::move(t));
  // The new text climbs past lower scores and stops behind an equal one, so among equals the
  // earlier arrival stays ahead.
  for (std::size_t i = list.size() - 1; i > 0 && list[i].score > list[i - 1].score; --i)
    std::swap(list[i], list[i - 1]);
  // Six states per offset bound the work: whatever the span, each offset extends at most six
  // texts.
  if (list.size() > 6) list.resize(6);
}

// A character a sub-span state may be extended by, with its weight.
struct TSubspanCharStep {
  std::u16string text;
  std::int32_t w = 0;
};

// A word of l syllables at its rank in the span's list: its weight, and
// what its score gains whatever state it extends (the length, the
// function-character agreement and the learned choice).
struct TSubspanWordStep {
  std::int32_t l = 0;
  std::int64_t rank = 0;
  std::u16string text;
  std::int32_t w = 0;
  std::int64_t extra = 0;
  bool learned = false;
};

// The function character is kept apart from the dictionary characters because it has a fixed score
// and weight of its own and counts as an anchor. It is empty when the syllable has none.
struct TSubspanSteps {
  std::u16string function_char;
  std::vector<TSubspanCharStep> chars;
  std::vector<TSubspanWordStep> words;  // by length, then rank
};

// What extends a state at syllable p, whose syllable is syl, by one to
// max_len syllables.
TSubspanSteps subspan_steps(TkxLightSentenceContext& run, std::int32_t p, std::int32_t max_len,
                            const std::u16string& syl) {
  TSubspanSteps steps;
  steps.function_char = run.light_function_char(syl);
  TkxCandidateList chars_scratch;
  const TkxCandidateList& chars = exact_full_pinyin_cached_entries(run.m_ctx, syl, chars_scratch);
  // The limit of six counts entries looked at, not entries accepted, so skipped ones use up
  // places.
  for (std::size_t i = 0; i < chars.size() && i < 6; ++i) {
    const TkxCandidate& e = chars[i];
    std::u16string text = trim(e.text);
    if (!trim_view(e.comment).empty() || run.units(text) != 1) continue;
    const std::int32_t w = e.weight();
    // This test reaches the dictionary and the reading ranks but never the sub-span resolver. Keep
    // it so, because the resolver calls this function before its own memo entry is set and would
    // otherwise recurse.
    if (!run.accepts_single_char(syl, text, w)) continue;
    steps.chars.push_back({std::move(text), w});
  }
  for (std::int32_t l = 2; l <= max_len; ++l) {
    const std::u16string wk = run.light_span_key(p, l);
    if (wk.empty()) continue;
    TkxCandidateList words;
    TkxCandidateList found;
    if (lookup_exact_candidates_cached(run.m_ctx, wk, found)) words = found;
    // The broader lookup is a fallback for providers other than SQLite, used when the exact lookup
    // gave no words. Its results are merged without repeats, two entries being the same when both
    // text and comment agree ignoring ASCII case.
    if (words.empty() && !run.provider_is_sqlite() && lookup_candidates_cached(run.m_ctx, wk, found)) {
      for (const TkxCandidate& f : found) {
        bool present = false;
        for (const TkxCandidate& kept : words)
          if (same_text_ascii_ci(trim_view(kept.text), trim_view(f.text)) &&
              same_text_ascii_ci(trim_view(kept.comment), trim_view(f.comment))) {
            present = true;
            break;
          }
        if (!present) words.push_back(f);
      }
    }
    if (words.empty()) continue;
    std::u16string lt;
    std::int32_t lb = 0;
    // A failed lookup may not be relied on to leave the outputs empty, so both are reset; an empty
    // lt then means that no word here is marked as learned.
    if (!lookup_learned_query_choice(run.m_ctx, wk, lt, lb)) {
      lt.clear();
      lb = 0;
    }
    for (std::size_t i = 0; i < words.size() && i < 6; ++i) {
      const TkxCandidate& e = words[i];
      if (!trim_view(e.comment).empty() || run.is_runtime_generated(e)) continue;
      std::u16string text = trim(e.text);
      // A word must have one character per syllable, because the agreement test and the offsets of
      // the search pair them one to one.
      if (run.units(text) != l) continue;
      TSubspanWordStep x;
      x.l = l;
      // The rank is the position in the unfiltered list, so a skipped entry still costs the words
      // after it 240 points each in the search.
      x.rank = static_cast<std::int64_t>(i);
      x.w = e.weight();
      // The part of the score that is the same for every state, worked out once. A learned
      // three-syllable word with a stored bonus of 500 and no function syllables gets 420 + 0 +
      // 500 + 320 = 1240.
      x.extra = (l >= 3 ? 420 : 0) + run.function_char_agreement_adjustment(p, l, text);
      x.learned = !lt.empty() && same_text_ascii_ci(trim_view(lt), text);
      if (x.learned) x.extra += static_cast<std::int64_t>(lb) + 320;
      x.text = std::move(text);
      steps.words.push_back(std::move(x));
    }
  }
  return steps;
}

}  // namespace

// ---- Exact sub-span resolution ----

bool TkxLightSentenceContext::try_resolve_best_exact_sentence_subspan(std::int32_t start, std::int32_t len,
                                                                      TLightResolution& out) {
  // Fills lists[k] with the best texts for the first k syllables, moving left to right, so each
  // list is complete before it is extended. The answer comes from the list at the full length. It
  // may be one word or several pieces joined, and false with an empty out means that nothing
  // covers the span.
  out = TLightResolution{};
  if (len <= 0 || len > 5 || start < 0 || start + len > m_n) return false;
  // The memo is sized on first use from m_n and indexed by start and length alone, so the
  // syllables must not change during the life of this context.
  if (!m_memo_ready) {
    m_memo_ready = true;
    m_memo_done.assign(static_cast<std::size_t>(m_n), {});
    m_memo.assign(static_cast<std::size_t>(m_n), {});
  }
  const std::size_t row = static_cast<std::size_t>(start);
  const std::size_t col = static_cast<std::size_t>(len);
  if (m_memo_done[row][col]) {
    out = m_memo[row][col];
    return !out.text.empty();
  }
  TkxDictionaryProvider* provider = m_services.provider;
  std::vector<std::vector<TSubspanState>> lists(col + 1);
  lists[0].push_back(TSubspanState{});
  // Joining costs 80 points and may earn a context bonus for the two neighbouring pieces. The
  // first piece has no neighbour and pays nothing, so fewer, longer pieces are favoured.
  const auto joined_score = [&](const TSubspanState& c, std::int64_t score, const std::u16string& piece_text) {
    if (!c.text.empty()) {
      score -= 80;
      if (provider != nullptr) score += light_context_bonus(c.prev_text, piece_text);
    }
    return score;
  };
  for (std::int32_t off = 0; off < len; ++off) {
    const std::u16string syl = piece(start + off);
    // Only later lists take states, so this one stays as it is while its
    // states are extended.
    const std::vector<TSubspanState>& states = lists[static_cast<std::size_t>(off)];
    // An offset that no piece ends at has no states, and nothing can be built from it.
    if (syl.empty() || states.empty()) continue;
    // What extends a state here does not depend on the state: found once
    // for all of them, in the order each state takes it.
    const TSubspanSteps steps = subspan_steps(*this, start + off, std::min(len - off, 5), syl);
    for (const TSubspanState& c : states) {
      if (!steps.function_char.empty()) {
        const std::u16string& fc = steps.function_char;
        TSubspanState t;
        // Scores 1260 but weighs 960, so a function character ranks above its reported weight. The
        // sum is made in 64 bits and only then narrowed by light_clamp.
        t.score = light_clamp(joined_score(c, static_cast<std::int64_t>(c.score) + 1260, fc));
        t.weight = light_clamp(static_cast<std::int64_t>(c.weight) + 960);
        t.text = c.text + fc;
        t.prev_text = fc;
        t.anchor_units = c.anchor_units + 1;
        insert_subspan_state(lists[static_cast<std::size_t>(off) + 1], std::move(t));
      }
      // The function character may turn up here again as a dictionary entry. The texts are then
      // equal, and insert_subspan_state keeps the better score.
      for (const TSubspanCharStep& x : steps.chars) {
        TSubspanState t;
        t.score = light_clamp(joined_score(c, static_cast<std::int64_t>(c.score) + x.w - 120, x.text));
        t.weight = light_clamp(static_cast<std::int64_t>(c.weight) + x.w);
        t.text = c.text + x.text;
        t.prev_text = x.text;
        t.anchor_units = c.anchor_units;
        insert_subspan_state(lists[static_cast<std::size_t>(off) + 1], std::move(t));
      }
      for (const TSubspanWordStep& x : steps.words) {
        // The 1680 makes a whole word beat loose characters. With no other bonuses, characters of
        // weight 900 and 800 give 780 + 680 - 80 = 1380, while a first-ranked two-syllable word of
        // weight 900 gives 900 + 48 + 1680 = 2628.
        std::int64_t score = static_cast<std::int64_t>(c.score) + x.w + 24 * x.l + 1680 - 240 * x.rank;
        score = joined_score(c, score, x.text) + x.extra;
        TSubspanState t;
        t.score = light_clamp(score);
        t.weight = light_clamp(static_cast<std::int64_t>(c.weight) + x.w);
        t.text = c.text + x.text;
        t.prev_text = x.text;
        t.anchor_units = c.anchor_units + ((x.l >= 3 || x.learned) ? 1 : 0);
        // The index stays within lists because subspan_steps was given at most the syllables left
        // in the span.
        insert_subspan_state(lists[static_cast<std::size_t>(off + x.l)], std::move(t));
      }
    }
  }
  TLightResolution answer;
  if (!lists[col].empty()) {
    answer.text = lists[col].front().text;
    answer.weight = lists[col].front().weight;
    answer.anchor_units = lists[col].front().anchor_units;
  }
  // A span without an answer is remembered too, as an empty text, so it is not searched again.
  m_memo_done[row][col] = true;
  m_memo[row][col] = answer;
  out = answer;
  return !out.text.empty();
}

// A range that leaves the sentence or has no length gives false rather than being cut to fit.
bool TkxLightSentenceContext::span_has_function_char(std::int32_t start, std::int32_t length) {
  if (start < 0 || length <= 0 || start + length > m_n) return false;
  for (std::int32_t i = start; i < start + length; ++i)
    if (!light_function_char(piece(i)).empty()) return true;
  return false;
}

// Despite the name, the pair need not be one dictionary word: the resolver may have joined two
// single characters, whose weights are then added. On failure both outputs are cleared, so nothing
// stale reaches the caller.
bool TkxLightSentenceContext::resolve_two_char_pair_word(std::int32_t start, std::u16string& text,
                                                         std::int32_t& weight) {
  TLightResolution r;
  if (try_resolve_best_exact_sentence_subspan(start, 2, r) && units(r.text) == 2) {
    text = r.text;
    weight = r.weight;
    return true;
  }
  text.clear();
  weight = 0;
  return false;
}

// The threshold applies to the summed weight, so two accepted characters of 300 each give 600 and
// count as strong, as do two function characters with 960 + 960 = 1920.
bool TkxLightSentenceContext::is_strong_pair_word_at(std::int32_t start) {
  std::u16string text;
  std::int32_t weight = 0;
  return resolve_two_char_pair_word(start, text, weight) && weight >= 520;
}

// Besides a pair at start, this finds one that begins a syllable later, behind a lone function
// character. If the next syllable has a function character too, the later pair is not considered.
bool TkxLightSentenceContext::pair_word_starts_near(std::int32_t start) {
  if (start < 0 || start + 1 >= m_n) return false;
  if (is_strong_pair_word_at(start)) return true;
  return !light_function_char(piece(start)).empty() && light_function_char(piece(start + 1)).empty() &&
         start + 2 < m_n && is_strong_pair_word_at(start + 1);
}

// Compares total weights without dividing by length, so longer spans have an advantage. Since best
// starts at 0, a resolution of zero or negative weight is not reported as found. Lengths above
// five are refused by the resolver.
bool TkxLightSentenceContext::best_multi_char_resolution_from(std::int32_t start, std::int32_t min_length,
                                                              std::int32_t& best) {
  best = 0;
  if (start < 0 || start >= m_n || min_length < 2) return false;
  bool found = false;
  for (std::int32_t l = min_length; l <= std::min(m_max_segment_syllables, m_n - start); ++l) {
    TLightResolution r;
    if (try_resolve_best_exact_sentence_subspan(start, l, r) && units(r.text) >= 2 && r.weight > best) {
      best = r.weight;
      found = true;
    }
  }
  return found;
}

// ---- Function characters and chunk acceptance ----

bool TkxLightSentenceContext::is_light_standalone_char(const std::u16string& text) const {
  // accepts_single_char takes these at any weight, unless the syllable has an unambiguous function
  // character, which shuts out the rest first.
  static constexpr std::u16string_view k_set =
      u"一上下不与且个中为也了于从他以们会你其内再到前去又只各同后向和在地外太她它对将就已很得想我所把是最有来此每用的着给能被要让该跟过还都里";
  return one_unit_of(text, k_set);
}

// A separate list from the standalone one, for a character placed before a longer word.
// accepts_chunk_candidate uses it to decide whether a single character may break up a strong pair.
bool TkxLightSentenceContext::is_light_prefix_char(const std::u16string& text) const {
  static constexpr std::u16string_view k_set =
      u"一上下不与且个中为也了于仍从以会全其内再别前只可各后向和在地外多大太好如对将小少就已并很得想所才把挺新无是更最未极此每没用的真给老而能被要让该超较还都里非高";
  return one_unit_of(text, k_set);
}

// For these syllables the function character is a preference and does not exclude other
// characters. In the tests below this matters where light_function_char also has a row, namely de,
// yu, shi and zhe.
bool TkxLightSentenceContext::is_ambiguous_function_syllable(const std::u16string& syllable) const {
  static const char16_t* const k_syllables[] = {u"de",  u"ta", u"wei", u"yu",  u"yong", u"qi", u"shi",
                                                u"zhe", u"ge", u"na",  u"mei", u"zai",  u"you"};
  for (const char16_t* s : k_syllables)
    if (syllable == s) return true;
  return false;
}

// Each row gives the syllable, the simplified form and the traditional form, so yu yields 于 or 於
// depending on traditional(). Callers take an empty result to mean that the syllable has no
// function character. Adding a row has wide effect: unless the syllable is also listed as
// ambiguous, its other single characters are then refused.
std::u16string TkxLightSentenceContext::light_function_char(const std::u16string& syllable) const {
  static constexpr TkxSyllableChar k_rows[] = {
      {u"dan", u"但", u"但"}, {u"sui", u"虽", u"雖"}, {u"er", u"而", u"而"},  {u"wo", u"我", u"我"},
      {u"ni", u"你", u"你"},  {u"he", u"和", u"和"},  {u"qu", u"去", u"去"},  {u"shi", u"是", u"是"},
      {u"ye", u"也", u"也"},  {u"yu", u"于", u"於"},  {u"hui", u"会", u"會"}, {u"de", u"的", u"的"},
      {u"zhe", u"这", u"這"}, {u"ya", u"呀", u"呀"},  {u"ba", u"吧", u"吧"},  {u"ai", u"唉", u"唉"},
  };
  return syllable_table_char(k_rows, syllable, traditional());
}

// The function character is tested first, which also lets through traditional forms such as 於 that
// the standalone list lacks. For wo only 我 passes; for de, which is ambiguous, 得 and 地 still pass
// through the list.
bool TkxLightSentenceContext::accepts_single_char(const std::u16string& syllable, const std::u16string& text,
                                                  std::int32_t weight) {
  const std::u16string t = trim(text);
  const std::u16string fc = light_function_char(syllable);
  if (!fc.empty()) {
    if (same_text_ascii_ci(t, fc)) return true;
    if (!is_ambiguous_function_syllable(syllable)) return false;
  }
  if (is_light_standalone_char(t)) return true;
  // In sentences of five or more syllables, a character of weight 560 or more gets a further
  // chance by its rank among the syllable's readings. The size test counts UTF-16 units, so a
  // character stored as a surrogate pair does not qualify.
  if (m_n >= 5 && t.size() == 1 && weight >= 560) return accepts_single_char_by_reading(syllable, t, weight);
  return false;
}

// Repeats the function character test so that it also holds when called directly. It then wants a
// character that is common for this syllable, not merely one that can be read that way.
bool TkxLightSentenceContext::accepts_single_char_by_reading(const std::u16string& syllable, const std::u16string& text,
                                                             std::int32_t weight) {
  TkxDictionaryProvider* provider = m_services.provider;
  const std::u16string t = trim(text);
  if (provider == nullptr || syllable.empty() || t.size() != 1) return false;
  const std::u16string fc = light_function_char(syllable);
  if (!fc.empty()) {
    if (same_text_ascii_ci(t, fc)) return true;
    if (!is_ambiguous_function_syllable(syllable)) return false;
  }
  const TReadingRank& r = reading_rank(syllable, t);
  if (!r.matches) return false;
  // The reading matches but the dictionary lists nothing for the syllable, so there is no ranking
  // to hold against the character.
  if (r.no_entries) return true;
  if (r.rank == 0) return false;
  // Ranks 1 to 4 pass outright; lower ones need 85 percent of the top weight. With a top of 1000
  // at rank 6, a weight of 850 passes and 849 does not. The products are taken in 64 bits so that
  // large weights cannot overflow.
  return r.rank <= 4 || r.top <= 0 || static_cast<std::int64_t>(weight) * 100 >= static_cast<std::int64_t>(r.top) * 85;
}

// Needs a provider, which the caller has checked. Negative results are cached as well, as an entry
// whose matches flag is false.
const TkxLightSentenceContext::TReadingRank& TkxLightSentenceContext::reading_rank(const std::u16string& syllable,
                                                                                   const std::u16string& t) {
  std::u16string key;
  key.reserve(syllable.size() + t.size() + 2);
  // The separator keeps syllable and character from running together, and the last unit keeps
  // results found under an exact filter apart from those found without one.
  key.append(syllable).append(1, u'\x01').append(t).append(1, m_ctx.exact_filter_depth > 0 ? u'U' : u'A');
  const auto [it, added] = m_reading_ranks.try_emplace(std::move(key));
  TReadingRank& r = it->second;
  if (!added) return r;
  r.matches = m_services.provider->single_char_matches_pinyin(syllable, t);
  if (!r.matches) return r;
  TkxCandidateList scratch;
  const TkxCandidateList& list = exact_full_pinyin_cached_entries(m_ctx, syllable, scratch);
  r.no_entries = list.empty();
  std::int32_t rank = 0;
  std::int32_t top = 0;
  for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string_view ct = trim_view(c.text);
    if (ct.empty() || !trim_view(c.comment).empty() || count_text_units(ct) != 1) continue;
    // Only single characters without a comment take a rank, starting at 1, so rank 0 is free to
    // mean not found among the first eight entries. If the list holds a commented entry, then one
    // of weight 900, then the wanted character, the rank is 2 and the top 900.
    ++rank;
    if (top <= 0) top = c.has_dict_weight ? c.dict_weight : c.score;
    if (same_text_ascii_ci(ct, t)) {
      r.rank = rank;
      r.top = top;
      break;
    }
  }
  return r;
}

// An unambiguous function character that accept allows wins at once with weight 960, without a
// dictionary lookup. Otherwise the heaviest accepted entry is taken, the earlier one on a tie. As
// weight starts at 0, entries of zero or negative weight are not chosen.
template <class Accept>
bool TkxLightSentenceContext::best_single_char(const std::u16string& syllable, std::size_t entries, Accept accept,
                                               std::u16string& ch, std::int32_t& weight) {
  ch.clear();
  weight = 0;
  const std::u16string fc = light_function_char(syllable);
  if (!fc.empty() && !is_ambiguous_function_syllable(syllable) && accept(fc, 960)) {
    ch = fc;
    weight = 960;
    return true;
  }
  TkxCandidateList scratch;
  const TkxCandidateList& list = exact_full_pinyin_cached_entries(m_ctx, syllable, scratch);
  for (std::size_t i = 0; i < list.size() && i < entries; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string text = trim(c.text);
    if (!trim_view(c.comment).empty() || units(text) != 1) continue;
    const std::int32_t w = c.has_dict_weight ? c.dict_weight : c.score;
    if (accept(text, w) && w > weight) {
      ch = text;
      weight = w;
    }
  }
  return !ch.empty();
}

bool TkxLightSentenceContext::best_function_or_single_char(const std::u16string& syllable, std::u16string& ch,
                                                           std::int32_t& weight) {
  return best_single_char(
      syllable, 6, [&](const std::u16string& text, std::int32_t w) { return accepts_single_char(syllable, text, w); },
      ch, weight);
}

// Looks twice as far down the list as best_function_or_single_char, since its test is a fixed
// list. The weight plays no part in acceptance but still picks between accepted characters.
bool TkxLightSentenceContext::best_prefix_char(const std::u16string& syllable, std::u16string& ch,
                                               std::int32_t& weight) {
  return best_single_char(
      syllable, 12, [&](const std::u16string& text, std::int32_t) { return is_light_prefix_char(text); }, ch, weight);
}

bool TkxLightSentenceContext::accepts_chunk_candidate(const TkxCandidate& c, std::int32_t p, std::int32_t len) {
  const std::u16string text = trim(c.text);
  if (!trim_view(c.comment).empty() || text.empty() || is_runtime_generated(c)) return false;
  const std::int32_t text_units = units(text);
  if (len <= 1) {
    // A fuzzy match skips the checks below, which judge the character against the syllable as
    // typed.
    if (fuzzy_on() && c.fuzzy_cost > 0) return text_units == 1;
    const std::int32_t w = c.weight();
    // A single character here would split a strong pair. That is allowed only for a prefix
    // character followed by a multi-character resolution of weight 700 or more starting at the
    // next syllable, so 699 keeps the pair together.
    if (is_strong_pair_word_at(p)) {
      std::int32_t best = -1;
      for (std::int32_t l = 2; l <= std::min(m_max_segment_syllables, m_n - p - 1); ++l) {
        TLightResolution r;
        if (try_resolve_best_exact_sentence_subspan(p + 1, l, r) && units(r.text) >= 2) best = std::max(best, r.weight);
      }
      if (!is_light_prefix_char(text) || best < 700) return false;
    }
    return text_units == 1 && accepts_single_char(piece(p), text, w);
  }
  if (text_units < 2 || text_units != len) return false;
  if (len == 2) {
    const std::u16string f1 = light_function_char(piece(p));
    const std::u16string f2 = light_function_char(piece(p + 1));
    // A word that merely joins two function characters, such as 我的 for wo and de, gives way when
    // the resolver prefers a different pair for these syllables.
    if (!f1.empty() && !f2.empty() && same_text_ascii_ci(text, f1 + f2)) {
      std::u16string pair;
      std::int32_t weight = 0;
      if (!resolve_two_char_pair_word(p, pair, weight)) return true;
      return same_text_ascii_ci(pair, text);
    }
  }
  return true;
}

// The shared measure of a word's worth, its weight plus the learned bonus for this key, so that
// values from best_chunk_word and best_exact_window_word can be compared.
std::int32_t TkxLightSentenceContext::light_candidate_value(const TkxCandidate& c, const std::u16string& key,
                                                            const std::u16string& text) {
  return light_clamp(static_cast<std::int64_t>(c.weight()) + learned_query_choice_bonus(m_ctx, key, text));
}

// The index in the result refers to the unfiltered list and stays negative when no entry
// qualifies, which callers should test before using the text. Ties keep the earlier entry.
TLightBestWord TkxLightSentenceContext::best_chunk_word(const TkxCandidateList& list, std::int32_t p, std::int32_t len,
                                                        const std::u16string& key) {
  TLightBestWord best;
  if (len <= 1 || key.empty()) return best;
  const std::size_t limit = static_cast<std::size_t>(light_chunk_candidate_limit());
  for (std::size_t i = 0; i < list.size() && i < limit; ++i) {
    if (!accepts_chunk_candidate(list[i], p, len)) continue;
    const std::u16string text = trim(list[i].text);
    if (units(text) != len) continue;
    const std::int32_t v = light_candidate_value(list[i], key, text);
    if (best.index < 0 || v > best.value) best = {text, v, static_cast<std::int32_t>(i)};
  }
  return best;
}

// Does its own exact lookup instead of taking a list, and does not apply accepts_chunk_candidate,
// so the function character pair test has no say here. It works only in sentences of five or more
// syllables, on windows of two to five.
bool TkxLightSentenceContext::best_exact_window_word(std::int32_t p, std::int32_t len, TLightBestWord& out) {
  out = TLightBestWord{};
  if (m_n < 5 || p < 0 || len < 2 || len > 5 || p + len > m_n) return false;
  const std::u16string key = light_span_key(p, len);
  TkxCandidateList scratch;
  const TkxCandidateList& list = exact_full_pinyin_cached_entries(m_ctx, key, scratch);
  if (list.empty()) return false;
  for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty() || is_runtime_generated(c)) continue;
    const std::u16string text = trim(c.text);
    if (units(text) != len) continue;
    const std::int32_t v = light_candidate_value(c, key, text);
    if (out.index < 0 || v > out.value) out = {text, v, static_cast<std::int32_t>(i)};
  }
  return out.index >= 0;
}

// Offers two separately chosen characters as one two-syllable chunk when at least one syllable has
// a function character. It steps back if a strong pair starts here or just after. For wo beside a
// character of weight 700 the score is 960 + 700 = 1660, with the bonus of 440 returned
// separately.
bool TkxLightSentenceContext::light_function_char_pair_option(std::int32_t p, std::u16string& text, std::int32_t& score,
                                                              std::int32_t& bonus) {
  text.clear();
  score = 0;
  bonus = 0;
  if (p < 0 || p + 1 >= m_n || m_n < 5) return false;
  if (light_function_char(piece(p)).empty() && light_function_char(piece(p + 1)).empty()) return false;
  if (pair_word_starts_near(p)) return false;
  std::u16string c0;
  std::u16string c1;
  std::int32_t s0 = 0;
  std::int32_t s1 = 0;
  if (!best_function_or_single_char(piece(p), c0, s0) || !best_function_or_single_char(piece(p + 1), c1, s1))
    return false;
  text = c0 + c1;
  score = light_clamp(static_cast<std::int64_t>(s0) + s1);
  bonus = 440;
  return units(text) == 2;
}

// Rewards a word that has the expected function characters at their syllables and penalises one
// that has others. Over wo de, 我的 gets 6000 + 6000 + 6000 = 18000, while a word with a wrong first
// character and 的 second gets -32000 + 6000 = -26000. A text whose character count differs from
// len gets 0.
std::int32_t TkxLightSentenceContext::function_char_agreement_adjustment(std::int32_t p, std::int32_t len,
                                                                         const std::u16string& text) {
  if (p < 0 || len <= 0 || p + len > m_n || trim_view(text).empty()) return 0;
  const TkxStringArray chars = m_services.reading.split_text_units(trim(text));
  if (static_cast<std::int32_t>(chars.size()) != len) return 0;
  std::int64_t adjustment = 0;
  std::int32_t counted = 0;
  std::int32_t matched = 0;
  for (std::int32_t j = 0; j < len; ++j) {
    const std::u16string syl = piece(p + j);
    const std::u16string f = light_function_char(syl);
    if (f.empty()) continue;
    ++counted;
    const std::u16string& ch = chars[static_cast<std::size_t>(j)];
    if (same_text_ascii_ci(ch, f)) {
      // The weight of 600 passed below clears the 560 limit in accepts_single_char, so in long
      // sentences the reading rank can also excuse another character.
      adjustment += 6000;
      ++matched;
    } else if (is_ambiguous_function_syllable(syl) && accepts_single_char(syl, ch, 600)) {
      // another reading of an ambiguous syllable: no verdict
    } else {
      adjustment -= 24000;
      // A mismatch at either end of the word costs 8000 more than one inside it.
      if (j == 0 || j == len - 1) adjustment -= 8000;
    }
  }
  // A syllable left without a verdict was still counted, so it withholds this bonus for full
  // agreement.
  if (counted >= 2 && matched == counted) adjustment += 6000;
  return light_clamp(adjustment);
}

// Each pair is asked of the provider once per context, and zero or negative answers are stored
// too. Positive ones are multiplied by 4, so 50 becomes 200, while negative ones pass unchanged.
std::int32_t TkxLightSentenceContext::light_context_bonus(const std::u16string& previous, const std::u16string& text) {
  TkxDictionaryProvider* provider = m_services.provider;
  if (provider == nullptr || previous.empty() || text.empty()) return 0;
  const std::u16string key = previous + u'\t' + text;
  auto it = m_context_pairs.find(key);
  if (it != m_context_pairs.end()) return it->second;
  std::int32_t v = provider->get_context_bonus(previous, text);
  if (v > 0) v = light_clamp(static_cast<std::int64_t>(v) * 4);
  m_context_pairs.emplace(key, v);
  return v;
}

// The three-piece counterpart of light_context_bonus, with its own cache and a factor of 6, so a
// raw 50 counts as 300. With fewer than two earlier pieces it gives 0 and caches nothing.
std::int32_t TkxLightSentenceContext::light_context_trigram_bonus(const std::u16string& pp,
                                                                  const std::u16string& previous,
                                                                  const std::u16string& text) {
  TkxDictionaryProvider* provider = m_services.provider;
  if (provider == nullptr || pp.empty() || previous.empty() || text.empty()) return 0;
  const std::u16string key = pp + u'\t' + previous + u'\t' + text;
  auto it = m_context_triples.find(key);
  if (it != m_context_triples.end()) return it->second;
  std::int32_t v = provider->get_context_trigram_bonus(pp, previous, text);
  if (v > 0) v = light_clamp(static_cast<std::int64_t>(v) * 6);
  m_context_triples.emplace(key, v);
  return v;
}

}  // namespace kx
