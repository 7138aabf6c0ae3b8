// Wubi mixed input. The table is taken from the process-wide registry on
// first need and never freed here. Every refresh recomputes the Wubi fields
// before the lookup: a code that cannot be pinyin gets the Wubi page, a
// pinyin-like code only lends its words to the pinyin page.
#include <algorithm>

#include "common/kx_config.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_deferred_page.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_wubi.h"
#include "input/kx_wubi_input.h"

namespace kx {
namespace {

// Caps how many leading rows are sent to the character model when a page is reordered.
constexpr std::size_t kContextOrderWindow = 10;
constexpr std::int32_t kCharLmNodeBudget = 512;
// Least gain over the first row, after the position penalty, that lets a row move. With -5.0 in
// first place, a second row at -3.25 gives -4.25, a gain of exactly 0.75, and moves; at -3.26 it
// stays.
constexpr float kContextOrderMargin = 0.75f;
// Applied after sorting by score, so the rows cut off are the lowest-scored ones.
constexpr std::size_t kCompletionRowLimit = 32;
// Scales a table score to the size of a log-probability: a score of 50 adds 0.25, enough to settle
// close calls but not to outweigh the model.
constexpr double kCompletionScoreWeight = 0.005;

// A missing table gives the same answer as a code without rows, so callers need no null check. The
// result is a copy, and pointers into it last only as long as the caller keeps the vector.
std::vector<TkxWubiEntry> wubi_rows(TkxEngineState& e, const std::u16string& code) {
  const TkxWubiTable* table = get_wubi_table(e);
  return table == nullptr ? std::vector<TkxWubiEntry>() : table->lookup(code);
}

// Separates the words that may head a pinyin page (additions) from those that go after its first
// row (followers).
bool is_primary_kind(TkxWubiEntryKind kind) { return kind == wek_common_char || kind == wek_word; }

// Empty text is refused here; commit_wubi_groups, which accepts an empty composition, tests for
// that first.
bool is_lower_letters(const std::u16string& text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c < u'a' || c > u'z') return false;
  return true;
}

// Compares the text alone, so an extension row whose text is already listed as an exact row counts
// as a duplicate.
bool contains_text(const TkxCandidateList& list, const std::u16string& text) {
  for (const TkxCandidate& c : list)
    if (c.text == text) return true;
  return false;
}

TkxCandidate wubi_candidate(const std::u16string& text, const std::u16string& comment) {
  TkxCandidate c;
  c.text = text;
  c.comment = comment;
  c.source = cs_wubi;
  return c;
}

// The one row of a four-letter code that commits by itself, or nullptr.
const TkxWubiEntry* unique_word_row(const std::vector<TkxWubiEntry>& rows) {
  // Counts raw rows, not distinct texts: a code that lists one text twice is not unique. The
  // result points into rows, which must outlive it.
  if (rows.size() != 1 || rows.front().kind == wek_lexicon_word) return nullptr;
  return &rows.front();
}

// Commits text the way every Wubi commit does: no learning, locked, and the
// letters typed past the groups (case kept) left for the next composition.
void set_wubi_commit(TkxEngineState& e, const std::u16string& text, const std::u16string& remaining,
                     bool remaining_explicit) {
  set_direct_commit(e, text);
  e.m_quick_input.pending_commit = true;
  // The carry is kept in the state because the composition is still in place here; it is used when
  // the pending commit is taken.
  e.wubi.m_wubi_commit_remaining = remaining;
  e.wubi.m_wubi_commit_explicit = remaining_explicit;
}

// Readiness is left out on purpose: it is asked just before scoring, so answers already cached can
// still be used while the model is not ready.
bool char_lm_usable(const TkxEngineState& e) {
  return e.models.m_char_lm != nullptr && e.models.m_char_lm_short_enabled;
}

}  // namespace

const TkxWubiTable* get_wubi_table(TkxEngineState& e) {
  if (e.wubi.m_wubi_table == nullptr && !e.wubi.m_wubi_table_tried && e.settings.m_config.wubi_mixed) {
    // Set before the load so that a load returning null is not repeated on every key. While the
    // mode is off nothing is marked, and switching it on later still loads the table.
    e.wubi.m_wubi_table_tried = true;
    e.wubi.m_wubi_table = shared_wubi_table(wubi_table_path());
  }
  return e.wubi.m_wubi_table;
}

