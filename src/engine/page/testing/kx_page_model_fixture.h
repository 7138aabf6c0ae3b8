#pragma once
// Test support for the model passes over the page: a provider with the
// frequency, mixed-abbreviation, pair-evidence and misreading tables they
// read, a repair model that answers as a test sets and keeps its calls, and
// an engine with a first page whose entries stand in m_candidates.
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/kx_long_ablation.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/page/testing/kx_page_rows.h"
#include "platform/kx_environment.h"

namespace kx::testing {

// The tables are public and read at call time, so a test may fill them after the engine is built.
class TkxPageModelProvider : public TkxScoringProvider {
 public:
  std::map<std::u16string, std::int32_t> m_word_frequency;
  std::map<std::u16string, std::int32_t> m_conversation_frequency;
  std::map<std::u16string, TkxCandidateList> m_mixed_words;
  std::map<std::u16string, TkxPairPathEvidenceList> m_pair_evidence;
  std::set<std::u16string> m_misreading_texts;
  // Keyed by both parts through join_key, so the same text can carry a penalty under one pinyin
  // and none under another.
  std::map<std::u16string, std::int32_t> m_candidate_penalty;  // pinyin|text

  std::int32_t get_word_frequency_score(const std::u16string& text) override { return find(m_word_frequency, text); }
  std::int32_t get_conversation_frequency_score(const std::u16string& text) override {
    return find(m_conversation_frequency, text);
  }
  bool lookup_mixed_abbreviation_words(const std::u16string& pinyin, TkxCandidateList& results) override {
    return answer_from(m_mixed_words, pinyin, results);
  }
  bool get_exact_pair_path_evidence(const std::u16string& key, TkxPairPathEvidenceList& results) override {
    return answer_from(m_pair_evidence, key, results);
  }
  std::int32_t get_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) override {
    return find(m_candidate_penalty, join_key({pinyin, text}));
  }
  // Only the text decides; the typed syllables and their indexes are ignored, so a listed text
  // misreads whatever was typed.
  bool text_misreads_typed_syllables(const std::u16string& text, const StringArray&, const IntArray&) override {
    return m_misreading_texts.count(text) > 0;
  }
  // Every character of text reads the syllable at its place.
  void reads(const std::vector<std::u16string>& syllables, const std::u16string& text) {
    // Pairs by position and stops at the shorter of the two, so surplus syllables or characters
    // get no reading. Each character is one UTF-16 unit: with syllables ni and hao, unit 0 is
    // stored for ni and unit 1 for hao.
    for (std::size_t i = 0; i < syllables.size() && i < text.size(); ++i)
      m_char_readings.insert(join_key({syllables[i], text.substr(i, 1)}));
  }

 private:
  // A missing key scores 0, so a test lists just the entries that should count.
  static std::int32_t find(const std::map<std::u16string, std::int32_t>& table, const std::u16string& key) {
    const auto it = table.find(key);
    return it == table.end() ? 0 : it->second;
  }
};

// The plain repair interface: try_repair answers repaired (with aligned)
// when set, else false.
class TkxFakeRepair : public IkxLongLocalRepair {
 public:
  std::u16string repaired;
  std::u16string aligned;
  bool throws = false;
  std::vector<std::u16string> repair_drafts;

  void set_document_context(const std::u16string&, const std::u16string&) override {}
  bool try_repair(const std::u16string&, const std::u16string& draft_text, const std::u16string&, const std::u16string&,
                  std::u16string& repaired_text, std::u16string& aligned_pinyin, double& minimum_word_ratio) override {
    // Recorded before the throw, so a failing call is still seen by the test.
    repair_drafts.push_back(draft_text);
    if (throws) throw std::runtime_error("repair failed");
    minimum_word_ratio = 1.0;
    // An empty repaired text means no repair: the caller's text and pinyin stay untouched, though
    // the ratio has already been set to 1.0.
    if (repaired.empty()) return false;
    repaired_text = repaired;
    aligned_pinyin = aligned;
    return true;
  }
};

// With the long corrector and the short-phrase corrector as well.
class TkxFakeCorrectingRepair : public TkxFakeRepair, public IkxLongLocalCorrector, public IkxShortPhraseCorrector {
 public:
  // align_long
  std::u16string long_aligned;
  // correct_long
  std::int32_t long_result = 1;
  std::u16string long_corrected;
  float long_gain = 0.0f;
  // Handed back as set, with no check that its size matches the candidates received.
  std::vector<float> candidate_gains;
  std::vector<std::vector<std::u16string>> long_candidates;  // as received
  std::int32_t long_keep = -1;                               // the last call's keep and floor
  float long_floor = 0.0f;
  // correct_short_phrase
  std::int32_t short_result = 0;
  std::u16string short_corrected;
  std::u16string short_aligned;
  float short_gain = 0.0f;
  bool short_throws = false;
  std::vector<std::u16string> short_calls;  // query text | draft | preceding

