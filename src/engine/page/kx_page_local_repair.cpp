/*
 * Offers a rewritten sentence for the top of a long key's first page and keeps the page, the
 * ranked list, the segment paths and the long visible pool in step with it.
 * apply_visible_local_repair is the entry: it filters out keys and tops that must stay, looks in
 * the memo, and otherwise asks propose_local_repair, which runs up to two passes of
 * weighed_rewrite or falls back to the plain repair call. A changed text must keep one character
 * per syllable and have an exact reading path before it is accepted. The decision, a refusal
 * included, goes into the memo before the page is edited, so the next assembly of the same key can
 * replay it. The pool is synchronised last because it copies the finished page.
 */
#include "engine/page/kx_page_local_repair.h"

#include "engine/page/kx_page_char_lm.h"

#include <algorithm>
#include <cmath>

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "dictionary/kx_document_context_model.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_page_model_work.h"
#include "engine/core/kx_local_repair_guard.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/models/kx_char_lm.h"
#include "engine/models/kx_model_trace.h"
#include "engine/models/kx_word_frequency_evidence.h"
#include "engine/page/kx_page_char_lm.h"
#include "engine/page/kx_page_word_reading.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// Lengths and offsets here count UTF-16 units, one per syllable. A character outside the basic
// plane takes two units and would break that count, so words holding one are kept out of the
// substitutions.
bool has_surrogate(const std::u16string& s) {
  return std::any_of(s.begin(), s.end(), [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
}

// The path of a new row for the repaired text: the validated path, else the
// draft's segments over the repaired text (changed segments split into
// characters), else one segment per character.
std::u16string repaired_row_path(const TkxLocalRepairMemo& memo, const std::u16string& draft,
                                 const std::u16string& repaired) {
  // The memo may hold a path for some other text or none at all, so the text is compared as well
  // as the flag.
  if (memo.m_local_repair_validated.exact_path && memo.m_local_repair_validated.text == repaired)
    return memo.m_local_repair_validated.segment_path;
  const std::u16string& draft_path = memo.m_local_repair_original_path;
  std::vector<std::u16string> pieces;
  // The offsets below are sums of segment lengths, so they are valid just when the path spells the
  // draft and both texts have the same length. With the path 王, 小明, 去, 上学 and the repaired text
  // 王晓鸣去上学, the result is 王, 晓, 鸣, 去, 上学: the changed segment is split and the others stay whole.
  if (!draft_path.empty() && path_without_separators(draft_path) == draft && draft.size() == repaired.size()) {
    std::size_t at = 0;
    for (const std::u16string& segment : split_text(draft_path, kx_path_separator)) {
      if (segment.empty()) continue;
      const std::u16string piece = repaired.substr(at, segment.size());
      if (piece == segment) {
        pieces.push_back(piece);
      } else {
        for (char16_t c : piece) pieces.push_back(std::u16string(1, c));
      }
      at += segment.size();
    }
  } else {
    for (char16_t c : repaired) pieces.push_back(std::u16string(1, c));
  }
  return join_text(pieces, std::u16string(1, kx_path_separator));
}

// Records the validated path in two places, the path array that runs parallel to the ranked list
// and the map keyed by text. Nothing is written unless the row at index really holds the repaired
// text, so a negative or outdated index cannot attach the path to another candidate.
void apply_validated_repair_path(const TkxPageServices& e, const std::u16string& repaired, std::int32_t index) {
  const TkxValidatedRepairPath& validated = e.local_repair.m_local_repair_validated;
  TkxCandidateList& list = e.ranked_list();
  if (!validated.exact_path || validated.text != repaired || index < 0 ||
      static_cast<std::size_t>(index) >= list.size() || list[static_cast<std::size_t>(index)].text != repaired)
    return;
  TkxStringArray& paths = e.ranked_paths();
  // The path array may be shorter than the list, so it grows to reach the row.
  if (paths.size() <= static_cast<std::size_t>(index)) paths.resize(static_cast<std::size_t>(index) + 1);
  paths[static_cast<std::size_t>(index)] = validated.segment_path;
  e.remember_candidate_segment_path(repaired, u"", validated.segment_path, kx_no_score);
}

// Copies the page over the head of the pool and then drops repeated rows. It does nothing when the
// pool is invalid, was built for another key or page size, is shorter than the page, or has lost
// step with its index array.
void sync_long_pool_with_page(const TkxPageServices& e, const TkxCandidateList& page, const TkxIntArray& sources) {
  TkxVisibleCacheState& v = e.visible_pool();
  TkxCandidateList& pool = v.m_long_visible_candidate_pool_cache;
  TkxIntArray& indices = v.m_long_visible_candidate_pool_source_indices_cache;
  if (!v.m_long_visible_candidate_pool_cache_valid ||
      v.m_long_visible_candidate_pool_cache_key != e.visible_pool_cache_key(e.effective_page_size()) ||
      pool.size() < page.size() || indices.size() != pool.size())
    return;
  for (std::size_t i = 0; i < page.size(); ++i) {
    pool[i] = page[i];
    // An index of -1 stands for a row without a known place in the ranked list.
    indices[i] = i < sources.size() ? sources[i] : -1;
  }
  // Compacts in place and keeps the first of equal rows, so the page's copy wins over a later one:
  // A, B, C, A becomes A, B, C. The index moves together with its row, which keeps both arrays
  // parallel.
  TkxStringMap<bool> seen;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    const std::u16string key = candidate_dedup_key(pool[i], normalize_lookup_key(trim_view(pool[i].comment)));
    if (!seen.emplace(key, true).second) continue;
    if (kept != i) {
      pool[kept] = std::move(pool[i]);
      indices[kept] = indices[i];
    }
    ++kept;
  }
  pool.resize(kept);
  indices.resize(kept);
  // The list may have grown since the pool was built. Taking its present signature keeps the
  // edited pool tied to the list it now matches.
  v.m_long_visible_candidate_pool_source_signature = e.candidate_list_signature();
}

// Without a provider each window scores 0, so the evidence is still built and the gate gets a full
// feature row.
TkxWordFrequencyEvidence evidence_of(const TkxPageServices& e, const std::u16string& text) {
  TkxDictionaryProvider* provider = e.provider;
  return build_word_frequency_evidence(text, [provider](const std::u16string& window) {
    return provider ? provider->get_word_frequency_score(window) : 0;
  });
}

// The order is part of the gate's input: repair_gate_features copies these six values by index
// into two blocks, and a swap here would feed the gate the wrong columns.
std::array<double, 6> evidence_fields(const TkxWordFrequencyEvidence& ev) {
  return {ev.score_per_char, ev.covered_per_char, ev.min_word_frequency,
          ev.words_per_char, ev.longest_word,     ev.mean_pair_frequency};
}

// With a ready character LM and a model that can correct long text, a first accepted rewrite
// becomes the draft of a second pass, so a second group of errors can be fixed. A first pass that
// keeps the draft ends the search. In the other cases the plain repair call decides alone.
std::u16string propose_local_repair(const TkxPageServices& e, const std::u16string& query_text,
                                    const std::u16string& preceding, const std::u16string& draft,
                                    std::u16string& aligned, const TkxGbdtTables* gate) {
  aligned.clear();
  const auto corrector = std::dynamic_pointer_cast<IkxLongLocalCorrector>(e.models.m_long_local_repair);
  if (e.models.m_char_lm && e.models.m_char_lm_long_enabled && e.models.m_char_lm->char_lm_ready() && corrector) {
    const std::u16string first = weighed_rewrite(e, *corrector, query_text, preceding, draft, 1, aligned, gate);
    if (first == draft) return first;
    // The second pass overwrites aligned even when it changes nothing. The first alignment is put
    // back then, because the caller builds the reading path of the returned text from it.
    const std::u16string remembered = aligned;
    const std::u16string second = weighed_rewrite(e, *corrector, query_text, preceding, first, 2, aligned, gate);
    if (second != first) return second;
    aligned = remembered;
    return first;
  }
  std::u16string repaired;
  double ratio = 0.0;
  if (!e.models.m_long_local_repair->try_repair(query_text, draft, u"", preceding, repaired, aligned, ratio))
    return draft;
  return repaired;
}

}  // namespace

