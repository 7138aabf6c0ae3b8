#pragma once
// Phrase-aware simplified-to-traditional conversion over the open-data
// phrase and character tables: at each position the longest phrase key wins,
// else the character's first target, else the character stays.
#include <string>
#include <string_view>
#include <unordered_map>

#include "kx_builder_sources.h"

namespace kx {

class TkxS2tConverter {
 public:
  void load(const TkxCharTargets& phrases, const TkxCharTargets& characters);
  std::u16string convert(std::u16string_view text) const;
  bool empty() const { return m_table.empty(); }

 private:
  std::unordered_map<std::u16string, std::u16string> m_table;
  std::size_t m_max_key = 0;
};

// A character that only traditional text uses: the traditional-to-simplified
// table maps it and none of its targets is the character itself.
bool holds_traditional_only_char(std::u16string_view text, const TkxCharTargets& t2s_characters);

}  // namespace kx
