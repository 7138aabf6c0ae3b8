// Strict chunk-oracle sentence candidates: a left-to-right beam over small
// chunks of the query (a function-word character or a single character per
// syllable, resolved spans and dictionary words of two to five syllables).
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_oracle.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/spans/kx_spans_solver.h"
#include "platform/kx_clock.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// Holds for each beam after an insertion. With chunk lengths 1 and 2 to 5 it bounds the budget
// tests at one position to 1 + 10 * (1 + 4) = 51.
constexpr std::size_t k_oracle_beam_width = 10;
constexpr std::int64_t k_oracle_work_limit = 16384;

// A partial sentence that ends at the beam it sits in. The default value, with empty text and
// score 0, is the start state, and join takes empty text as the sign that no chunk came before.
struct TOracleState {
  std::int32_t score = 0;
  std::u16string text;
  // The chunks joined by U+0003. Two states count as the same only when this matches.
  std::u16string path;
  std::u16string prev_text;
  std::u16string prev_prev_text;
};

struct TOracleSegmentOption {
  std::u16string text;
  std::u16string path_text;
  std::int32_t score = 0;
  std::int32_t rank = 0;
};

// The larger of score and dictionary weight.

class TOracleRun {
 public:
  // One object serves one run, since run appends to m_syllables. The context and the output list
  // are held by reference and must outlive the object.
  TOracleRun(TkxCandidateBuildContext& ctx, TkxCandidateList& out)
      : m_ctx(ctx),
        m_services(pass_services(ctx)),
        m_paths(segment_path_memory(ctx)),
        m_mode(lookup_mode(ctx)),
        m_budget(ctx.search_budget()),
        m_incremental(ctx.composition().m_composition_built_incrementally),
        m_long_search(ctx.long_search()),
        m_debug(debug_capture(ctx)),
        m_notes(ctx.last_lookup().m_last_full_path_debug_info),
        m_out(out) {}

  bool run(const std::u16string& key);

 private:
  bool budget_exhausted();
  std::u16string span_key(std::int32_t start, std::int32_t count) const;
  std::u16string function_word_syllable_char(const std::u16string& syllable) const;
  bool is_plausible_single_char_reading(const std::u16string& syllable, const std::u16string& character,
                                        std::int32_t weight);
  bool accept_single_char(const std::u16string& syllable, const std::u16string& character, std::int32_t weight);
  const std::vector<TOracleSegmentOption>& single_char_options(std::int32_t p, const std::u16string& syllable);
  const TkxCandidateList& span_candidates(const std::u16string& key);
  TOracleState join(const TOracleState& s, const std::u16string& chunk, const std::u16string& path_part,
                    std::int64_t score);
  void add_state(std::vector<TOracleState>& beam, TOracleState state);
  void emit(const std::u16string& text, const std::u16string& path, std::int32_t score);
  std::int32_t units(const std::u16string& text) { return m_services.reading.count_text_units(trim(text)); }
  bool traditional() const { return m_mode.traditional_script(); }

  TkxCandidateBuildContext& m_ctx;
  // What the run reads and writes of the engine.
  const TkxPassServices m_services;
  const TkxSegmentPathMemory m_paths;
  const TkxEngineConfig& m_mode;
  const TkxSearchBudgetState& m_budget;
  const bool m_incremental;
  const TkxLongSearchRuntime& m_long_search;
  TkxDebugCaptureState& m_debug;
  std::u16string& m_notes;
  TkxCandidateList& m_out;
  std::vector<std::u16string> m_syllables;  // normalised
  std::int32_t m_count = 0;
  // Index i holds the states that use up exactly the first i syllables, so there are m_count + 1
  // beams and the last one holds the complete sentences.
  std::vector<std::vector<TOracleState>> m_beams;
  std::vector<std::vector<TOracleSegmentOption>> m_char_options;
  std::vector<bool> m_char_options_computed;
  // Keyed by the spelling of the span, so the same syllables at another position reuse the list.
  TkxStringMap<TkxCandidateList> m_span_lists;
  std::uint64_t m_start_tick = 0;
  std::int64_t m_work = 0;
  bool m_exhausted = false;
};