void TkxEngine::set_wubi_table(const TkxWubiTable* table) {
  forget_deferred_page(*m_state);
  m_state->wubi.m_wubi_table = table;
  // Marking the table as tried makes a null argument stick: get_wubi_table then returns null
  // instead of falling back to the shared table.
  m_state->wubi.m_wubi_table_tried = true;
}

// The table test stands last, so the table is not loaded until all the settings allow Wubi.
bool wubi_available(TkxEngineState& e) {
  const TkxEngineConfig& config = e.settings.m_config;
  return config.wubi_mixed && config.input_mode == im_chinese && config.pinyin_input_scheme == pis_full_pinyin &&
         config.dictionary_variant == dv_simplified && get_wubi_table(e) != nullptr;
}

const std::u16string& get_left_context_text(const TkxEngineState& e) { return nearest_left_context(e.left_context); }

std::u16string TkxEngine::wubi_code_hint(const std::u16string& text) {
  TkxEngineState& e = *m_state;
  if (text.empty() || !wubi_available(e)) return {};
  const TkxWubiTable* table = get_wubi_table(e);
  // Counts text elements, not UTF-16 units, so a character stored as a surrogate pair still takes
  // the single-character path.
  if (split_text_elements(text).size() == 1) {
    const std::u16string full = table->full_code(text);
    const std::u16string shortest = table->shortest_code(text);
    // Both codes are shown only when the short one saves keys: q and trnt give "q trnt", while a
    // character whose shortest code is its full code shows that code once.
    if (!full.empty() && !shortest.empty() && shortest.size() < full.size()) return shortest + u" " + full;
    return full;
  }
  const std::u16string code = table->word_code(text);
  if (code.empty()) return {};
  // The computed word code is confirmed against the table, so no hint is given for a word that
  // typing the code would not list.
  for (const TkxWubiEntry& row : table->lookup(code))
    if (row.text == text) return code;
  return {};
}

std::u16string wubi_code_for_composition(TkxEngineState& e) {
  const std::u16string& display = e.composition.m_composition_display_text;
  // The availability test comes last because it may load the table; text that is no code is turned
  // away before that.
  if (!e.confirmed.m_confirmed_text.empty() || e.m_quick_input.explicit_mode || e.m_quick_input.kind != qik_none ||
      !is_wubi_code(display) || !wubi_available(e))
    return {};
  return display;
}

TkxCandidateList lookup_wubi_candidates(TkxEngineState& e, const std::u16string& code, bool with_extensions) {
  TkxCandidateList list;
  const TkxWubiTable* table = get_wubi_table(e);
  if (table == nullptr) return list;
  // The first row of a text wins and table order is kept: rows 我, 哦, 我 become 我, 哦.
  for (const TkxWubiEntry& row : table->lookup(code))
    if (!contains_text(list, row.text)) list.push_back(wubi_candidate(row.text, u""));
  // Four letters is the full length of a code, so there is nothing to extend.
  if (!with_extensions || code.size() >= 4) return list;
  for (char16_t letter = u'a'; letter <= u'y'; ++letter) {
    const std::vector<TkxWubiEntry> rows = table->lookup(code + letter);
    if (rows.empty()) continue;
    const TkxWubiEntry& first = rows.front();
    // Only the first row of an extension is looked at. If its kind is not accepted, the letter
    // offers nothing, even when later rows would qualify.
    if (first.kind != wek_common_char && first.kind != wek_word && first.kind != wek_char) continue;
    // The letter in the comment marks a row that needs one more key. Ordering and group commits
    // recognise exact rows by their empty comment.
    if (!contains_text(list, first.text)) list.push_back(wubi_candidate(first.text, std::u16string(1, letter)));
  }
  return list;
}

TkxCandidateList split_wubi_candidates(TkxEngineState& e, const std::u16string& code, const TkxCandidateList& list,
                                       bool want_primary) {
  const std::vector<TkxWubiEntry> rows = wubi_rows(e, code);
  TkxCandidateList out;
  for (const TkxCandidate& c : list) {
    bool primary = false;
    for (const TkxWubiEntry& row : rows) {
      // The first row with the text decides, so a text listed as a common character and again as a
      // plain character is primary. A candidate without a row of this code stays non-primary.
      if (row.text != c.text) continue;
      primary = is_primary_kind(row.kind);
      break;
    }
    if (primary == want_primary) out.push_back(c);
  }
  return out;
}

