// Confirmed segments and the pending commit. A whole choice becomes the
// pending commit that commit_text hands out right after the key; a partial
// choice is confirmed instead: its text joins the confirmed text, the
// composition shrinks to the uncovered rest and Backspace can undo it.
#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// Empties the pending fields themselves; the quick-input and Wubi companions
// are left to the caller.
void drop_pending_commit(TkxEngineState& e) {
  // With the flag unset the record is left as it stands. With it set, clear() resets the whole
  // record, which also turns learning back on.
  if (e.pending_commit.m_has_pending_commit) e.pending_commit.clear();
}

// Gives the trimmed text only when it splits into exactly one text unit, and an empty string for
// longer or blank text. Callers can thus test for emptiness instead of measuring the length again.
std::u16string recent_partial_prefix_of(TkxEngineState& e, const std::u16string& text) {
  const std::u16string trimmed = trim(text);
  return split_text_units(e, trimmed).size() == 1 ? trimmed : std::u16string();
}

// Records every multi-segment prefix of a chosen path under the query that
// the lookup remembered for it, unless that query is the head itself.
void record_session_path_prefix_choices(TkxEngineState& e, const std::u16string& path, const std::u16string& head_key) {
  // Rebuilds the path piece by piece. For segments A, B and C it looks up the prefixes A+B and
  // A+B+C, as a single segment is no path. Blank pieces are skipped, so a doubled separator
  // neither counts as a segment nor ends up in the prefix.
  std::u16string prefix;
  std::int32_t segments = 0;
  for (const std::u16string& piece : split_text(path, u'\u0003')) {
    const std::u16string segment = trim(piece);
    if (segment.empty()) continue;
    if (!prefix.empty()) prefix += u'\u0003';
    prefix += segment;
    if (++segments < 2) continue;
    const std::u16string query = get_path_query_prefix(e, prefix);
    // The caller records the full path under head_key itself, so a prefix whose query is head_key
    // is passed over here.
    if (!query.empty() && query != head_key) record_session_query_path_choice(e, query, prefix);
  }
}

// Head followed by tail, with the transposition the split recognised at the
// boundary undone.
std::u16string rejoin_segment_pinyin(const std::u16string& head, const std::u16string& tail, bool boundary_swapped) {
  // With the flag set, the last letter of the head and the first of the tail trade places: head
  // "ni" and tail "hao" give "nhiao". An empty side has no letter to trade, so plain joining is
  // used.
  if (!boundary_swapped || head.empty() || tail.empty()) return head + tail;
  return head.substr(0, head.size() - 1) + tail.front() + head.back() + tail.substr(1);
}

}  // namespace

// Writes each field of the pending record, so nothing of an earlier commit survives and no
// clearing is needed first. It reads the last lookup key and the composition, so call it before
// those are changed.
void set_pending_commit(TkxEngineState& e, const TkxPendingCommitArgs& args) {
  e.pending_commit.m_pending_commit_text = args.text;
  // Overwritten on each call from the current quick-input state. A caller that wants it set
  // regardless has to do so afterwards, as set_direct_commit does.
  e.m_quick_input.pending_commit = quick_input_state_active(e.m_quick_input);
  e.pending_commit.m_pending_commit_remaining = args.remaining;
  e.pending_commit.m_pending_commit_remaining_input_code = args.remaining_input_code;
  // Without raw keys for the rest, the whole display text is stored, not a cut of it: with "NiHao"
  // shown and the rest "ma", the code becomes "NiHao".
  if (args.remaining_input_code.empty() && !args.remaining.empty())
    e.pending_commit.m_pending_commit_remaining_input_code = e.composition.m_composition_display_text;
  e.pending_commit.m_has_pending_commit = true;
  // A commit that leaves part of the composition behind is no whole choice.
  e.pending_commit.m_pending_commit_allow_learning =
      args.allow_learning && !args.fuzzy_choice && normalize_lookup_key(args.remaining).empty();
  e.pending_commit.m_pending_commit_learning_locked = args.learning_locked;
  e.pending_commit.m_pending_commit_explicit_choice = args.explicit_choice;
  e.pending_commit.m_pending_commit_literal_choice = args.literal_choice;
  e.pending_commit.m_pending_commit_fuzzy_choice = args.fuzzy_choice;
  // Depends on the learning flag computed just above, so it has to come after it. A locked commit
  // can still carry allow_learning, yet it does not count as a selected short phrase.
  e.pending_commit.m_pending_commit_selected_short_phrase = args.explicit_choice && args.selected_short_phrase &&
                                                            e.pending_commit.m_pending_commit_allow_learning &&
                                                            !args.learning_locked;
  e.pending_commit.m_pending_commit_fuzzy_text = trim(args.fuzzy_text);
  e.pending_commit.m_pending_commit_segment_path = args.segment_path;
  // The key of the last lookup comes first; the composition text serves only when that key
  // normalizes to nothing, for example because no lookup has run.
  e.pending_commit.m_pending_commit_query_key = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  if (e.pending_commit.m_pending_commit_query_key.empty())
    e.pending_commit.m_pending_commit_query_key = normalize_lookup_key(e.composition.m_composition_text);
}

