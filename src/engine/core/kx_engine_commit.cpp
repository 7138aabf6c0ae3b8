// Commit finalisation and learning. commit_text hands the pending commit to
// the host (confirmed text first), feeds the left context and the typed-run
// memory, runs the provider's learning inside one learning batch, updates
// the session memories and the committed-word history, and continues with
// whatever part of the composition the commit left behind.
//
// The text is handed out whatever the learning does: a learning failure is
// rolled back and logged, and the commit goes on without the learning.
#include <exception>

#include "common/kx_log.h"
#include "engine/core/kx_engine_state.h"
#include "common/kx_long_ablation.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "dictionary/kx_typed_memory.h"
#include "platform/kx_os_error.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_commit.h"

#include <optional>
#include "engine/core/kx_engine_one_key_completion.h"
#include "engine/core/kx_engine_output_script.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_selection.h"
#include "engine/core/kx_engine_session_memories.h"

namespace kx {
namespace {

TkxEngineLogSink g_log_sink = nullptr;

bool is_particle_char(const std::u16string& text) {
  return text == u"了" || text == u"地" || text == u"得" || text == u"的" || text == u"着";
}

// At least two segments and at most ten characters in all.
bool path_learnable(TkxEngineState& e, const std::u16string& path) {
  const std::vector<std::u16string> segments = trimmed_path_segments(path);
  if (segments.size() < 2) return false;
  std::int32_t units = 0;
  for (const std::u16string& segment : segments) units += count_text_units(e, segment);
  return units <= 10;
}

bool path_prefixes_learnable(const std::u16string& path) { return trimmed_path_segments(path).size() < 5; }

// Every multi-segment prefix of path under the query the lookup remembered
// for it, prefixed by the confirmed keys and path; the whole commit itself
// is recorded by the caller.
template <class Record>
void for_each_path_prefix(TkxEngineState& e, const std::u16string& prefix_keys, const std::u16string& prefix_path,
                          const std::u16string& path, const std::u16string& key, const std::u16string& full_path,
                          Record record) {
  std::u16string prefix;
  std::size_t count = 0;
  for (const std::u16string& segment : trimmed_path_segments(path)) {
    if (!prefix.empty()) prefix += u'\u0003';
    prefix += segment;
    if (++count < 2) continue;
    const std::u16string query = get_path_query_prefix(e, prefix);
    if (query.empty()) continue;
    const std::u16string k2 = prefix_keys + query;
    const std::u16string p2 = prefix_path.empty() ? prefix : prefix_path + u'\u0003' + prefix;
    if (k2 != key || p2 != full_path) record(k2, p2);
  }
}

void record_path_prefixes(TkxEngineState& e, const std::u16string& prefix_keys, const std::u16string& prefix_path,
                          const std::u16string& path, const std::u16string& key, const std::u16string& full_path) {
  if (!e.dictionary.m_dictionary) return;
  for_each_path_prefix(e, prefix_keys, prefix_path, path, key, full_path,
                       [&](const std::u16string& k, const std::u16string& p) {
                         e.dictionary.m_dictionary->record_query_segment_path(k, p);
                       });
}

void record_session_path_prefixes(TkxEngineState& e, const std::u16string& prefix_keys,
                                  const std::u16string& prefix_path, const std::u16string& path,
                                  const std::u16string& key, const std::u16string& full_path) {
  for_each_path_prefix(
      e, prefix_keys, prefix_path, path, key, full_path,
      [&](const std::u16string& k, const std::u16string& p) { record_session_query_path_choice(e, k, p); });
}

// One literal user word made of literal parts: the joined full pinyin of the
// confirmed segments and the pending text; empty when the commit is no such
// word.
std::u16string resolve_literal_word_pinyin(TkxEngineState& e, bool literal_choice, const std::u16string& text,
                                           const std::u16string& query, const std::u16string& full) {
  if (!e.dictionary.m_dictionary || e.confirmed.m_confirmed_segments.empty() || !literal_choice || text.empty() ||
      query.empty())
    return {};
  bool not_full = !is_full_pinyin_key(e, query);
  std::u16string w;
  for (const TkxConfirmedSegment& segment : e.confirmed.m_confirmed_segments) {
    if (!segment.literal_choice || segment.canonical_pinyin.empty()) return {};
    if (!w.empty()) w += u'\'';
    w += segment.canonical_pinyin;
    not_full = not_full || !is_full_pinyin_key(e, normalize_lookup_key(segment.pinyin));
  }
  if (!not_full) return {};
  std::u16string tail;
  if (!e.dictionary.m_dictionary->resolve_literal_user_word_pinyin(query, text, tail)) return {};
  w += u'\'';
  w += tail;
  const std::int32_t units = count_text_units(e, full);
  if (units < 2 || units > 4 || !is_full_pinyin_key(e, normalize_lookup_key(w))) return {};
  return w;
}

std::u16string exception_note(const char* kind, const char* what) {
  return u"exception " + u16(kind) + u": " + escape_log_text(u16(what));
}

// Everything a learned commit knows once the pending commit is taken.
struct TkxCommitFacts {
  std::u16string text;
  std::u16string path;
  std::u16string remaining;
  std::u16string remaining_input_code;
  bool allow = false;
  bool locked = false;
  bool explicit_choice = false;
  bool short_choice = false;
  bool literal = false;
  bool fuzzy = false;
  std::u16string fuzzy_text;
  std::u16string last_text, last_pinyin, prev_text, prev_pinyin;
  std::u16string full;
  bool single = false;
  bool any_fuzzy = false;
  bool literal_word = false;
  std::u16string query;
  std::u16string left;
  std::u16string joined_keys;
  std::u16string full_key;
  std::vector<std::u16string> segment_list;
  std::u16string all_path;
  std::u16string confirmed_path;
};

// Steps that complete the path, decide what may be learned and describe the
// commit's segments.
void describe_commit(TkxEngineState& e, TkxCommitFacts& f) {
  if (f.allow && !f.text.empty() && !f.query.empty() && count_path_segments(f.path) <= 1) {
    const std::u16string inferred = infer_candidate_segment_path(e, f.text);
    if (!inferred.empty() && (f.path.empty() || count_path_segments(inferred) > 1)) f.path = inferred;
  }

  // A long choice built from real words may be learned although the
  // selection refused it, unless it is a word followed by a particle.
  if (!f.any_fuzzy && !f.allow && !f.locked && count_text_units(e, f.text) >= 4) {
    const std::vector<std::u16string> segments = trimmed_path_segments(f.path);
    bool long_segment = false;
    for (const std::u16string& segment : segments)
      if (count_text_units(e, segment) > 1) long_segment = true;
    if (segments.size() >= 2 && long_segment) {
      TkxCandidate as_candidate;
      as_candidate.text = f.text;
      if (!is_particle_composite(e, f.query, as_candidate)) f.allow = true;
    }
  }

  std::vector<std::u16string> confirmed_list;
  for (const TkxConfirmedSegment& segment : e.confirmed.m_confirmed_segments) {
    f.any_fuzzy = f.any_fuzzy || segment.fuzzy_choice;
    f.joined_keys += normalize_lookup_key(segment.pinyin);
    const std::u16string text = trim(segment.text);
    if (!text.empty()) confirmed_list.push_back(text);
  }
  f.segment_list = confirmed_list;
  if (!f.path.empty()) {
    for (const std::u16string& segment : trimmed_path_segments(f.path)) f.segment_list.push_back(segment);
  } else if (!trim_view(f.text).empty()) {
    f.segment_list.push_back(trim(f.text));
  }
  f.all_path = join_text(f.segment_list, u"\u0003");
  f.confirmed_path = join_text(confirmed_list, u"\u0003");
  f.full_key = f.joined_keys + f.query;
}

// One-key feedback, literal user words and fuzzy choices: learning outside
// the batch.
void learn_choice_kind(TkxEngineState& e, TkxCommitFacts& f) {
  if (f.any_fuzzy)
    e.completion.clear_feedback_origin();
  else
    record_completion_accept_feedback(e, f.full_key, f.full);

  if (e.dictionary.m_dictionary) {
    if (e.confirmed.m_confirmed_segments.empty()) {
      f.literal_word = e.dictionary.m_dictionary->is_literal_user_entry(f.query, f.text);
    } else {
      const std::u16string w = resolve_literal_word_pinyin(e, f.literal, f.text, f.query, f.full);
      if (!w.empty()) {
        f.literal_word = true;
        e.dictionary.m_dictionary->record_literal_user_word(w, f.full);
      }
    }
  }
  if (f.literal_word) f.allow = false;

  if (f.any_fuzzy) {
    f.allow = false;
    f.literal_word = false;
    if (e.dictionary.m_dictionary) {
      for (const TkxConfirmedSegment& segment : e.confirmed.m_confirmed_segments)
        if (segment.fuzzy_choice)
          e.dictionary.m_dictionary->record_fuzzy_choice(normalize_lookup_key(segment.pinyin), segment.text);
      if (f.fuzzy && !f.query.empty() && !f.text.empty())
        e.dictionary.m_dictionary->record_fuzzy_choice(f.query, f.fuzzy_text.empty() ? f.text : f.fuzzy_text);
    }
  }
}

// Whether a committed text may be learned as the choice of a pinyin key: it
// holds a Chinese character and none of the typed (lower-case) letters. The
// typed-letters fallback candidate, alone or after confirmed segments, is
// not a choice of the key; upper-case letters stay (words such as "T恤").
bool is_learnable_choice_text(std::u16string_view text) {
  bool chinese = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'a' && c <= u'z') return false;
    if (is_cjk_char(text.substr(i, 1))) chinese = true;
    if (i + 1 < text.size() && is_cjk_char(text.substr(i, 2))) chinese = true;
  }
  return chinese;
}

