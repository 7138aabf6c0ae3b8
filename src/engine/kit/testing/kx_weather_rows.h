#pragma once
// The weather sentence of the pass tests, jin tian tian qi zhen de hen hao
// (今天天气真的很好): its four words and its single characters as exact rows
// of the scripted provider.
#include <string>

#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx::testing {

// Keys of the weather sentences: 今天天气很好, 今天天气真的很好 and 天天气真的很好.
inline const std::u16string k_six = u"jintiantianqihenhao";
inline const std::u16string k_eight = u"jintiantianqizhendehenhao";
inline const std::u16string k_seven = u"tiantianqizhendehenhao";

// The rows as a case's provider answers.
inline TkxProviderRows weather_rows() {
  return {.exact = {{u"jintian", {fake_candidate(u"今天", 800)}},
                    {u"tianqi", {fake_candidate(u"天气", 900)}},
                    {u"henhao", {fake_candidate(u"很好", 700)}},
                    {u"zhende", {fake_candidate(u"真的", 700)}},
                    {u"jin", {fake_candidate(u"今", 500)}},
                    {u"tian", {fake_candidate(u"天", 600)}},
                    {u"qi", {fake_candidate(u"气", 400)}},
                    {u"hen", {fake_candidate(u"很", 600)}},
                    {u"hao", {fake_candidate(u"好", 600)}},
                    {u"zhen", {fake_candidate(u"真", 500)}},
                    {u"de", {fake_candidate(u"的", 600)}}}};
}

inline void load_weather_rows(TkxLookupFixture& f) {
  for (const auto& [key, rows] : weather_rows().exact) f.provider->m_exact[key] = rows;
}

}  // namespace kx::testing