std::u16string repair_preceding_text(const TkxPageServices& e) {
  const TkxLeftContextState& left = e.left_context;
  if (!left.m_external_context_reported) return left.m_left_context;
  // Without a document model the tail stays empty, and the external context is used.
  std::u16string tail;
  if (left.m_document_context_model) tail = left.m_document_context_model->semantic_tail();
  return tail.empty() ? left.m_external_left_context : tail;
}

// Walks all spans of two to four syllables, shorter spans first, and looks up each span's joined
// syllables as an exact word. A draft of six has 5 + 4 + 3 = 12 such spans, so at most 36 variants
// come out. An alignment that does not give one syllable per character yields none, as the span
// offsets would point at the wrong characters.
std::vector<std::u16string> build_span_substitution_options(const TkxPageServices& e, const std::u16string& draft,
                                                            const std::u16string& aligned) {
  std::vector<std::u16string> options;
  std::vector<std::u16string> syllables;
  for (const std::u16string& s : split_text(aligned, kx_path_separator))
    if (!s.empty()) syllables.push_back(s);
  if (!e.provider || draft.size() != syllables.size()) return options;
  const std::size_t length = draft.size();
  for (std::size_t k = 2; k <= 4; ++k) {
    for (std::size_t j = 0; j + k <= length; ++j) {
      std::u16string key;
      for (std::size_t s = j; s < j + k; ++s) key += syllables[s];
      TkxCandidateList words;
      if (!e.provider->lookup_isolated_exact_component(key, words)) continue;
      // The sort is stable, so words of equal weight keep the provider's order and the choice of
      // three is repeatable.
      std::stable_sort(words.begin(), words.end(), [](const TkxCandidate& a, const TkxCandidate& b) {
        return a.stored_weight() > b.stored_weight();
      });
      std::int32_t counted = 0;
      const std::u16string own = draft.substr(j, k);
      for (const TkxCandidate& w : words) {
        if (counted >= 3) break;
        const std::u16string text = trim(w.text);
        // Skipped words do not use up one of the three places. The length test keeps the variant
        // as long as the draft.
        if (text.size() != k || text == own || !w.is_complete() || w.source == cs_user || has_surrogate(text)) continue;
        ++counted;
        const std::u16string variant = draft.substr(0, j) + text + draft.substr(j + k);
        // Overlapping spans can produce the same sentence: 晓明 for 小明 and 王晓明 for 王小明 both give
        // 王晓明去上学. The repeat is dropped but still counts for its span.
        if (std::find(options.begin(), options.end(), variant) == options.end()) options.push_back(variant);
      }
    }
  }
  return options;
}

