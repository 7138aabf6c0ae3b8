#pragma once
// Long completions, competition evidence and pair audits
// (kx_store_long_completions.cpp).
#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

// Long completions, competition evidence and pair audits. State the store keeps
// across calls, held as TkxSqliteStore::m_long_completions; every cache
// registers the events that empty it.
struct TkxLongCompletionsState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<TkxLongOneKeyCompletionList>> m_long_one_key_completion_cache{
      m_registries.m_caches, u"m_long_one_key_completion_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<TkxOneKeyCompletionCompetitionEvidenceList>> m_one_key_completion_competition_cache{
      m_registries.m_caches, u"m_one_key_completion_competition_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<TkxOneKeyCompletionPairAudit>> m_one_key_completion_pair_audit_cache{
      m_registries.m_caches, u"m_one_key_completion_pair_audit_cache", sce_user_derived};
};

}  // namespace kx
