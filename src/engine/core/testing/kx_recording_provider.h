#pragma once
// A dictionary provider for engine tests: answers lookups from tables the
// test fills and records every call that changes or configures it, in order,
// as one text line per call ("record_commit nihao 你好 1"). A test that owns a
// TkxProviderProbe sees whether the provider was freed after the engine took
// ownership of it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "common/testing/kx_candidate_rows.h"
#include "dictionary/kx_dictionary_intf.h"

namespace kx::testing {

// A scripted answer: out holds the rows listed for key (none when it is not
// listed); true when there are any.
template <class TList>
inline bool answer_from(const std::map<std::u16string, TList>& table, const std::u16string& key, TList& out) {
  out.clear();
  auto it = table.find(key);
  if (it != table.end()) out = it->second;
  return !out.empty();
}

// Outlives the provider; set when the provider is destroyed.
struct TkxProviderProbe {
  bool destroyed = false;
};

// Any row: a dictionary weight of -1 means none.
inline TkxCandidate word(const std::u16string& text, std::int32_t score, const std::u16string& comment = u"",
                         std::int32_t dict_weight = -1, TkxCandidateSource source = cs_rule) {
  const TkxCandidate c = with_source(rule_candidate(text, score, comment), source);
  return dict_weight >= 0 ? with_dict_weight(c, dict_weight) : c;
}

class TkxRecordingProvider : public TkxDictionaryProvider {
 public:
  explicit TkxRecordingProvider(TkxProviderProbe* probe = nullptr) : m_probe(probe) {}
  ~TkxRecordingProvider() override {
    if (m_probe) m_probe->destroyed = true;
  }

  // Answers of lookup and lookup_exact_full_pinyin by exact key.
  std::map<std::u16string, TkxCandidateList> m_lookup;
  std::map<std::u16string, TkxCandidateList> m_exact;
  // One line per recorded call, in call order.
  std::vector<std::string> m_calls;
  std::vector<std::u16string> m_exact_queries;
  bool m_debug_mode = false;
  bool m_fuzzy_enabled = false;
  TkxFuzzyPinyinRules m_fuzzy_rules;

  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override {
    return answer_from(m_lookup, pinyin, results);
  }
  bool lookup_exact_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results) override {
    m_exact_queries.push_back(pinyin);
    return answer_from(m_exact, pinyin, results);
  }
  // Makes the exact lookup answer as a real store's does for the words the
  // lookup lists: every complete dictionary-weighted rule word of a key is in
  // that key's exact list (once).
  void answer_listed_words_exactly() {
    for (const auto& [key, list] : m_lookup)
      for (const TkxCandidate& c : list) {
        if (!c.has_dict_weight || !trim_view(c.comment).empty() || c.source != cs_rule) continue;
        TkxCandidateList& exact = m_exact[key];
        bool listed = false;
        for (const TkxCandidate& x : exact) listed = listed || x.text == c.text;
        if (!listed) exact.push_back(c);
      }
  }
  void set_debug_mode(bool enabled) override {
    m_debug_mode = enabled;
    note("set_debug_mode " + std::to_string(enabled));
  }
  void set_fuzzy_pinyin_config(bool enabled, TkxFuzzyPinyinRules rules) override {
    m_fuzzy_enabled = enabled;
    m_fuzzy_rules = rules;
    note("set_fuzzy_pinyin_config " + std::to_string(enabled) + " " + std::to_string(rules.bits));
  }
  void begin_learning_batch() override { note("begin_learning_batch"); }
  void commit_learning_batch() override { note("commit_learning_batch"); }
  void rollback_learning_batch() override { note("rollback_learning_batch"); }
  void record_commit(const std::u16string& pinyin, const std::u16string& text, bool explicit_choice) override {
    note("record_commit " + u8(pinyin) + " " + u8(text) + " " + std::to_string(explicit_choice));
  }
  void record_selected_short_phrase(const std::u16string& pinyin, const std::u16string& text) override {
    note("record_selected_short_phrase " + u8(pinyin) + " " + u8(text));
  }
  void record_fuzzy_choice(const std::u16string& pinyin, const std::u16string& text) override {
    note("record_fuzzy_choice " + u8(pinyin) + " " + u8(text));
  }
  void record_query_segment_path(const std::u16string& query_key, const std::u16string& encoded_path) override {
    note("record_query_segment_path " + u8(query_key) + " " + u8(encoded_path));
  }
  void learn_typed_run(const std::u16string& run, std::int32_t new_from) override {
    note("learn_typed_run " + u8(run) + " " + std::to_string(new_from));
  }

  std::size_t count_calls(const std::string& prefix) const {
    std::size_t n = 0;
    for (const std::string& call : m_calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

 protected:
  void note(std::string line) { m_calls.push_back(std::move(line)); }

 private:
  TkxProviderProbe* m_probe;
};

}  // namespace kx::testing

// The dictionary-word builder, named once for every test file that includes
// it.
namespace kx {
namespace {
using testing::fake_candidate;
}  // namespace
}  // namespace kx