void set_plain_commit(TkxEngineState& e, const std::u16string& text) {
  TkxPendingCommitArgs args;
  args.text = text;
  args.allow_learning = true;
  set_pending_commit(e, args);
}

void set_locked_commit(TkxEngineState& e, const std::u16string& text) {
  TkxPendingCommitArgs args;
  args.text = text;
  args.learning_locked = true;
  set_pending_commit(e, args);
}

void set_direct_commit(TkxEngineState& e, const std::u16string& text) {
  set_locked_commit(e, text);
  // Has to follow set_locked_commit, which sets this flag from the quick-input state and would
  // otherwise overwrite it.
  e.m_quick_input.pending_commit = true;
}

// The quick-input and Wubi companions are reset even when nothing is pending; only the record
// itself depends on the pending flag.
void clear_pending_commit(TkxEngineState& e) {
  e.m_quick_input.pending_commit = false;
  e.wubi.m_wubi_commit_remaining.clear();
  e.wubi.m_wubi_commit_explicit = false;
  drop_pending_commit(e);
}

// Splits the composition into head and rest, records the choice in the session memories, stores
// the head as a confirmed segment and looks up the rest. The checks that can refuse come before
// the first record or assignment, and a new check belongs there too, or a refused choice would
// leave half its traces behind.
bool learn_candidate_choice(TkxEngineState& e, const std::u16string& text, const std::u16string& remaining,
                            const std::u16string& segment_path, bool explicit_choice,
                            const std::u16string& remaining_input_code, bool literal_choice, bool fuzzy_choice) {
  if (text.empty() || remaining.empty()) return false;
  const bool double_pinyin = shuangpin_active(e);
  std::u16string head, rest;
  bool transposed = false;
  if (!split_committed_composition(e.composition.m_composition_text, e.last_lookup.m_last_lookup_key, remaining, head,
                                   rest, transposed, !double_pinyin))
    return false;

  const std::u16string key = normalize_lookup_key(e.composition.m_composition_text);
  const std::u16string head_key = normalize_lookup_key(head);
  const std::u16string rest_key = normalize_lookup_key(rest);
  const std::u16string disp = e.composition.shown_text();

  std::u16string head_disp, rest_disp;
  // Raw double-pinyin keys do not match the decoded letters one for one, so the display is cut by
  // the length of the raw rest: "nihcuijp" with the rest "uijp" leaves the head "nihc".
  if (double_pinyin) {
    // The raw keys of the rest must be a proper end of what was typed.
    if (remaining_input_code.empty() || remaining_input_code.size() >= disp.size()) return false;
    const std::u16string disp_tail = disp.substr(disp.size() - remaining_input_code.size());
    if (!same_text_ascii_ci(disp_tail, remaining_input_code)) return false;
    rest_disp = remaining_input_code;
    head_disp = disp.substr(0, disp.size() - remaining_input_code.size());
  } else {
    // The swap flag of the display split is dropped; the segment keeps the one from the
    // composition text, and undo applies it to both spellings.
    bool ignored = false;
    if (!split_committed_composition(disp, e.last_lookup.m_last_lookup_key, remaining, head_disp, rest_disp, ignored,
                                     true))
      return false;
  }

  std::u16string path = trim(segment_path);
  if (path.empty() && !text.empty() && !head_key.empty()) path = infer_candidate_segment_path(e, text);

  // The confirmed text of this composition takes precedence, then the external context, then the
  // engine's own. It is read before the new segment is appended, so the choice is recorded against
  // what stood before it, not against its own text.
  const std::u16string& left = !e.left_context.m_segment_left_context.empty() ? e.left_context.m_segment_left_context
                               : !e.left_context.m_external_left_context.empty()
                                   ? e.left_context.m_external_left_context
                                   : e.left_context.m_left_context;
  const std::u16string left_item = left;

  std::u16string canonical;
  bool resolved = false;
  // Tried here only for a key that is not full pinyin. A successful resolution keeps the choice
  // out of the session records below.
  if (literal_choice && !is_full_pinyin_key(e, key) && e.dictionary.m_dictionary)
    resolved = e.dictionary.m_dictionary->resolve_literal_user_word_pinyin(head_key, text, canonical);

  // Runs while the composition and the candidate list still belong to the whole key; both are
  // replaced further down.
  remember_pair_tail_candidates(e, key, text, rest_key);

  // Fuzzy choices and resolved literal ones are still confirmed, but leave no trace in these
  // session memories.
  if (!resolved && !fuzzy_choice) {
    record_session_text(e, text);
    if (!head_key.empty()) {
      record_session_query_choice(e, head_key, text);
      record_session_context_query_choice(e, left_item, head_key, text);
      if (count_path_segments(path) > 1) {
        record_session_path_prefix_choices(e, path, head_key);
        record_session_query_path_choice(e, head_key, path);
      }
    }
  }

  e.confirmed.m_recent_partial_prefix_text = recent_partial_prefix_of(e, text);

  // Covers literal choices for which the first attempt was skipped or gave no reading. The result
  // only fills the segment's canonical pinyin; the session records above are already made.
  if (literal_choice && canonical.empty() && e.dictionary.m_dictionary) {
    std::u16string again;
    e.dictionary.m_dictionary->resolve_literal_user_word_pinyin(head_key, text, again);
    canonical = again;
  }

  TkxConfirmedSegment segment;
  segment.text = text;
  segment.pinyin = head;
  segment.input_code = head_disp;
  segment.canonical_pinyin = canonical;
  segment.explicit_choice = explicit_choice;
  segment.literal_choice = literal_choice;
  segment.fuzzy_choice = fuzzy_choice;
  segment.boundary_swapped = transposed;
  append_confirmed_segment(e, segment);
  // Stays set once any segment was chosen explicitly; unconfirm_last_segment works it out again
  // from the segments that are left.
  e.confirmed.m_confirmed_explicit_choice = e.confirmed.m_confirmed_explicit_choice || explicit_choice;

  // Cleared first so that a key from an earlier choice cannot linger. It is set only when the
  // split reported no swap and yet the rest differs from the one the candidate named.
  e.last_lookup.m_partial_tail_swap_key.clear();
  if (!transposed && rest_key != normalize_lookup_key(remaining)) e.last_lookup.m_partial_tail_swap_key = rest_key;

  // Both spellings have to shrink before refresh_candidates, which otherwise would list candidates
  // for the old key.
  e.composition.m_composition_text = rest;
  e.composition.m_composition_display_text = rest_disp;

  drop_pending_commit(e);
  e.paging.m_page_index = 0;
  refresh_candidates(e);
  // Has to come after the refresh, since it works on the new list.
  promote_pair_tail_candidates(e);
  return true;
}

