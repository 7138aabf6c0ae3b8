/*
 * Builds an engine whose dictionary answers are fixed in memory, so that pool runs can be checked
 * against known entries and against the number of scoring questions asked. The fixture's
 * constructor installs the provider, fills its exact lists and performs the lookup; run() then
 * makes a pool run over that prepared engine. The helpers at the end build single records and find
 * them by text. Pair evidence can be added through pool_provider before run() is called.
 */
#pragma once
// Test support for the long complete pool: a scoring-provider engine on the
// six-syllable query wang xiao ming qu shang xue, whose exact lists spell
// 王小明去上学 (and a few neighbours), and record builders.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/solvers/kx_solvers_long_pool_record.h"

namespace kx::testing {

inline TkxCandidate exact_entry(std::u16string text, std::int32_t score) {
  return fake_candidate(std::move(text), score);
}

// The scoring provider with pair evidence by key, counting the transition
// and query-choice questions it is asked.
class TkxLongPoolProvider : public TkxScoringProvider {
 public:
  std::map<std::u16string, TkxPairPathEvidenceList> m_pairs;
  // One counter for two questions: get_lm_transition_bonus and get_query_segment_path_bonus both
  // raise it, so a test sees their sum.
  std::size_t m_transition_calls = 0;
  std::size_t m_choice_calls = 0;
  bool get_exact_pair_path_evidence(const std::u16string& key, TkxPairPathEvidenceList& out) override {
    return answer_from(m_pairs, key, out);
  }
  std::int32_t get_query_choice_bonus(const std::u16string& query, const std::u16string& text) override {
    // Counted first and then passed to the base class, so the scores stay those of
    // TkxScoringProvider.
    ++m_choice_calls;
    return TkxScoringProvider::get_query_choice_bonus(query, text);
  }
  std::int32_t get_lm_transition_bonus(const std::u16string& query_key, const std::u16string& path) override {
    ++m_transition_calls;
    return TkxScoringProvider::get_lm_transition_bonus(query_key, path);
  }
  std::int32_t get_query_segment_path_bonus(const std::u16string& query, const std::u16string& path) override {
    ++m_transition_calls;
    return TkxScoringProvider::get_query_segment_path_bonus(query, path);
  }
};

struct TkxLongPoolFixture : TkxScoringFixture {
  TkxLongPoolFixture() {
    auto owned = std::make_unique<TkxLongPoolProvider>();
    // The raw pointer has to be taken before the move below, after which owned is empty.
    pool_provider = owned.get();
    set_dictionary_provider(e(), std::move(owned));
    // The base fixture's pointer is turned to the new provider too, so that the entries filled in
    // below reach the one the engine now has.
    provider = pool_provider;
    // Drops calls logged while the provider was being installed; the lookup at the end comes after
    // this and is not left out.
    provider->m_calls.clear();
    e().settings.m_config.debug_mode = false;
    for (const char16_t* s : {u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"}) {
      TkxPinyinSyllable syllable;
      syllable.text = s;
      syllables.push_back(syllable);
    }
    provider->m_exact[u"wang"] = {exact_entry(u"王", 900), exact_entry(u"汪", 400)};
    provider->m_exact[u"xiao"] = {exact_entry(u"小", 900), exact_entry(u"晓", 500)};
    provider->m_exact[u"ming"] = {exact_entry(u"明", 900)};
    provider->m_exact[u"qu"] = {exact_entry(u"去", 900), exact_entry(u"曲", 300)};
    provider->m_exact[u"shang"] = {exact_entry(u"上", 900), exact_entry(u"尚", 200)};
    provider->m_exact[u"xue"] = {exact_entry(u"学", 900), exact_entry(u"雪", 600)};
    provider->m_exact[u"wangxiaoming"] = {exact_entry(u"王小明", 700)};
    provider->m_exact[u"shangxue"] = {exact_entry(u"上学", 800)};
    // Runs last, once the exact lists are filled; 6 is the number of syllables pushed above, whose
    // texts joined give the query.
    lookup(query, 6);
  }
  TkxLongCompletePoolRun run() {
    return TkxLongCompletePoolRun(TkxLongSearchServices(TkxPassReach(e())), query, syllables, 6);
  }
  std::u16string query = u"wangxiaomingqushangxue";
  std::vector<TkxPinyinSyllable> syllables;
  TkxLongPoolProvider* pool_provider = nullptr;
};

inline TkxLongCompletePoolRuntimeCandidate pool_record(std::u16string text, TkxLongCompletePoolSource kind,
                                                       std::int32_t seed_rank = 1) {
  TkxLongCompletePoolRuntimeCandidate r;
  r.candidate.text = std::move(text);
  r.source_kind = kind;
  r.seed_rank = seed_rank;
  return r;
}

// The pool's record of a text, or null.
inline const TkxLongCompletePoolRuntimeCandidate* find_record(const TkxLongCompletePool& pool,
                                                              const std::u16string& text) {
  // The index maps a pool key to a position in records; the pointer returned goes into that
  // container and should not be kept while the pool grows.
  auto it = pool.index.find(pool_key(text));
  return it == pool.index.end() ? nullptr : &pool.records[static_cast<std::size_t>(it->second)];
}

}  // namespace kx::testing
