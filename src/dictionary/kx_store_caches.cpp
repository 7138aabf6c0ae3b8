/*
 * Keeps each cache's callbacks with its event mask and runs the matching clears.
 */
#include "dictionary/kx_store_caches.h"

namespace kx {

void TkxStoreCacheRegistry::add(std::u16string_view name, std::uint32_t events, std::function<void()> clear,
                                std::function<std::size_t()> size, std::function<std::size_t()> bytes) {
  m_entries.push_back(TkxEntry{name, events, std::move(clear), std::move(size), std::move(bytes)});
}

void TkxStoreCacheRegistry::clear_for(TkxStoreCacheEvent event) const {
  // A mask of sce_close alone (4) ignores sce_user_data_change (1), as 4 & 1 is 0.
  for (const TkxEntry& entry : m_entries)
    if ((entry.events & event) != 0) entry.clear();
}

}  // namespace kx
