#pragma once
// The recording provider with the further tables and learning calls that
// the key, selection and commit tests need: literal words, entry tests,
// penalties, single-character readings and frequencies, a learning failure
// on demand, and the batch depth. Calls are recorded in the base class's
// line format ("record_commit nihao 你好 1").
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/testing/kx_recording_provider.h"

namespace kx::testing {

class TkxRecordingDictionary final : public TkxRecordingProvider {
 public:
  using Pair = std::pair<std::u16string, std::u16string>;

  std::map<std::u16string, TkxCandidateList> literal_words;
  std::map<std::u16string, TkxCandidateList> key_single_chars;
  std::set<Pair> base_entries;
  std::set<Pair> user_entries;
  std::set<Pair> literal_entries;
  std::map<Pair, std::int32_t> penalties;          // grows with every recorded penalty
  std::map<std::u16string, StringArray> readings;  // character -> its readings
  std::map<std::u16string, std::int32_t> frequencies;
  bool fail_record_commit = false;  // record_commit throws while set

  std::int32_t batch_depth = 0;
  std::int32_t batches_committed = 0;
  std::int32_t batches_rolled_back = 0;

  bool lookup_literal_user_words(const std::u16string& query, TkxCandidateList& results) override {
    return answer_from(literal_words, query, results);
  }
  bool lookup_key_single_chars(const std::u16string& pinyin, TkxCandidateList& results) override {
    return answer_from(key_single_chars, pinyin, results);
  }
  bool is_base_entry(const std::u16string& pinyin, const std::u16string& text) override {
    return base_entries.count({pinyin, text}) != 0;
  }
  bool is_user_entry(const std::u16string& pinyin, const std::u16string& text) override {
    return user_entries.count({pinyin, text}) != 0;
  }
  bool is_literal_user_entry(const std::u16string& query, const std::u16string& text) override {
    return literal_entries.count({query, text}) != 0;
  }
  std::int32_t get_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) override {
    const auto it = penalties.find({pinyin, text});
    return it == penalties.end() ? 0 : it->second;
  }
  bool single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit) override {
    const auto it = readings.find(trim(text_unit));
    if (it == readings.end()) return false;
    for (const std::u16string& r : it->second)
      if (r == ascii_lower(trim_view(pinyin))) return true;
    return false;
  }
  StringArray get_single_char_readings(const std::u16string& text_unit) override {
    const auto it = readings.find(text_unit);
    return it == readings.end() ? StringArray{} : it->second;
  }
  std::int32_t get_word_frequency_score(const std::u16string& text) override {
    const auto it = frequencies.find(text);
    return it == frequencies.end() ? 0 : it->second;
  }

  // Batches nest by depth; only the outermost begin and commit are recorded.
  void begin_learning_batch() override {
    if (batch_depth++ == 0) TkxRecordingProvider::begin_learning_batch();
  }
  void commit_learning_batch() override {
    if (batch_depth > 0 && --batch_depth == 0) {
      TkxRecordingProvider::commit_learning_batch();
      ++batches_committed;
    }
  }
  void rollback_learning_batch() override {
    batch_depth = 0;
    TkxRecordingProvider::rollback_learning_batch();
    ++batches_rolled_back;
  }
  void record_commit(const std::u16string& pinyin, const std::u16string& text, bool explicit_choice) override {
    if (fail_record_commit) throw std::runtime_error("disk full");
    TkxRecordingProvider::record_commit(pinyin, text, explicit_choice);
  }
  void record_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) override {
    note("record_candidate_penalty " + u8(pinyin) + " " + u8(text));
    ++penalties[{pinyin, text}];
  }
  // Noted only when a penalty of the pair was there to clear.
  void clear_committed_penalties(const std::u16string& pinyin, const std::u16string& text) override {
    if (penalties.erase({pinyin, trim(text)}) != 0)
      note("clear_committed_penalties " + u8(pinyin) + " " + u8(trim(text)));
  }
  void record_query_segment_path_penalty(const std::u16string& query_key, const std::u16string& path) override {
    note("record_query_segment_path_penalty " + u8(query_key) + " " + u8(path));
  }
  bool record_literal_user_word(const std::u16string& full_pinyin, const std::u16string& text) override {
    note("record_literal_user_word " + u8(full_pinyin) + " " + u8(text));
    return true;
  }

  // Makes the store answer as a real one does for the words its lookup lists:
  // every complete dictionary-weighted word of a key is in that key's exact
  // lookup (once) and is a base entry of the key.
  void answer_listed_words_as_base_entries() {
    answer_listed_words_exactly();
    for (const auto& [key, list] : m_lookup)
      for (const TkxCandidate& c : list)
        if (c.has_dict_weight && trim_view(c.comment).empty() && c.source == cs_rule)
          base_entries.insert({key, c.text});
  }

  // The recorded calls that start with prefix, in order.
  std::vector<std::string> calls_starting_with(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : m_calls)
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
  }
};

}  // namespace kx::testing
