/*
 * Finds one three-character reading for a three-syllable key and puts it at the top of the list.
 * Two sources compete: a two-character head joined to a one-character tail, and the first three
 * characters of longer dictionary entries that start with the key. The pass first lets the pair
 * step run and gives way if that step produced candidates, then gives way again if the key reads
 * better as one plus two syllables or if another exact entry is strong. TkxHeadTailRun holds the
 * split key and the ranked heads for a single call. Exits of the later stages leave a note in the
 * full-path trace.
 */
#include "engine/sources/kx_sources_three_syllable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/sources/kx_sources_short_pairs.h"
#include "common/kx_int_math.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {
namespace {

// Starting value for the searches for a maximum, so that even a candidate with a negative total
// can become the first best.
constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
// Characters accepted as the first character of a one-plus-two reading. The traditional table
// below replaces this one when the engine is in traditional script, so a change to one usually
// needs its counterpart in the other.
constexpr std::u16string_view kHeadAdverbs =
    u"我一第不再在高很太最更又也已将可会能要想没无非未仍都还才就只别多少全超真挺较颇极把被让给向对从于和与是的了";
constexpr std::u16string_view kHeadAdverbsTraditional =
    u"我一第不再在高很太最更又也已將可會能要想沒無非未仍都還才就只別多少全超真挺較頗極把被讓給向對從於和與是的了";
constexpr std::u16string_view kTailLocatives = u"上下中了内前后吗吧呀呢啊啦嘛地外得旁的着边过里间";
// Count as ordinal measures only behind a head that begins with 第; on its own a character from
// this set gives a pair no bonus.
constexpr std::u16string_view kOrdinalMeasures = u"个列层条次步段点种章类节行轮页项";

// Compares UTF-16 units, so empty text and a character stored as a surrogate pair both give false.
bool one_char_of(const std::u16string& text, std::u16string_view set) {
  return text.size() == 1 && set.find(text[0]) != std::u16string_view::npos;
}

// Takes the dictionary weight only when it is flagged as present and exceeds the score, and floors
// the result at 0. Score 300 with a flagged weight of 800 gives 800; without the flag it gives
// 300.
std::int32_t nonnegative_entry_weight(const TkxCandidate& c) {
  const std::int32_t w = c.has_dict_weight && c.dict_weight > c.score ? c.dict_weight : c.score;
  return w < 0 ? 0 : w;
}

// Only the SQLite dictionary can answer this. For another provider, or a null one, the cast yields
// null and the result is 0, which removes the popularity terms from the scores without failing.
std::int32_t popularity(TkxDictionaryProvider* provider, const std::u16string& text) {
  auto* sqlite = dynamic_cast<TkxSqliteDictionary*>(provider);
  return sqlite == nullptr ? 0 : sqlite->get_prefix_popularity_hint(text);
}

// The run state of one pass: the key's three syllables and the head list.
struct TkxHeadTailRun {
  // Held by reference, so a run must not outlive the context it was built from.
  TkxCandidateBuildContext& ctx;
  TkxPinyinParseResult syllables;
  std::u16string head_key;
  std::u16string tail_key;
  std::vector<std::pair<std::u16string, std::int32_t>> heads;  // best first, at most 6

  // Dereferences without a check; the caller must have ruled out a null provider before it creates
  // the run.
  TkxDictionaryProvider& provider() { return *ctx.provider(); }

  // Joins the normalized syllables of a range. A range that leaves the key gives an empty string:
  // with three syllables, (0, 2) is the head and (2, 1) the tail, while (2, 2) is empty.
  std::u16string span_key(std::int32_t start, std::int32_t count) const {
    if (start < 0 || count <= 0 || static_cast<std::size_t>(start + count) > syllables.size()) return {};
    std::u16string key;
    for (std::int32_t i = start; i < start + count; ++i)
      key += normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text);
    return key;
  }