// Counts one unit of work per call and hands over two time limits: 180 ms and its double for a
// composition built incrementally, 720 ms and its double otherwise. On true, run clears its list
// and gives up. m_exhausted keeps the debug flag and the note to one write per run.
bool TOracleRun::budget_exhausted() {
  ++m_work;
  const std::uint64_t wall = m_incremental ? 180 : 720;
  if (!check_search_budget(m_budget, m_incremental, m_start_tick, m_work, k_oracle_work_limit, wall, 2 * wall,
                           m_count >= 5))
    return false;
  if (!m_exhausted) {
    m_exhausted = true;
    if (!m_debug.m_debug_target_recall_text.empty()) m_debug.m_debug_target_full_path_budget_exhausted = true;
    if (m_mode.debug_mode) {
      const std::uint64_t now = current_clock().now_ms();
      // The difference is unsigned and would wrap to a huge value if the clock read below the
      // start, so elapsed falls back to 0.
      const std::uint64_t elapsed = now > m_start_tick ? now - m_start_tick : 0;
      m_notes += u" oracle_budget=[mode=" + int_to_text(static_cast<std::int32_t>(m_budget.m_search_budget_mode)) +
                 u" work=" + int_to_text(m_work) + u" elapsed=" + int_to_text(static_cast<std::int64_t>(elapsed)) +
                 u"]";
    }
  }
  return true;
}

// Joins without a separator, so xi and huan give the key xihuan. A range outside the query gives
// an empty key.
std::u16string TOracleRun::span_key(std::int32_t start, std::int32_t count) const {
  std::u16string key;
  if (start < 0 || count < 1 || start + count > m_count) return key;
  for (std::int32_t i = start; i < start + count; ++i) key += m_syllables[static_cast<std::size_t>(i)];
  return key;
}

// Each row is the syllable, its simplified and its traditional character. In run a hit takes the
// place of the dictionary's single characters, so shi steps alone only as 是 and its homophones get
// in only inside longer chunks. Callers read an empty result as no row.
std::u16string TOracleRun::function_word_syllable_char(const std::u16string& syllable) const {
  static constexpr TkxSyllableChar k_rows[] = {
      {u"dan", u"但", u"但"}, {u"sui", u"虽", u"雖"},  {u"er", u"而", u"而"},  {u"wo", u"我", u"我"},
      {u"ni", u"你", u"你"},  {u"he", u"和", u"和"},   {u"qu", u"去", u"去"},  {u"shi", u"是", u"是"},
      {u"ye", u"也", u"也"},  {u"yu", u"于", u"於"},   {u"de", u"的", u"的"},  {u"zai", u"在", u"在"},
      {u"ba", u"把", u"把"},  {u"bing", u"并", u"並"}, {u"que", u"却", u"卻"},
  };
  return syllable_table_char(k_rows, normalize_lookup_key(syllable), traditional());
}

bool is_common_function_char(std::u16string_view text) {
  static constexpr std::u16string_view k_chars =
      u"不与也了于从他们会但你再到却去又只同向和在太她它对将就已并很想我把是最有来的着给而能虽被要让跟过还都";
  return text.size() == 1 && k_chars.find(text[0]) != std::u16string_view::npos;
}