// Starts from the comment, may replace it with a longer rest from the candidate list, then looks
// for the same letters at the end of the shown text. With "NiHaoShiJie" shown, the comment
// "shi'jie" normalizes to "shijie" and yields "ShiJie". If no cut matches, the result found so far
// is returned.
std::u16string partial_remaining_text(TkxEngineState& e, const std::u16string& text, const std::u16string& comment) {
  std::u16string result = comment;
  std::u16string tail = normalize_lookup_key(comment);
  if (tail.empty()) return comment;

  const std::u16string trimmed_text = trim(text);
  const std::int32_t h = count_text_units(e, trimmed_text);
  const std::u16string key = normalize_lookup_key(e.composition.m_composition_text);
  const bool double_pinyin = shuangpin_active(e);

  // A list entry with the same text may know a longer uncovered rest than
  // the comment the caller holds (another cut of the same key).
  if (!double_pinyin && e.composition.m_composition_display_text.find(u'\'') == std::u16string::npos && !key.empty() &&
      h > 0) {
    // An entry counts only if it is a proper end of the key and both sides have the right number
    // of syllables. For 你好 in "nihaoshijie" with the comment "jie", h is 2 and total is 4;
    // "shijie" leaves "nihao", two syllables on each side, so it replaces "jie".
    const std::int32_t total = count_key_syllables(e, key, false);
    std::u16string best;
    for (const TkxCandidate& c : e.candidates.m_candidates) {
      if (!same_text_ascii_ci(trim_view(c.text), trimmed_text)) continue;
      const std::u16string entry = normalize_lookup_key(trim_view(c.comment));
      if (entry.empty() || entry.size() >= key.size()) continue;
      if (!same_text_ascii_ci(key.substr(key.size() - entry.size()), entry)) continue;
      const std::u16string head = key.substr(0, key.size() - entry.size());
      if (count_key_syllables(e, head, false) != h) continue;
      if (count_key_syllables(e, entry, false) != total - h) continue;
      if (entry.size() > best.size()) best = entry;
    }
    if (!best.empty()) {
      result = best;
      tail = best;
    }
  }

  const std::u16string raw = e.composition.shown_text();
  if (raw.empty()) return result;

  // Typed apostrophes are missing from the normalized tail, so its length cannot locate the cut.
  // The start of syllable h, the first one not covered, is used instead, and the piece is accepted
  // only if it normalizes to the tail.
  if (raw.find(u'\'') != std::u16string::npos && h > 0) {
    const TkxPinyinParseResult parse = TkxPinyinParser().parse(raw);
    if (static_cast<std::int32_t>(parse.size()) > h) {
      const std::u16string piece = raw.substr(static_cast<std::size_t>(parse[static_cast<std::size_t>(h)].start_index));
      if (same_text_ascii_ci(normalize_lookup_key(piece), tail)) result = piece;
    }
  } else if (!double_pinyin && tail.size() < raw.size()) {
    const std::u16string piece = raw.substr(raw.size() - tail.size());
    if (same_text_ascii_ci(normalize_lookup_key(piece), tail)) result = piece;
  }
  return result;
}