  // Keeps one entry per text, ignoring ASCII case, with the higher of the two scores. A new text
  // is appended and then moved forward past lower scores.
  void add_head_candidate(const std::u16string& text, std::int32_t score) {
    if (text.empty()) return;
    for (auto& h : heads)
      if (same_text_ascii_ci(h.first, text)) {
        if (h.second < score) h.second = score;
        return;
      }
    heads.emplace_back(text, score);
    // The comparison is strict, so equal scores stay in order of arrival. With 900 and 500
    // present, 700 settles between them; once there are six heads, the lowest is dropped.
    for (std::size_t at = heads.size() - 1; at > 0 && heads[at - 1].second < heads[at].second; --at)
      std::swap(heads[at], heads[at - 1]);
    if (heads.size() > 6) heads.resize(6);
  }

  // Gathers heads from the resolved span of the first two syllables, if it is a two-character base
  // entry, and from the first 12 lookup entries. The 12 counts entries looked at, so partial or
  // longer ones use up places too. Returns false when no head was found, and the pass cannot go on
  // without one.
  bool collect_two_syllable_heads() {
    heads.clear();
    const TkxResolvedSpan span = resolved_query_span(ctx, 0, 2);
    if (span.found && key_reading(ctx).count_text_units(trim(span.text)) == 2 &&
        provider().is_base_entry(head_key, trim(span.text)))
      add_head_candidate(trim(span.text), saturate_int32(anchored_span_value(span)));
    TkxCandidateList entries;
    if (provider().lookup(head_key, entries))
      for (std::size_t i = 0; i < entries.size() && i < 12; ++i) {
        const TkxCandidate& c = entries[i];
        const std::u16string t = trim(c.text);
        if (!c.is_complete() || key_reading(ctx).count_text_units(t) != 2) continue;
        add_head_candidate(t, saturate_int32(static_cast<std::int64_t>(nonnegative_entry_weight(c)) +
                                             learned_query_choice_bonus(ctx, head_key, t)));
      }
    return !heads.empty();
  }

  // Asks whether the key reads as a head adverb plus a two-character word. 很 for the first
  // syllable and a word of weight 520 for the other two are enough; at 519 the word must be a user
  // entry. The first fitting pair decides, and each list is searched no further than 24 entries.
  bool likely_one_plus_two_reading() {
    const std::u16string k1 = span_key(0, 1);
    const std::u16string k23 = span_key(1, 2);
    if (k1.empty() || k23.empty()) return false;
    TkxCandidateList first;
    TkxCandidateList rest;
    if (!provider().lookup(k1, first) || !provider().lookup(k23, rest)) return false;
    for (std::size_t i = 0; i < first.size() && i < 24; ++i) {
      const std::u16string c = trim(first[i].text);
      bool strong = false;
      if (!first[i].is_complete() || key_reading(ctx).count_text_units(c) != 1 ||
          !is_head_adverb_char(lookup_mode(ctx), c) || !key_reading(ctx).single_char_matches_key(k1, c, strong))
        continue;
      for (std::size_t j = 0; j < rest.size() && j < 24; ++j) {
        const TkxCandidate& w = rest[j];
        if (w.is_complete() && key_reading(ctx).count_text_units(trim(w.text)) == 2 &&
            (w.source == cs_user || nonnegative_entry_weight(w) >= 520))
          return true;
      }
    }
    return false;
  }

