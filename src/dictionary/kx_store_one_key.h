#pragma once
// One-key completion lookups (kx_store_one_key.cpp).
#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

// One-key completion lookups. State the store keeps across calls, held as
// TkxSqliteStore::m_one_key; every cache registers the events that empty it.
struct TkxOneKeyState {
  explicit TkxOneKeyState(TkxStoreRegistries& registries) : m_registries(registries) {}
  TkxOneKeyState(const TkxOneKeyState&) = delete;
  TkxOneKeyState& operator=(const TkxOneKeyState&) = delete;

  TkxStoreRegistries& m_registries;
  TkxStoreCache<TkxStringMap<TkxOneKeyCompletionList>> m_one_key_completion_cache{
      m_registries.m_caches, u"m_one_key_completion_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<TkxOneKeyCompletionList>> m_one_key_completion_extra_cache{
      m_registries.m_caches, u"m_one_key_completion_extra_cache", sce_user_derived};
};

}  // namespace kx
