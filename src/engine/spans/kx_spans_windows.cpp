/*
 * Reorders the candidates of a full-pinyin key by scoring their texts window by window, or puts a
 * sentence in front that is assembled from a head and a solved tail, taken from the strict oracle,
 * or made by replacing one window of a row. The scoring passes compare the front row with a few
 * rows below it and change the list when the winner is ahead by a margin. A pass keeps its own
 * window memo in a local object, so what it hands to the next is the changed list and the debug
 * note. The consensus and repair passes also run under a work and time budget and stand down when
 * the front row is locked.
 */
#include "engine/spans/kx_spans_windows.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/spans/kx_spans_oracle.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/spans/kx_spans_path_plausibility.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/spans/kx_spans_subspan_assembly.h"
#include "engine/spans/kx_spans_dp.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// The window votes of one run of a window pass: the keys of every window,
// the best text of each key and the rank of key + text.
class TWindowVotes {
 public:
  // Builds the key of each window up front: keys_[i][w - 1] covers w syllables from i. For three
  // syllables and a longest window of 5 the rows hold 3, 2 and 1 keys, since a window may not run
  // past the end.
  TWindowVotes(TkxCandidateBuildContext& ctx, std::int32_t longest)
      : ctx_(ctx), split_(key_reading(ctx).split_syllables(ctx.lookup_key, false)) {
    const std::int32_t n = static_cast<std::int32_t>(split_.size());
    keys_.assign(static_cast<std::size_t>(n), {});
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t w = 1; w <= longest && i + w <= n; ++w)
        keys_[static_cast<std::size_t>(i)].push_back(join_syllable_span(split_, i, w));
  }

  std::int32_t syllables() const { return static_cast<std::int32_t>(split_.size()); }

  // Answers a reference in every case, so a range error yields the shared empty string. Both vote
  // methods return 0 for an empty key, which makes a window longer than the constructor's limit
  // count as neutral.
  const std::u16string& key(std::int32_t start, std::int32_t len) const {
    static const std::u16string none;
    if (start < 0 || start >= syllables() || len < 1) return none;
    const auto& row = keys_[static_cast<std::size_t>(start)];
    return static_cast<std::size_t>(len) <= row.size() ? row[static_cast<std::size_t>(len - 1)] : none;
  }

  // Fills best_ and ranks_ for a key once. The mark is set before the lookups, so a key without an
  // answer is not tried again, and a key that occurs twice in the query keeps the result of the
  // start that asked first.
  void rank_window_key(const std::u16string& key, std::int32_t length, std::int32_t start) {
    if (key.empty() || ranked_.count(key)) return;
    ranked_[key] = true;
    // For 3 to 5 syllables the span solver goes first. If it answers, its text takes rank 0 and
    // the dictionary is not read, so a different text for that key later counts as a conflict.
    if (start >= 0 && length >= 3 && length <= 5) {
      std::u16string text, path;
      std::int32_t score = 0, segments = 0, anchor = -1;
      bool has_anchor = false;
      if (resolve_query_span(ctx_, start, length, text, score, segments, path, has_anchor, anchor) && !text.empty()) {
        best_[key] = text;
        ranks_[rank_key(key, text)] = 0;
      }
    }
    TkxDictionaryProvider* provider = ctx_.provider();
    if (best_.count(key) || !provider) return;
    TkxCandidateList list;
    if (!provider->lookup_exact_full_pinyin(key, list)) return;
    // Ranks number the complete, non-empty entries, not the raw rows. A text that occurs twice
    // keeps its first rank because emplace does not overwrite, though the count still moves on.
    std::int32_t next = 0;
    for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
      const std::u16string t = trim(list[i].text);
      if (!list[i].is_complete() || t.empty()) continue;
      if (!best_.count(key)) best_[key] = t;
      ranks_.emplace(rank_key(key, t), next);
      ++next;
    }
  }

  // The learned and oracle bonuses apply even to a text without a rank. The key has to be ranked
  // before ranks_ is searched, otherwise the first question about a window would find nothing.
  std::int32_t window_support_bonus(const std::u16string& key, const std::u16string& text, std::int32_t start) {
    if (key.empty() || text.empty()) return 0;
    std::int32_t bonus = learned_query_choice_bonus(ctx_, key, text) + span_oracle_extra_bonus(ctx_, key, text);
    rank_window_key(key, key_reading(ctx_).count_text_units(text), start);
    auto it = ranks_.find(rank_key(key, text));
    if (it == ranks_.end()) return bonus;
    const std::int32_t r = it->second;
    if (r == 0) return bonus + 1100;
    if (r == 1) return bonus + 800;
    if (r <= 3) return bonus + 480;
    if (r <= 5) return bonus + 240;
    return bonus + 120;
  }

  // Works as the counterweight of the support bonus for the same window. A text of rank 0 nets
  // 1100, one of rank 1 nets 800 - 96 = 704, and an unranked text of two syllables loses 1400 when
  // the key has a best text.
  std::int32_t window_conflict_penalty(const std::u16string& key, const std::u16string& text, std::int32_t length,
                                       std::int32_t start) {
    if (key.empty() || text.empty()) return 0;
    rank_window_key(key, length, start);
    auto it = ranks_.find(rank_key(key, text));
    if (it != ranks_.end()) {
      const std::int32_t r = it->second;
      if (r == 0) return 0;
      if (r == 1) return -96;
      if (r <= 3) return -192;
      if (r <= 5) return -320;
      return -480;
    }
    // Without a best text nothing is known about the window, so it costs nothing. A text that
    // differs from the best one just in ASCII case has no rank of its own, and this comparison
    // spares it the penalty.
    auto best = best_.find(key);
    if (best == best_.end() || same_text_ascii_ci(best->second, text)) return 0;
    if (length == 2) return -1400;
    if (length == 3) return -1100;
    if (length == 4 || length == 5) return -900;
    return -600;
  }

 private:
  // The bar keeps key and text apart, so two pairs whose parts would join to the same string stay
  // distinct entries.
  static std::u16string rank_key(const std::u16string& key, const std::u16string& text) { return key + u"|" + text; }

  TkxCandidateBuildContext& ctx_;
  TkxPinyinParseResult split_;
  std::vector<std::vector<std::u16string>> keys_;
  TkxStringMap<bool> ranked_;
  TkxStringMap<std::u16string> best_;
  TkxStringMap<std::int32_t> ranks_;
};

// The characters of a complete candidate of syllable_count characters, or
// empty.
TkxStringArray complete_chars(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  if (!c.is_complete()) return {};
  TkxStringArray chars = key_reading(ctx).split_text_units(trim(c.text));
  if (static_cast<std::int32_t>(chars.size()) != ctx.syllable_count) return {};
  return chars;
}

// The window's characters joined into out (emptied first; empty outside the
// characters). A loop that reads many windows keeps one out.
const std::u16string& window_text_into(const TkxStringArray& chars, std::int32_t start, std::int32_t len,
                                       std::u16string& out) {
  out.clear();
  if (start < 0 || len < 1 || start + len > static_cast<std::int32_t>(chars.size())) return out;
  for (std::int32_t i = start; i < start + len; ++i) out += chars[static_cast<std::size_t>(i)];
  return out;
}

std::u16string window_text(const TkxStringArray& chars, std::int32_t start, std::int32_t len) {
  std::u16string out;
  window_text_into(chars, start, len, out);
  return out;
}

// Turns infer_path into a yes or no and drops the path text. The numbers are cleared on a miss, so
// a caller that wants a penalty for a missing path has to set it itself.
bool inferred_path(TkxCandidateBuildContext& ctx, const std::u16string& text, std::int32_t& score,
                   std::int32_t& segments) {
  score = 0;
  segments = 0;
  const bool found = !segment_path_memory(ctx).infer_path(ctx.lookup_key, text, score, segments, false).empty();
  if (!found) score = segments = 0;
  return found;
}

// Adds up the votes for windows of 2 to 5 syllables, the capped rank, and the inferred path with
// 320 for each of its segments. The cap of 8192 keeps a very high rank from drowning the windows.
std::int32_t full_window_score(TkxCandidateBuildContext& ctx, TWindowVotes& votes, const TkxCandidate& c) {
  const TkxStringArray chars = complete_chars(ctx, c);
  if (chars.empty()) return kx_no_score;
  const std::int32_t n = ctx.syllable_count;
  std::int64_t s = std::min(rank_evidence(ctx).rank_score(c), 8192);
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t w = 2; w <= std::min(5, n - i); ++w) {
      const std::u16string& key = votes.key(i, w);
      const std::u16string text = window_text(chars, i, w);
      s += votes.window_support_bonus(key, text, i) + votes.window_conflict_penalty(key, text, w, i);
    }
  }
  std::int32_t path_score = 0, segments = 0;
  if (inferred_path(ctx, trim(c.text), path_score, segments)) s += path_score + 320 * segments;
  if (segment_path_memory(ctx).is_char_composed(ctx.lookup_key, c)) s -= 16000;
  // The lower bound is one above kx_no_score, so a badly scored text is still told apart from one
  // that could not be scored. The sum is 64-bit until here so that many penalties cannot wrap.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(s, kx_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