bool order_wubi_candidates_by_context(TkxEngineState& e, const std::u16string& left, TkxCandidateList& list) {
  if (!e.settings.m_config.wubi_context_order || !char_lm_usable(e) || trim_view(left).empty()) return false;
  // Counts the leading exact rows; the first extension row ends the window, so extensions are
  // neither scored nor moved.
  std::size_t n = 0;
  while (n < list.size() && n < kContextOrderWindow && list[n].comment.empty()) ++n;
  if (n < 2) return false;

  std::vector<std::u16string> texts;
  // The key holds the context and the texts in order, split by control characters, so a change in
  // any of them misses the cache. It is never empty, which is why clearing the stored key is
  // enough to drop the old answer.
  std::u16string key = left + u'\u0001';
  for (std::size_t i = 0; i < n; ++i) {
    texts.push_back(list[i].text);
    if (i > 0) key += u'\u0002';
    key += list[i].text;
  }
  // The size test protects the indexed reads below, which run up to n - 1.
  if (key != e.wubi.m_wubi_lm_key || e.wubi.m_wubi_lm_logp.size() < n) {
    if (!e.models.m_char_lm->char_lm_ready()) return false;
    std::vector<float> logp;
    const std::int32_t count =
        e.models.m_char_lm->score_texts(left, texts, static_cast<std::int32_t>(n), kCharLmNodeBudget, logp);
    // A partial answer is dropped without touching the cache, so the next call asks again.
    if (count < static_cast<std::int32_t>(n) || logp.size() < n) return false;
    logp.resize(n);
    e.wubi.m_wubi_lm_key = key;
    e.wubi.m_wubi_lm_logp = logp;
  }
  const std::vector<float>& logp = e.wubi.m_wubi_lm_logp;

  // Each later position pays one unit of log-probability, so the table's
  // order wins unless the model clearly prefers another word.
  std::size_t best = 0;
  float best_value = logp[0];
  for (std::size_t k = 1; k < n; ++k) {
    const float adjusted = logp[k] - static_cast<float>(k);
    if (adjusted > best_value) {
      best = k;
      best_value = adjusted;
    }
  }
  // The gain is measured against the first row, which pays no penalty. Log-probabilities -5.0,
  // -3.5, -1.0 adjust to -5.0, -4.5, -3.0: the third row wins by 2.0 and moves.
  if (best == 0 || best_value - logp[0] < kContextOrderMargin) return false;
  // Copied before the erase, which destroys the element; the other rows keep their relative order.
  const TkxCandidate moved = list[best];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(best));
  list.insert(list.begin(), moved);
  return true;
}

bool refresh_wubi_candidates(TkxEngineState& e) {
  // Cleared first so that every early return below leaves no code or words of the previous
  // composition behind.
  e.wubi.clear_page();
  const std::u16string code = wubi_code_for_composition(e);
  if (code.empty()) return false;
  const bool pinyin_like = looks_like_pinyin(code);
  TkxCandidateList list = lookup_wubi_candidates(e, code, !pinyin_like);
  if (list.empty()) return false;
  order_wubi_candidates_by_context(e, get_left_context_text(e), list);
  // Stored only once there is something to offer. The completion, the unique-code commit and the
  // group commit all read it later.
  e.wubi.m_wubi_code = code;

  // With no row of its own the code's list holds extension words only. They become followers, and
  // false lets the abbreviation lookup run.
  if (!pinyin_like && all_initial_letters(code) && wubi_rows(e, code).empty()) {
    e.wubi.m_wubi_abbreviation = true;
    e.wubi.m_wubi_followers = list;
    return false;
  }
  // The list was ordered before the split, so both parts keep the order the model chose.
  if (pinyin_like) {
    e.wubi.m_wubi_additions = split_wubi_candidates(e, code, list, true);
    e.wubi.m_wubi_followers = split_wubi_candidates(e, code, list, false);
    return false;
  }
  install_wubi_page(e, list);
  return true;
}

void install_wubi_page(TkxEngineState& e, const TkxCandidateList& page) {
  // The page may be one of the lists cleared below.
  TkxCandidateList list = page;
  clear_lookup_state(e);
  // The old one-key proposal belonged to the lookup that this page replaces.
  e.completion.clear();
  e.completion.clear_feedback_origin();
  // m_wubi_code is left as it is: auto_commit_unique_wubi_code needs both the flag and the code.
  e.wubi.m_wubi_page = true;
  e.wubi.m_wubi_additions.clear();
  e.wubi.m_wubi_followers.clear();
  e.wubi.m_wubi_abbreviation = false;
  show_list_from_first_page(e, std::move(list));
}

