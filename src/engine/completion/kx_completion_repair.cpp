/*
 * Decides whether the repair shown on the first page may feed the one-key completion, and rebuilds
 * or moves a long completion to fit it. The usability test compares the repair memo with the
 * visible page and the current input, and both the repaired-prefix refresh and the final
 * projection depend on it. The refresh replaces the proposal in the engine state, while the
 * projection works on a copy and leaves that state alone. The projection itself takes plain values
 * and succeeds only if the draft, the repair and the completion agree on text, syllables and
 * segments.
 */
#include "engine/completion/kx_completion_repair.h"

#include <vector>

#include "common/kx_text.h"
#include "engine/completion/kx_completion_long.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "platform/kx_environment.h"

namespace kx {
namespace {

// Both limits are inclusive and count UTF-16 units, which the projection later requires to equal
// the number of syllables.
constexpr std::size_t kMinRepairUnits = 6;
constexpr std::size_t kMaxRepairUnits = 40;

// An unset variable equals no value, so each caller's default is the result for a failed
// comparison.
bool env_equals(const char* name, const char* value) {
  const std::optional<std::string> v = get_env(name);
  return v && *v == value;
}

// Joins everything the repair depends on: the composition, the lookup key and the document
// context. The NUL separators keep different splits apart, so "ab" with "c" differs from "a" with
// "bc". The layout must stay the same as that of the stored query key, or no repair is ever
// usable.
std::u16string current_repair_key(const TkxCompletionParts& e) {
  std::u16string key = e.composition.m_composition_text;
  key += u'\0';
  key += e.last_lookup.m_last_lookup_key;
  key += u'\0';
  if (const TkxDocumentContextModel* doc = e.left_context.m_document_context_model.get()) {
    key += doc->m_document_key;
    key += u'\0';
    key += doc->semantic_tail();
  } else {
    key += u'\0';
  }
  return key;
}

// The two characters sound the same, so swapping them is not counted as a repair.
bool same_but_he_she(char16_t a, char16_t b) {
  return a == b || (a == u'\u4ED6' && b == u'\u5979') || (a == u'\u5979' && b == u'\u4ED6');
}

std::u16string concat(const std::vector<std::u16string>& parts) {
  std::u16string out;
  for (const std::u16string& p : parts) out += p;
  return out;
}

}  // namespace

// Any mismatch answers false, so callers can treat the memo as current once this returns true.
// Only plain full pinyin qualifies, with no confirmed text and no pending commit.
bool local_repair_usable_for_tab(const TkxCompletionParts& e) {
  const TkxEngineConfig& config = e.settings.m_config;
  if (!e.settings.m_allow_one_key_completion_lookup || !e.dictionary.m_dictionary || config.input_mode != im_chinese ||
      config.pinyin_input_scheme != pis_full_pinyin || config.fuzzy_pinyin_enabled ||
      e.pending_commit.m_has_pending_commit || !e.models.m_long_local_repair || e.paging.m_page_index != 0 ||
      !e.confirmed.m_confirmed_text.empty())
    return false;
  const TkxVisibleCacheState& v = e.visible;
  // The cache must describe this very composition and lookup key on page 0, otherwise its first
  // entry could belong to earlier keys. The source index list must also run parallel to the
  // candidates.
  if (!v.m_visible_candidates_cache_valid ||
      v.m_visible_candidates_cache_composition_text != e.composition.m_composition_text ||
      v.m_visible_candidates_cache_lookup_key != e.last_lookup.m_last_lookup_key ||
      v.m_visible_candidates_cache_page_index != 0 || v.m_visible_candidates_cache.empty() ||
      v.m_visible_candidates_cache.size() != v.m_visible_candidate_source_indices_cache.size())
    return false;
  const TkxLocalRepairMemo& r = e.local_repair;
  if (r.m_local_repair_text.size() < kMinRepairUnits || r.m_local_repair_text.size() > kMaxRepairUnits ||
      r.m_local_repair_text == r.m_local_repair_draft)
    return false;
  const TkxCandidate& top = v.m_visible_candidates_cache.front();
  // The repair has to be what the user sees first, and a user word in that place is never taken
  // for a repair.
  if (top.text != r.m_local_repair_text || !top.comment.empty() || top.source == cs_user) return false;
  const TkxValidatedRepairPath& validated = r.m_local_repair_validated;
  if (!validated.exact_path || validated.text != r.m_local_repair_text || validated.segment_path.empty()) return false;
  // A change in the keys or the document context makes the stored repair stale even if its text
  // still looks right.
  return r.m_local_repair_query_key == current_repair_key(e);
}

bool tab_repaired_prefix_enabled(const TkxCompletionParts& e) {
  if (!env_equals("VIRELUNE_TAB_REPAIRED_PREFIX", "1") || !local_repair_usable_for_tab(e)) return false;
  // The trust switch makes the mode stricter: with it set to 1, a gain of 79 is refused and 80 is
  // accepted.
  return !env_equals("VIRELUNE_TAB_REPAIR_TRUST", "1") || e.local_repair.m_local_repair_validated.lm_gain >= 80;
}

void refresh_repaired_prefix_completion(const TkxCompletionParts& e) {
  if (!tab_repaired_prefix_enabled(e)) return;
  TkxOneKeyCompletionState& c = e.completion;
  const TkxOneKeyCompletionSource s = c.m_one_key_completion.source;
  // These sources keep their proposal, and only the others are recomputed from the repair.
  if (s == okcs_user_exact || s == okcs_base_exact || s == okcs_transition || s == okcs_custom_phrase) return;
  // A copy is needed because the proposal is cleared before the code below reads it again.
  const TkxOneKeyCompletion current = c.m_one_key_completion;
  const std::u16string prefix = normalize_lookup_key(e.composition.m_composition_text);
  const TkxPinyinParseResult syllables = e.split_query_syllables(e.composition.m_composition_text, false);
  e.clear_one_key_completion();
  // A document copy survives only if it already continues the repaired text and its reading still
  // covers the typed keys.
  if (current.source == okcs_document_copy && starts_with(current.text, e.local_repair.m_local_repair_text) &&
      starts_with(current.full_pinyin, prefix)) {
    c.m_one_key_completion = current;
    c.m_one_key_completion_query_prefix = prefix;
    return;
  }
  offer_refreshed_long_completion(e, syllables, prefix, current);
}

TkxOneKeyCompletion project_completion_through_final_repair(const TkxCompletionParts& e,
                                                            const TkxOneKeyCompletion& completion) {
  if (!is_long_completion_source(completion.source) || completion.text.empty() ||
      env_equals("VIRELUNE_TAB_FINAL_REPAIR", "0") || completion.anchor_text != e.local_repair.m_local_repair_draft ||
      !local_repair_usable_for_tab(e))
    return completion;
  const TkxPinyinParseResult syllables = e.split_query_syllables(e.composition.m_composition_text, false);
  std::u16string path;
  std::u16string joined;
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    const std::u16string s = normalize_lookup_key(syllables[i].text);
    if (i > 0) path += kx_path_separator;
    path += s;
    joined += s;
  }
  // If the syllables do not spell the whole composition, the path cannot be aligned with the
  // repair, so the completion stays as it is.
  if (joined != normalize_lookup_key(e.composition.m_composition_text)) return completion;
  TkxOneKeyCompletion projected;
  // The answer can be ignored, since a refusal leaves a plain copy in projected.
  project_tab_completion_through_repair(e.local_repair.m_local_repair_draft, joined, path,
                                        e.local_repair.m_local_repair_validated, completion, projected);
  return projected;
}