// Gives longer windows a say through the span solver, on a scale far above the votes. An agreeing
// window of 4 syllables with an anchor and one segment earns 16384 + 2048 + 1024 = 19456; a
// disagreeing one of 3 syllables with score 16000 costs 8192 + 4096 = 12288.
std::int32_t span_window_agreement(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t length,
                                   const std::u16string& text) {
  if (length < 3 || text.empty()) return 0;
  std::u16string resolved, path;
  std::int32_t score = 0, segments = 0, anchor = -1;
  bool has_anchor = false;
  if (!resolve_query_span(ctx, start, length, resolved, score, segments, path, has_anchor, anchor) || resolved.empty())
    return 0;
  // Three syllables are weak evidence, so without an anchor the solver's score has to reach 12000
  // before the window counts for or against the text.
  if (length == 3 && !has_anchor && score < 12000) return 0;
  if (same_text_ascii_ci(text, resolved)) {
    std::int32_t v = length == 3 ? 4096 : length == 4 ? 16384 : 24576;
    if (has_anchor) v += 2048;
    if (segments <= 1) v += 1024;
    return v;
  }
  std::int32_t v = length == 3 ? -8192 : length == 4 ? -24576 : -32768;
  if (has_anchor || score >= 16000) v -= 4096;
  return v;
}

// The strict-oracle sentences of the lookup with their ranks 0..3 (the first
// occurrence of a text counts).
TkxStringMap<std::int32_t> strict_oracle_ranks(TkxCandidateBuildContext& ctx) {
  TkxStringMap<std::int32_t> ranks;
  const TkxCandidateList* sentences = prepared_strict_oracle_sentences(ctx);
  if (!sentences) return ranks;
  for (std::size_t i = 0; i < sentences->size() && i < 4; ++i) {
    const TkxCandidate& o = (*sentences)[i];
    const std::u16string t = trim(o.text);
    // The rank is the row's index in the oracle's list, so a skipped row leaves a gap: if row 0 is
    // partial, row 1 keeps rank 1.
    if (o.is_complete() && key_reading(ctx).count_text_units(t) == ctx.syllable_count)
      ranks.emplace(t, static_cast<std::int32_t>(i));
  }
  return ranks;
}