void merge_wubi_additions_and_followers(TkxEngineState& e, TkxCandidateList& list, std::vector<std::int32_t>& sources) {
  const TkxCandidateList& additions = e.wubi.m_wubi_additions;
  const TkxCandidateList& followers = e.wubi.m_wubi_followers;
  if (additions.empty() && followers.empty()) return;
  // A list that already holds Wubi rows is left alone, so merging twice does not insert the words
  // twice.
  for (const TkxCandidate& c : list)
    if (c.source == cs_wubi) return;

  // Walks backwards so that an erase does not shift rows still to be visited. Rows with a comment
  // stay even when their text matches.
  for (std::size_t i = list.size(); i-- > 0;) {
    if (!trim_view(list[i].comment).empty()) continue;
    if (!contains_text(additions, list[i].text) && !contains_text(followers, list[i].text)) continue;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < sources.size()) sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // Followers go in before the additions, while index 1 still means "after the first remaining
  // row". An empty list gives 0. For rows A, B with addition X and follower Y the result is X, A,
  // Y, B.
  const std::size_t at = std::min<std::size_t>(list.size(), 1);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), followers.begin(), followers.end());
  // sources may be shorter than the list, so its insert position is clamped separately.
  sources.insert(sources.begin() + static_cast<std::ptrdiff_t>(std::min(at, sources.size())), followers.size(), -1);
  list.insert(list.begin(), additions.begin(), additions.end());
  sources.insert(sources.begin(), additions.size(), -1);
}

// Builds the text in two parallel forms: typed in lower case for lookups, shown with the case the
// user typed for the carry. Whole groups are taken off the front until the rest is too short,
// could be pinyin or has no usable row.
bool commit_wubi_groups(TkxEngineState& e, char16_t letter, char16_t display_letter, bool explicit_letter) {
  const std::u16string& display = e.composition.m_composition_display_text;
  if (!e.confirmed.m_confirmed_text.empty() || quick_input_state_active(e.m_quick_input) ||
      e.m_quick_input.explicit_mode || !wubi_available(e) || (!display.empty() && !is_lower_letters(display)))
    return false;
  const std::u16string typed = display + letter;
  if (typed.size() < 5 || classify_pinyin_letters(typed) != 0) return false;

  std::u16string committed;
  std::u16string rest = typed;
  std::u16string shown = display + display_letter;
  while (rest.size() >= 5 && classify_pinyin_letters(rest) == 0) {
    const std::u16string group = rest.substr(0, 4);
    if (!is_wubi_code(group)) break;
    const std::vector<TkxWubiEntry> rows = wubi_rows(e, group);
    // Rows are in table order, so a lexicon word at the head means the code has no better word to
    // commit unasked.
    if (rows.empty() || rows.front().kind == wek_lexicon_word) break;

    bool taken = false;
    // Only the first group can match the page on screen; later groups have not been shown, so they
    // take the best table row.
    if (committed.empty() && group == e.wubi.m_wubi_code) {
      // The user may have moved the selection on the code's own page.
      const TkxCandidateList page = get_candidates(e);
      const std::int32_t selected = e.paging.m_selected_index;
      if (selected >= 0 && static_cast<std::size_t>(selected) < page.size()) {
        const TkxCandidate& c = page[static_cast<std::size_t>(selected)];
        // A selected pinyin row or extension row does not stand for this group, and the lookup
        // below decides instead.
        if (c.source == cs_wubi && c.comment.empty()) {
          committed += c.text;
          taken = true;
        }
      }
    }
    if (!taken) {
      TkxCandidateList list = lookup_wubi_candidates(e, group, false);
      // The text committed so far is added to the context, so a second group is ranked as the
      // continuation of the first.
      order_wubi_candidates_by_context(e, get_left_context_text(e) + committed, list);
      if (looks_like_pinyin(group)) list = split_wubi_candidates(e, group, list, true);
      // Groups committed in earlier rounds are kept; only this one and what follows stay as
      // letters.
      if (list.empty()) break;
      committed += list.front().text;
    }
    // Both forms lose the same four letters and so stay aligned.
    rest.erase(0, 4);
    shown.erase(0, std::min<std::size_t>(4, shown.size()));
  }

  // The loop stops at four letters, so a final complete group is handled here, and only if its
  // code has a single row. The test on shown keeps a group with an upper-case letter as typed
  // text.
  if (!committed.empty() && rest.size() == 4 && is_wubi_code(shown) && classify_pinyin_letters(rest) == 0) {
    const std::vector<TkxWubiEntry> rows = wubi_rows(e, rest);
    if (const TkxWubiEntry* row = unique_word_row(rows)) {
      committed += row->text;
      rest.clear();
      shown.clear();
    }
  }
  if (committed.empty()) return false;
  // The explicit mark survives only when the letter just typed is all that is left: trnt plus U
  // leaves "U", still explicit.
  set_wubi_commit(e, committed, shown, explicit_letter && shown == std::u16string(1, display_letter));
  return true;
}

