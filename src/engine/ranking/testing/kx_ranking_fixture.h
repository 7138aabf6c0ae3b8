#pragma once
// The fixture of the display-stage tests: an engine with debug_mode pinned by
// the constructor, on a scripted provider (the scoring provider's tables plus
// prefix, fuzzy, pair-evidence, penalty, short-promotion and attested-score
// answers by key), and a stage frame prepared for a composition and a list.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_testing_pipeline.h"

namespace kx::testing {

class TkxDisplayTestProvider final : public TkxScoringProvider {
 public:
  struct TkxShortPromotion {
    std::u16string promoted, candidates;
    std::int32_t lead = 0;
  };
  std::map<std::u16string, TkxCandidateList> m_prefix;            // lookup_full_pinyin_prefix
  std::map<std::u16string, TkxCandidateList> m_fuzzy;             // lookup_fuzzy_full_pinyin
  std::map<std::u16string, TkxPairPathEvidenceList> m_pairs;      // get_exact_pair_path_evidence
  std::map<std::u16string, std::int32_t> m_penalties;             // pinyin|text
  std::map<std::u16string, TkxShortPromotion> m_short_promotion;  // pinyin|baseline
  std::map<std::u16string, std::int32_t> m_attested;              // n-gram -> score (unlisted: -9000)
  std::size_t m_prefix_calls = 0, m_pair_calls = 0;

  bool lookup_full_pinyin_prefix(const std::u16string& key, TkxCandidateList& out) override {
    ++m_prefix_calls;
    return answer_from(m_prefix, key, out);
  }
  bool lookup_fuzzy_full_pinyin(const std::u16string& key, TkxCandidateList& out) override {
    return answer_from(m_fuzzy, key, out);
  }
  bool get_exact_pair_path_evidence(const std::u16string& key, TkxPairPathEvidenceList& out) override {
    ++m_pair_calls;
    return answer_from(m_pairs, key, out);
  }
  std::int32_t get_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) override {
    auto it = m_penalties.find(join_key({pinyin, text}));
    return it == m_penalties.end() ? 0 : it->second;
  }
  bool lookup_short_promotion(const std::u16string& pinyin, const std::u16string& baseline, std::u16string& promoted,
                              std::u16string& candidates, std::int32_t& lead) override {
    auto it = m_short_promotion.find(join_key({pinyin, baseline}));
    if (it == m_short_promotion.end()) return false;
    promoted = it->second.promoted;
    candidates = it->second.candidates;
    lead = it->second.lead;
    return !promoted.empty();
  }
  bool get_char_lm_attested_scores(const StringArray& ngrams, IntArray& scores) override {
    scores.clear();
    for (const std::u16string& g : ngrams) {
      auto it = m_attested.find(g);
      scores.push_back(it == m_attested.end() ? -9000 : it->second);
    }
    return true;
  }
};

struct TkxDisplayFixture : TkxPinnedEngine<TkxDisplayTestProvider> {
  explicit TkxDisplayFixture(bool debug_mode) : TkxPinnedEngine(testing_candidate_pipeline(), debug_mode) {
    provider->m_calls.clear();
  }
  TkxDisplayTestProvider& p() { return *provider; }

  // The typed composition (its display text too) as the last lookup's key,
  // the list the lookup left with its paths, and a frame prepared for them;
  // the lookup caches start empty.
  TkxPageFrame& query(const std::u16string& composition, TkxCandidateList list = {}, TkxStringArray paths = {}) {
    TkxEngineState& s = e();
    s.composition.m_composition_text = composition;
    s.composition.m_composition_display_text = composition;
    s.last_lookup.m_last_lookup_key = composition;
    s.lookup_caches.on_new_lookup();
    s.candidates.m_candidates = std::move(list);
    s.segment_paths.m_candidate_segment_paths = std::move(paths);
    // The count the frame takes from the lookup is this key's, not the last one's.
    s.last_lookup.m_last_lookup_syllable_count = 0;
    frame = TkxPageFrame();
    prepare_display_query(TkxPassReach(s).ranking_services(), frame);
    s.last_lookup.m_last_lookup_syllable_count = frame.syllable_count;
    return frame;
  }
  void base(const std::u16string& key, std::initializer_list<std::u16string> texts) {
    for (const std::u16string& t : texts) provider->m_base_entries.insert(join_key({key, t}));
  }
  void user(const std::u16string& key, std::initializer_list<std::u16string> texts) {
    for (const std::u16string& t : texts) provider->m_user_entries.insert(join_key({key, t}));
  }
  void readings(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) {
    for (const auto& [pinyin, character] : pairs) provider->m_char_readings.insert(join_key({pinyin, character}));
  }
  std::vector<std::u16string> texts() const { return candidate_texts(engine_state(*engine).candidates.m_candidates); }
  const TkxStringArray& paths() { return e().segment_paths.m_candidate_segment_paths; }

  TkxPageFrame frame;
};

}  // namespace kx::testing

// The fixture every display-stage test uses and its list type, named once
// for the test files that include it.
namespace kx {
namespace {
using testing::TkxDisplayFixture;
using Texts = std::vector<std::u16string>;
}  // namespace
}  // namespace kx