// Fills 23 slots that the gate reads by position, so their numbering must stay as it is. Slots 0
// to 3 hold the two gains, their sum and the smaller one; 4 and 5 flag the kind of rewrite; 10 to
// 15 hold the change in word evidence and 16 to 21 the evidence of b itself.
std::array<double, kx_long_repair_gate_feature_count> repair_gate_features(
    const TkxPageServices& e, const std::u16string& draft, const std::u16string& b, float correction_gain,
    float lm_gain, char kind, std::int32_t alternatives, std::int32_t pass) {
  std::array<double, kx_long_repair_gate_feature_count> f{};
  f[0] = correction_gain;
  f[1] = lm_gain;
  f[2] = f[0] + f[1];
  f[3] = std::min(f[0], f[1]);
  f[4] = kind == 'c' ? 1.0 : 0.0;
  f[5] = kind == 's' ? 1.0 : 0.0;
  std::int32_t differing = 0, runs = 0;
  for (std::size_t i = 0; i < draft.size(); ++i) {
    const bool differs = i >= b.size() || b[i] != draft[i];
    if (!differs) continue;
    ++differing;
    // A run starts where the character before it is unchanged. Changes at positions 0 and 1 are
    // one run, changes at 0 and 2 are two.
    if (i == 0 || (i - 1 < b.size() && b[i - 1] == draft[i - 1])) ++runs;
  }
  f[6] = differing;
  f[7] = runs;
  f[8] = static_cast<double>(draft.size());
  f[9] = alternatives;
  const std::array<double, 6> eb = evidence_fields(evidence_of(e, b));
  const std::array<double, 6> ed = evidence_fields(evidence_of(e, draft));
  for (std::size_t i = 0; i < 6; ++i) {
    f[10 + i] = eb[i] - ed[i];
    f[16 + i] = eb[i];
  }
  f[22] = pass == 2 ? 1.0 : 0.0;
  return f;
}

