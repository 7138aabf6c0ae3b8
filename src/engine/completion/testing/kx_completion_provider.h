/*
 * Answers the engine's completion lookups from public tables that a test fills, so a result can be
 * traced to the entry that caused it. Lookups read the tables at the time of the call and do not
 * change them; the accept and reject calls append to the feedback log. Limits, left context and
 * other arguments that a table is not keyed by are mostly ignored. A missing entry means no
 * answer, or zero where a score or bonus is asked for, so a test sets up just the entries its case
 * needs.
 */
#pragma once
// A provider for completion tests whose completion answers a test sets
// (dictionary completions, competition rows, audits, long continuations,
// exact paths, words, readings, model scores) and that records every
// feedback call as one line in feedback ("accept nihao nihaoma 你好吗"), and a character
// model whose scores a test sets.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/models/kx_char_lm.h"
#include "engine/models/testing/kx_fake_char_lm.h"

namespace kx::testing {

// Stands between the pieces of a segment path: 你 + kSep + 好 is a path of two pieces, while 你好
// without it is one.
inline constexpr char16_t kSep = u'\u0003';

// The engine owns the provider, but a test keeps a plain pointer to it and may change the tables
// between keys; the next lookup sees the change. That pointer is valid only as long as the engine
// lives.
class TkxCompletionProvider : public TkxRecordingProvider {
 public:
  using Pair = std::pair<std::u16string, std::u16string>;

  std::map<std::u16string, TkxOneKeyCompletionList> completions;
  std::map<std::u16string, TkxOneKeyCompletionList> extras;
  TkxOneKeyCompletionCompetitionEvidenceList competition;
  // Kept apart from the rows: with this left false the lookup still hands out the rows but reports
  // that it has no answer.
  bool competition_answers = false;
  std::map<std::u16string, TkxOneKeyCompletionPairAudit> audits;  // by challenger text
  std::map<std::u16string, std::int32_t> lm_scores;               // continuation score by text
  // Makes the whole score call fail, which differs from a text without a score, since that counts
  // as 0 in a successful call.
  bool lm_fails = false;
  std::map<std::u16string, TkxLongOneKeyCompletionList> long_completions;  // by anchor path
  std::map<std::u16string, TkxExactTextPath> exact_paths;                  // by text
  // The pinyin comes first in these pairs, the reverse of the argument order of add_word.
  std::set<Pair> base_entries;                                             // pinyin, text
  std::map<std::u16string, std::vector<std::u16string>> readings;          // character -> readings
  std::map<std::u16string, TkxOneKeyCompletionList> words;                 // by exact text
  std::set<std::u16string> rereading_texts;
  std::map<std::u16string, std::vector<std::u16string>> next_characters;  // by tail
  std::map<std::u16string, TkxOneKeyCompletionList> word_completions;     // by keys joined with '
  std::map<std::u16string, std::int32_t> choice_bonus;                    // by text
  std::map<std::u16string, std::vector<Pair>> prefix_chars;               // letters -> (character, syllable)
  // One support number serves as both the support and the total of a continuation, so a test
  // cannot make the two differ.
  struct TypedContinuation {
    std::u16string suffix;
    std::int32_t support = 0;
  };
  std::map<std::u16string, TypedContinuation> typed_continuations;  // by the typed run
  std::vector<std::string> feedback;                                // one line per feedback call, in order

