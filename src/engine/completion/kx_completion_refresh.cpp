/*
 * Chooses the single completion offered for the typed pinyin and works out the form in which it is
 * displayed. The refresh on typed input sets the old proposal aside, clears it and tries the
 * sources in a fixed order, stopping early when a stronger one answers. The display step starts
 * from that raw proposal, lets page-dependent sources fill or replace it, and projects it through
 * the final repair, caching the projection if its text changed. Both work on the shared completion
 * state, which also holds the one pending request for the background worker. The caller's tab
 * memory carries earlier proposals between the steps.
 */
#include "engine/completion/kx_completion_refresh.h"

#include "common/kx_text.h"
#include "engine/completion/kx_completion_document.h"
#include "engine/completion/kx_completion_exact_tail.h"
#include "engine/completion/kx_completion_lexical.h"
#include "engine/completion/kx_completion_long.h"
#include "engine/completion/kx_completion_neural.h"
#include "engine/completion/kx_completion_repair.h"
#include "engine/completion/kx_completion_support.h"
#include "engine/completion/kx_completion_tab_bases.h"
#include "engine/core/kx_engine_address_input.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_wubi.h"
#include "input/kx_shuangpin_decoder.h"

namespace kx {
namespace {

void install(const TkxCompletionParts& e, const TkxOneKeyCompletion& completion, const std::u16string& prefix,
             std::int32_t score) {
  e.completion.offer(completion, prefix, score);
}

// A found long proposal replaces the current one, which debugging keeps.
void install_long_completion(const TkxCompletionParts& e, const TkxOneKeyCompletion& found, const std::u16string& key,
                             std::int32_t score) {
  TkxOneKeyCompletionState& c = e.completion;
  // A blank current proposal is not copied, so the debugging copy keeps the last one that had
  // text.
  if (!trim_view(c.m_one_key_completion.text).empty()) c.m_debug_lexical_one_key_completion = c.m_one_key_completion;
  install(e, found, key, score);
}

// Reads a rejection out of the typing itself. The user must have added letters to the prefix the
// proposal was made for, and the proposal's pinyin must no longer begin with the result. With
// prefix women and pinyin womenjintian, typing womenq counts as a rejection, womenj does not
// because it still agrees, and deleting back to wom does not because nothing was added. The
// dictionary is dereferenced unchecked, so the caller must have tested it.
void record_rejection(const TkxCompletionParts& e, const TkxOneKeyCompletion& prev, const std::u16string& prev_prefix,
                      const std::u16string& key, const std::u16string& lower) {
  const bool typed_past = !prev_prefix.empty() && starts_with_ci(key, prev_prefix) && key.size() > prev_prefix.size();
  const bool diverged = !starts_with_ci(prev.full_pinyin, key);
  if (!typed_past || !diverged) return;
  TkxDictionaryProvider& dict = *e.dictionary.m_dictionary;
  if (is_long_completion_source(prev.source)) {
    // Long proposals are remembered by anchor and suffix. If the new letters regrouped the earlier
    // syllables, the anchor itself was read differently, and the suffix is not blamed for that.
    if (!prev.anchor_path.empty() && !prev.suffix_text.empty() && !typed_input_breaks_syllables(e, prev_prefix, lower))
      dict.record_long_one_key_completion_reject(prev.anchor_path, prev.suffix_text);
  } else if (prev.source == okcs_document_copy) {
    // Feedback on text copied from the document goes to the document's own model, not to the
    // dictionary, and is skipped when no model is present.
    if (TkxDocumentContextModel* doc = e.left_context.m_document_context_model.get();
        doc && !prev.anchor_path.empty() && !prev.suffix_text.empty())
      doc->record_completion_feedback(prev.anchor_path, prev.suffix_text, false);
  } else if (is_lexical_completion_source(prev.source)) {
    dict.record_one_key_completion_reject(prev_prefix, prev.full_pinyin, prev.text);
    // Remembers the prefix at which the rejection arose. A later refresh drops it when the typed
    // key no longer begins with it.
    e.completion.m_completion_feedback_origin_prefix = prev_prefix;
  }
}

// The exact-tail lookup reads its candidates from the visible cache, so that cache must be valid
// and belong to this very text, lookup key and first page. A stale cache would pair the new input
// with the rows of an older one. Confirmed text, a pending commit, fuzzy pinyin and any scheme but
// full pinyin also rule the lookup out.
bool exact_tail_state_suitable(const TkxCompletionParts& e) {
  const TkxEngineConfig& config = e.settings.m_config;
  const TkxVisibleCacheState& v = e.visible;
  return e.settings.m_allow_one_key_completion_lookup && e.dictionary.m_dictionary && config.input_mode == im_chinese &&
         e.confirmed.m_confirmed_text.empty() && !e.pending_commit.m_has_pending_commit && e.paging.m_page_index == 0 &&
         config.pinyin_input_scheme == pis_full_pinyin && !config.fuzzy_pinyin_active() &&
         v.m_visible_candidates_cache_valid &&
         v.m_visible_candidates_cache_composition_text == e.composition.m_composition_text &&
         v.m_visible_candidates_cache_lookup_key == e.last_lookup.m_last_lookup_key &&
         v.m_visible_candidates_cache_page_index == 0;
}

// Used when the exact-tail lookup finds nothing: the worker still needs a top text to continue.
// The first shown row that covers all typed syllables supplies it, and if there is none the tail
// reading is decoded from the input. If that fails too, no request is made.
void request_neural_completion_for_visible_anchor(const TkxCompletionParts& e,
                                                  const std::shared_ptr<IkxCharLm>& char_lm,
                                                  const std::u16string& ctx) {
  const TkxOneKeyCompletionState& c = e.completion;
  const TkxVisibleCacheState& v = e.visible;
  // The rows and their source indices are read with the same index below, so differing lengths
  // mean the two caches cannot be paired.
  if (c.m_has_long_neural_completion_request || !c.m_one_key_completion.text.empty() ||
      v.m_visible_candidates_cache.size() != v.m_visible_candidate_source_indices_cache.size())
    return;
  const auto n = static_cast<std::int32_t>(e.split_query_syllables(e.composition.m_composition_text, false).size());
  TkxOneKeyCompletion base;
  if (const std::int32_t i = first_shown_complete_row(v, n); i >= 0) {
    const auto at = static_cast<std::size_t>(i);
    const TkxCandidate& row = v.m_visible_candidates_cache[at];
    base.text = trim(row.text);
    base.path_text = trim(e.get_candidate_segment_path(row, v.m_visible_candidate_source_indices_cache[at]));
    // A row without a segment path counts as a single segment. The request builder would turn down
    // an empty path.
    if (base.path_text.empty()) base.path_text = base.text;
  }
  if (base.text.empty() &&
      !kx_decode_tail_reading(e.dictionary.m_dictionary.get(), e.composition.m_composition_text,
                              v.m_visible_candidates_cache, char_lm.get(), ctx, base.text, base.path_text))
    return;
  prepare_long_neural_completion_request(e, base);
}

void refresh_exact_tail_fallback_completion(const TkxCompletionParts& e) {
  TkxOneKeyCompletionState& c = e.completion;
  // This fallback may replace its own earlier result, but it leaves a proposal from any other
  // source alone.
  if (!c.m_one_key_completion.text.empty() && c.m_one_key_completion.source != okcs_exact_tail_fallback) return;
  // When the state no longer suits, the fallback's own proposal is withdrawn. The test stands
  // before the checked flag, so an unsuitable moment does not use up the one attempt.
  if (!exact_tail_state_suitable(e)) {
    if (c.m_one_key_completion.source == okcs_exact_tail_fallback) c.m_one_key_completion = {};
    return;
  }
  if (c.m_exact_tail_completion_checked) return;
  // From here on, repeated calls keep the outcome of this lookup, whether it found something or
  // not, until the flag is reset.
  c.m_exact_tail_completion_checked = true;
  c.m_one_key_completion = {};
  std::shared_ptr<IkxCharLm> char_lm;
  // The model is optional for the lookup, which runs with a null pointer when the long model is
  // off. The search for an anchor further down does require it.
  if (e.models.m_char_lm && e.models.m_char_lm_long_enabled) char_lm = e.models.m_char_lm;
  const std::u16string ctx = completion_sentence_context(e.left_context);
  TkxOneKeyCompletion found;
  if (kx_exact_tail_completion(e.dictionary.m_dictionary.get(), e.composition.m_composition_text,
                               e.visible.m_visible_candidates_cache, found, char_lm.get(), ctx)) {
    install(e, found, normalize_lookup_key(e.composition.m_composition_text), kx_no_score);
    prepare_long_neural_completion_request(e, found);
  } else if (char_lm) {
    request_neural_completion_for_visible_anchor(e, char_lm, ctx);
  }
}

}  // namespace

// Tells whether added letters changed how the earlier ones are divided. If wo'men grows to
// wo'men'jin, the first two syllables are unchanged and the answer is false. If xi grows to xian
// and both divide as one syllable, the count did not rise and the answer is true. An earlier
// prefix with no syllables gives false.
bool typed_input_breaks_syllables(const TkxCompletionParts& e, const std::u16string& prev_prefix,
                                  const std::u16string& lower) {
  const TkxPinyinParseResult before = e.split_query_syllables(prev_prefix, false);
  if (before.empty()) return false;
  const TkxPinyinParseResult now = e.split_query_syllables(lower, false);
  if (before.size() >= now.size()) return true;
  // The size test above guarantees that the new list is the longer one, so indexing it by the old
  // positions stays in range.
  for (std::size_t i = 0; i < before.size(); ++i)
    if (!same_text_ascii_ci(normalize_lookup_key(before[i].text), normalize_lookup_key(now[i].text))) return true;
  return false;
}

// Gathers raw pointers reached through the parts and takes no ownership, so the result is for use
// during the current call. The provider and the document model may be null.
TkxDocumentCopySources document_copy_sources(const TkxCompletionParts& e) {
  TkxDocumentCopySources sources;
  sources.provider = e.dictionary.m_dictionary.get();
  sources.document = e.left_context.m_document_context_model.get();
  sources.candidates = &e.candidates.m_candidates;
  sources.paths = e.path_memory();
  sources.composition = &e.composition.m_composition_text;
  return sources;
}

// Like the document sources, this bundle borrows what it points to. The completion state is handed
// over by address, so whoever receives the bundle works on the live proposal and not on a copy.
TkxCompletionServices completion_services(const TkxCompletionParts& e) {
  TkxCompletionServices services;
  services.pass.provider = e.dictionary.m_dictionary.get();
  services.pass.models = &e.models;
  services.pass.session = &e.session;
  services.pass.reading = e.reading();
  services.evidence = e.path_evidence();
  services.mode = &e.settings.m_config;
  services.left_context = &e.left_context;
  services.completion = &e.completion;
  return services;
}

void refresh_completion_sources(const TkxCompletionParts& e, TkxTabBaseMemory& memory) {
  TkxOneKeyCompletionState& c = e.completion;
  // The proposal and its prefix are copied before the clearing below, because the rejection check
  // and the later sources compare the new input with them.
  const TkxOneKeyCompletion prev = c.m_one_key_completion;
  const std::u16string prev_prefix = c.m_one_key_completion_query_prefix;
  if (!prev.text.empty() && is_carried_completion_source(prev.source)) memory.m_tab_carry = prev;
  e.clear_one_key_completion();
  // Custom phrases come before the general conditions, so they can appear even where dictionary
  // completions are not allowed or too little has been typed.
  if (e.try_custom_phrase_completion()) return;
  const TkxEngineConfig& config = e.settings.m_config;
  if (!e.settings.m_allow_one_key_completion_lookup || !e.dictionary.m_dictionary || config.input_mode != im_chinese ||
      !trim_view(e.confirmed.m_confirmed_text).empty() || trim_view(e.composition.m_composition_text).empty() ||
      e.pending_commit.m_has_pending_commit)
    return;
  if (config.pinyin_input_scheme != pis_full_pinyin) {
    const TkxShuangpinDecodeResult decoded =
        decode_shuangpin(config.pinyin_input_scheme, e.composition.m_composition_display_text);
    // In a shuangpin scheme a key still waiting for its partner leaves the last syllable open, so
    // nothing is proposed until the pair is complete.
    if (!decoded.valid || decoded.has_pending_key) return;
  }
  const std::u16string lower = ascii_lower(trim_view(e.composition.m_composition_text));
  const TkxPinyinParseResult syllables = e.split_query_syllables(lower, false);
  if (syllables.size() < 2) return;
  const std::u16string key = normalize_lookup_key(lower);
  // An origin of women survives the key womenj but not wom, so deleting back past the rejected
  // point ends its effect.
  if (!c.m_completion_feedback_origin_prefix.empty() && !starts_with_ci(key, c.m_completion_feedback_origin_prefix))
    c.clear_feedback_origin();
  // Placed after the early returns: the dictionary is known to exist by now, and input of fewer
  // than two syllables records no rejection.
  record_rejection(e, prev, prev_prefix, key, lower);

  TkxOneKeyCompletionList items;
  const bool found = e.dictionary.m_dictionary->lookup_one_key_completions(lower, items) && !items.empty();
  // A user's exact entry at the head of the list ends the search with the highest possible score,
  // before the document and long sources are consulted.
  if (found && items.front().source == okcs_user_exact) {
    install(e, items.front(), key, std::numeric_limits<std::int32_t>::max());
    return;
  }
  TkxOneKeyCompletion copy;
  std::int32_t score = kx_no_score;
  // When the repaired prefix is in force, a document copy that does not begin with the repaired
  // text is passed over, since it would continue a different reading of the keys.
  if (try_refresh_document_copy_completion(document_copy_sources(e), key, prev, copy, score) &&
      !(tab_repaired_prefix_enabled(e) && !starts_with(copy.text, e.local_repair.m_local_repair_text))) {
    install(e, copy, key, score);
    return;
  }
  TkxOneKeyCompletion long_found;
  std::int32_t long_score = kx_no_score;
  const bool has_long = try_refresh_long_one_key_completion(e, syllables, key, prev, long_found, long_score);
  if (has_long) {
    install_long_completion(e, long_found, key, long_score);
    // A long proposal normally ends the search. While the debugging pool is captured, the lexical
    // choice below runs as well.
    if (!c.m_debug_capture_long_one_key_completion_pool) return;
  }
  if (!found) return;
  TkxLexicalChoiceInput in;
  in.items = std::move(items);
  in.lower = lower;
  in.key = key;
  in.syllables = static_cast<std::int32_t>(syllables.size());
  in.prev = prev;
  in.prev_prefix = prev_prefix;
  in.context = completion_sentence_context(e.left_context);
  // A long proposal can exist at this point only while the pool is captured. Installing it again
  // puts it back in front and files the proposal current at that moment as the debugging copy.
  if (choose_lexical_completion(completion_services(e), in) && has_long)
    install_long_completion(e, long_found, key, long_score);
}

// Returns the cached projection as long as the input, the document and the raw proposal are those
// it was made from, and otherwise projects afresh without storing the result. The raw text and
// path have saved copies of their own, because the projection's text differs from the raw text
// whenever it is cached. The remaining fields are compared with the projection directly.
TkxOneKeyCompletion shown_one_key_completion(const TkxCompletionParts& e) {
  const TkxOneKeyCompletionState& c = e.completion;
  const TkxOneKeyCompletion& shown = c.m_tab_projection_shown;
  const TkxOneKeyCompletion& raw = c.m_one_key_completion;
  const TkxDocumentContextModel* doc = e.left_context.m_document_context_model.get();
  const std::u16string document = doc ? doc->m_document_key : std::u16string();
  if (!shown.text.empty() && e.settings.m_config.input_mode == im_chinese && e.paging.m_page_index == 0 &&
      c.m_tab_projection_query == e.composition.m_composition_text && c.m_tab_projection_document == document &&
      raw.text == c.m_tab_projection_raw_text && raw.path_text == c.m_tab_projection_raw_path &&
      raw.full_pinyin == shown.full_pinyin && raw.anchor_path == shown.anchor_path &&
      raw.suffix_text == shown.suffix_text && raw.source == shown.source)
    return shown;
  return project_completion_through_final_repair(e, raw);
}

// Goes through the special inputs first and reaches the pinyin sources only if none of them takes
// over. Before moving past custom phrases, addresses and wubi, it clears a proposal left by that
// source, which would otherwise be shown for input it no longer fits.
TkxOneKeyCompletion compute_shown_completion(const TkxCompletionParts& e, TkxTabBaseMemory& memory) {
  TkxOneKeyCompletionState& c = e.completion;
  if (e.try_custom_phrase_completion()) return c.m_one_key_completion;
  if (c.m_one_key_completion.source == okcs_custom_phrase) e.clear_one_key_completion();
  // Address input never falls through to the sources below: without an address completion the
  // result is empty.
  if (e.m_quick_input.kind == qik_address)
    return e.refresh_address_completion() ? c.m_one_key_completion : TkxOneKeyCompletion{};
  if (c.m_one_key_completion.source == okcs_address) e.clear_one_key_completion();
  if (e.wubi.m_wubi_page || e.wubi.m_wubi_abbreviation) {
    if (e.refresh_wubi_completion()) return c.m_one_key_completion;
    // A wubi page without a completion shows nothing, whereas a mere wubi abbreviation goes on to
    // the pinyin sources.
    if (e.wubi.m_wubi_page) return {};
  }
  if (c.m_one_key_completion.source == okcs_wubi) e.clear_one_key_completion();
  if (quick_input_state_active(e.m_quick_input)) return {};

  // The repaired prefix is worked out once for each repair key. Storing the key afterwards keeps
  // repeated display calls from redoing it.
  if (tab_repaired_prefix_enabled(e) && e.local_repair.m_local_repair_query_key != c.m_repaired_completion_query_key) {
    refresh_repaired_prefix_completion(e);
    c.m_repaired_completion_query_key = e.local_repair.m_local_repair_query_key;
  }
  refresh_visible_long_completion(e, memory);
  // Runs after the long refresh because it steps aside for a proposal from another source. The tab
  // bases are built last, when the proposal has settled.
  refresh_exact_tail_fallback_completion(e);
  build_tab_bases(e, memory);

  const TkxOneKeyCompletion shown = project_completion_through_final_repair(e, c.m_one_key_completion);
  // Only a projection that changed the text is worth caching. In the other case an older cached
  // one is dropped, so that it cannot be matched later.
  if (shown.text != c.m_one_key_completion.text) {
    c.m_tab_projection_shown = shown;
    c.m_tab_projection_query = e.composition.m_composition_text;
    const TkxDocumentContextModel* doc = e.left_context.m_document_context_model.get();
    c.m_tab_projection_document = doc ? doc->m_document_key : std::u16string();
    c.m_tab_projection_raw_text = c.m_one_key_completion.text;
    c.m_tab_projection_raw_path = c.m_one_key_completion.path_text;
  } else if (!c.m_tab_projection_shown.text.empty()) {
    c.m_tab_projection_shown = {};
  }
  // A completion equal to the first candidate on the page would offer nothing new. It is merely
  // hidden here, and the raw proposal stays in the state.
  if (e.completion_matches_first_page_top(shown)) return {};
  return shown;
}

// Queues one request for the worker and does nothing while another is pending, so the first base
// wins until that request is cleared. Without the long model, or with an empty text or path, there
// is nothing to queue.
void prepare_long_neural_completion_request(const TkxCompletionParts& e, const TkxOneKeyCompletion& base) {
  TkxOneKeyCompletionState& c = e.completion;
  if (c.m_has_long_neural_completion_request || !e.models.m_char_lm || !e.models.m_char_lm_long_enabled ||
      base.text.empty() || base.path_text.empty())
    return;
  const TkxPinyinParseResult syllables = e.split_query_syllables(e.composition.m_composition_text, false);
  const auto n = static_cast<std::int32_t>(syllables.size());
  // The worker's answer may replace characters counted from the end, so each syllable must match
  // exactly one UTF-16 unit. 我们今天去 has 5 for wo'men'jin'tian'qu and passes. A character that needs
  // a surrogate pair makes the size n + 1 and is turned away, and so is input of three syllables
  // or fewer.
  if (n <= 3 || count_text_units(base.text) != n || static_cast<std::int32_t>(base.text.size()) != n) return;
  std::u16string quoted;
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    const std::u16string s = normalize_lookup_key(syllables[i].text);
    // One unfinished syllable, such as a trailing zh, cancels the whole request.
    if (!is_pinyin_syllable(s)) return;
    if (i > 0) quoted += u'\'';
    quoted += s;
  }
  TkxLongNeuralCompletionRequest r;
  r.query_prefix = normalize_lookup_key(e.composition.m_composition_text);
  r.query_syllables = quoted;
  r.context_text = e.one_key_completion_left_context();
  r.top1_text = base.text;
  r.top1_path = base.path_text;
  // The whole base serves as the anchor here, so both paths start out equal.
  r.top1_anchor_path = base.path_text;
  r.tail_candidates = build_long_neural_completion_candidates(e.dictionary.m_dictionary.get(), syllables, base.text);
  const auto next = lookup_next_character_completions(e.dictionary.m_dictionary.get(), base.text, 1);
  r.tail_candidates.insert(r.tail_candidates.end(), next.begin(), next.end());
  c.m_long_neural_completion_request = std::move(r);
  c.m_has_long_neural_completion_request = true;
  // A new request starts unlocked, which leaves the worker free to replace trailing characters as
  // well as to append.
  c.m_long_neural_completion_prefix_locked = false;
}

}  // namespace kx