// Collects the corrector's text and the span substitutions, adds each one's correction gain to its
// LM gain over the draft, and submits the best sum to the gate. A failed step returns the draft,
// which the callers read as no change.
std::u16string weighed_rewrite(const TkxPageServices& e, IkxLongLocalCorrector& corrector,
                               const std::u16string& query_text, const std::u16string& preceding,
                               const std::u16string& draft, std::int32_t pass, std::u16string& aligned,
                               const TkxGbdtTables* gate) {
  const std::u16string draft_aligned = corrector.align_long(query_text, draft);
  aligned = draft_aligned;
  const std::vector<std::u16string> options = build_span_substitution_options(e, draft, draft_aligned);
  std::u16string corrected, corrected_aligned;
  float gain = 0.0f;
  std::vector<float> candidate_gains;
  if (corrector.correct_long(query_text, draft, preceding, options, 3, -4.0f, corrected, corrected_aligned, gain,
                             candidate_gains) < 0)
    return draft;
  // When the corrector returns no alignment of its own, the draft's stays in use.
  if (!corrected_aligned.empty()) aligned = corrected_aligned;
  // The choices are the ones the model's answerers score along with the
  // correction (rewrite_score_question): one set of texts for both.
  const TkxRewriteChoices choices = rewrite_choices(draft, corrected, gain, options, candidate_gains);
  const std::vector<std::u16string>& texts = choices.texts;
  const std::vector<float>& gains = choices.gains;
  const std::u16string& kinds = choices.kinds;
  // The draft is the first text and its LM score is the baseline, so fewer than two texts leave
  // nothing to weigh.
  if (texts.size() < 2 || !e.models.m_char_lm) return draft;
  std::vector<float> logp;
  const std::int32_t n = static_cast<std::int32_t>(texts.size());
  if (e.models.m_char_lm->score_texts(u"", texts, n, 0, logp) != n || logp.size() != texts.size()) return draft;

  // With the gate switched off, a combined gain of at least 1 decides. A gain of 0.5 and an LM
  // rise from -5.0 to -4.5 make exactly 1.0 and pass. The threshold rises to each accepted value,
  // so on a tie the later text wins.
  if (is_long_ablated(las_repair_gate)) {
    float threshold = 1.0f;
    std::u16string result = draft;
    for (std::size_t i = 1; i < texts.size(); ++i) {
      const double value = static_cast<double>(gains[i]) + static_cast<double>(logp[i]) - static_cast<double>(logp[0]);
      if (value >= threshold) {
        threshold = static_cast<float>(value);
        result = texts[i];
      }
    }
    return result;
  }
  // The first alternative is taken whatever its value, even a negative one, since refusing is the
  // gate's task. The strict comparison lets the earlier text win a tie, unlike the branch above.
  std::size_t best = 0;
  double best_value = 0.0;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    const float lm_gain = static_cast<float>(static_cast<double>(logp[i]) - static_cast<double>(logp[0]));
    const double value = static_cast<double>(gains[i]) + static_cast<double>(lm_gain);
    if (best == 0 || value > best_value) {
      best = i;
      best_value = value;
    }
  }
  const std::u16string& b = texts[best];
  if (b.size() != draft.size()) return draft;
  const float lm_gain = static_cast<float>(static_cast<double>(logp[best]) - static_cast<double>(logp[0]));
  const auto features = repair_gate_features(e, draft, b, gains[best], lm_gain, static_cast<char>(kinds[best]),
                                             static_cast<std::int32_t>(texts.size()) - 1, pass);
  const TkxModelTraceLabel trace_label(b, pass, draft);
  const double verdict = gate ? score_gbdt_tables(*gate, features.data(), kx_long_repair_gate_feature_count)
                              : score_long_repair_gate(features.data(), kx_long_repair_gate_feature_count);
  // A verdict of exactly 0 accepts the rewrite.
  return verdict >= 0.0 ? b : draft;
}