void record_choice(TkxEngineState& e, const std::u16string& key, const std::u16string& text, bool short_choice,
                   bool explicit_choice) {
  if (!is_learnable_choice_text(text)) return;
  if (short_choice)
    e.dictionary.m_dictionary->record_selected_short_phrase(key, text);
  else
    e.dictionary.m_dictionary->record_commit(key, text, explicit_choice);
}

// What the user commits for a key is no rejection of it there: the text
// and the segment paths that spell it lose their penalties under the key
// (and the whole under the joined keys), whether or not the commit is
// learned as a choice.
bool commit_took_confirmed_segments(const TkxCommitFacts& f) {
  return !f.full.empty() && !f.full_key.empty() && (f.full_key != f.query || f.full != f.text);
}

void forget_committed_penalties(TkxEngineState& e, const TkxCommitFacts& f) {
  const auto forget = [&](const std::u16string& key, const std::u16string& text) {
    if (key.empty() || trim_view(text).empty()) return;
    forget_session_query_path_penalties(e, key, text);
    if (e.dictionary.m_dictionary) e.dictionary.m_dictionary->clear_committed_penalties(key, text);
  };
  forget(f.query, f.text);
  if (commit_took_confirmed_segments(f)) forget(f.full_key, f.full);
}

// The provider's learning of one commit; the caller holds the batch.
void learn_in_batch(TkxEngineState& e, const TkxCommitFacts& f) {
  record_context_pair(e, f.left, f.full);
  if (!f.allow) return;
  for (std::size_t i = 1; i < f.segment_list.size(); ++i)
    record_context_pair(e, f.segment_list[i - 1], f.segment_list[i]);
  if (!f.query.empty() && !f.text.empty() && !f.single) {
    record_choice(e, f.query, f.text, f.short_choice, f.explicit_choice);
    if (path_learnable(e, f.path)) {
      if (path_prefixes_learnable(f.path)) record_path_prefixes(e, u"", u"", f.path, f.query, f.path);
      e.dictionary.m_dictionary->record_query_segment_path(f.query, f.path);
    }
  }
  // Confirmed segments took part: the whole is learned under the joined keys.
  if (!f.full.empty() && !f.full_key.empty() && (f.full_key != f.query || f.full != f.text)) {
    record_choice(e, f.full_key, f.full, f.short_choice, f.explicit_choice || e.confirmed.m_confirmed_explicit_choice);
    if (path_learnable(e, f.all_path)) {
      if (path_prefixes_learnable(f.all_path))
        record_path_prefixes(e, f.joined_keys, f.confirmed_path, f.path, f.full_key, f.all_path);
      e.dictionary.m_dictionary->record_query_segment_path(f.full_key, f.all_path);
    }
  }
}

