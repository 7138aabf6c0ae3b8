#include "engine/chain/kx_chain_path_prior.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

bool is_detachable_tail_particle(const TkxChunkChainSearchContext& sc, const std::u16string& character) {
  return character == u"去" || character == u"的" || character == u"了" || character == u"吧" ||
         character == (chain_traditional(sc) ? u"嗎" : u"吗");
}

std::u16string split_tail_particles_in_path(TkxChunkChainSearchContext& sc, const std::u16string& path) {
  std::u16string result;
  if (trim(path).empty()) return result;
  for (const std::u16string& piece : split_text(path, kx_chain_path_separator)) {
    const std::u16string s = trim(piece);
    if (s.empty()) continue;
    const TkxStringArray units = split_text_units(sc.eng(), s);
    if (!result.empty()) result += kx_chain_path_separator;
    if (units.size() >= 3 && is_detachable_tail_particle(sc, units.back())) {
      for (std::size_t i = 0; i + 1 < units.size(); ++i) result += units[i];
      result += kx_chain_path_separator;
      result += units.back();
    } else {
      result += s;
    }
  }
  return result;
}

std::int32_t complete_chain_path_prior(TkxChunkChainSearchContext& sc, const std::u16string& path) {
  TkxEngineState& e = sc.eng();
  const std::u16string& key = sc.build_context->lookup_key;
  if (!e.dictionary.m_dictionary || key.empty() || path.empty()) return 0;
  const auto bonus_of = [&](const std::u16string& p) {
    return std::int64_t{std::max(0, get_query_segment_path_bonus_cached(e, key, p))} +
           std::max(0, session_query_path_choice_bonus(e, key, p)) + std::max(0, session_ranked_path_bonus(e, p));
  };
  std::int64_t bonus = bonus_of(path);
  const std::u16string split = split_tail_particles_in_path(sc, path);
  if (!split.empty() && !same_text_ascii_ci(split, path)) bonus = std::max(bonus, bonus_of(split));
  const std::int64_t penalty = std::int64_t{std::max(0, get_query_segment_path_penalty_cached(e, key, path))} +
                               std::max(0, session_query_path_penalty(e, key, path));
  return static_cast<std::int32_t>(std::min<std::int64_t>(2 * bonus, 1600) - std::min<std::int64_t>(penalty, 240));
}

}  // namespace kx
