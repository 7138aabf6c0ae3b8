// User dictionary maintenance: the provider does the change, the engine
// forgets what it derived from the old data and rebuilds what the user sees.
#include "engine/core/kx_engine_user_dictionary.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_deferred_page.h"

#include <algorithm>

#include "common/kx_text.h"
#include "common/kx_user_word_import.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_quick_input.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_wubi.h"
#include "input/kx_quick_input.h"

namespace kx {
namespace {

// Each source is normalised before it is tested, so a text that normalises to nothing falls
// through to the next one. If all three are empty, the empty key goes back to the caller.
std::u16string removal_key(const TkxEngineState& e, const std::u16string& pinyin) {
  std::u16string key = normalize_lookup_key(pinyin);
  if (key.empty()) key = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  if (key.empty()) key = normalize_lookup_key(e.composition.m_composition_text);
  return key;
}

// The entry that should stay first once the list is rebuilt: the one the
// window named, else the first entry the user sees; never the removed text.
bool choose_kept_top(TkxEngineState& e, const std::u16string& removed, const TkxCandidate& preserve_candidate,
                     bool has_preserve_candidate, TkxCandidate& kept) {
  // removed must arrive trimmed, since only the candidate's side is trimmed here. A blank text is
  // refused too, because it would put an empty row on top.
  auto acceptable = [&removed](const TkxCandidate& c) {
    const std::u16string t = trim(c.text);
    return !t.empty() && !same_text_ascii_ci(t, removed);
  };
  if (has_preserve_candidate && acceptable(preserve_candidate)) {
    kept = preserve_candidate;
    return true;
  }
  // A page can be read only while something is being composed; without it the rebuilt list gets no
  // top.
  if (e.composition.m_composition_text.empty()) return false;
  // This has to run before the store changes, because it reads the page the user is looking at.
  // Just the first entry is tried: if that is the removed word, the second is not promoted and the
  // rebuilt ranking stands.
  const TkxCandidateList page = get_candidates(e);
  if (page.empty() || !acceptable(page.front())) return false;
  kept = page.front();
  return true;
}

// While a composition continues after a confirmed partial, the word chosen
// for the rest may have been learned joined with the confirmed text: that
// joined word goes, under its joined key. Answers whether it removed one.
bool remove_joined_user_words(TkxEngineState& e, const std::u16string& removed) {
  if (e.confirmed.m_confirmed_text.empty() || e.confirmed.m_confirmed_segments.empty() ||
      e.composition.m_composition_text.empty())
    return false;
  // The joined key runs over all confirmed segments and then the open composition: a segment
  // wo'men and the composition zou give womenzou.
  std::u16string keys;
  for (const TkxConfirmedSegment& segment : e.confirmed.m_confirmed_segments)
    keys += normalize_lookup_key(segment.pinyin);
  // Without any segment key the joined key would shrink to the composition's own key, and the
  // lookup would answer words that were not learned with the confirmed text.
  if (keys.empty()) return false;
  const std::u16string joined_key = keys + normalize_lookup_key(e.composition.m_composition_text);
  TkxCandidateList entries;
  e.dictionary.m_dictionary->lookup(joined_key, entries);
  bool any = false;
  // A row goes if it comes from the user, begins with the confirmed text and has the removed word
  // as its trimmed rest. With 我们 confirmed and 走 removed, 我们走 matches; 我们走了 leaves 走了 and stays,
  // and 我们 alone is too short.
  for (const TkxCandidate& entry : entries) {
    const std::u16string s = trim(entry.text);
    if (entry.source != cs_user || s.size() <= e.confirmed.m_confirmed_text.size() ||
        !starts_with(s, e.confirmed.m_confirmed_text) ||
        !same_text_ascii_ci(trim_view(std::u16string_view(s).substr(e.confirmed.m_confirmed_text.size())), removed))
      continue;
    // The loop walks a local list filled by the lookup, so removing from the store does not
    // disturb it.
    e.dictionary.m_dictionary->remove_user_entry(joined_key, s);
    any = true;
  }
  return any;
}

// Runs after refresh_candidates. It records the forced top for the page the user sees, then brings
// the candidate list and its paths into the same order.
void keep_visible_top_after_removal(TkxEngineState& e, const TkxCandidate& kept) {
  e.visible.m_has_forced_visible_top_candidate = true;
  e.visible.m_forced_visible_top_from_incremental_lm_prefix = false;
  e.visible.m_forced_visible_top_candidate = kept;
  // The composition and lookup key are stored beside the candidate, as they stand after the
  // refresh, to tie the forced top to this input.
  e.visible.m_forced_visible_top_composition_text = e.composition.m_composition_text;
  e.visible.m_forced_visible_top_lookup_key = e.last_lookup.m_last_lookup_key;
  // With the kept entry already first, the order is right, so paging and the visible caches are
  // left as the refresh made them.
  if (!e.candidates.m_candidates.empty() && same_text_and_comment(e.candidates.m_candidates.front(), kept)) return;

  // The segment paths move with their candidates while they are paired.
  const bool paired = e.segment_paths.m_candidate_segment_paths.size() == e.candidates.m_candidates.size();
  // The comment is compared as well, so a partial and a complete candidate with the same text are
  // not taken for each other.
  auto it = std::find_if(e.candidates.m_candidates.begin(), e.candidates.m_candidates.end(),
                         [&kept](const TkxCandidate& c) { return same_text_and_comment(c, kept); });
  if (it != e.candidates.m_candidates.end()) {
    const std::size_t at = static_cast<std::size_t>(it - e.candidates.m_candidates.begin());
    // Rotating the range that ends at the kept entry moves it to the front and shifts those before
    // it down by one, in order: A B K becomes K A B. The paths get the same rotation, so an index
    // still names a candidate and its path.
    std::rotate(e.candidates.m_candidates.begin(), it, it + 1);
    if (paired)
      std::rotate(e.segment_paths.m_candidate_segment_paths.begin(),
                  e.segment_paths.m_candidate_segment_paths.begin() + at,
                  e.segment_paths.m_candidate_segment_paths.begin() + at + 1);
  } else {
    // The rebuilt list lacks the entry, so the copy taken before the removal goes in, with an
    // empty path as its partner to keep both lists the same length.
    e.candidates.m_candidates.insert(e.candidates.m_candidates.begin(), kept);
    if (paired)
      e.segment_paths.m_candidate_segment_paths.insert(e.segment_paths.m_candidate_segment_paths.begin(),
                                                       std::u16string());
  }
  // The old page and selection pointed into the former order, so both return to the first entry.
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  // Drops the page cached from the order before the move. The forced top set above survives this
  // call; clear_forced_top is what ends it.
  e.visible.clear();
  // Filtering follows the move, so the kept entry passes through it too, and the top path is
  // updated last, from the final list.
  filter_penalized_candidates(e);
  update_last_ranked_top_path(e);
}

}  // namespace

// Score and source play no part, so an entry ranked differently after a rebuild is still
// recognised.
bool same_text_and_comment(const TkxCandidate& a, const TkxCandidate& b) {
  return same_text_ascii_ci(trim_view(a.text), trim_view(b.text)) &&
         same_text_ascii_ci(trim_view(a.comment), trim_view(b.comment));
}

// Callers empty or rebuild the candidate list themselves, and must do so after this call, or the
// rebuild could draw on old cached lookups.
void clear_user_derived_caches(TkxEngineState& e) {
  // Proposals computed from the old data are recomputed for the next page.
  notify_parts(e, TkxStateEvent::user_data_change);
  clear_dictionary_derived_caches(e);
}

// The order matters: pick the top from the old page, change the store, drop the caches, rebuild,
// then put the top back. True means the request was carried out, not that the store held such a
// row.
bool remove_user_candidate(TkxEngineState& e, const std::u16string& pinyin, const std::u16string& text,
                           const TkxCandidate& preserve_candidate, bool has_preserve_candidate) {
  const std::u16string removed = trim(text);
  const std::u16string key = removal_key(e, pinyin);
  if (!e.dictionary.m_dictionary || removed.empty()) return false;

  // A top forced earlier is dropped first, so it cannot outlive this removal when no new top is
  // chosen.
  e.visible.clear_forced_top();
  TkxCandidate kept;
  const bool keep_top = choose_kept_top(e, removed, preserve_candidate, has_preserve_candidate, kept);
  // The plain word is removed only if no joined word was, so removing 走 after 我们 takes 我们走 and
  // leaves 走 itself under zou.
  if (!remove_joined_user_words(e, removed)) e.dictionary.m_dictionary->remove_user_entry(key, removed);

  clear_user_derived_caches(e);
  if (!e.composition.m_composition_text.empty()) {
    refresh_candidates(e);
    if (keep_top) keep_visible_top_after_removal(e, kept);
  }
  return true;
}

// A refused clear returns before the notification, so the lists and caches still match the
// unchanged store.
bool clear_user_dictionary(TkxEngineState& e) {
  if (!e.dictionary.m_dictionary || !e.dictionary.m_dictionary->clear_user_dictionary()) return false;
  notify_user_dictionary_cleared(e);
  return true;
}

// Both counts are zeroed before anything can fail. entries is set once parsing succeeds, so a file
// with one word that the provider refuses reports 1 read and 0 imported.
bool import_user_words(TkxEngineState& e, const std::u16string& path, std::int32_t& entries, std::int32_t& imported) {
  entries = 0;
  imported = 0;
  if (!e.dictionary.m_dictionary) return false;
  std::u16string text;
  std::vector<TkxUserWordImportEntry> list;
  std::int32_t invalid_lines = 0;
  if (!read_user_words_file_text(path, text) || !parse_user_words(text, list, invalid_lines)) return false;
  entries = static_cast<std::int32_t>(list.size());
  if (!e.dictionary.m_dictionary->import_user_choices(list, imported)) return false;
  // New words outdate derived data just as a clear does, hence the same notification.
  notify_user_dictionary_cleared(e);
  return true;
}

// Reads the store without changing it, so no cache is dropped. The provider is asked before the
// file is written, and a refusal leaves no file behind.
bool export_user_words(TkxEngineState& e, const std::u16string& path, std::int32_t& exported) {
  exported = 0;
  if (!e.dictionary.m_dictionary) return false;
  std::vector<TkxUserWordImportEntry> list;
  if (!e.dictionary.m_dictionary->export_user_choices(list)) return false;
  return export_user_words_text(path, list, exported);
}

bool forget_user_words(TkxEngineState& e, const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) {
  removed = 0;
  if (!e.dictionary.m_dictionary || !e.dictionary.m_dictionary->forget_user_choices(entries, removed)) return false;
  notify_user_dictionary_cleared(e);
  return true;
}

// Emptied first, so without a dictionary the caller gets an empty list and not its own old rows.
bool export_candidate_penalties(TkxEngineState& e, std::vector<TkxCandidatePenaltyEntry>& entries) {
  entries.clear();
  return e.dictionary.m_dictionary && e.dictionary.m_dictionary->export_candidate_penalties(entries);
}

bool remove_candidate_penalties(TkxEngineState& e, const std::vector<TkxCandidatePenaltyEntry>& entries,
                                std::int32_t& removed) {
  removed = 0;
  if (!e.dictionary.m_dictionary || !e.dictionary.m_dictionary->remove_candidate_penalties(entries, removed))
    return false;
  notify_user_dictionary_cleared(e);
  return true;
}

void notify_user_dictionary_cleared(TkxEngineState& e) {
  // Saved before the rebuild, which may reset them; they are put back for quick-input and Wubi
  // pages alone.
  const std::int32_t page_index = e.paging.m_page_index;
  const std::int32_t selected_index = e.paging.m_selected_index;
  const bool navigation_started = e.paging.m_candidate_navigation_started;
  const bool paging_expanded = e.paging.m_candidate_paging_expanded;

  clear_user_derived_caches(e);
  // The list, the forced top, the segment paths and the pending commit path all refer to old
  // entries, so they go together.
  e.candidates.m_candidates.clear();
  e.visible.clear_forced_top();
  e.segment_paths.clear();
  e.pending_commit.clear_path();

  // A pinyin list stays empty until the next page read or key (the page's
  // short-query exact ranking refills it from the store); quick-input and
  // Wubi pages are rebuilt at once.
  if (quick_input_state_active(e.m_quick_input))
    refresh_quick_input_candidates(e);
  else if (e.wubi.m_wubi_page)
    refresh_wubi_candidates(e);
  else
    return;
  // The rebuilt list may be shorter than the old one, so the restored page and selection are
  // clamped last.
  e.paging.m_page_index = page_index;
  e.paging.m_selected_index = selected_index;
  e.paging.m_candidate_navigation_started = navigation_started;
  e.paging.m_candidate_paging_expanded = paging_expanded;
  clamp_page_selection(e);
}

// A change of the user data drops a page still waiting for its models.
bool TkxEngine::remove_user_candidate(const std::u16string& pinyin, const std::u16string& text) {
  forget_deferred_page(*m_state);
  // The kx:: prefix is needed: inside the class the bare name would find the member. With no
  // candidate named, the first visible entry is the one that may stay on top.
  return kx::remove_user_candidate(*m_state, pinyin, text, TkxCandidate{}, false);
}
bool TkxEngine::remove_user_candidate(const std::u16string& pinyin, const std::u16string& text,
                                      const TkxCandidate& preserve_candidate, bool has_preserve_candidate) {
  forget_deferred_page(*m_state);
  return kx::remove_user_candidate(*m_state, pinyin, text, preserve_candidate, has_preserve_candidate);
}
bool TkxEngine::clear_user_dictionary() {
  // The waiting page is dropped even if the provider then refuses the clear.
  forget_deferred_page(*m_state);
  return kx::clear_user_dictionary(*m_state);
}
bool TkxEngine::import_user_words(const std::u16string& path, std::int32_t& entries, std::int32_t& imported) {
  forget_deferred_page(*m_state);
  return kx::import_user_words(*m_state, path, entries, imported);
}
bool TkxEngine::export_user_words(const std::u16string& path, std::int32_t& exported) {
  return kx::export_user_words(*m_state, path, exported);
}
bool TkxEngine::forget_user_words(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) {
  forget_deferred_page(*m_state);
  return kx::forget_user_words(*m_state, entries, removed);
}
bool TkxEngine::export_candidate_penalties(std::vector<TkxCandidatePenaltyEntry>& entries) {
  return kx::export_candidate_penalties(*m_state, entries);
}
bool TkxEngine::remove_candidate_penalties(const std::vector<TkxCandidatePenaltyEntry>& entries,
                                           std::int32_t& removed) {
  forget_deferred_page(*m_state);
  return kx::remove_candidate_penalties(*m_state, entries, removed);
}
void TkxEngine::notify_user_dictionary_cleared() {
  forget_deferred_page(*m_state);
  kx::notify_user_dictionary_cleared(*m_state);
}
// Without a provider there is no data to be locked, so the answer is false.
bool TkxEngine::user_dictionary_was_locked() const {
  const TkxDictionaryProvider* provider = m_state->dictionary.m_dictionary.get();
  return provider != nullptr && provider->user_data_was_locked();
}
// Without a provider nothing waits to be written, which counts as flushed.
bool TkxEngine::flush_deferred_learning(std::int32_t wait_ms) {
  TkxDictionaryProvider* provider = m_state->dictionary.m_dictionary.get();
  return provider == nullptr || provider->flush_deferred_learning(wait_ms);
}

}  // namespace kx