// Here the path outweighs the rank: the rank is capped at 2048 while the path score counts 16
// times. A text without a path starts from -960, which costs it 15360.
std::int32_t supported_window_score(TkxCandidateBuildContext& ctx, TWindowVotes& votes,
                                    const TkxStringMap<std::int32_t>& oracle_ranks, const TkxCandidate& c) {
  const TkxStringArray chars = complete_chars(ctx, c);
  const std::u16string text = trim(c.text);
  if (chars.empty() || key_reading(ctx).count_text_units(text) != ctx.syllable_count) return kx_no_score;
  const std::int32_t n = ctx.syllable_count;
  std::int32_t path_score = 0, segments = 0;
  if (!inferred_path(ctx, text, path_score, segments)) path_score = -960;
  std::int64_t s = std::min(rank_evidence(ctx).rank_score(c), 2048) + 16 * static_cast<std::int64_t>(path_score);
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t w = 2; w <= std::min(6, n - i); ++w) {
      const std::u16string& key = votes.key(i, w);
      const std::u16string wt = window_text(chars, i, w);
      s += votes.window_support_bonus(key, wt, i) + votes.window_conflict_penalty(key, wt, w, i) +
           span_window_agreement(ctx, i, w, wt);
    }
  }
  if (segment_path_memory(ctx).is_char_composed(ctx.lookup_key, c)) s -= 24000;
  auto it = oracle_ranks.find(text);
  // Oracle ranks 0 to 3 add 6000, 4500, 3000 and 1500. A text the oracle does not offer loses
  // nothing here.
  if (it != oracle_ranks.end()) s += 6000 - 1500 * it->second;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(s, kx_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

// Scores how firmly the key spells a complete text, without reading its windows. A text below a
// path score of 4096 is refused outright, so a scored one carries at least 32 * 4096 = 131072 from
// its path.
std::int32_t lock_score(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const std::u16string text = trim(c.text);
  if (!c.is_complete() || key_reading(ctx).count_text_units(text) != ctx.syllable_count ||
      segment_path_memory(ctx).is_char_composed(ctx.lookup_key, c))
    return kx_no_score;
  std::int32_t path_score = 0, segments = 0;
  if (!inferred_path(ctx, text, path_score, segments) || path_score < 4096) return kx_no_score;
  std::int64_t s = std::min(rank_evidence(ctx).rank_score(c), 4096) + 32 * static_cast<std::int64_t>(path_score);
  // Few segments are rewarded and many are charged: 2 segments add 7168, 4 add 6144, 5 take away
  // 768 and 6 take away 1536. The step between 4 and 5 is therefore far larger than the others.
  if (segments <= 4)
    s += 8192 - 512 * segments;
  else
    s -= 768 * (segments - 4);
  const std::u16string stored = segment_path_memory(ctx).candidate_path(c, -1);
  if (!trim_view(stored).empty() && is_plausible_segment_path(stored)) s += 4096;
  if (c.has_dict_weight || c.source == cs_user) s += 4096;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(s, kx_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The oracle is prepared first, because the fields read below are its result. The pointer leads
// into ctx and is not a copy; null stands both for no answer and for an empty list.
const TkxCandidateList* prepared_strict_oracle_sentences(TkxCandidateBuildContext& ctx) {
  prepare_strict_chunk_oracle(ctx);
  if (!ctx.strict_oracle_found || ctx.strict_oracle_sentences.empty()) return nullptr;
  return &ctx.strict_oracle_sentences;
}

namespace {

// The fixed window characters of the window-assembled sentence, by syllable.
std::u16string window_fixed_char(const TkxEngineConfig& mode, const std::u16string& key) {
  // The columns are the syllable, its simplified character and its traditional one. The caller
  // takes an empty answer to mean that the syllable has no fixed character.
  static constexpr TkxSyllableChar rows[] = {
      {u"dan", u"但", u"但"},   {u"sui", u"虽", u"雖"},  {u"er", u"而", u"而"},   {u"wo", u"我", u"我"},
      {u"ni", u"你", u"你"},    {u"he", u"和", u"和"},   {u"qu", u"去", u"去"},   {u"shi", u"是", u"是"},
      {u"ye", u"也", u"也"},    {u"yu", u"于", u"於"},   {u"hui", u"会", u"會"},  {u"ba", u"吧", u"吧"},
      {u"de", u"的", u"的"},    {u"yi", u"一", u"一"},   {u"ci", u"次", u"次"},   {u"zai", u"在", u"在"},
      {u"zhe", u"这", u"這"},   {u"que", u"却", u"卻"},  {u"bing", u"并", u"並"}, {u"qie", u"且", u"且"},
      {u"jiang", u"将", u"將"}, {u"rang", u"让", u"讓"}, {u"dui", u"对", u"對"},  {u"dao", u"到", u"到"},
      {u"cong", u"从", u"從"},  {u"you", u"有", u"有"},  {u"deng", u"等", u"等"}, {u"hai", u"还", u"還"},
      {u"mai", u"买", u"買"},   {u"le", u"了", u"了"},   {u"liao", u"了", u"了"}, {u"ji", u"既", u"既"},
      {u"ban", u"般", u"般"},
  };
  return syllable_table_char(rows, normalize_lookup_key(key), mode.traditional_script());
}

// Looks at the first syllable of the key alone, so a longer tail such as dehua counts as well as
// de. The sentence pass gives such a tail 1024 extra.
bool is_particle_window_key(const TkxKeyReading& reading, const std::u16string& key) {
  const TkxPinyinParseResult split = reading.split_syllables(key, false);
  if (split.empty()) return false;
  const std::u16string first = normalize_lookup_key(split.front().text);
  for (std::u16string_view p : {u"de", u"le", u"liao", u"ma", u"ba", u"ne", u"a", u"ya", u"la", u"wa"})
    if (first == p) return true;
  return false;
}

// The memo of one run of the window-assembled sentence: 1 solved, 2 no
// answer, 3 being split.
class TWindowSolver {
 public:
  explicit TWindowSolver(TkxCandidateBuildContext& ctx)
      : ctx_(ctx), reading_(key_reading(ctx)), provider_(ctx.provider()), mode_(lookup_mode(ctx)) {}

  // Finds where the key's syllables stand in the query. With prefer_end the last position is tried
  // before the scan from the left: in a query of 6 syllables a key of 2 is tried at 4, then at 0
  // to 3. Comparing syllables instead of letters keeps a match from starting inside a syllable.
  bool locate_window_in_query(const std::u16string& key, std::int32_t n, bool prefer_end, std::int32_t& offset) {
    offset = -1;
    const std::int32_t total = ctx_.syllable_count;
    if (key.empty() || n < 1 || !reading_.is_full_pinyin_key(key) || !reading_.is_full_pinyin_key(ctx_.lookup_key) ||
        total < n)
      return false;
    const TkxPinyinParseResult window = reading_.split_syllables(key, false);
    const TkxPinyinParseResult query = reading_.split_syllables(ctx_.lookup_key, false);
    if (static_cast<std::int32_t>(window.size()) != n || static_cast<std::int32_t>(query.size()) != total) return false;
    // The offset must not exceed total - n, or the query would be read past its last syllable;
    // both uses below keep to that.
    const auto matches = [&](std::int32_t o) {
      for (std::int32_t i = 0; i < n; ++i)
        if (!same_text_ascii_ci(normalize_lookup_key(window[static_cast<std::size_t>(i)].text),
                                normalize_lookup_key(query[static_cast<std::size_t>(o + i)].text)))
          return false;
      return true;
    };
    const std::int32_t end = total - n;
    if (prefer_end && matches(end)) {
      offset = end;
      return true;
    }
    for (std::int32_t o = 0; o <= end; ++o) {
      if (prefer_end && o == end) continue;
      if (matches(o)) {
        offset = o;
        return true;
      }
    }
    return false;
  }

  // Answers from the memo first, then by length: a single syllable from the dictionary or the
  // fixed table, a longer key from the span solver if the query contains it, and otherwise from
  // the best split into two solved parts. Text and value are cleared at the start, so a failure
  // hands back an empty text and 0.
  bool solve(const std::u16string& key, std::int32_t n, std::u16string& text, std::int32_t& value) {
    text.clear();
    value = 0;
    if (key.empty() || n < 1 || !reading_.is_full_pinyin_key(key)) return false;
    auto known = state_.find(key);
    if (known != state_.end()) {
      // State 3 is refused along with state 2, so a key met again while it is being split counts
      // as unsolved instead of recursing.
      if (known->second != 1) return false;
      text = text_[key];
      value = value_[key];
      return !text.empty();
    }
    std::u16string best_text;
    std::int64_t best = 0;
    bool found = false;
    if (n == 1) {
      const std::u16string fixed = window_fixed_char(mode_, key);
      TkxCandidateList list;
      if (provider_ && provider_->lookup_exact_full_pinyin(key, list)) {
        for (std::size_t i = 0; i < list.size() && i < 6; ++i) {
          const std::u16string t = trim(list[i].text);
          if (!list[i].is_complete() || !is_cjk_text_of_length(t, 1)) continue;
          // The fixed character gets a nudge, not a guarantee: with weight 900 it reaches 1156 and
          // beats a plain 1100, but it loses to 1200. On equal values the earlier entry stays,
          // because the comparison is strict.
          const std::int64_t v = static_cast<std::int64_t>(list[i].weight()) +
                                 learned_query_choice_bonus(ctx_, key, t) + (t == fixed ? 256 : 0);
          if (!found || v > best) {
            best = v;
            best_text = t;
            found = true;
          }
        }
      }
      // The table stands in when the dictionary gave no usable single character, with a flat value
      // of 1500 in place of a weight.
      if (!found && !fixed.empty()) {
        best_text = fixed;
        best = 1500;
        found = true;
      }
    } else {
      std::int32_t offset = -1;
      std::u16string span_text, path;
      std::int32_t score = 0, segments = 0, anchor = -1;
      bool has_anchor = false;
      // The end of the query is preferred because the sentence pass solves tails. A key that
      // occurs twice is thus read at its last place, where the tail belongs.
      if (locate_window_in_query(key, n, true, offset) &&
          resolve_query_span(ctx_, offset, n, span_text, score, segments, path, has_anchor, anchor)) {
        // Stored before the text is tested, so an empty answer from the solver is remembered too
        // and the memo branch above then returns false for it.
        store(key, span_text, score);
        text = span_text;
        value = score;
        return !text.empty();
      }
      // Marks the key while its parts are solved. The parts are shorter than the key, so the
      // recursion ends at single syllables.
      state_[key] = 3;
      const TkxPinyinParseResult split = reading_.split_syllables(key, false);
      if (static_cast<std::int32_t>(split.size()) == n) {
        // Tries each cut point: three syllables are read as 1 + 2 and as 2 + 1. A join costs 96,
        // so a reading from fewer pieces wins when the pieces are worth the same, and the
        // provider's context bonus can outweigh that cost. Of equal splits the one with the
        // shortest left part stays.
        for (std::int32_t i = 1; i <= n - 1; ++i) {
          const std::u16string left = join_syllable_span(split, 0, i);
          const std::u16string right = join_syllable_span(split, i, n - i);
          if (left.empty() || right.empty()) continue;
          std::u16string lt, rt;
          std::int32_t lv = 0, rv = 0;
          if (!solve(left, i, lt, lv) || !solve(right, n - i, rt, rv)) continue;
          const std::u16string joined = lt + rt;
          if (!is_cjk_text_of_length(joined, n)) continue;
          std::int64_t v = static_cast<std::int64_t>(lv) + rv - 96;
          if (provider_) v += provider_->get_context_bonus(lt, rt);
          if (!found || v > best) {
            best = v;
            best_text = joined;
            found = true;
          }
        }
      }
    }
    if (!found) {
      // The failure is stored as well, since the same part can turn up in several splits of a
      // longer key.
      state_[key] = 2;
      return false;
    }
    // Sums of parts are held in 64 bits and saturated here, because the memo and the caller's
    // value are 32-bit.
    const std::int32_t v32 = saturate_int32(best);
    store(key, best_text, v32);
    text = best_text;
    value = v32;
    return true;
  }

 private:
  // Overwrites the state 3 set before splitting; a key left in that state would be refused from
  // then on.
  void store(const std::u16string& key, const std::u16string& text, std::int32_t value) {
    state_[key] = 1;
    text_[key] = text;
    value_[key] = value;
  }

  TkxCandidateBuildContext& ctx_;
  // What the solver reads of the engine.
  const TkxKeyReading reading_;
  // May be null: solve tests it before each use and can still answer from the fixed table or the
  // span solver.
  TkxDictionaryProvider* const provider_;
  const TkxEngineConfig& mode_;
  TkxStringMap<std::int32_t> state_;
  TkxStringMap<std::u16string> text_;
  TkxStringMap<std::int32_t> value_;
};

}  // namespace

// Completes partial rows: the comment of a row holds the part of the key it leaves open, the
// solver reads that tail, and the best head plus tail goes to the front. Nothing is changed when
// no row yields a sentence.
void promote_window_assembled_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 6 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || !ctx.provider()) return;
  const TkxCandidate& top = list.front();
  // Up to 10 syllables a complete front row of full length ends the pass. For longer keys an
  // assembled sentence may still compete with it, subject to the rank test further down.
  if (n <= 10 && top.is_complete() && key_reading(ctx).count_text_units(trim(top.text)) == n) return;
  TWindowSolver solver(ctx);
  std::u16string sentence;
  std::int64_t sentence_value = 0;
  // The list's size means that no source row has been found; a real index is always smaller.
  std::size_t source = list.size();
  for (std::size_t i = 0; i < list.size() && i < 12; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string comment = trim(c.comment);
    if (comment.empty()) continue;
    const std::u16string head = trim(c.text);
    const std::int32_t a = key_reading(ctx).count_text_units(head);
    const std::u16string tail = normalize_lookup_key(comment);
    if (a < 1 || tail.empty() || !key_reading(ctx).is_full_pinyin_key(tail)) continue;
    const std::int32_t tail_syllables = key_reading(ctx).count_key_syllables(tail, false);
    // Head and tail must cover the key exactly. With 8 syllables a head of 5 characters needs a
    // tail of 3, and a tail of more than 4 is left alone.
    if (tail_syllables < 1 || tail_syllables > 4 || a + tail_syllables != n) continue;
    std::u16string t;
    std::int32_t v = 0;
    if (!solver.solve(tail, tail_syllables, t, v)) continue;
    const std::u16string candidate_text = head + t;
    if (!is_cjk_text_of_length(candidate_text, n)) continue;
    std::int64_t value = static_cast<std::int64_t>(rank_evidence(ctx).rank_score(c)) + v +
                         ctx.provider()->get_context_bonus(head, t) +
                         (is_particle_window_key(key_reading(ctx), tail) ? 1024 : 0);
    // Equal values are settled by the text order, so the winner does not depend on which row came
    // first.
    if (source == list.size() || value > sentence_value ||
        (value == sentence_value && compare_text_ascii_ci(candidate_text, sentence) < 0)) {
      sentence = candidate_text;
      sentence_value = value;
      source = i;
    }
  }
  if (source == list.size()) return;
  // The sentence may already stand in the list as a complete row. That row is then moved rather
  // than a second one with the same text being added.
  std::size_t found = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), sentence)) {
      found = i;
      break;
    }
  }
  if (found == 0) return;
  const std::int32_t top_rank = rank_evidence(ctx).rank_score(list.front());
  const bool top_full = key_reading(ctx).count_text_units(trim(list.front().text)) == n;
  // A full-length front row stays when the source row ranks more than 2048 below it, provided the
  // sentence is already listed or the front row is complete. A source of 2900 against a top of
  // 5000 is refused, one of 3000 is not.
  if (static_cast<std::int64_t>(rank_evidence(ctx).rank_score(list[source])) + 2048 < top_rank && top_full &&
      (found < list.size() || list.front().is_complete()))
    return;
  if (found < list.size()) {
    move_entry_to_front(list, found);
    return;
  }
  TkxCandidate row;
  row.text = sentence;
  // The new row must not look weaker than the row it displaces: with a top rank of 5000 and a
  // sentence value of 6000 it gets 7048. The sum is made in 64 bits and clamped because the score
  // is 32-bit.
  row.score = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::max<std::int64_t>(top_rank + 2048LL, sentence_value),
                               std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  row.source = cs_rule;
  list.insert(list.begin(), row);
}