void append_confirmed_segment(TkxEngineState& e, const TkxConfirmedSegment& segment) {
  // A segment without pinyin could not be put back into the composition by undo, so it is ignored.
  if (segment.text.empty() || segment.pinyin.empty()) return;
  e.confirmed.m_confirmed_segments.push_back(segment);
  e.confirmed.m_confirmed_text += segment.text;
  e.confirmed.m_recent_partial_prefix_text = recent_partial_prefix_of(e, segment.text);
  update_segment_left_context(e);
}

void update_segment_left_context(TkxEngineState& e) {
  // Has to run after each change to the confirmed text; rebuild_confirmed_text does not do it, so
  // its callers must.
  e.left_context.m_segment_left_context = sentence_tail(e.confirmed.m_confirmed_text, 64);
}

// On false the output segment is untouched. The explicit-choice flag and the composition are left
// to the caller.
bool pop_confirmed_segment(TkxEngineState& e, TkxConfirmedSegment& segment) {
  if (e.confirmed.m_confirmed_segments.empty()) return false;
  segment = e.confirmed.m_confirmed_segments.back();
  e.confirmed.m_confirmed_segments.pop_back();
  rebuild_confirmed_text(e);
  update_segment_left_context(e);
  return true;
}

// Keeps the confirmed text equal to the segments' texts joined in order. The recent prefix goes
// back to the segment that is now last, or to empty when none is left.
void rebuild_confirmed_text(TkxEngineState& e) {
  e.confirmed.m_confirmed_text.clear();
  for (const TkxConfirmedSegment& segment : e.confirmed.m_confirmed_segments)
    e.confirmed.m_confirmed_text += segment.text;
  e.confirmed.m_recent_partial_prefix_text.clear();
  if (!e.confirmed.m_confirmed_segments.empty())
    e.confirmed.m_recent_partial_prefix_text =
        recent_partial_prefix_of(e, e.confirmed.m_confirmed_segments.back().text);
}