// Ranks the character among the first eight exact entries for the syllable, after the provider has
// confirmed the reading. Only entries of one character without a comment count toward the rank,
// and the first positive weight among them becomes the reference.
bool TOracleRun::is_plausible_single_char_reading(const std::u16string& syllable, const std::u16string& character,
                                                  std::int32_t weight) {
  TkxDictionaryProvider* provider = m_services.provider;
  const std::u16string ch = trim(character);
  if (provider == nullptr || units(ch) != 1) return false;
  if (!provider->single_char_matches_pinyin(syllable, ch)) return false;
  TkxCandidateList list;
  // With no exact list to rank against, the provider's match above is enough.
  if (!lookup_exact_candidates_cached(m_ctx, syllable, list)) return true;
  std::int32_t rank = 0;
  std::int32_t reference = 0;
  for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string text = trim(c.text);
    if (text.empty() || !trim_view(c.comment).empty() || units(text) != 1) continue;
    ++rank;
    if (reference <= 0) reference = c.has_dict_weight ? c.dict_weight : c.score;
    // Ranks 1 to 3 pass outright; a later one needs 85 percent of the reference. With a reference
    // of 900, rank 4 passes at 765 and fails at 764. The products are 64-bit because a large
    // weight times 100 would overflow 32 bits.
    if (text == ch)
      return rank <= 3 || reference <= 0 ||
             static_cast<std::int64_t>(weight) * 100 >= static_cast<std::int64_t>(reference) * 85;
  }
  return false;
}

bool TOracleRun::accept_single_char(const std::u16string& syllable, const std::u16string& character,
                                    std::int32_t weight) {
  const std::u16string f = function_word_syllable_char(syllable);
  if (!f.empty()) return same_text_ascii_ci(character, f);
  if (is_common_function_char(character)) return true;
  // Characters outside the common set get a chance only in queries of eight or more syllables, so
  // a shorter query has to cover such syllables with words.
  if (m_count >= 8 && units(character) == 1 && weight >= 300)
    return is_plausible_single_char_reading(syllable, character, weight);
  return false;
}

const std::vector<TOracleSegmentOption>& TOracleRun::single_char_options(std::int32_t p,
                                                                         const std::u16string& syllable) {
  const std::size_t at = static_cast<std::size_t>(p);
  if (m_char_options_computed[at]) return m_char_options[at];
  // Set before the lookup, so a failed lookup is remembered as an empty list and not repeated for
  // every state at this position.
  m_char_options_computed[at] = true;
  std::vector<TOracleSegmentOption>& options = m_char_options[at];
  TkxCandidateList list;
  if (!lookup_exact_candidates_cached(m_ctx, syllable, list)) return options;
  for (std::size_t i = 0; i < list.size() && i < 6; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string text = trim(c.text);
    if (units(text) != 1) continue;
    const std::int32_t weight = c.weight();
    if (!accept_single_char(syllable, text, weight)) continue;
    options.push_back({text, text, weight, static_cast<std::int32_t>(i)});
  }
  return options;
}

// Puts the general lookup first and appends the exact entries it lacks, comparing trimmed text and
// comment. The order matters because run looks at six entries at most and gives earlier ones more
// points. Two failed lookups are cached as an empty list.
const TkxCandidateList& TOracleRun::span_candidates(const std::u16string& key) {
  auto it = m_span_lists.find(key);
  if (it != m_span_lists.end()) return it->second;
  TkxCandidateList list;
  TkxCandidateList found;
  if (lookup_candidates_cached(m_ctx, key, found)) list = found;
  if (lookup_exact_candidates_cached(m_ctx, key, found)) {
    const std::size_t plain = list.size();
    for (const TkxCandidate& c : found) {
      const std::u16string text = trim(c.text);
      const std::u16string comment = trim(c.comment);
      bool present = false;
      for (std::size_t i = 0; i < plain && !present; ++i)
        present = trim(list[i].text) == text && trim(list[i].comment) == comment;
      if (!present) list.push_back(c);
    }
  }
  return m_span_lists.emplace(key, std::move(list)).first->second;
}