  std::u16string align_long(const std::u16string&, const std::u16string&) override { return long_aligned; }
  std::int32_t correct_long(const std::u16string&, const std::u16string&, const std::u16string&,
                            const std::vector<std::u16string>& candidates, std::int32_t keep, float floor,
                            std::u16string& corrected_text, std::u16string& aligned_pinyin, float& gain,
                            std::vector<float>& gains) override {
    // Candidate lists pile up over calls, one per call, while keep and floor are overwritten by
    // the latest.
    long_candidates.push_back(candidates);
    long_keep = keep;
    long_floor = floor;
    // The outputs are filled whatever long_result is, so a test can pair any result code with any
    // text. The pinyin is long_aligned, the same field align_long answers with.
    corrected_text = long_corrected;
    aligned_pinyin = long_aligned;
    gain = long_gain;
    gains = candidate_gains;
    return long_result;
  }
  std::int32_t correct_short_phrase(const std::u16string& query_text, const std::u16string& draft_text,
                                    const std::u16string& preceding_text, std::u16string& corrected_text,
                                    std::u16string& aligned_pinyin, float& gain) override {
    // The three parts are joined into one string and kept before a possible throw; on a throw the
    // caller's outputs are not written.
    short_calls.push_back(join_key({query_text, draft_text, preceding_text}));
    if (short_throws) throw std::runtime_error("corrector failed");
    corrected_text = short_corrected;
    aligned_pinyin = short_aligned;
    gain = short_gain;
    return short_result;
  }
};

// Sets the ablation switches for its lifetime.
class TkxAblationScope : public IkxEnvironment {
 public:
  explicit TkxAblationScope(std::string switches) : m_switches(std::move(switches)) {
    // The switches text is already stored by now, and the environment must be installed before the
    // load for the load to see it.
    set_current_environment(this);
    load_long_ablation_switches();
  }
  ~TkxAblationScope() override {
    // Removes this object as the environment before reloading, so the switches do not outlast the
    // scope. It installs none rather than the previous one, so scopes should not be nested.
    set_current_environment(nullptr);
    load_long_ablation_switches();
  }
  std::optional<std::string> get(const std::string& name) const override {
    // While the scope lives, any other variable asked for through it reads as unset.
    if (name == "VIRELUNE_LONG_ABLATE") return m_switches;
    return std::nullopt;
  }

 private:
  std::string m_switches;
};

// Syllables joined by U+0003.
inline std::u16string aligned_of(std::initializer_list<std::u16string> syllables) { return seg_path(syllables); }

struct TkxPageModelFixture : TkxPinnedEngine<TkxPageModelProvider> {
  // Drops the calls logged while the engine was being built, so a test counts from zero.
  TkxPageModelFixture() : TkxPinnedEngine(testing_candidate_pipeline()) { provider->m_calls.clear(); }
  // The composition and the lookup of a key of the given syllables.
  void query(const std::vector<std::u16string>& syllables) {
    std::u16string key;
    for (const std::u16string& s : syllables) {
      TkxPinyinSyllable syllable;
      syllable.text = s;
      syllable.start_index = static_cast<std::int32_t>(key.size());
      syllable.length = static_cast<std::int32_t>(s.size());
      // Syllables are appended without clearing the parse, so call query once per fixture. For ni
      // and hao the starts are 0 and 2, the lengths 2 and 3, and the key is nihao.
      frame.query_parse.push_back(syllable);
      key += s;
    }
    // The composition, the last lookup and the frame all get the same key and syllable count, as
    // if the lookup of that key had just finished.
    e().composition.m_composition_text = key;
    e().last_lookup.m_last_lookup_key = key;
    e().last_lookup.m_last_lookup_syllable_count = static_cast<std::int32_t>(syllables.size());
    // Emptied so that no answer cached earlier hides what the test put in the provider's tables.
    e().lookup_caches.clear();
    frame.query_key = key;
    frame.last_query_key = key;
    frame.syllable_count = static_cast<std::int32_t>(syllables.size());
  }
  // A page entry that stands in m_candidates.
  void add(const TkxCandidate& c, const std::u16string& path = {}) { add_page_row(e(), frame, c, path); }
  // Keeps a shared reference in lm, so the test can still reach the fake after handing it to the
  // engine; lm is null until this is called.
  void attach_lm(const std::shared_ptr<TkxFakeCharLm>& model, bool long_enabled = true, bool short_enabled = true) {
    lm = model;
    set_char_lm(e(), model, long_enabled, short_enabled);
  }
  std::vector<std::u16string> page_texts() const { return candidate_texts(frame.page); }

  std::shared_ptr<TkxFakeCharLm> lm;
  TkxPageFrame frame;
};

}  // namespace kx::testing
