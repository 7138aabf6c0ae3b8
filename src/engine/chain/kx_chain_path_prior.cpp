/*
 * Turns stored evidence about a whole path into a small bounded score. complete_chain_path_prior
 * rates the path as given and also with its tail particles split off by
 * split_tail_particles_in_path, and keeps the better bonus.
 */
#include "engine/chain/kx_chain_path_prior.h"

#include <algorithm>
#include <string_view>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_session_bonuses.h"

namespace kx {

// split_tail_particles_in_path tests the same five characters inline, so a change to this set has
// to be made there too.
bool is_detachable_tail_particle(const TkxChunkChainSearchContext& sc, const std::u16string& character) {
  return character == u"去" || character == u"的" || character == u"了" || character == u"吧" ||
         character == (chain_traditional(sc) ? u"嗎" : u"吗");
}

std::u16string split_tail_particles_in_path(TkxChunkChainSearchContext& sc, const std::u16string& path) {
  std::u16string result;
  if (trim_view(path).empty()) return result;
  // Each piece between separators is read trimmed and in place. The
  // particles are single characters of the basic plane, so a piece ends in
  // one exactly when its last unit is one.
  const bool traditional = chain_traditional(sc);
  const std::u16string_view whole(path);
  std::size_t start = 0;
  // With <= a trailing separator yields one last empty piece, which is skipped like other blank
  // ones.
  while (start <= whole.size()) {
    std::size_t end = whole.find(kx_chain_path_separator, start);
    if (end == std::u16string_view::npos) end = whole.size();
    const std::u16string_view s = trim_view(whole.substr(start, end - start));
    start = end + 1;
    if (s.empty()) continue;
    if (!result.empty()) result += kx_chain_path_separator;
    const char16_t last = s.back();
    const bool particle =
        last == u'去' || last == u'的' || last == u'了' || last == u'吧' || last == (traditional ? u'嗎' : u'吗');
    // Three units leave at least two before the particle: 喜欢了 becomes 喜欢 and 了, while 好了 stays
    // whole.
    if (particle && count_text_units(s) >= 3) {
      result += s.substr(0, s.size() - 1);
      result += kx_chain_path_separator;
      result += last;
    } else {
      result += s;
    }
  }
  return result;
}

// The result lies between -240 and 1600. A bonus of 700 counts double as 1400, and 900 is capped
// at 1600. Penalties are read for the unsplit path only.
std::int32_t complete_chain_path_prior(TkxChunkChainSearchContext& sc, const std::u16string& path) {
  const std::u16string& key = sc.build_context->lookup_key;
  if (!sc.provider() || key.empty() || path.empty()) return 0;
  const auto bonus_of = [&](const std::u16string& p) {
    // The 64-bit first term keeps the sum from overflowing, and negative values count as 0.
    return std::int64_t{std::max(0, sc.evidence.query_path_bonus(key, p))} +
           std::max(0, sc.evidence.session_path_choice_bonus(key, p)) +
           std::max(0, sc.evidence.session_ranked_path_bonus(p));
  };
  std::int64_t bonus = bonus_of(path);
  const std::u16string split = split_tail_particles_in_path(sc, path);
  if (!split.empty() && !same_text_ascii_ci(split, path)) bonus = std::max(bonus, bonus_of(split));
  const std::int64_t penalty = std::int64_t{std::max(0, sc.evidence.query_path_penalty(key, path))} +
                               std::max(0, sc.evidence.session_path_penalty(key, path));
  return static_cast<std::int32_t>(std::min<std::int64_t>(2 * bonus, 1600) - std::min<std::int64_t>(penalty, 240));
}

}  // namespace kx