void learn_session_memories(TkxEngineState& e, const TkxCommitFacts& f) {
  if (f.literal_word || f.any_fuzzy) return;
  if (!f.text.empty() && !f.single) record_session_text(e, f.text);
  if (!f.full.empty() && f.full != f.text) record_session_text(e, f.full);
  if (!f.allow) return;
  if (!f.query.empty() && !f.text.empty()) {
    record_session_query_choice(e, f.query, f.text);
    record_session_context_query_choice(e, f.left, f.query, f.text);
    if (count_path_segments(f.path) > 1) {
      record_session_path_prefixes(e, u"", u"", f.path, f.query, f.path);
      record_session_query_path_choice(e, f.query, f.path);
    }
  }
  if (!f.full_key.empty() && !f.full.empty() && (f.full_key != f.query || f.full != f.text)) {
    record_session_query_choice(e, f.full_key, f.full);
    record_session_context_query_choice(e, f.left, f.full_key, f.full);
    if (count_path_segments(f.all_path) > 1) {
      record_session_path_prefixes(e, f.joined_keys, f.confirmed_path, f.path, f.full_key, f.all_path);
      record_session_query_path_choice(e, f.full_key, f.all_path);
    }
  }
  // Short single-step commits in a row are also learned joined together.
  if (!f.last_text.empty() && e.confirmed.m_confirmed_text.empty() && f.full == f.text && !f.query.empty() &&
      !f.full.empty()) {
    if (count_text_units(e, f.last_text) + count_text_units(e, f.full) <= 4 &&
        can_join_commit_pair(f.last_text, f.full))
      record_session_query_choice(e, f.last_pinyin + f.query, f.last_text + f.full);
    if (!f.prev_text.empty() &&
        count_text_units(e, f.prev_text) + count_text_units(e, f.last_text) + count_text_units(e, f.full) <= 4 &&
        can_join_commit_pair(f.prev_text + f.last_text, f.full))
      record_session_query_choice(e, f.prev_pinyin + f.last_pinyin + f.query, f.prev_text + f.last_text + f.full);
  }
}

