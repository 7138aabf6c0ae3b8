/*
 * Turns the one-key completion on offer into the pending commit, either whole or cut after the
 * next word. Accepting the whole deals with wubi, address and custom phrase proposals first, which
 * commit without feedback, then records feedback for the remaining sources and commits the trimmed
 * text. Accepting a word first asks choose_one_key_completion_word for a cut and falls back to the
 * whole when there is none. Each successful path reads what it needs from the completion state
 * before clear_one_key_completion resets the proposal.
 */
#include "engine/completion/kx_completion_accept.h"

#include <vector>

#include "common/kx_text.h"
#include "engine/completion/kx_completion_refresh.h"
#include "engine/completion/kx_completion_support.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "input/kx_wubi_input.h"

namespace kx {
namespace {

// Learning is switched off for the commit itself; the acceptance of a completion is counted
// separately, in record_acceptance.
void commit_completion_text(const TkxCompletionParts& e, const std::u16string& text, bool explicit_choice) {
  TkxPendingCommitArgs args;
  args.text = text;
  args.allow_learning = false;
  args.learning_locked = true;
  args.explicit_choice = explicit_choice;
  e.set_pending_commit(args);
}

// Only proposals of these sources may be cut at a word. A proposal of another source goes whole
// even when its path has several segments.
bool word_choice_source(TkxOneKeyCompletionSource s) {
  return s == okcs_long_transition || s == okcs_long_neural || s == okcs_document_copy || s == okcs_typed_memory ||
         s == okcs_syllable_completion;
}

// The word-choice sources plus the exact tail fallback. Accepting one of these drops the feedback
// origin instead of crediting it.
bool origin_clearing_source(TkxOneKeyCompletionSource s) {
  return s == okcs_long_transition || s == okcs_long_neural || s == okcs_document_copy ||
         s == okcs_exact_tail_fallback || s == okcs_typed_memory || s == okcs_syllable_completion;
}

// The source, anchor and suffix come from the stored proposal, while key and text come from the
// shown one. At most one of the three branches records, and the origin prefix is settled after
// them.
void record_acceptance(const TkxCompletionParts& e, const TkxOneKeyCompletion& stored, const std::u16string& key,
                       const std::u16string& text) {
  TkxOneKeyCompletionState& c = e.completion;
  TkxDocumentContextModel* doc = e.left_context.m_document_context_model.get();
  TkxDictionaryProvider* dict = e.dictionary.m_dictionary.get();
  // The anchor and suffix together are the key of document and long feedback, so with either half
  // missing the first two branches are skipped.
  const bool keyed = !stored.anchor_path.empty() && !stored.suffix_text.empty();
  const TkxOneKeyCompletionSource s = stored.source;
  if (s == okcs_document_copy && doc && keyed) {
    doc->record_completion_feedback(stored.anchor_path, stored.suffix_text, true);
    c.clear_feedback_origin();
  } else if (dict && is_long_completion_source(s) && keyed) {
    dict->record_long_one_key_completion_accept(stored.anchor_path, stored.suffix_text);
    c.clear_feedback_origin();
  } else if (dict && !is_long_completion_source(s) && s != okcs_exact_tail_fallback && s != okcs_typed_memory &&
             s != okcs_syllable_completion && !c.m_one_key_completion_query_prefix.empty() && !key.empty()) {
    dict->record_one_key_completion_accept(c.m_one_key_completion_query_prefix, key, text);
  }
  // When the origin is the query prefix itself, the last branch above can already have counted
  // this acceptance, and crediting the origin too would count it twice.
  if (origin_clearing_source(s) ||
      same_text_ascii_ci(c.m_completion_feedback_origin_prefix, c.m_one_key_completion_query_prefix))
    c.clear_feedback_origin();
  else
    e.record_completion_accept_feedback(key, text);
}

}  // namespace

bool accept_shown_completion(const TkxCompletionParts& e) {
  TkxOneKeyCompletionState& c = e.completion;
  // A copy, so source and text stay usable whatever the calls below do to the completion state.
  const TkxOneKeyCompletion stored = c.m_one_key_completion;
  if (stored.source == okcs_wubi && !stored.text.empty()) {
    c.clear_feedback_origin();
    commit_completion_text(e, stored.text, false);
    e.m_quick_input.pending_commit = true;
    // The wubi remainder and its explicit mark are reset with the commit, so values left from
    // earlier input do not carry over.
    e.wubi.m_wubi_commit_remaining.clear();
    e.wubi.m_wubi_commit_explicit = false;
    e.clear_one_key_completion();
    return true;
  }
  if (stored.source == okcs_address && !stored.text.empty()) {
    c.clear_feedback_origin();
    commit_completion_text(e, stored.text, false);
    e.m_quick_input.pending_commit = true;
    e.clear_one_key_completion();
    return true;
  }
  const TkxOneKeyCompletion shown = shown_one_key_completion(e);
  if (shown.source == okcs_custom_phrase && !shown.text.empty()) {
    c.clear_feedback_origin();
    commit_completion_text(e, shown.text, true);
    e.m_quick_input.pending_commit = true;
    e.clear_one_key_completion();
    return true;
  }
  // A proposal of blanks ends here with false, before any feedback or commit, and the proposal is
  // left in place.
  const std::u16string text = trim(shown.text);
  if (text.empty()) return false;
  const std::u16string key = normalize_lookup_key(shown.full_pinyin);
  // Must run before the clear below, because it reads the query prefix and the feedback origin
  // from the completion state.
  record_acceptance(e, stored, key, text);
  commit_completion_text(e, text, true);
  // Written after commit_completion_text so that set_pending_commit cannot overwrite it.
  if (!key.empty()) e.pending_commit.m_pending_commit_query_key = key;
  e.clear_one_key_completion();
  return true;
}

// Counts the typed syllables, finds the first segment end beyond them, then strips the readings of
// the later segments off the end of the key. With women typed and 我们, 今天, 公园 as segments, typed is
// 2, the cut falls at 4, and womenjintiangongyuan less gongyuan leaves womenjintian. Both outputs
// stay empty when it answers false.
bool choose_one_key_completion_word(const TkxCompletionParts& e, std::u16string& word, std::u16string& word_key) {
  word.clear();
  word_key.clear();
  if (!e.dictionary.m_dictionary || !word_choice_source(e.completion.m_one_key_completion.source)) return false;
  const TkxOneKeyCompletion shown = shown_one_key_completion(e);
  if (shown.text.empty() || shown.path_text.empty()) return false;
  std::int32_t typed = 0;
  for (const TkxPinyinSyllable& s : e.split_query_syllables(e.composition.m_composition_text, false)) {
    // Counting stops at the first syllable refused here, so nothing after it counts as typed
    // either.
    if (!is_vowel_syllable(normalize_lookup_key(s.text))) break;
    ++typed;
  }
  std::vector<std::u16string> segments;
  std::u16string joined;
  for (const std::u16string& piece : split_text(shown.path_text, kx_path_separator)) {
    if (piece.empty()) continue;
    segments.push_back(trim(piece));
    joined += segments.back();
  }
  // The segment lengths serve as offsets into the shown text below, which holds only if the
  // segments joined give exactly that text.
  if (joined != shown.text) return false;
  std::size_t b = 0;
  std::size_t used = 0;
  for (const std::u16string& seg : segments) {
    b += seg.size();
    ++used;
    // Compares text units with syllables, taking one UTF-16 unit for one typed syllable.
    if (static_cast<std::int64_t>(b) > typed) break;
  }
  // The loop may run out of segments without passing the typed syllables; b is then zeroed so that
  // the next test refuses. A cut at the very end is refused too, as that would be the whole
  // proposal.
  if (static_cast<std::int64_t>(b) <= typed) b = 0;
  if (b == 0 || b >= shown.text.size()) return false;
  word = shown.text.substr(0, b);
  word_key = normalize_lookup_key(shown.full_pinyin);
  std::size_t accounted = shown.text.size();
  for (std::size_t i = segments.size(); i > used && accounted > b; --i) {
    const std::u16string& s = segments[i - 1];
    accounted -= s.size();
    if (word_key.empty()) continue;
    const auto n = static_cast<std::int32_t>(s.size());
    TkxOneKeyCompletionList words;
    std::u16string py;
    // Equal length bounds and a limit of one ask for the segment itself, and the text is still
    // compared because the lookup matches by beginning.
    if (e.dictionary.m_dictionary->lookup_words_starting_with(s, n, n, 1, words) && !words.empty() &&
        words.front().text == s && !words.front().full_pinyin.empty())
      py = normalize_lookup_key(words.front().full_pinyin);
    // One unknown or unmatched reading voids the whole key, since the remaining end could no
    // longer be placed. The word is still answered, and its commit then gets no key from here.
    if (py.empty() || !ends_with(word_key, py)) {
      word_key.clear();
      continue;
    }
    word_key.resize(word_key.size() - py.size());
  }
  return true;
}

// A word takes only part of the proposal, so no acceptance is recorded for it and the feedback
// origin is dropped.
bool accept_completion_word(const TkxCompletionParts& e) {
  std::u16string word;
  std::u16string word_key;
  if (!choose_one_key_completion_word(e, word, word_key)) return accept_shown_completion(e);
  e.completion.clear_feedback_origin();
  commit_completion_text(e, word, true);
  if (!word_key.empty()) e.pending_commit.m_pending_commit_query_key = word_key;
  e.clear_one_key_completion();
  return true;
}

bool accept_completion_key(const TkxCompletionParts& e, bool next_word) {
  return next_word ? accept_completion_word(e) : accept_shown_completion(e);
}

// Makes the same choice as accept_completion_word, so the announced length matches what would be
// committed, in UTF-16 units.
std::int32_t completion_next_word_length(const TkxCompletionParts& e) {
  std::u16string word;
  std::u16string word_key;
  return choose_one_key_completion_word(e, word, word_key) ? static_cast<std::int32_t>(word.size()) : 0;
}

}  // namespace kx