  // Cuts each matching entry to its first three characters and adds up the scores of entries that
  // share them. An entry's own weight counts for at most 256 beside a fixed 1024, so several words
  // with the same beginning outdo one heavy word: weights 800 and 4000 give 1124 + 1280 = 2404
  // before learned and popularity terms. On false, out_score is left at the lowest value and
  // out_text is untouched.
  bool pick_three_char_prefix_word(std::u16string& out_text, std::int32_t& out_score) {
    out_score = kLowest;
    bool found = false;
    TkxCandidateList entries;
    if (!provider().lookup_full_pinyin_prefix(ctx.lookup_key, entries)) return false;
    std::map<std::u16string, std::int64_t> seen;
    for (std::size_t i = 0; i < entries.size() && i < 48; ++i) {
      const TkxCandidate& c = entries[i];
      if (!c.is_complete() || is_runtime_made_candidate(ctx.long_search(), c)) continue;
      const TkxStringArray units = key_reading(ctx).split_text_units(trim(c.text));
      if (units.size() < 3) continue;
      bool matches = true;
      for (std::size_t k = 0; k < 3 && matches; ++k) {
        bool strong = false;
        matches = key_reading(ctx).single_char_matches_key(normalize_lookup_key(syllables[k].text), units[k], strong);
      }
      if (!matches) continue;
      const std::u16string t = units[0] + units[1] + units[2];
      const std::int32_t pop = popularity(ctx.provider(), t);
      const std::int32_t w = nonnegative_entry_weight(c);
      std::int64_t s = static_cast<std::int64_t>(learned_query_choice_bonus(ctx, ctx.lookup_key, t)) +
                       std::min(w / 8, 256) + 1024 + popularity_log_term(pop, 96);
      auto it = seen.find(t);
      const std::int64_t agg = s + (it == seen.end() ? 0 : it->second);
      seen[t] = agg;
      // Compares the running sum, so a text can take the lead with its second or third entry. A
      // tie keeps the text found earlier.
      if (agg > out_score) {
        out_text = t;
        out_score = saturate_int32(agg);
        found = true;
        append_full_path_note(ctx, u" t321pick=[text=" + t + u" pop=" + int_to_text(pop) + u" score=" + int_to_text(s) +
                                       u" agg=" + int_to_text(agg) + u"]");
      }
    }
    return found;
  }

  // A flat bonus: 3072 if a complete exact entry of the whole key has this text, whatever its
  // weight, otherwise 0.
  std::int32_t whole_key_exact_bonus(const std::u16string& text) {
    if (ctx.lookup_key.empty() || text.empty()) return 0;
    TkxCandidateList exact;
    if (!provider().lookup_exact_full_pinyin(ctx.lookup_key, exact)) return 0;
    for (const TkxCandidate& c : exact)
      if (c.is_complete() && same_text_ascii_ci(trim_view(c.text), text)) return 3072;
    return 0;
  }

  // Recognizes a user entry of weight 1 or less whose characters match the key one syllable at a
  // time. The exact-entry check gives such an entry no credit for learned choices.
  bool is_weightless_user_composite(const TkxCandidate& entry, const std::u16string& text) {
    if (entry.source != cs_user || std::max(entry.score, entry.dict_weight) > 1) return false;
    const TkxStringArray units = key_reading(ctx).split_text_units(trim(text));
    if (static_cast<std::int32_t>(units.size()) != ctx.syllable_count || units.size() != syllables.size()) return false;
    for (std::size_t k = 0; k < units.size(); ++k) {
      bool strong = false;
      if (!key_reading(ctx).single_char_matches_key(normalize_lookup_key(syllables[k].text), units[k], strong))
        return false;
    }
    return true;
  }

  // Finds the strongest full-length exact entry and reports whether it should block the given
  // text. It blocks only if its text differs and it has either a weight of 520 or learned
  // evidence. If the strongest entry is the text itself, nothing blocks it, however strong the
  // runners-up are.
  bool has_other_strong_exact_entry(const std::u16string& text) {
    const std::u16string t = trim(text);
    if (ctx.lookup_key.empty() || t.empty()) return false;
    TkxCandidateList exact;
    if (!provider().lookup_exact_full_pinyin(ctx.lookup_key, exact)) return false;
    const TkxCandidate* best = nullptr;
    std::int64_t best_w = 0;
    std::int64_t best_learned = 0;
    for (const TkxCandidate& c : exact) {
      const std::u16string ct = trim(c.text);
      if (!c.is_complete() || key_reading(ctx).count_text_units(ct) != ctx.syllable_count) continue;
      std::int64_t learned = 0;
      // Learned evidence is added on a scale meant to outrank weights: a choice bonus of 10 adds
      // 20 x 10 + 50000 = 50200, and being the latest choice adds 200000.
      if (!is_weightless_user_composite(c, ct)) {
        if (learned_evidence(ctx).is_latest_choice(ct)) learned += 200000;
        const std::int32_t b = provider().get_query_choice_bonus(normalize_lookup_key(ctx.lookup_key), ct);
        if (b > 0) learned += 20LL * b + 50000;
      }
      const std::int64_t w = nonnegative_entry_weight(c) + learned;
      if (best == nullptr || w > best_w) {
        best = &c;
        best_w = w;
        best_learned = learned;
      }
    }
    return best != nullptr && !same_text_ascii_ci(trim_view(best->text), t) && (best_w >= 520 || best_learned > 0);
  }
};

}  // namespace