// The caller passes the previous score plus the chunk's own points; this adds only what depends on
// the chunks before. The sum stays 64-bit until it is clamped at the end, so the multiplied
// bonuses do not wrap.
TOracleState TOracleRun::join(const TOracleState& s, const std::u16string& chunk, const std::u16string& path_part,
                              std::int64_t score) {
  TOracleState t;
  if (s.text.empty()) {
    t.text = chunk;
    t.path = path_part;
  } else {
    // Each chunk after the first costs 140, which favours fewer and longer chunks: three chunks
    // pay 280, four pay 420.
    score -= 140;
    if (TkxDictionaryProvider* provider = m_services.provider) {
      if (!s.prev_text.empty()) score += static_cast<std::int64_t>(provider->get_context_bonus(s.prev_text, chunk)) * 4;
      if (!s.prev_prev_text.empty() && !s.prev_text.empty())
        score +=
            static_cast<std::int64_t>(provider->get_context_trigram_bonus(s.prev_prev_text, s.prev_text, chunk)) * 6;
    }
    t.text = s.text + chunk;
    t.path = s.path + u'\u0003' + path_part;
  }
  t.score = saturate_int32(score);
  t.prev_prev_text = s.prev_text;
  t.prev_text = chunk;
  return t;
}

void TOracleRun::add_state(std::vector<TOracleState>& beam, TOracleState state) {
  TkxDebugCaptureState& debug = m_debug;
  // Measured before pruning, while the retained maximum below is measured after it. Comparing the
  // two tells a target that was never built from one the beam dropped.
  if (is_debug_target_prefix(m_debug, state.text))
    debug.m_debug_target_max_generated_syllable =
        std::max(debug.m_debug_target_max_generated_syllable, units(state.text));
  for (TOracleState& kept : beam) {
    // The same text cut differently has another path and takes its own place in the beam. A
    // repeated path keeps the higher score.
    if (kept.path != state.path) continue;
    if (state.score > kept.score) kept = std::move(state);
    return;
  }
  beam.push_back(std::move(state));
  // Moves the newcomer past neighbours with a lower score and stops at an equal one. This has to
  // come before the cut to ten, or a strong newcomer at the end would be the one dropped.
  for (std::size_t i = beam.size() - 1; i > 0 && beam[i].score > beam[i - 1].score; --i)
    std::swap(beam[i], beam[i - 1]);
  if (beam.size() > k_oracle_beam_width) beam.resize(k_oracle_beam_width);
  if (debug.m_debug_target_recall_text.empty()) return;
  for (const TOracleState& kept : beam)
    if (is_debug_target_prefix(m_debug, kept.text))
      debug.m_debug_target_max_retained_syllable =
          std::max(debug.m_debug_target_max_retained_syllable, units(kept.text));
}

// The path is remembered under the same trimmed text the candidate carries, with an empty comment.
void TOracleRun::emit(const std::u16string& text, const std::u16string& path, std::int32_t score) {
  const std::u16string t = trim(text);
  if (t.empty()) return;
  TkxCandidate c;
  c.text = t;
  c.score = score;
  c.source = cs_rule;
  m_out.push_back(c);
  m_paths.remember(t, u"", trim(path), score);
}