// Compares the front row with up to seven rows below it by their window votes, for keys of 8 or
// more syllables. One TWindowVotes serves all of them, so a window's key is looked up once and not
// once per row.
void promote_best_full_window_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 8 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || !ctx.provider() ||
      ctx.long_search().m_disable_subspan_standalone_oracle > 0)
    return;
  TWindowVotes votes(ctx, 5);
  // The votes are addressed by syllable number; if the split and the context disagreed on the
  // count, keys and characters would be paired wrongly.
  if (votes.syllables() != n) return;
  const bool top_complete = !complete_chars(ctx, list.front()).empty();
  const std::int32_t top = top_complete ? full_window_score(ctx, votes, list.front()) : kx_no_score;
  std::int32_t best = top;
  std::size_t best_index = 0;
  // With an incomplete front row there is no score to beat, so the first complete row is taken as
  // it comes and later ones have to outscore it.
  bool have_best = top_complete;
  for (std::size_t i = 1; i < list.size() && i <= 7; ++i) {
    if (complete_chars(ctx, list[i]).empty()) continue;
    const std::int32_t s = full_window_score(ctx, votes, list[i]);
    if (!have_best || s > best) {
      best = s;
      best_index = i;
      have_best = true;
    }
  }
  if (best_index == 0) return;
  // A complete front row is displaced by a lead of more than 512: with 10000 on top, 10512 leaves
  // the list alone and 10513 moves the row up.
  if (top_complete && static_cast<std::int64_t>(best) <= static_cast<std::int64_t>(top) + 512) return;
  move_entry_to_front(list, best_index);
  // Written after the move, so list.front() is the promoted row here.
  append_full_path_note(ctx,
                        u" vfull=[promote text=" + trim(list.front().text) + u" score=" + int_to_text(best) + u"]");
}

// Goes down to 3 syllables and reads windows of up to 6, with the span solver's agreement and the
// oracle's ranks added to the votes. Winning on score is not enough: the row's rank may also be at
// most 512 below the front row's.
void promote_window_supported_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || n < 3 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return;
  TWindowVotes votes(ctx, 6);
  if (votes.syllables() != n) return;
  const TkxStringMap<std::int32_t> oracle_ranks = strict_oracle_ranks(ctx);
  const std::int32_t top = supported_window_score(ctx, votes, oracle_ranks, list.front());
  const std::int32_t top_rank = rank_evidence(ctx).rank_score(list.front());
  std::int32_t best = top;
  std::int32_t best_rank = top_rank;
  std::size_t best_index = 0;
  for (std::size_t i = 1; i < list.size() && i <= 7; ++i) {
    const std::int32_t s = supported_window_score(ctx, votes, oracle_ranks, list[i]);
    if (s != kx_no_score && s > best) {
      best = s;
      best_rank = rank_evidence(ctx).rank_score(list[i]);
      best_index = i;
    }
  }
  // The lead asked for grows with the key, as more windows add to the sum: 256 up to 4 syllables,
  // 512 up to 7 and 1024 beyond.
  const std::int64_t gain = n <= 4 ? 256 : n <= 7 ? 512 : 1024;
  if (best_index == 0 || static_cast<std::int64_t>(best) <= static_cast<std::int64_t>(top) + gain ||
      static_cast<std::int64_t>(best_rank) < static_cast<std::int64_t>(top_rank) - 512)
    return;
  move_entry_to_front(list, best_index);
  append_full_path_note(ctx, u" vsup=[promote text=" + trim(list.front().text) + u" score=" + int_to_text(best) +
                                 u" top=" + int_to_text(top) + u"]");
}

// Moves up the row whose inferred path is the strongest, without a vote of the windows. Rows that
// lock_score refuses are skipped, and the best one needs a lead of more than 512 over the front
// row.
void promote_locked_complete_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() < 2 || ctx.syllable_count < 4 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return;
  const std::int32_t top = lock_score(ctx, list.front());
  std::int32_t best = top;
  std::size_t best_index = 0;
  for (std::size_t i = 1; i < list.size() && i <= 7; ++i) {
    const std::int32_t s = lock_score(ctx, list[i]);
    if (s != kx_no_score && s > best) {
      best = s;
      best_index = i;
    }
  }
  if (best_index == 0 || static_cast<std::int64_t>(best) <= static_cast<std::int64_t>(top) + 512) return;
  move_entry_to_front(list, best_index);
  append_full_path_note(ctx, u" vlock=[promote text=" + trim(list.front().text) + u" score=" + int_to_text(best) +
                                 u" top=" + int_to_text(top) + u"]");
}

// Packs the start into the upper 32 bits and the width into the lower, so start 2 and width 3 give
// 8589934595. Going through 32-bit unsigned first keeps the sign bits of a negative width out of
// the start's half.
std::uint64_t window_cache_key(std::int32_t start, std::int32_t width) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(start)) << 32) | static_cast<std::uint32_t>(width);
}

namespace {

// The budget of the window consensus and window repair passes: 512 window
// computations, 24 ms (incremental typing) or 96 ms on the wall clock from the
// pass's start, and in production mode 320 ms from the lookup's start; the
// policy applies from 5 syllables on. The note is written once per pass.
struct TWindowPassBudget {
  std::uint64_t pass_start_tick = 0;
  std::int32_t work = 0;
  bool reported = false;