bool is_head_adverb_char(const TkxEngineConfig& mode, const std::u16string& text) {
  return one_char_of(text, mode.traditional_script() ? kHeadAdverbsTraditional : kHeadAdverbs);
}

bool is_tail_locative_or_particle_char(const std::u16string& text) { return one_char_of(text, kTailLocatives); }

bool is_ordinal_measure_char(const std::u16string& text) { return one_char_of(text, kOrdinalMeasures); }

// Scales the natural logarithm of pop + 1, so large popularities flatten out: pop 99 gives 1179
// with factor 256 and 442 with factor 96. Zero and negative values return 0 before the logarithm
// is taken.
std::int32_t popularity_log_term(std::int32_t pop, std::int32_t factor) {
  if (pop <= 0) return 0;
  return saturate_int32(round_half_even(factor * std::log(static_cast<double>(pop) + 1.0)));
}

// The pair step must run before the memo is read, because its result decides whether this pass
// continues. The null test on the provider has to precede the run, whose methods dereference it.
void promote_three_syllable_head_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  ensure_three_syllable_pairs_visible(ctx, list);
  if (!ctx.memos.short_pair_evidence.three_syllable_pair_candidates.empty()) return;
  if (list.empty() || ctx.syllable_count != 3 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) ||
      !ctx.provider())
    return;
  TkxHeadTailRun run{ctx, key_reading(ctx).split_syllables(normalize_lookup_key(ctx.lookup_key), false), {}, {}, {}};
  // The key is split again here, independently of ctx.syllable_count, and later code indexes three
  // syllables directly.
  if (run.syllables.size() != 3) return;
  run.head_key = run.span_key(0, 2);
  run.tail_key = run.span_key(2, 1);
  if (run.head_key.empty() || run.tail_key.empty()) return;
  // Preference kind 2 turns the one-plus-two check off; testing it first also spares the two
  // lookups.
  if (ctx.last_lookup().m_last_three_syllable_partial_preference_kind != 2 && run.likely_one_plus_two_reading()) {
    append_full_path_note(ctx, u" t321=[skip312 key=" + ctx.lookup_key + u"]");
    return;
  }
  if (!run.collect_two_syllable_heads()) {
    append_full_path_note(ctx, u" t321=[nohead key=" + run.head_key + u"]");
    return;
  }
  TkxCandidateList tails;
  // A failed tail lookup does not end the pass, since a prefix word may still supply the reading.
  if (!run.provider().lookup(run.tail_key, tails)) tails.clear();
  std::int64_t best = kLowest;
  std::u16string composition;
  std::u16string path;
  std::int32_t kept_ctx = 0;
  for (std::size_t p = 0; p < tails.size() && p < 48; ++p) {
    const TkxCandidate& entry = tails[p];
    const std::u16string c = trim(entry.text);
    bool strong = false;
    if (!entry.is_complete() || is_runtime_made_candidate(ctx.long_search(), entry) ||
        key_reading(ctx).count_text_units(c) != 1 || !key_reading(ctx).single_char_matches_key(run.tail_key, c, strong))
      continue;
    for (const auto& [h, head_score] : run.heads) {
      const std::int32_t cb = run.provider().get_context_bonus(h, c);
      const std::u16string joined = h + c;
      const std::int32_t pop = popularity(ctx.provider(), joined);
      const std::int32_t exact = run.whole_key_exact_bonus(joined);
      const std::int32_t learned = learned_query_choice_bonus(ctx, ctx.lookup_key, joined);
      const bool ordinal =
          !h.empty() && key_reading(ctx).split_text_units(h).front() == u"第" && is_ordinal_measure_char(c);
      const bool signal = cb > 0 || pop > 0 || exact > 0 || learned > 0;
      // Context bonus or popularity alone does not admit a pair: the tail must be a locative or
      // particle, the pair ordinal, or the joined text exact or learned.
      if (!(is_tail_locative_or_particle_char(c) || ordinal || exact > 0 || learned > 0)) continue;
      if (!(signal || strong || ordinal)) continue;
      // The popularity term counts only for a positive popularity: ln of a
      // sum of base weights at or below zero has no value.
      std::int64_t s = static_cast<std::int64_t>(nonnegative_entry_weight(entry)) + 4LL * cb +
                       popularity_log_term(pop, 256) + learned + exact;
      if (strong) s += 96;
      if (ordinal) s += 1800;
      // A pair with neither signal nor ordinal got past the test above only by a strong match, so
      // its net adjustment is 96 - 384 = -288.
      if (!signal && !ordinal) s -= 384;
      // For an ordinal pair with head score 900, tail weight 500 and no other term, this is 900 +
      // 500 + 1800 + 1152 = 4352.
      const std::int64_t total = head_score + s + 1152;
      if (total > best) {
        best = total;
        composition = joined;
        path = h + kx_path_separator + c;
        kept_ctx = cb;
      }
    }
  }
  std::u16string chosen;
  std::int32_t chosen_score = 0;
  std::u16string prefix_text;
  std::int32_t prefix_score = 0;
  // The prefix word wins only with a strictly higher score; a tie goes to the composition. Path
  // and composition are then cleared, because the prefix word has no head and tail split to
  // remember.
  if (run.pick_three_char_prefix_word(prefix_text, prefix_score) && (composition.empty() || best < prefix_score)) {
    chosen = prefix_text;
    chosen_score = prefix_score;
    composition.clear();
    path.clear();
    kept_ctx = 0;
  } else if (!composition.empty()) {
    chosen = composition;
    chosen_score = saturate_int32(best);
  }
  if (chosen.empty()) {
    append_full_path_note(ctx, u" t321=[notail head=" + run.head_key + u" tail=" + run.tail_key + u"]");
    return;
  }
  if (run.has_other_strong_exact_entry(chosen)) {
    append_full_path_note(ctx, u" t321=[skip exact=" + ctx.lookup_key + u" text=" + chosen + u"]");
    return;
  }
  // A listed copy is moved to the front, and its score is raised but never lowered. The loop must
  // end here, since the erase shifts the indices, and no path is recorded for this case.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_complete() || !same_text_ascii_ci(trim_view(list[i].text), chosen)) continue;
    TkxCandidate c = std::move(list[i]);
    if (c.score < chosen_score) c.score = chosen_score;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    list.insert(list.begin(), std::move(c));
    return;
  }
  // The score goes in unchanged, but the last argument is held to 1..50000: a chosen score of
  // 60000 passes 50000.
  const TkxCandidate c = weighted_rule_candidate(chosen, chosen_score, std::clamp(chosen_score, 1, 50000));
  if (!path.empty()) segment_path_memory(ctx).remember(chosen, std::u16string(), path, chosen_score);
  list.insert(list.begin(), c);
  append_full_path_note(ctx, u" t321=[promote text=" + trim(chosen) + u" head=" + run.head_key + u" tail=" +
                                 composition + u" ctx=" + int_to_text(kept_ctx) + u" score=" +
                                 int_to_text(chosen_score) + u"]");
}

// Runs the pair step alone, the same one the head and tail pass starts with.
void ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible(TkxCandidateBuildContext& ctx,
                                                                           TkxCandidateList& list) {
  ensure_three_syllable_pairs_visible(ctx, list);
}

}  // namespace kx