// Beam p is final when the loop reaches p, because each chunk covers at least one syllable and so
// writes to a later beam. Each state is extended by a single character, then for each longer
// length by a resolved span and by dictionary words. The result is false with an empty list when
// the key is empty, has fewer than four syllables, runs out of budget, or has no chain of chunks
// to its last syllable.
bool TOracleRun::run(const std::u16string& raw_key) {
  m_out.clear();
  m_start_tick = current_clock().now_ms();
  m_work = 0;
  if (m_services.provider == nullptr) return false;
  const std::u16string key = normalize_lookup_key(raw_key);
  if (key.empty()) return false;
  const TkxPinyinParseResult pieces = m_services.reading.split_syllables(key, false);
  if (pieces.size() < 4) return false;
  for (const TkxPinyinSyllable& piece : pieces) m_syllables.push_back(normalize_lookup_key(piece.text));
  m_count = static_cast<std::int32_t>(m_syllables.size());
  const std::size_t c = m_syllables.size();
  m_beams.assign(c + 1, {});
  m_char_options.assign(c, {});
  m_char_options_computed.assign(c, false);
  // The loop only extends states that exist, so without this seed each beam would stay empty.
  m_beams[0].push_back(TOracleState{});

  for (std::int32_t p = 0; p < m_count; ++p) {
    // States built so far are thrown away, since they need not reach the last syllable yet.
    if (budget_exhausted()) {
      m_out.clear();
      return false;
    }
    const std::u16string& syllable = m_syllables[static_cast<std::size_t>(p)];
    const std::vector<TOracleState> states = m_beams[static_cast<std::size_t>(p)];
    for (const TOracleState& s : states) {
      if (budget_exhausted()) {
        m_out.clear();
        return false;
      }
      std::vector<TOracleState>& next = m_beams[static_cast<std::size_t>(p) + 1];
      const std::u16string f = function_word_syllable_char(syllable);
      if (!f.empty()) {
        add_state(next, join(s, f, f, static_cast<std::int64_t>(s.score) + 540));
      } else {
        // The deduction of 420 makes a lone character costly: one of weight 900 adds 480, less
        // than the 540 of a function word from the table.
        for (const TOracleSegmentOption& o : single_char_options(p, syllable))
          add_state(next, join(s, o.text, o.path_text, static_cast<std::int64_t>(s.score) + o.score - 420));
      }
      // The minimum keeps p + n within m_count, the index of the last beam.
      for (std::int32_t n = 2; n <= std::min(m_count - p, 5); ++n) {
        if (budget_exhausted()) {
          m_out.clear();
          return false;
        }
        std::vector<TOracleState>& target = m_beams[static_cast<std::size_t>(p + n)];
        const std::u16string span = span_key(p, n);
        bool resolved = false;
        std::u16string resolved_text;
        if (const TkxResolvedSpan answer = resolved_query_span(m_ctx, p, n); answer.found) {
          const std::u16string t = trim(answer.text);
          // The answer must have one character per syllable. A two-syllable answer with one
          // segment and no anchor is left to the dictionary list below.
          if (units(t) == n && (n >= 3 || answer.has_anchor || answer.segments > 1)) {
            // For n = 4 in two segments the points are 1040 + 360 - 70 + 220 = 1550 on top of the
            // answer's own score.
            std::int64_t v = static_cast<std::int64_t>(s.score) + answer.score + 260 * n + 360;
            if (answer.segments > 1) v -= 70 * static_cast<std::int64_t>(answer.segments - 1);
            if (answer.has_anchor || n >= 3) v += 220;
            const std::u16string part = trim_view(answer.path).empty() ? t : trim(answer.path);
            add_state(target, join(s, t, part, v));
            resolved = true;
            resolved_text = t;
          }
        }
        // Queries under eight syllables read the word list for each length. Longer ones read it
        // only for spans of two or three syllables without an accepted answer, which keeps the
        // number of lookups down.
        if (!(m_count < 8 || (!resolved && n < 4))) continue;
        const TkxCandidateList& list = span_candidates(span);
        for (std::size_t r = 0; r < list.size() && r < 6; ++r) {
          const TkxCandidate& entry = list[r];
          if (!trim_view(entry.comment).empty()) continue;
          if (is_runtime_made_candidate(m_long_search, entry)) continue;
          const std::u16string text = trim(entry.text);
          if (units(text) < 2) continue;
          if (resolved && same_text_ascii_ci(text, resolved_text)) continue;
          std::int32_t weight = entry.weight();
          // The learned bonus is added after the compression, so it counts in full even for a
          // two-syllable word.
          weight = saturate_int32(static_cast<std::int64_t>(compress_two_syllable_weight(weight, n)) +
                                  learned_query_choice_bonus(m_ctx, span, text));
          // Rank 0 earns 1560 and rank 5 earns 260. Worked through for 我, 喜欢, 你 without any bonus:
          // 我 gives 540; 喜欢 at rank 0 with weight 1240 adds 340 + 1560 + 360 - 140, making 2660; 你
          // adds 540 - 140, making 3060, and the sentence goes out with 3540.
          std::int64_t v = static_cast<std::int64_t>(s.score) + weight + (6 - static_cast<std::int64_t>(r)) * 260 + 360;
          if (n >= 3) v += 220;
          add_state(target, join(s, text, text, v));
        }
      }
    }
  }

  const std::vector<TOracleState>& final_beam = m_beams[c];
  if (final_beam.empty()) return false;
  TkxDebugCaptureState& debug = m_debug;
  if (!debug.m_debug_target_recall_text.empty()) {
    debug.m_debug_target_final_state_count =
        std::max(debug.m_debug_target_final_state_count, static_cast<std::int32_t>(final_beam.size()));
    for (std::size_t i = 0; i < final_beam.size(); ++i) {
      if (!same_text_ascii_ci(trim_view(final_beam[i].text), debug.m_debug_target_recall_text)) continue;
      // The rank is counted from 1, and 8 is the bit this builder sets in the source mask.
      debug.note_target_final_state(8, debug.m_debug_target_oracle_final_state_rank, static_cast<std::int32_t>(i) + 1);
    }
  }
  for (std::size_t i = 0; i < final_beam.size() && i < 4; ++i)
    emit(final_beam[i].text, final_beam[i].path, saturate_int32(static_cast<std::int64_t>(final_beam[i].score) + 480));
  sort_candidates_lightweight(m_ctx, m_out);
  return !m_out.empty();
}

}  // namespace