void apply_visible_local_repair(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                std::int32_t syllable_count, const TkxGbdtTables* gate,
                                const std::vector<std::u16string>* syllable_keys) {
  // These tests come before any model work and leave page and memo as they are. page and sources
  // must be parallel, because both are edited by the same slot below.
  if (!e.models.m_long_local_repair || !e.provider || e.paging.m_page_index != 0 || page.empty() ||
      page.size() != sources.size() || syllable_count < 6 || syllable_count > 40 || e.mode.fuzzy_pinyin_enabled ||
      !e.confirmed.m_confirmed_text.empty())
    return;
  const TkxCandidate draft_entry = page.front();
  const std::u16string draft = draft_entry.text;
  // One character per syllable is what lets later steps match characters with syllables by index.
  if (draft_entry.source == cs_user || !draft_entry.comment.empty() ||
      draft.size() != static_cast<std::size_t>(syllable_count))
    return;
  // A sentence the base dictionary holds for the whole key is not rewritten.
  if (draft_entry.has_dict_weight &&
      e.provider->is_base_entry(normalize_lookup_key(e.composition.m_composition_text), draft))
    return;
  // Nor is a sentence the user chose for this key before.
  if (page_top_chosen_before(e, page)) return;
  const std::u16string preceding = repair_preceding_text(e);
  // Nor one that already stands in the text before the caret: the same
  // letters typed right after their own commit read the sentence as the
  // document has it, and the model, reading it again as the context that
  // runs straight on into the draft, would rewrite it.
  if (preceding.find(draft) != std::u16string::npos) return;
  // The zero characters keep the three parts apart, so that moving letters from one part to the
  // next cannot give the same key.
  std::u16string key = e.composition.m_composition_text;
  key += u'\0';
  key += e.last_lookup.m_last_lookup_key;
  key += u'\0';
  key += preceding;

  TkxLocalRepairMemo& memo = e.local_repair_memo();
  std::u16string repaired;
  // The top may be the draft again or already the repaired text. In the second case repaired
  // equals draft and the function returns below, so a repaired sentence is not sent through the
  // model again.
  if (key == memo.m_local_repair_query_key && !memo.m_local_repair_text.empty() &&
      (draft == memo.m_local_repair_draft || draft == memo.m_local_repair_text)) {
    repaired = memo.m_local_repair_text;
  } else {
    const std::u16string query_text = normalize_umlaut_spelling(e.composition.m_composition_text);
    std::u16string aligned;
    // An exception from the models, like a rewrite of the wrong length, returns before the memo is
    // written. The page stays as it is and the next assembly asks again.
    try {
      repaired = propose_local_repair(e, query_text, preceding, draft, aligned, gate);
    } catch (...) {
      return;
    }
    if (repaired.size() != static_cast<std::size_t>(syllable_count)) return;
    // The repair model learnt its text's words: a rewrite that breaks the
    // draft's words into more, and less likely, ones is turned down.
    if (repaired != draft && syllable_keys &&
        word_evidence_keeps_incumbent(*e.provider, *syllable_keys, draft, repaired,
                                      &e.lookup_memos().m_lookup_span_words_cache))
      repaired = draft;
    TkxValidatedRepairPath validated;
    if (repaired != draft) {
      // A rewrite without an exact path is replaced by the draft, and its path is cleared with it
      // so the memo cannot pair the draft with a rejected reading.
      validated = build_repair_path(e.provider, repaired, aligned);
      if (!validated.exact_path) {
        repaired = draft;
        validated = {};
      }
    }
    // A refusal is stored as a text equal to the draft. The next assembly finds it and stops
    // without asking the model.
    memo.m_local_repair_query_key = key;
    memo.m_local_repair_text = repaired;
    memo.m_local_repair_draft = draft;
    // Read now, while the first source index still belongs to the draft. A later replay may need
    // this path to build a new row.
    memo.m_local_repair_original_path = e.get_candidate_segment_path(draft_entry, sources.front());
    memo.m_local_repair_validated = validated;
  }
  if (repaired == draft) return;

  // When the repaired text already stands on the page, the two rows trade places: sources 0, 1, 2
  // with the repaired text third become 2, 1, 0. No row is added to the list.
  for (std::size_t i = 1; i < page.size(); ++i) {
    if (page[i].text != repaired || !page[i].comment.empty()) continue;
    std::swap(page[0], page[i]);
    std::swap(sources[0], sources[i]);
    apply_validated_repair_path(e, repaired, sources[0]);
    sync_long_pool_with_page(e, page, sources);
    return;
  }
  const std::int32_t page_size = e.effective_page_size();
  // Must be asked before the list can grow below, because the match is made against the list as
  // the pool knew it.
  const bool pool_matched = e.long_visible_pool_cache_matches(page_size);
  TkxCandidateList& list = e.ranked_list();
  // A row added by an earlier assembly is found here, so replaying the memo does not append the
  // sentence twice.
  std::int32_t row = find_stored_complete(list, repaired);
  if (row < 0) {
    TkxCandidate added;
    added.text = repaired;
    added.score = draft_entry.score;
    added.source = cs_rule;
    added.display_kind = cdk_default;
    list.push_back(added);
    row = static_cast<std::int32_t>(list.size()) - 1;
    e.remember_candidate_segment_path(repaired, u"", repaired_row_path(memo, memo.m_local_repair_draft, repaired),
                                      kx_no_score);
  }
  const TkxCandidate placed = list[static_cast<std::size_t>(row)];
  if (is_long_ablated(las_second_slot_choice)) {
    page[0] = placed;
    sources[0] = row;
  } else {
    // Adding the row may have changed the list's signature. A pool that matched before is marked
    // as matching again, so the placement can still work on it.
    if (pool_matched) e.visible_pool().m_long_visible_candidate_pool_source_signature = e.candidate_list_signature();
    e.place_candidate_on_page_and_pool(page, sources, placed, row, page_size, syllable_count, 0);
  }
  apply_validated_repair_path(e, repaired, row);
  sync_long_pool_with_page(e, page, sources);
}

}  // namespace kx