  bool lookup_one_key_completions(const std::u16string& prefix, TkxOneKeyCompletionList& out) override {
    return answer_from(completions, prefix, out);
  }
  bool lookup_one_key_completion_extras(const std::u16string& prefix, TkxOneKeyCompletionList& out) override {
    return answer_from(extras, prefix, out);
  }
  bool lookup_one_key_completion_competition(const std::u16string&, const std::u16string&,
                                             TkxOneKeyCompletionCompetitionEvidenceList& out) override {
    out = competition;
    return competition_answers;
  }
  // Only the challenger's text selects the audit; the same entry answers whatever prefix or rival
  // it is compared with.
  bool lookup_one_key_completion_pair_audit(const std::u16string&, const std::u16string&, const std::u16string&,
                                            const std::u16string&, const std::u16string&,
                                            const std::u16string& challenger_text,
                                            TkxOneKeyCompletionPairAudit& audit) override {
    // Reset before the search so that a miss does not leave the caller with the audit of an
    // earlier call.
    audit = {};
    auto it = audits.find(challenger_text);
    if (it == audits.end()) return false;
    audit = it->second;
    return true;
  }
  // Gives one score for each text in the same order, with 0 for unknown ones, so the caller can
  // match them by index. The list is emptied before the failure check, and a failed call therefore
  // returns no scores.
  bool get_char_lm_continuation_scores(const std::u16string&, const StringArray& texts, IntArray& scores) override {
    scores.clear();
    if (lm_fails) return false;
    for (const std::u16string& t : texts) {
      auto it = lm_scores.find(t);
      scores.push_back(it == lm_scores.end() ? 0 : it->second);
    }
    return true;
  }
  // A constant 0 keeps word transitions from shifting any ranking a test sets up.
  std::int32_t get_lm_transition_bonus(const std::u16string&, const std::u16string&) override { return 0; }
  bool lookup_long_one_key_completions(const std::u16string& anchor, TkxLongOneKeyCompletionList& out) override {
    return answer_from(long_completions, anchor, out);
  }
  // The whole text must be a key of the table; no shorter beginning is tried. With an entry for 明天
  // alone, a call for 明天吗 returns false and an empty path.
  bool resolve_exact_text_prefix(const std::u16string& text, std::int32_t, std::int32_t,
                                 TkxExactTextPath& resolved) override {
    resolved = {};
    auto it = exact_paths.find(text);
    if (it == exact_paths.end()) return false;
    resolved = it->second;
    return true;
  }
  bool is_base_entry(const std::u16string& pinyin, const std::u16string& text) override {
    return base_entries.count({pinyin, text}) != 0;
  }
  // The asked pinyin is trimmed and lowered but the stored readings are not, so tests must enter
  // them in plain lower case: " Ming" matches a stored ming, while a stored Ming would match
  // nothing.
  bool single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& unit) override {
    auto it = readings.find(unit);
    if (it == readings.end()) return false;
    for (const std::u16string& r : it->second)
      if (r == ascii_lower(trim_view(pinyin))) return true;
    return false;
  }
  bool lookup_words_starting_with(const std::u16string& prefix, std::int32_t, std::int32_t, std::int32_t,
                                  TkxOneKeyCompletionList& out) override {
    return answer_from(words, prefix, out);
  }
  // The typed syllables are ignored; a text is either in the set or not.
  bool text_rereads_typed_syllables(const std::u16string& text, const StringArray&) override {
    return rereading_texts.count(text) != 0;
  }
  bool lookup_next_characters(const std::u16string& tail, std::int32_t, StringArray& out) override {
    return answer_from(next_characters, tail, out);
  }
  // The keys are joined before the lookup, so the keys ni and hao are found under ni'hao.
  bool lookup_word_completions(const StringArray& keys, std::int32_t, std::int32_t,
                               TkxOneKeyCompletionList& out) override {
    return answer_from(word_completions, join_text(keys, u"'"), out);
  }
  std::int32_t get_query_choice_bonus(const std::u16string&, const std::u16string& text) override {
    auto it = choice_bonus.find(text);
    return it == choice_bonus.end() ? 0 : it->second;
  }
  // Fills two lists that belong together by index, in the order the test entered them. For m with
  // 吗 and 明 entered, a limit of 1 returns just 吗 with ma, and a limit of 0 returns false with both
  // lists empty.
  bool lookup_syllable_prefix_chars(const std::u16string& letters, std::int32_t limit, StringArray& chars,
                                    StringArray& syllables) override {
    chars.clear();
    syllables.clear();
    if (auto it = prefix_chars.find(letters); it != prefix_chars.end())
      for (const Pair& p : it->second) {
        if (static_cast<std::int32_t>(chars.size()) >= limit) break;
        chars.push_back(p.first);
        syllables.push_back(p.second);
      }
    return !chars.empty();
  }
  // As the typed-run memory: a continuation whose first character is not
  // among allowed_first (when given) is not offered.
  bool lookup_typed_continuation(const std::u16string& typed, const std::u16string& allowed_first,
                                 std::u16string& suffix, std::int32_t& anchor_chars, std::int32_t& support,
                                 std::int32_t& total) override {
    // Outputs are cleared first, so each way of returning false leaves an empty suffix and zero
    // counts.
    suffix.clear();
    anchor_chars = support = total = 0;
    auto it = typed_continuations.find(typed);
    if (it == typed_continuations.end() || it->second.suffix.empty()) return false;
    // allowed_first is a set of characters written as one string, not a beginning to match: 吗明
    // lets 明天 through and stops 你们. An empty string means no restriction.
    if (!allowed_first.empty() && allowed_first.find(it->second.suffix.front()) == std::u16string::npos) return false;
    suffix = it->second.suffix;
    support = total = it->second.support;
    // The entire typed run counts as the anchor, measured in UTF-16 units: 你好 gives 2.
    anchor_chars = static_cast<std::int32_t>(typed.size());
    return true;
  }
  // Fields are converted to UTF-8 and joined with single spaces, so an empty field shows up as two
  // spaces in a row. Tests that compare whole lines depend on this exact form and on the order of
  // the calls.
  void record_one_key_completion_accept(const std::u16string& prefix, const std::u16string& pinyin,
                                        const std::u16string& text) override {
    feedback.push_back("accept " + u8(prefix) + " " + u8(pinyin) + " " + u8(text));
  }
  void record_one_key_completion_reject(const std::u16string& prefix, const std::u16string& pinyin,
                                        const std::u16string& text) override {
    feedback.push_back("reject " + u8(prefix) + " " + u8(pinyin) + " " + u8(text));
  }
  // Long completions are logged by anchor and suffix instead of prefix, pinyin and full text, and
  // their own first word keeps them apart from the short ones in the shared log.
  void record_long_one_key_completion_accept(const std::u16string& anchor, const std::u16string& suffix) override {
    feedback.push_back("long_accept " + u8(anchor) + " " + u8(suffix));
  }
  void record_long_one_key_completion_reject(const std::u16string& anchor, const std::u16string& suffix) override {
    feedback.push_back("long_reject " + u8(anchor) + " " + u8(suffix));
  }

  // A word the exact-word lookups know, with its pinyin; also a base entry.
  void add_word(const std::u16string& text, const std::u16string& pinyin) {
    // Replaces the whole list for this text, while the base entries below accumulate. Adding one
    // text with two readings leaves both pairs as base entries but only the later reading here.
    // Character readings and exact paths are not filled and must be set separately.
    words[text] = {completion_item(text, pinyin, 500)};
    base_entries.insert({pinyin, text});
  }
};

}  // namespace kx::testing
