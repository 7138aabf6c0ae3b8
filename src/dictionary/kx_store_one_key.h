#pragma once
// One-key completion lookups (kx_store_one_key.cpp).
#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

// One-key completion lookups. State the store keeps across calls, held as
// TkxSqliteStore::m_one_key; every cache registers the events that empty it.
struct TkxOneKeyState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<TkxOneKeyCompletionList>> m_one_key_completion_cache{
      m_registries.m_caches, u"m_one_key_completion_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<TkxOneKeyCompletionList>> m_one_key_completion_extra_cache{
      m_registries.m_caches, u"m_one_key_completion_extra_cache", sce_user_derived};
};

}  // namespace kx