void update_commit_history(TkxEngineState& e, const TkxCommitFacts& f, bool learned) {
  if (learned && !f.literal_word && !f.any_fuzzy && !f.query.empty() && !f.full.empty() &&
      e.confirmed.m_confirmed_text.empty() && f.full == f.text && count_text_units(e, f.full) <= 4 &&
      !is_particle_char(trim(f.full))) {
    e.confirmed.m_prev_committed_text = e.confirmed.m_last_committed_text;
    e.confirmed.m_prev_committed_pinyin = e.confirmed.m_last_committed_pinyin;
    e.confirmed.m_last_committed_text = f.full;
    e.confirmed.m_last_committed_pinyin = f.query;
    return;
  }
  e.confirmed.m_prev_committed_text.clear();
  e.confirmed.m_prev_committed_pinyin.clear();
  e.confirmed.m_last_committed_text.clear();
  e.confirmed.m_last_committed_pinyin.clear();
}

void continue_with_rest(TkxEngineState& e, const std::u16string& remaining,
                        const std::u16string& remaining_input_code) {
  e.confirmed.m_confirmed_text.clear();
  e.confirmed.m_confirmed_explicit_choice = false;
  e.confirmed.m_recent_partial_prefix_text.clear();
  e.left_context.m_segment_left_context.clear();
  e.confirmed.m_confirmed_segments.clear();
  reset(e, false);
  if (remaining.empty()) return;
  e.composition.m_composition_text = remaining;
  e.composition.m_composition_display_text = remaining_input_code.empty() ? remaining : remaining_input_code;
  decode_shuangpin_composition(e);
  e.paging.m_page_index = 0;
  refresh_candidates(e);
}

bool finalize_direct_commit(TkxEngineState& e, std::u16string& out_text) {
  out_text = e.confirmed.m_confirmed_text + e.pending_commit.m_pending_commit_text;
  const std::u16string rest = e.wubi.m_wubi_commit_remaining;
  const bool explicit_entry = e.wubi.m_wubi_commit_explicit;
  append_committed_left_context(e, out_text);
  e.confirmed.m_prev_committed_text.clear();
  e.confirmed.m_prev_committed_pinyin.clear();
  e.confirmed.m_last_committed_text.clear();
  e.confirmed.m_last_committed_pinyin.clear();
  reset(e, false);
  if (!rest.empty()) {
    e.composition.m_composition_text = ascii_lower(rest);
    e.composition.m_composition_display_text = rest;
    e.m_quick_input.explicit_entry = explicit_entry;
    e.paging.m_page_index = 0;
    refresh_candidates(e);
  }
  return true;
}

}  // namespace