bool auto_commit_unique_wubi_code(TkxEngineState& e) {
  // Requires the Wubi page, so a pinyin-like four-letter code does not commit by itself even with
  // a single row.
  if (!e.wubi.m_wubi_page || e.wubi.m_wubi_code.size() != 4) return false;
  const std::vector<TkxWubiEntry> rows = wubi_rows(e, e.wubi.m_wubi_code);
  const TkxWubiEntry* row = unique_word_row(rows);
  if (row == nullptr) return false;
  set_wubi_commit(e, row->text, std::u16string(), false);
  return true;
}

bool refresh_wubi_completion(TkxEngineState& e) {
  const TkxWubiTable* table = get_wubi_table(e);
  const std::u16string code = e.wubi.m_wubi_code;
  if (table == nullptr || code.size() < 2 || code.size() > 3) return false;
  const std::u16string& left = get_left_context_text(e);
  // Code and left context both decide the choice, so a change in either one recomputes it.
  const std::u16string key = left + u'\u0001' + code;
  if (key != e.wubi.m_wubi_completion_key) {
    // Texts the exact code already lists need no completion.
    std::vector<std::u16string> exclude;
    for (const TkxWubiEntry& row : table->lookup(code)) exclude.push_back(row.text);
    std::vector<TkxWubiEntry> rows;
    for (const TkxWubiEntry& row : table->lookup_longer(code)) {
      if (row.kind != wek_word && row.kind != wek_lexicon_word) continue;
      if (std::find(exclude.begin(), exclude.end(), row.text) != exclude.end()) continue;
      // The first row met for a text stays, along with its score, whatever a later duplicate
      // scores.
      if (std::any_of(rows.begin(), rows.end(), [&](const TkxWubiEntry& r) { return r.text == row.text; })) continue;
      rows.push_back(row);
    }
    // Stable, so rows with equal scores keep the order the table gave them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TkxWubiEntry& a, const TkxWubiEntry& b) { return a.score > b.score; });
    const std::size_t n = std::min(rows.size(), kCompletionRowLimit);
    if (n == 0) {
      // "No longer word" is remembered too, so the table is not searched again for the same key.
      e.wubi.m_wubi_completion_key = key;
      e.wubi.m_wubi_completion_text.clear();
    } else {
      // Returns before the key is stored, so a later refresh tries again once the model is ready.
      if (!char_lm_usable(e) || !e.models.m_char_lm->char_lm_ready()) return false;
      std::vector<std::u16string> texts;
      for (std::size_t i = 0; i < n; ++i) texts.push_back(rows[i].text);
      std::vector<float> logp;
      const std::int32_t count =
          e.models.m_char_lm->score_texts(left, texts, static_cast<std::int32_t>(n), kCharLmNodeBudget, logp);
      if (count < static_cast<std::int32_t>(n) || logp.size() < n) return false;
      std::size_t best = 0;
      double best_value = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double value = static_cast<double>(logp[i]) + kCompletionScoreWeight * rows[i].score;
        // The test for i == 0 is needed because the sums are normally negative and would not beat
        // the initial 0.0.
        if (i == 0 || value > best_value) {
          best = i;
          best_value = value;
        }
      }
      e.wubi.m_wubi_completion_key = key;
      e.wubi.m_wubi_completion_text = rows[best].text;
    }
  }

  const std::u16string& text = e.wubi.m_wubi_completion_text;
  if (text.empty()) return false;
  // An unchanged proposal is left in place, so its feedback origin is not cleared on every
  // refresh.
  if (e.completion.m_one_key_completion.source != okcs_wubi || e.completion.m_one_key_completion.text != text) {
    e.completion.clear();
    e.completion.clear_feedback_origin();
    e.completion.m_one_key_completion.text = text;
    e.completion.m_one_key_completion.source = okcs_wubi;
    e.completion.m_one_key_completion_query_prefix = code;
  }
  return true;
}

}  // namespace kx