// Integer division drops the remainder: 1240 gives 240 + 100 = 340, while 241 to 249 all give 240.
// A heavier word never falls below a lighter one of the same length, but close weights can tie.
std::int32_t compress_two_syllable_weight(std::int32_t weight, std::int32_t syllables) {
  if (syllables == 2 && weight > 240) return 240 + (weight - 240) / 10;
  return weight;
}

bool build_strict_chunk_oracle_sentence_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                                   TkxCandidateList& out) {
  // Cleared before the gate, so a refused call leaves none of the caller's old entries behind.
  out.clear();
  if (!ctx.reach.attached()) return false;
  TOracleRun run(ctx, out);
  return run.run(key);
}

void prepare_strict_chunk_oracle(TkxCandidateBuildContext& ctx) {
  if (ctx.strict_oracle_prepared) return;
  // Set before the gates, so a key that is turned away is not examined again in the same lookup.
  ctx.strict_oracle_prepared = true;
  ctx.strict_oracle_found = false;
  ctx.strict_oracle_sentences.clear();
  const std::int32_t n = ctx.syllable_count;
  // Only full pinyin keys of 10 to 24 syllables go on; the others keep the empty result set above.
  if (!ctx.multi_syllable || n < 10 || n > 24 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) ||
      ctx.all_initials || ctx.mixed_abbreviation || ctx.has_apostrophe)
    return;
  // The counter is lowered again however the builder ends.
  struct TkxStandaloneOracleHold {
    // A count rather than a flag, so holds can nest and an outer one stays in force when an inner
    // one ends.
    std::int32_t& depth;
    explicit TkxStandaloneOracleHold(std::int32_t& d) : depth(d) { ++depth; }
    ~TkxStandaloneOracleHold() { --depth; }
    TkxStandaloneOracleHold(const TkxStandaloneOracleHold&) = delete;
    TkxStandaloneOracleHold& operator=(const TkxStandaloneOracleHold&) = delete;
  };
  {
    TkxStandaloneOracleHold hold(ctx.long_search().m_disable_subspan_standalone_oracle);
    ctx.strict_oracle_found =
        build_strict_chunk_oracle_sentence_candidates(ctx, ctx.lookup_key, ctx.strict_oracle_sentences);
  }
  if (!lookup_mode(ctx).debug_mode || !ctx.strict_oracle_found || ctx.strict_oracle_sentences.empty()) return;
  std::u16string note = u" oracle=";
  for (std::size_t i = 0; i < ctx.strict_oracle_sentences.size() && i < 3; ++i)
    note +=
        u" {" + int_to_text(static_cast<std::int64_t>(i) + 1) + u":" + trim(ctx.strict_oracle_sentences[i].text) + u"}";
  ctx.last_lookup().m_last_full_path_debug_info += note;
}

}  // namespace kx