void set_engine_log_sink(TkxEngineLogSink sink) { g_log_sink = sink; }

void log_engine_message(TkxLogLevel level, const std::u16string& message) {
  if (g_log_sink) {
    g_log_sink(level, message);
    return;
  }
  try {
    append_log_text(default_log_path(), format_log_line(level, message), 1024);
  } catch (...) {
    // A log that cannot be written must not cost the user the commit.
  }
}

bool can_join_commit_pair(const std::u16string& a, const std::u16string& b) {
  const std::u16string ta = trim(a);
  const std::u16string tb = trim(b);
  const std::u16string joined = ta + tb;
  if (joined.empty()) return false;
  if (kx::count_text_units(joined) >= 2) {
    const std::u16string first = edge_text_element(joined, false);
    const std::u16string last = edge_text_element(joined, true);
    if (is_particle_char(first) || is_particle_char(last) || last == u"再") return false;
  }
  return !is_particle_char(ta) && !is_particle_char(tb) && tb != u"再";
}

void learn_typed_runs(TkxEngineState& e, const std::u16string& text) {
  if (!e.settings.m_config.tab_memory || is_long_ablated(las_tab_memory) || !e.dictionary.m_dictionary ||
      text.empty() || e.settings.m_config.input_mode != im_chinese)
    return;
  const std::u16string ctx =
      last_text_units(!e.left_context.m_external_left_text.empty() ? e.left_context.m_external_left_text
                                                                   : e.left_context.m_session_left_text,
                      40);
  const std::u16string s = ctx + text;
  const std::size_t n = ctx.size();
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_typed_memory_char(s[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < s.size() && is_typed_memory_char(s[i])) ++i;
    // Only runs that reach into the new text are learned; new_from is the
    // 1-based position in the run where the new text begins.
    if (i - 1 < n) continue;
    const std::int64_t new_from =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(n) + 1 - static_cast<std::int64_t>(start));
    e.dictionary.m_dictionary->learn_typed_run(s.substr(start, i - start), static_cast<std::int32_t>(new_from));
  }
}

void append_committed_left_context(TkxEngineState& e, const std::u16string& text) {
  e.left_context.m_session_left_text = normalize_left_context_text(e.left_context.m_session_left_text + text);
  e.left_context.m_left_context = sentence_tail(e.left_context.m_left_context + text, 64);
}

// One commit is one learning batch: its typed runs, its choices and its
// session memories are kept or lost together, and the store's word that
// learning failed or resumed speaks of whole commits (a small part of one that
// fits on a full disk is no resumption while the rest of it is lost).
class TkxCommitLearningBatch {
 public:
  explicit TkxCommitLearningBatch(TkxDictionaryProvider* provider) : m_provider(provider) {
    if (m_provider) m_provider->begin_learning_batch();
  }
  ~TkxCommitLearningBatch() {
    if (m_provider) m_provider->commit_learning_batch();
  }
  TkxCommitLearningBatch(const TkxCommitLearningBatch&) = delete;
  TkxCommitLearningBatch& operator=(const TkxCommitLearningBatch&) = delete;

 private:
  TkxDictionaryProvider* m_provider;
};