// Checks everything before changing projected, so a refusal never leaves it half moved. The anchor
// is the part of the text already typed, and the suffix is what the completion adds.
bool project_tab_completion_through_repair(const std::u16string& draft, const std::u16string& query_key,
                                           const std::u16string& syllable_path, const TkxValidatedRepairPath& validated,
                                           const TkxOneKeyCompletion& completion, TkxOneKeyCompletion& projected) {
  projected = completion;
  const std::u16string& repaired = validated.text;
  // The anchor and the repair must have equal length but different text, and the full reading must
  // go beyond the typed keys.
  if (!is_long_completion_source(completion.source) || draft.empty() || draft != completion.anchor_text ||
      !completion.prefix_anchored || !validated.exact_path || repaired.size() < kMinRepairUnits ||
      repaired.size() > kMaxRepairUnits || completion.anchor_text.size() != repaired.size() ||
      completion.anchor_text == repaired || completion.suffix_text.empty() ||
      completion.text != completion.anchor_text + completion.suffix_text || query_key.empty() ||
      syllable_path.empty() || validated.aligned_pinyin != syllable_path ||
      !starts_with(completion.full_pinyin, query_key) || completion.full_pinyin.size() <= query_key.size())
    return false;
  bool real = false;
  // At least one position must differ by more than he against she: 门 to 们 counts, 他 to 她 does not.
  for (std::size_t i = 0; i < repaired.size(); ++i) real = real || !same_but_he_she(draft[i], repaired[i]);
  if (!real) return false;
  const std::vector<std::u16string> syllables = split_text(syllable_path, kx_path_separator);
  // One syllable per character keeps draft and repair aligned position by position.
  if (syllables.size() != repaired.size() || concat(syllables) != query_key) return false;
  const std::vector<std::u16string> repair_segments = split_text(validated.segment_path, kx_path_separator);
  if (repair_segments.empty() || concat(repair_segments) != repaired) return false;
  const std::vector<std::u16string> anchor = split_text(completion.anchor_path, kx_path_separator);
  if (concat(anchor).size() < 2 || anchor.size() > 3 || anchor.size() > repair_segments.size()) return false;
  // The anchor words must end the repaired path too. With 今天, 去了 against 她们, 今天, 去了 the comparison
  // starts at index 3 - 2 = 1, so the repaired word lies outside the anchor.
  for (std::size_t i = 0; i < anchor.size(); ++i)
    if (anchor[i] != repair_segments[repair_segments.size() - anchor.size() + i]) return false;
  std::size_t used = 0;
  std::vector<std::u16string> head;
  std::u16string head_text;
  std::u16string tail_text;
  std::u16string tail_path;
  for (const std::u16string& seg : split_text(completion.path_text, kx_path_separator)) {
    // Segments fill the head until it is as long as the repair. Lengths 2 + 2 + 2 reach 6 and 公园
    // goes to the tail, but 2 + 5 = 7 means a segment crosses the boundary and cannot be divided.
    if (used < repaired.size()) {
      used += seg.size();
      if (used > repaired.size()) return false;
      head_text += seg;
      head.push_back(seg);
    } else {
      tail_text += seg;
      if (!tail_path.empty()) tail_path += kx_path_separator;
      tail_path += seg;
    }
  }
  if (head_text != completion.anchor_text || tail_text != completion.suffix_text || tail_path.empty() ||
      head.size() < anchor.size())
    return false;
  // The completion's own head must end with the same anchor words, so both paths agree right
  // before the suffix.
  for (std::size_t i = 0; i < anchor.size(); ++i)
    if (head[head.size() - anchor.size() + i] != anchor[i]) return false;
  // Only the anchor, text and path change; the reading and suffix stay valid because the repair
  // has the same syllables.
  projected.anchor_text = repaired;
  projected.text = repaired + tail_text;
  projected.path_text = validated.segment_path + kx_path_separator + tail_path;
  return true;
}

}  // namespace kx
