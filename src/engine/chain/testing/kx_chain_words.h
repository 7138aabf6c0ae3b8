#pragma once
// Words of the chain tests' sentence wo men xi huan chi fan (我们喜欢吃饭) and
// 苹果, as exact rows of the chain fixture's provider.
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx::testing {

inline void add_words(TkxChainFixture& f) {
  f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
  f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
  f.provider().m_exact[u"chifan"] = {entry(u"吃饭", 900)};
  f.provider().m_exact[u"pingguo"] = {entry(u"苹果", 900)};
}

}  // namespace kx::testing