  // Asked before each piece of work and not just once per pass, since a single window can take
  // long. The caller counts the work; this method merely compares it with the limits.
  bool exhausted(TkxCandidateBuildContext& ctx, const char16_t* tag) {
    const std::uint64_t wall = ctx.composition().m_composition_built_incrementally ? 24 : 96;
    const bool production = ctx.search_budget().m_search_budget_mode == sbm_production;
    // In production the clock runs from the start of the lookup, so time used by earlier passes is
    // taken from this one. Otherwise the pass has its own clock, and pass_start_tick has to be set
    // before the first question.
    const std::uint64_t start = production ? ctx.start_tick : pass_start_tick;
    // Outside production the last limit becomes four times the wall limit, 96 ms or 384 ms, which
    // lies beyond the wall limit itself.
    const std::uint64_t production_ms = production ? 320 : 4 * wall;
    const bool spent = check_search_budget(ctx.search_budget(), ctx.composition().m_composition_built_incrementally,
                                           start, work, 512, wall, production_ms, ctx.syllable_count >= 5);
    if (spent && lookup_mode(ctx).debug_mode && !reported) {
      reported = true;
      ctx.last_lookup().m_last_full_path_debug_info +=
          std::u16string(u" ") + tag + u"=[budget mode=" +
          int_to_text(static_cast<std::int32_t>(ctx.search_budget().m_search_budget_mode)) + u" work=" +
          int_to_text(work) + u"]";
    }
    return spent;
  }
};

struct TConsensusWindowCacheEntry {
  std::u16string text;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  std::u16string path;
  bool has_anchor = false;
  std::int32_t anchor = 0;
  // False entries are cached too, so a window the solver cannot answer costs one computation and
  // not one per candidate.
  bool found = false;
};

struct TConsensusPassState {
  TWindowPassBudget budget;
  std::unordered_map<std::uint64_t, TConsensusWindowCacheEntry> window_cache;  // by window_cache_key
  TkxStringMap<std::int32_t> oracle_ranks;
  // Empty as long as the oracle offered no sentence of full length. Once it is set, a candidate
  // the oracle does not know loses points.
  std::u16string first_oracle_text;
  // Points to the caller's list and is not owned. It stays valid for the scoring because the pass
  // changes the list at its very end.
  const TkxCandidateList* candidates = nullptr;
};

bool consensus_budget_exhausted(TkxCandidateBuildContext& ctx, TConsensusPassState& st) {
  return st.budget.exhausted(ctx, u"vcons");
}

// Fetches the span solver's answer for a window through the pass's cache. False can mean a spent
// budget as well as no answer, which is why the scoring loop asks for the budget itself before it
// calls.
bool resolve_consensus_window(TkxCandidateBuildContext& ctx, TConsensusPassState& st, std::int32_t start,
                              std::int32_t width, TConsensusWindowCacheEntry& out) {
  out = TConsensusWindowCacheEntry{};
  // Tested ahead of the cache, so after the budget is spent even a known window is refused.
  if (consensus_budget_exhausted(ctx, st)) return false;
  const std::uint64_t key = window_cache_key(start, width);
  auto it = st.window_cache.find(key);
  if (it != st.window_cache.end()) {
    out = it->second;
    return out.found;
  }
  std::int32_t anchor = -1;
  const bool ok =
      resolve_query_span(ctx, start, width, out.text, out.score, out.segments, out.path, out.has_anchor, anchor);
  out.anchor = anchor;
  out.found = ok && !out.text.empty();
  // Counts computations, not questions: a window found in the cache above adds no work.
  ++st.budget.work;
  st.window_cache[key] = out;
  return out.found;
}

// The consensus head characters of the window passes, by syllable.
std::u16string consensus_fixed_head_char(const TkxEngineConfig& mode, const std::u16string& syllable) {
  // Not the same choices as in the table of the assembled sentence: ba is 把 here and 吧 there, so
  // the two tables cannot stand in for each other.
  static constexpr TkxSyllableChar rows[] = {
      {u"dan", u"但", u"但"}, {u"sui", u"虽", u"雖"},  {u"er", u"而", u"而"},  {u"wo", u"我", u"我"},
      {u"ni", u"你", u"你"},  {u"he", u"和", u"和"},   {u"qu", u"去", u"去"},  {u"shi", u"是", u"是"},
      {u"ye", u"也", u"也"},  {u"yu", u"于", u"於"},   {u"de", u"的", u"的"},  {u"zai", u"在", u"在"},
      {u"ba", u"把", u"把"},  {u"bing", u"并", u"並"}, {u"que", u"却", u"卻"}, {u"jiu", u"就", u"就"},
      {u"bu", u"不", u"不"},
  };
  return syllable_table_char(rows, normalize_lookup_key(syllable), mode.traditional_script());
}

// Looks at the first four positions at most, and the matches need not be adjacent. For wo men qu
// with 我们去 the first and third characters match, which gives 2 and later adds 24000 to the score.
std::int32_t count_fixed_head_chars(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  const TkxStringArray chars = key_reading(ctx).split_text_units(trim(text));
  const std::size_t limit = std::min<std::size_t>({4, split.size(), chars.size()});
  std::int32_t count = 0;
  for (std::size_t i = 0; i < limit; ++i) {
    const std::u16string head = consensus_fixed_head_char(lookup_mode(ctx), split[i].text);
    if (!head.empty() && same_text_ascii_ci(head, chars[i])) ++count;
  }
  return count;
}

// How far an oracle sentence has to outdo the listed rows: 12000 up to 7 syllables, 24000 for 8
// and 9, and 64000 from 10 on.
std::int32_t consensus_oracle_margin(const TkxCandidateBuildContext& ctx) {
  if (ctx.syllable_count > 9) return 64000;
  if (ctx.syllable_count < 8) return 12000;
  return 24000;
}

// Reads the same four rows the consensus pass scores, so an oracle sentence that stands among them
// is not scored a second time.
bool is_visible_complete_text(TkxCandidateBuildContext& ctx, const TConsensusPassState& st,
                              const std::u16string& text) {
  if (text.empty() || !st.candidates) return false;
  const TkxCandidateList& list = *st.candidates;
  for (std::size_t i = 0; i < list.size() && i < 4; ++i)
    if (!complete_chars(ctx, list[i]).empty() && same_text_ascii_ci(trim_view(list[i].text), text)) return true;
  return false;
}

// Sums how the text's windows of 2 to 6 syllables agree with the span solver, then adds path, head
// characters, rank and oracle. Windows without an answer are passed over and count neither way.
std::int32_t consensus_window_score(TkxCandidateBuildContext& ctx, TConsensusPassState& st, const TkxCandidate& c) {
  const TkxStringArray chars = complete_chars(ctx, c);
  const std::u16string text = trim(c.text);
  if (chars.empty() || text.empty() || consensus_budget_exhausted(ctx, st)) return kx_no_score;
  const std::int32_t n = ctx.syllable_count;
  std::int64_t sum = 0;
  for (std::int32_t s = 0; s <= n - 2; ++s) {
    for (std::int32_t w = 2; w <= std::min(6, n - s); ++w) {
      // A sum broken off halfway could not be compared with a full one, so the candidate gets no
      // score at all when the budget runs out.
      if (consensus_budget_exhausted(ctx, st)) return kx_no_score;
      TConsensusWindowCacheEntry r;
      if (!resolve_consensus_window(ctx, st, s, w, r)) continue;
      const std::u16string wt = window_text(chars, s, w);
      if (wt.empty()) continue;
      // The solver's score is squeezed into 512 to 4096 and widened by the length: score 8000 over
      // 3 syllables gives 1000 + 288 = 1288, with an anchor 1544. If the window also ends the key,
      // that becomes 7720.
      std::int64_t weight = std::clamp(r.score / 8, 512, 4096) + 96 * w;
      if (r.has_anchor) weight += 256;
      // Windows that reach the last syllable count five times and those ending one before it
      // twice, so the end of a sentence weighs more than its middle.
      if (s + w == n)
        weight *= 5;
      else if (s + w == n - 1)
        weight *= 2;
      if (same_text_ascii_ci(wt, r.text)) {
        sum += weight;
        // Agreement over 4 or more syllables counts four times in all, a well-supported one of 3
        // twice, and a well-supported pair one and a half times.
        if (w >= 4)
          sum += 3 * weight;
        else if (w == 3 && (r.has_anchor || r.score >= 12000))
          sum += weight;
        if (w == 2 && (r.segments <= 1 || r.score >= 4096)) sum += weight / 2;
      } else if (w == 2 && (r.segments <= 1 || r.score >= 4096)) {
        // A pair that disagrees is charged a quarter of its weight, within 256 and 1536, even at
        // the end of the key, where the weight itself is five times as large.
        sum -= std::clamp<std::int64_t>(weight / 4, 256, 1536);
      } else if (w >= 4) {
        // A long window takes away as much for a conflict as it gives for an agreement, four times
        // its weight either way.
        sum -= 4 * weight;
      } else if (r.has_anchor || r.score >= 12000) {
        sum -= 2 * weight;
      } else if (weight >= 1536) {
        sum -= weight / 3;
      }
    }
  }
  std::int32_t path_score = 0, segments = 0;
  const bool path = inferred_path(ctx, text, path_score, segments);
  if (path)
    sum += path_score / 4 + 160 * segments;
  else
    sum -= 1024;
  const std::int32_t heads = count_fixed_head_chars(ctx, text);
  // One matching head character is worth 12000, more than many windows together. From 6 syllables
  // on, having none costs the same amount.
  if (heads > 0)
    sum += 12000 * heads;
  else if (n >= 6)
    sum -= 12000;
  const std::int32_t rank = std::clamp(rank_evidence(ctx).rank_score(c), 0, 24000);
  // Negative ranks were raised to 0 above. A text with an inferred path has its rank counted one
  // and a half times, so rank 10000 adds 15000.
  if (rank > 0) sum += rank + (path ? rank / 2 : 0);
  if (segment_path_memory(ctx).is_char_composed(ctx.lookup_key, c)) sum -= 24000;
  auto it = st.oracle_ranks.find(text);
  // Oracle ranks 0 to 3 add 16000, 12000, 8000 and 4000. The penalty for an unlisted text applies
  // when the oracle had a sentence to offer.
  if (it != st.oracle_ranks.end())
    sum += 16000 - 4000 * it->second;
  else if (!st.first_oracle_text.empty())
    sum -= 8000;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(sum, kx_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

// --- The window repair pass ------------------------------------------------------

struct TWindowVariantCacheEntry {
  // The three arrays run in parallel: one index names a reading, its weight and its anchor length.
  // They have to be swapped and shortened together.
  TkxStringArray texts;
  TkxIntArray weights;
  TkxIntArray anchor_units;
  bool found = false;
};

struct TRepairPassState {
  TWindowPassBudget budget;
  std::unordered_map<std::uint64_t, TWindowVariantCacheEntry> variants;  // by window_cache_key
  // The key's syllables, split once per pass; the keys for the dictionary's exact entries are
  // joined from them.
  TkxPinyinParseResult split;
};

bool repair_budget_exhausted(TkxCandidateBuildContext& ctx, TRepairPassState& st) {
  return st.budget.exhausted(ctx, u"vrepair");
}

std::int32_t repair_step_margin(const TkxCandidateBuildContext& ctx) {
  if (ctx.syllable_count <= 4) return 128;
  if (ctx.syllable_count <= 6) return 256;
  return 512;
}

// Adds a reading, or raises a known one; the readings stay ordered by weight
// (ties by text) and at most 4 are kept.
void add_window_variant(TWindowVariantCacheEntry& v, const std::u16string& text, std::int32_t weight,
                        std::int32_t anchor_units) {
  if (text.empty()) return;
  std::size_t at = v.texts.size();
  for (std::size_t i = 0; i < v.texts.size(); ++i)
    if (same_text_ascii_ci(v.texts[i], text)) at = i;
  if (at < v.texts.size()) {
    // A known reading is touched when the new weight is higher, so the order in which the
    // dictionary and the span solver report does not matter.
    if (weight <= v.weights[at]) return;
    v.weights[at] = weight;
    v.anchor_units[at] = anchor_units;
  } else {
    v.texts.push_back(text);
    v.weights.push_back(weight);
    v.anchor_units.push_back(anchor_units);
  }
  // The rest of the list is in order already and one entry has risen or arrived at the end, so
  // moving that entry forward is enough. With weights 900, 700 and a new 800, one swap puts it
  // second.
  while (at > 0 && (v.weights[at - 1] < v.weights[at] ||
                    (v.weights[at - 1] == v.weights[at] && compare_text_ascii_ci(v.texts[at - 1], v.texts[at]) > 0))) {
    std::swap(v.texts[at - 1], v.texts[at]);
    std::swap(v.weights[at - 1], v.weights[at]);
    std::swap(v.anchor_units[at - 1], v.anchor_units[at]);
    --at;
  }
  // Cut after the sorting, so the weakest of five is dropped, which can be the reading that was
  // just added.
  if (v.texts.size() > 4) {
    v.texts.resize(4);
    v.weights.resize(4);
    v.anchor_units.resize(4);
  }
}

// Offers the dictionary's complete entries of exactly w characters. The limit counts raw rows,
// skipped ones included. From 3 syllables on, the window's width is recorded as its anchor length.
void add_exact_variants(TkxCandidateBuildContext& ctx, TRepairPassState& st, std::int32_t s, std::int32_t w,
                        std::size_t max_entries, TWindowVariantCacheEntry& v) {
  const std::u16string key = join_syllable_span(st.split, s, w);
  if (key.empty() || !ctx.provider()) return;
  TkxCandidateList list;
  if (!ctx.provider()->lookup_exact_full_pinyin(key, list)) return;
  for (std::size_t i = 0; i < list.size() && i < max_entries; ++i) {
    const std::u16string t = trim(list[i].text);
    if (list[i].is_complete() && key_reading(ctx).count_text_units(t) == w)
      add_window_variant(v, t, list[i].weight(), w >= 3 ? w : 0);
  }
}

// Offers the span solver's reading with its score as the weight. The anchor starts at -1, which is
// stored as 0 so that it reads as no anchor.
void add_span_variant(TkxCandidateBuildContext& ctx, std::int32_t s, std::int32_t w, TWindowVariantCacheEntry& v) {
  std::u16string text, path;
  std::int32_t score = 0, segments = 0, anchor = -1;
  bool has_anchor = false;
  if (resolve_query_span(ctx, s, w, text, score, segments, path, has_anchor, anchor))
    add_window_variant(v, trim(text), score, std::max(anchor, 0));
}

// Supplies the two halves of a wider window. It does not split further and does not write to
// st.variants, which keeps the work for one window bounded. A single syllable is read from the
// dictionary alone.
bool collect_simple_window_variants(TkxCandidateBuildContext& ctx, TRepairPassState& st, std::int32_t s, std::int32_t w,
                                    std::size_t max_entries, TWindowVariantCacheEntry& v) {
  v = TWindowVariantCacheEntry{};
  if (repair_budget_exhausted(ctx, st) || s < 0 || w <= 0) return false;
  ++st.budget.work;
  add_exact_variants(ctx, st, s, w, max_entries, v);
  if (w > 1 && !repair_budget_exhausted(ctx, st)) add_span_variant(ctx, s, w, v);
  v.found = !v.texts.empty();
  return v.found;
}

// The window's readings, kept in st.variants and read there in place (the
// table is a node map: an entry stays where it is while others are added);
// null when the budget ran out or the window has none.
const TWindowVariantCacheEntry* collect_window_variants_cached(TkxCandidateBuildContext& ctx, TRepairPassState& st,
                                                               std::int32_t s, std::int32_t w) {
  if (repair_budget_exhausted(ctx, st) || s < 0 || w <= 0) return nullptr;
  const std::uint64_t key = window_cache_key(s, w);
  auto it = st.variants.find(key);
  // A window already found to be empty is kept as such and answered with null, without another
  // lookup or further work.
  if (it != st.variants.end()) return it->second.found ? &it->second : nullptr;
  ++st.budget.work;
  TWindowVariantCacheEntry v;
  add_exact_variants(ctx, st, s, w, 4, v);
  if (!repair_budget_exhausted(ctx, st)) add_span_variant(ctx, s, w, v);
  // Wider windows also get readings joined from two halves; 4 syllables are cut as 1 + 3, 2 + 2
  // and 3 + 1. A half holds at most 4 readings, so a cut offers up to 16 pairs, of which the best
  // survive among the 4 that are kept.
  if (w > 2) {
    for (std::int32_t k = 1; k <= w - 1; ++k) {
      if (repair_budget_exhausted(ctx, st)) break;
      TWindowVariantCacheEntry left, right;
      if (!collect_simple_window_variants(ctx, st, s, k, 3, left)) continue;
      if (!collect_simple_window_variants(ctx, st, s + k, w - k, 3, right)) continue;
      for (std::size_t a = 0; a < left.texts.size(); ++a)
        for (std::size_t b = 0; b < right.texts.size(); ++b)
          add_window_variant(v, left.texts[a] + right.texts[b], left.weights[a] + right.weights[b] + 256,
                             std::max(left.anchor_units[a], right.anchor_units[b]));
    }
  }
  v.found = !v.texts.empty();
  const TWindowVariantCacheEntry& kept = st.variants.insert_or_assign(key, std::move(v)).first->second;
  return kept.found ? &kept : nullptr;
}

// One window's share of a text's agreement score: where the text's reading
// of the window (wt) stands among the window's readings.
std::int64_t window_agreement_share(const TWindowVariantCacheEntry& v, const std::u16string& wt, std::int32_t w) {
  std::size_t pos = v.texts.size();
  for (std::size_t i = 0; i < v.texts.size(); ++i) {
    if (same_text_ascii_ci(v.texts[i], wt)) {
      pos = i;
      break;
    }
  }
  const bool wide = w >= 4;
  if (pos == 0) return wide ? 768 * w + 8192 : 512 * w + 4096;
  if (pos == 1) return wide ? 384 * w + 3584 : 256 * w + 2048;
  if (pos == 2) return wide ? 224 * w + 1792 : 128 * w + 1024;
  if (wide) return -(256 * w + 2048);
  if (w == 3) return -(160 * w + 1536);
  // A pair outside the first three places is charged, 512 points, when the window's best reading
  // is anchored or weighs 1200 or more. Against a weaker one the text is left alone.
  if (v.anchor_units[0] >= 3 || v.weights[0] >= 1200) return -(64 * w + 384);
  return 0;
}

// A text's agreement score before it is clamped, with the share of each of
// its windows (by agreement_slot): a text that differs from it in one window
// differs in the shares of the windows overlapping that one alone.
struct TWindowAgreement {
  std::int64_t sum = 0;
  std::vector<std::int64_t> shares;
};

// Seven slots are set aside for each start, enough for widths 0 to 6: start 2 and width 3 use slot
// 17. A wider window would run into the next start's slots.
std::size_t agreement_slot(std::int32_t s, std::int32_t w) {
  return static_cast<std::size_t>(s) * 7 + static_cast<std::size_t>(w);
}

std::int32_t clamped_agreement(std::int64_t sum) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(sum, kx_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

// The windows (2 to 6 syllables) of the text against their readings; false
// where the text is not one character a syllable or the budget ran out (the
// score is then kx_no_score). Every window it read is then kept in
// st.variants.
bool window_agreement_of(TkxCandidateBuildContext& ctx, TRepairPassState& st, const std::u16string& text,
                         TWindowAgreement& out) {
  const TkxStringArray chars = key_reading(ctx).split_text_units(trim(text));
  const std::int32_t n = ctx.syllable_count;
  if (static_cast<std::int32_t>(chars.size()) != n || repair_budget_exhausted(ctx, st)) return false;
  out.sum = 0;
  out.shares.assign(agreement_slot(n, 0), 0);
  std::u16string wt;
  for (std::int32_t s = 0; s <= n - 2; ++s) {
    for (std::int32_t w = 2; w <= std::min(6, n - s); ++w) {
      if (repair_budget_exhausted(ctx, st)) return false;
      const TWindowVariantCacheEntry* v = collect_window_variants_cached(ctx, st, s, w);
      // The slot of a window without readings stays 0, so a splice that later takes the old share
      // away subtracts nothing for it.
      if (!v) continue;
      const std::int64_t share = window_agreement_share(*v, window_text_into(chars, s, w, wt), w);
      out.shares[agreement_slot(s, w)] = share;
      out.sum += share;
    }
  }
  return true;
}

std::int32_t window_variant_agreement_score(TkxCandidateBuildContext& ctx, TRepairPassState& st,
                                            const std::u16string& text) {
  TWindowAgreement agreement;
  return window_agreement_of(ctx, st, text, agreement) ? clamped_agreement(agreement.sum) : kx_no_score;
}

// The agreement score of a splice of a text whose agreement is `base`: the
// units of the text with the w0 characters at s0 replaced. Only the windows
// overlapping the replaced ones are read again; every window was kept in
// st.variants when base was scored (and reading one again adds no work).
std::int32_t spliced_agreement_score(TkxCandidateBuildContext& ctx, TRepairPassState& st, const TWindowAgreement& base,
                                     const TkxStringArray& units, std::int32_t s0, std::int32_t w0) {
  if (repair_budget_exhausted(ctx, st)) return kx_no_score;
  const std::int32_t n = ctx.syllable_count;
  std::int64_t sum = base.sum;
  std::u16string wt;
  // A window of 6 syllables can begin five before the replaced part and still reach it. For a pair
  // replaced at 5 the starts 0 to 6 are read.
  for (std::int32_t s = std::max(0, s0 - 5); s < s0 + w0 && s <= n - 2; ++s) {
    for (std::int32_t w = 2; w <= std::min(6, n - s); ++w) {
      // A window that ends before the replaced characters has unchanged text, and its share is
      // already in the sum.
      if (s + w <= s0) continue;
      const auto it = st.variants.find(window_cache_key(s, w));
      // When a window is not in the cache its old share cannot be exchanged, so the whole spliced
      // text is scored from the beginning.
      if (it == st.variants.end()) {
        std::u16string text;
        for (const std::u16string& unit : units) text += unit;
        return window_variant_agreement_score(ctx, st, text);
      }
      // Exchanges the old share for the new one. Leaving out either half would count the window
      // twice or let it vanish from the sum.
      sum -= base.shares[agreement_slot(s, w)];
      if (it->second.found) sum += window_agreement_share(it->second, window_text_into(units, s, w, wt), w);
    }
  }
  return clamped_agreement(sum);
}

// The repair score of a whole-key candidate whose windows agree with the
// span solver as `counts` says (its count_window_agreement), given as a
// function that is asked only when the candidate can be scored.
// Whether the score asked for the candidate's inferred path, and what it got.
struct TkxSplicePath {
  bool asked = false;
  bool found = false;
};

// Shared by listed candidates and splices, which differ in how the window counts are obtained. The
// counts are asked for after the length test, and asked_path is written at the same point, so it
// stays at asked = false when the candidate is turned away.
template <typename Counts>
std::int32_t repair_base_score_with(TkxCandidateBuildContext& ctx, const TkxCandidate& c, std::int32_t& path_score,
                                    Counts counts, TkxSplicePath* asked_path = nullptr) {
  path_score = -960;
  const std::u16string text = trim(c.text);
  if (!c.is_complete() || text.empty() || key_reading(ctx).count_text_units(text) != ctx.syllable_count)
    return kx_no_score;
  std::int32_t segments = 0;
  const bool path = inferred_path(ctx, text, path_score, segments);
  if (asked_path) *asked_path = {true, path};
  if (!path) path_score = -960;
  const TkxWindowAgreementCounts agreement = counts(text);
  const std::int32_t m = agreement.matches, x = agreement.mismatches, sm = agreement.strong_matches,
                     sx = agreement.strong_mismatches;
  // A strong mismatch costs 24576, twice what a strong match gives. Three matches, one strong
  // match and one mismatch add 3072 + 12288 - 2048 = 13312.
  std::int64_t b =
      std::min(rank_evidence(ctx).rank_score(c), 2048) + 1024LL * m + 12288LL * sm - 2048LL * x - 24576LL * sx;
  if (path)
    b += std::max(0, 3072 - 384 * segments) + 16LL * path_score;
  else
    b -= 2048;
  if (segment_path_memory(ctx).is_char_composed(ctx.lookup_key, c)) b -= 24000;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(b, kx_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t repair_base_score(TkxCandidateBuildContext& ctx, const TkxCandidate& c, std::int32_t& path_score) {
  return repair_base_score_with(ctx, c, path_score, [&](const std::u16string& text) {
    TkxWindowAgreementCounts counts;
    count_window_agreement(ctx, text, counts.matches, counts.mismatches, counts.strong_matches,
                           counts.strong_mismatches);
    return counts;
  });
}

// Rewards a replacement for its own evidence: weight 5000 over 3 syllables with an anchor of 3
// gives 2500 + 960 + 1024 = 4484. The clamp keeps weights of any size between 768 and 8192.
std::int32_t window_replacement_bonus(std::int32_t width, std::int32_t weight, std::int32_t anchor_units) {
  return std::clamp(weight / 2, 768, 8192) + 320 * width + (anchor_units >= 3 ? 1024 : 0);
}

// The text of chars with the w characters at s replaced, and its units in
// `units`; empty when the replacement is not w characters long.
std::u16string splice_window_text(const TkxKeyReading& reading, const TkxStringArray& chars, std::int32_t s,
                                  std::int32_t w, const std::u16string& replacement, TkxStringArray& units) {
  const TkxStringArray middle = reading.split_text_units(replacement);
  // The splice keeps one character per syllable. A reading of another length would shift the
  // windows behind it, so it is refused with an empty text, and units is left as it was.
  if (static_cast<std::int32_t>(middle.size()) != w) return {};
  std::u16string out;
  for (std::int32_t i = 0; i < s; ++i) out += chars[static_cast<std::size_t>(i)];
  out += replacement;
  for (std::size_t i = static_cast<std::size_t>(s + w); i < chars.size(); ++i) out += chars[i];
  units = chars;
  std::copy(middle.begin(), middle.end(), units.begin() + s);
  return out;
}

// Tries each reading of each window in place of the candidate's own characters and keeps the
// splice with the highest value. One call replaces one window; repairing a second place takes
// another call on the result.
bool find_best_window_repair(TkxCandidateBuildContext& ctx, TRepairPassState& st, const TkxCandidate& c,
                             TkxCandidate& repaired, std::int32_t& score) {
  score = kx_no_score;
  repaired = TkxCandidate{};
  if (repair_budget_exhausted(ctx, st)) return false;
  const std::u16string text = trim(c.text);
  const TkxStringArray chars = key_reading(ctx).split_text_units(text);
  const std::int32_t n = ctx.syllable_count;
  if (static_cast<std::int32_t>(chars.size()) != n) return false;
  TWindowAgreement base_agreement;
  const bool agreed = window_agreement_of(ctx, st, text, base_agreement);
  // The span solver's windows against the text, for its splices' scores.
  TkxWindowAgreementCounts base_counts;
  std::vector<TkxWindowAgreementCounts> base_window_counts;
  // The solver's counts for the unchanged text are taken once, per window as well as in total, so
  // that a splice can be counted from them.
  window_agreement_counts(ctx, chars, base_counts, base_window_counts);
  const std::int32_t a = agreed ? clamped_agreement(base_agreement.sum) : kx_no_score;
  TkxStringArray spliced_units;
  std::int32_t path_score = 0;
  // The bar starts at the candidate's own score, so a repair has to beat the text it came from by
  // the margin. The bar rises with each winner, and a later splice has to beat that one by the
  // margin too.
  std::int64_t best = repair_base_score(ctx, c, path_score);
  if (a != kx_no_score) best += 8LL * a;
  const std::int64_t margin = repair_step_margin(ctx);
  bool found = false;
  for (std::int32_t s = 0; s <= n - 2; ++s) {
    for (std::int32_t w = 2; w <= std::min(6, n - s); ++w) {
      if (repair_budget_exhausted(ctx, st)) {
        if (found) score = static_cast<std::int32_t>(best);
        return found;
      }
      const TWindowVariantCacheEntry* found_variants = collect_window_variants_cached(ctx, st, s, w);
      if (!found_variants) continue;
      const TWindowVariantCacheEntry& v = *found_variants;
      const std::u16string current = window_text(chars, s, w);
      for (std::size_t j = 0; j < v.texts.size(); ++j) {
        const std::u16string reading = trim(v.texts[j]);
        if (reading.empty() || same_text_ascii_ci(reading, current)) continue;
        const std::u16string spliced = splice_window_text(key_reading(ctx), chars, s, w, reading, spliced_units);
        if (spliced.empty() || same_text_ascii_ci(spliced, text)) continue;
        TkxCandidate candidate;
        candidate.text = spliced;
        // The row's own score is the starting point: with a variant weight of 8000 it becomes that
        // score plus 1000 + 1024. The sum is 64-bit because c.score can lie anywhere in the 32-bit
        // range.
        candidate.score = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::clamp(v.weights[j] / 8, 512, 4096)) + c.score + 1024,
            std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
        candidate.source = cs_rule;
        std::int32_t ps = 0;
        TkxSplicePath splice_path;
        std::int64_t value = repair_base_score_with(
            ctx, candidate, ps,
            [&](const std::u16string&) {
              return spliced_window_agreement(ctx, spliced_units, s, w, base_counts, base_window_counts);
            },
            &splice_path);
        // The scoring can return before it asks for a path. The question is then asked here, so
        // that the penalty below rests on a real answer and not on the default.
        if (!splice_path.asked) {
          std::int32_t ignored_score = 0, ignored_segments = 0;
          splice_path.found = inferred_path(ctx, spliced, ignored_score, ignored_segments);
        }
        if (!splice_path.found) value -= 4096;
        // Exchanging shares needs a complete base; if the base could not be scored, the splice is
        // scored as a text of its own.
        const std::int32_t agreement = agreed ? spliced_agreement_score(ctx, st, base_agreement, spliced_units, s, w)
                                              : window_variant_agreement_score(ctx, st, spliced);
        if (agreement != kx_no_score) value += 8LL * agreement;
        value += window_replacement_bonus(w, v.weights[j], v.anchor_units[j]);
        if (value > best + margin) {
          repaired = candidate;
          best = value;
          found = true;
        }
      }
    }
  }
  if (found)
    score = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(best, kx_no_score + 1, std::numeric_limits<std::int32_t>::max()));
  return found;
}

}  // namespace

// Scores the first four rows and up to three oracle sentences against the span solver's windows,
// then moves the winner to the front or inserts it there. Several vetoes stand between winning and
// being promoted, and each leaves its own word in the note.
void ensure_best_exact_window_consensus_complete_candidate_visible(TkxCandidateBuildContext& ctx,
                                                                   TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || n < 4 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) ||
      ctx.long_search().m_disable_subspan_standalone_oracle > 0)
    return;
  if (is_locked_complete_candidate(ctx, list)) {
    append_full_path_note(ctx, u" vcons=[locked]");
    return;
  }
  if (static_cast<std::int32_t>(key_reading(ctx).split_syllables(ctx.lookup_key, false).size()) != n) return;
  TConsensusPassState st;
  // The clock starts before the oracle is prepared, so time spent on that counts against this
  // pass.
  st.budget.pass_start_tick = lookup_tick();
  st.candidates = &list;
  const TkxCandidateList* oracle = prepared_strict_oracle_sentences(ctx);
  if (oracle) {
    for (std::size_t i = 0; i < oracle->size() && i <= 3; ++i) {
      const TkxCandidate& o = (*oracle)[i];
      if (complete_chars(ctx, o).empty()) continue;
      const std::u16string t = trim(o.text);
      if (st.first_oracle_text.empty()) st.first_oracle_text = t;
      st.oracle_ranks.emplace(t, static_cast<std::int32_t>(i));
    }
  }
  // A reference into the list: it is read up to the vetoes and no longer after the list has been
  // changed.
  const TkxCandidate& top = list.front();
  const std::int32_t top_score = consensus_window_score(ctx, st, top);
  std::int64_t best = top_score;
  // Stays -1 while no listed row beats the front one, and is set back to -1 when an oracle
  // sentence takes the lead.
  std::int32_t best_index = -1;
  bool from_oracle = false;
  // Runs beside the overall best and follows the rows whose text has an inferred path. It is the
  // fallback when an oracle sentence wins by too little.
  std::int64_t supported_best = kx_no_score;
  std::int32_t supported_index = -1;
  std::int32_t ps = 0, pg = 0;
  const bool top_supported = inferred_path(ctx, trim(top.text), ps, pg);
  if (top_supported) {
    supported_best = top_score;
    supported_index = 0;
  }
  std::u16string details = u" {top=" + trim(top.text) + u" s=" + int_to_text(top_score) + u"}";
  for (std::size_t i = 1; i < list.size() && i <= 3; ++i) {
    if (consensus_budget_exhausted(ctx, st)) break;
    const std::int32_t s = consensus_window_score(ctx, st, list[i]);
    details += u" {" + trim(list[i].text) + u" s=" + int_to_text(s) + u"}";
    if (s > best) {
      best = s;
      best_index = static_cast<std::int32_t>(i);
      from_oracle = false;
    }
    if (inferred_path(ctx, trim(list[i].text), ps, pg) && s > supported_best) {
      supported_best = s;
      supported_index = static_cast<std::int32_t>(i);
    }
  }
  const TkxCandidate* oracle_choice = nullptr;
  const std::int64_t margin = consensus_oracle_margin(ctx);
  if (oracle) {
    for (std::size_t j = 0; j < oracle->size() && j <= 2; ++j) {
      if (consensus_budget_exhausted(ctx, st)) break;
      const TkxCandidate& o = (*oracle)[j];
      const std::u16string t = trim(o.text);
      if (complete_chars(ctx, o).empty() || is_visible_complete_text(ctx, st, t)) continue;
      const std::int32_t s = consensus_window_score(ctx, st, o);
      // An oracle sentence without a path of its own competes when no listed row with a path was
      // scored, or when it beats the best of those by more than the margin.
      const bool admitted =
          inferred_path(ctx, t, ps, pg) || supported_best == kx_no_score || s > supported_best + margin;
      if (!admitted) continue;
      details += u" {oracle:" + t + u" s=" + int_to_text(s) + u"}";
      if (s > best) {
        best = s;
        best_index = -1;
        from_oracle = true;
        oracle_choice = &o;
      }
    }
  }
  // A listed row with a path is preferred unless the oracle leads by more than the margin. With 8
  // syllables, 50000 against 30000 is within 24000, so the row is taken. If that row is the front
  // one, the index 0 makes the next test keep the list.
  if (from_oracle && supported_index >= 0 && supported_best + margin >= best) {
    from_oracle = false;
    best_index = supported_index;
    best = supported_best;
  }
  const std::u16string tail = u" top=" + int_to_text(top_score) + u" best=" + int_to_text(best) + u"]" + details;
  if ((best_index <= 0 && !from_oracle) || best <= static_cast<std::int64_t>(top_score) + 512) {
    append_full_path_note(ctx, u" vcons=[keep" + tail);
    return;
  }
  // Copied, because inserting or moving shifts the rows and the index would then name a different
  // one.
  const TkxCandidate chosen = from_oracle ? *oracle_choice : list[static_cast<std::size_t>(best_index)];
  // If the front row's own score is at least 24000 higher, a lead of 512 in the window score is
  // not enough; it has to be 20000.
  if (static_cast<std::int64_t>(top.score) >= static_cast<std::int64_t>(chosen.score) + 24000 &&
      best < static_cast<std::int64_t>(top_score) + 20000) {
    append_full_path_note(ctx, u" vcons=[keep-score" + tail);
    return;
  }
  // Replacing a text the key can spell by one it cannot takes a lead of 16000.
  if (top_supported && !inferred_path(ctx, trim(chosen.text), ps, pg) &&
      best < static_cast<std::int64_t>(top_score) + 16000) {
    append_full_path_note(ctx, u" vcons=[keep-supported" + tail);
    return;
  }
  if (from_oracle)
    list.insert(list.begin(), chosen);
  else
    move_entry_to_front(list, static_cast<std::size_t>(best_index));
  append_full_path_note(ctx, u" vcons=[promote text=" + trim(chosen.text) + u" score=" + int_to_text(best) + u" top=" +
                                 int_to_text(top_score) + u" ext=" + (from_oracle ? u"1" : u"0") + u"]" + details);
}

// Looks for a better text by exchanging single windows in the first three rows and inserts the
// best repair in front. The original rows stay in the list and move down by one.
void ensure_best_exact_window_repair_complete_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 4 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || !ctx.provider()) return;
  if (is_locked_complete_candidate(ctx, list)) {
    append_full_path_note(ctx, u" vrepair=[locked]");
    return;
  }
  // One state serves both rounds, so readings collected for the first row are used again for the
  // others, and all of them draw on the same budget.
  TRepairPassState st;
  st.split = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(st.split.size()) != n) return;
  st.budget.pass_start_tick = lookup_tick();
  std::int32_t path_score = 0;
  // An incomplete front row has no score to defend, so the first repair found is measured against
  // kx_no_score.
  const std::int64_t base =
      complete_chars(ctx, list.front()).empty() ? kx_no_score : repair_base_score(ctx, list.front(), path_score);
  std::int64_t best = base;
  TkxCandidate chosen;
  bool have = false;
  // Inserting a text that no source offered takes a clear lead, larger than the step within a
  // single search: 1024 up to 4 syllables, 2048 up to 6 and 4096 beyond.
  const std::int64_t margin = n <= 4 ? 1024 : n <= 6 ? 2048 : 4096;
  for (std::size_t i = 0; i < list.size() && i <= 2; ++i) {
    TkxCandidate repaired;
    std::int32_t r = 0;
    if (find_best_window_repair(ctx, st, list[i], repaired, r) && r > best + margin) {
      chosen = repaired;
      best = r;
      have = true;
    }
  }
  if (!have || trim_view(chosen.text).empty()) return;
  TkxCandidate refined;
  std::int32_t r = 0;
  // A second round starts from the winner and can replace another window, so a text that is wrong
  // in two places may still be reached. The smaller step margin is enough here, and when it is
  // missed the first repair stands.
  if (find_best_window_repair(ctx, st, chosen, refined, r) && r > best + repair_step_margin(ctx)) {
    chosen = refined;
    best = r;
  }
  list.insert(list.begin(), chosen);
  append_full_path_note(ctx, u" vrepair=[promote text=" + trim(chosen.text) + u" score=" + int_to_text(best) + u"]");
}

}  // namespace kx