bool unconfirm_last_segment(TkxEngineState& e) {
  TkxConfirmedSegment segment;
  if (!pop_confirmed_segment(e, segment)) return false;
  // Both belong to the confirmation being undone and would otherwise affect the list of the
  // restored key.
  e.short_query.clear_pair_tail();
  e.last_lookup.m_partial_tail_swap_key.clear();

  if (shuangpin_active(e)) {
    // The raw keys are the source here: "nihc" goes in front of "uijp", and decoding "nihcuijp"
    // gives the composition text again. The pinyin stands in when the segment has no raw keys.
    const std::u16string& keys = segment.input_code.empty() ? segment.pinyin : segment.input_code;
    e.composition.m_composition_display_text = keys + e.composition.m_composition_display_text;
    decode_shuangpin_composition(e);
  } else {
    // Comes before the display text, because the last case below copies the composition already
    // rejoined.
    e.composition.m_composition_text =
        rejoin_segment_pinyin(segment.pinyin, e.composition.m_composition_text, segment.boundary_swapped);
    if (!segment.input_code.empty())
      e.composition.m_composition_display_text =
          rejoin_segment_pinyin(segment.input_code, e.composition.m_composition_display_text, segment.boundary_swapped);
    else if (!e.composition.m_composition_display_text.empty())
      e.composition.m_composition_display_text =
          rejoin_segment_pinyin(segment.pinyin, e.composition.m_composition_display_text, segment.boundary_swapped);
    else
      e.composition.m_composition_display_text = e.composition.m_composition_text;
  }

  e.confirmed.m_confirmed_explicit_choice = false;
  for (const TkxConfirmedSegment& remaining : e.confirmed.m_confirmed_segments)
    if (remaining.explicit_choice) e.confirmed.m_confirmed_explicit_choice = true;

  // A pending commit made for the shortened composition no longer fits the restored one, so it
  // goes before the refresh.
  clear_pending_commit(e);
  e.paging.m_page_index = 0;
  refresh_candidates(e);
  return true;
}

std::u16string join_key_syllables(std::u16string_view text, bool zero_initial_splits) {
  if (text.empty()) return {};
  // The flag decides whether a syllable may be split before a vowel: "xian" is one syllable
  // without it, so the result is empty, and "xi an" with it.
  const TkxPinyinParseResult parse =
      zero_initial_splits ? parse_with_zero_initial_splits(text) : TkxPinyinParser().parse(text);
  if (parse.size() < 2) return {};
  std::u16string joined;
  for (const TkxPinyinSyllable& syllable : parse) {
    if (!joined.empty()) joined += u' ';
    joined += syllable.text;
  }
  return joined;
}

}  // namespace kx