bool finalize_pending_commit(TkxEngineState& e, std::u16string& out_text) {
  out_text.clear();
  if (!e.pending_commit.m_has_pending_commit) return false;
  if (e.m_quick_input.pending_commit) return finalize_direct_commit(e, out_text);

  TkxCommitFacts f;
  f.text = e.pending_commit.m_pending_commit_text;
  f.path = e.pending_commit.m_pending_commit_segment_path;
  f.remaining = e.pending_commit.m_pending_commit_remaining;
  f.remaining_input_code = e.pending_commit.m_pending_commit_remaining_input_code;
  f.allow = e.pending_commit.m_pending_commit_allow_learning;
  f.locked = e.pending_commit.m_pending_commit_learning_locked;
  f.explicit_choice = e.pending_commit.m_pending_commit_explicit_choice;
  f.short_choice = e.pending_commit.m_pending_commit_selected_short_phrase;
  f.literal = e.pending_commit.m_pending_commit_literal_choice;
  f.fuzzy = e.pending_commit.m_pending_commit_fuzzy_choice;
  f.fuzzy_text = e.pending_commit.m_pending_commit_fuzzy_text;
  f.last_text = e.confirmed.m_last_committed_text;
  f.last_pinyin = e.confirmed.m_last_committed_pinyin;
  f.prev_text = e.confirmed.m_prev_committed_text;
  f.prev_pinyin = e.confirmed.m_prev_committed_pinyin;
  f.full = e.confirmed.m_confirmed_text + f.text;
  f.single = !e.confirmed.m_confirmed_text.empty() && count_text_units(e, trim(f.text)) == 1;
  f.any_fuzzy = f.fuzzy;
  out_text = f.full;

  // The pending commit is consumed here, before anything can fail, so the
  // text is handed out exactly once.
  f.query = e.pending_commit.m_pending_commit_query_key;
  clear_pending_commit(e);
  f.left = !e.left_context.m_segment_left_context.empty()    ? e.left_context.m_segment_left_context
           : !e.left_context.m_external_left_context.empty() ? e.left_context.m_external_left_context
                                                             : e.left_context.m_left_context;

  bool learned = true;
  std::optional<TkxCommitLearningBatch> commit_batch(std::in_place, e.dictionary.m_dictionary.get());
  try {
    learn_typed_runs(e, out_text);
  } catch (const std::exception& ex) {
    log_engine_message(ll_error,
                       u"typed-run learning failed, " + exception_note(exception_class_name(ex).c_str(), ex.what()));
  } catch (...) {
    log_engine_message(ll_error, u"typed-run learning failed, " + exception_note("unknown", ""));
  }
  append_committed_left_context(e, out_text);

  if (f.query.empty()) f.query = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  if (f.query.empty()) f.query = normalize_lookup_key(e.composition.m_composition_text);

  bool batch_open = false;
  try {
    describe_commit(e, f);
    learn_choice_kind(e, f);
    forget_committed_penalties(e, f);
    if (!f.literal_word && !f.any_fuzzy) {
      if (e.dictionary.m_dictionary) {
        e.dictionary.m_dictionary->begin_learning_batch();
        batch_open = true;
        learn_in_batch(e, f);
        batch_open = false;
        e.dictionary.m_dictionary->commit_learning_batch();
      } else {
        record_context_pair(e, f.left, f.full);
      }
    }
    learn_session_memories(e, f);
    if (!f.full.empty() && !f.literal_word && !f.any_fuzzy) record_output_phrase_context(e, f.full);
    if (f.allow && f.segment_list.size() > 1) record_path_phrase_contexts(e, f.all_path);
  } catch (const std::exception& ex) {
    learned = false;
    if (batch_open) e.dictionary.m_dictionary->rollback_learning_batch();
    log_engine_message(ll_error,
                       u"commit learning rolled back, " + exception_note(exception_class_name(ex).c_str(), ex.what()));
  } catch (...) {
    learned = false;
    if (batch_open) e.dictionary.m_dictionary->rollback_learning_batch();
    log_engine_message(ll_error, u"commit learning rolled back, " + exception_note("unknown", ""));
  }
  commit_batch.reset();

  e.confirmed.m_last_debug_commit_segment_path = f.all_path;
  update_commit_history(e, f, learned);
  continue_with_rest(e, f.remaining, f.remaining_input_code);
  return true;
}

bool commit_text(TkxEngineState& e, std::u16string& out_text) {
  out_text.clear();
  const bool committed = finalize_pending_commit(e, out_text);
  if (e.settings.m_config.traditional_script()) out_text = simplified_to_traditional_text(out_text);
  return committed;
}

bool TkxEngine::commit_text(std::u16string& out_text) { return kx::commit_text(*m_state, out_text); }

void TkxEngine::debug_note_typed_text(const std::u16string& text) {
  learn_typed_runs(*m_state, text);
  append_committed_left_context(*m_state, text);
}

}  // namespace kx
