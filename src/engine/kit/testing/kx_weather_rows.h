#pragma once
// The weather sentence of the pass tests, jin tian tian qi zhen de hen hao
// (今天天气真的很好): its four words and its single characters as exact rows
// of the scripted provider.
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx::testing {

inline void load_weather_rows(TkxLookupFixture& f) {
  f.provider->m_exact[u"jintian"] = {fake_candidate(u"今天", 800)};
  f.provider->m_exact[u"tianqi"] = {fake_candidate(u"天气", 900)};
  f.provider->m_exact[u"henhao"] = {fake_candidate(u"很好", 700)};
  f.provider->m_exact[u"zhende"] = {fake_candidate(u"真的", 700)};
  f.provider->m_exact[u"jin"] = {fake_candidate(u"今", 500)};
  f.provider->m_exact[u"tian"] = {fake_candidate(u"天", 600)};
  f.provider->m_exact[u"qi"] = {fake_candidate(u"气", 400)};
  f.provider->m_exact[u"hen"] = {fake_candidate(u"很", 600)};
  f.provider->m_exact[u"hao"] = {fake_candidate(u"好", 600)};
  f.provider->m_exact[u"zhen"] = {fake_candidate(u"真", 500)};
  f.provider->m_exact[u"de"] = {fake_candidate(u"的", 600)};
}

}  // namespace kx::testing
