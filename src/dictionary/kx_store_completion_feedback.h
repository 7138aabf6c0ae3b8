#pragma once
// Short promotion, exact text prefix and completion feedback
// (kx_store_completion_feedback.cpp).
#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"

namespace kx {

struct TkxSqliteStore;

// Short promotions and exact text prefixes. State the store keeps across calls,
// held as TkxSqliteStore::m_completion_feedback; every cache registers the
// events that empty it.
struct TkxCompletionFeedbackState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<std::u16string>> m_short_promotion_cache{m_registries.m_caches, u"m_short_promotion_cache",
                                                                      sce_user_derived};
  TkxStoreCache<TkxStringMap<TkxExactTextPath>> m_exact_text_prefix_cache{
      m_registries.m_caches, u"m_exact_text_prefix_cache", sce_user_derived};
};

}  // namespace kx
