/*
 * Decides whether rule-made three-character texts ending in 啊 may stay, by scoring them against
 * plain two-character readings. Gates on mode, key and parse come first; then the texts in
 * question are collected, rivals are built from the provider's entries, and both are scored in one
 * batch. The outcome is stored in the last-lookup state under query and left context, so a
 * repeated call with the same pair returns early. Rejection is the default, recorded before
 * scoring and replaced once a full set of scores exists.
 */
#include "engine/page/kx_page_split_particle.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

constexpr std::int32_t kMaxParticleTexts = 8;
constexpr char16_t kComma = u'\uFF0C';

// Uses the dictionary weight where the entry has one and falls back on the score, so both kinds
// can be sorted together.
std::int32_t weight_of(const TkxCandidate& c) { return c.has_dict_weight ? c.dict_weight : c.score; }

std::u16string logp_text(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
  return u16(buffer);
}

std::u16string without_comma(const std::u16string& text) {
  return !text.empty() && text.back() == kComma ? text.substr(0, text.size() - 1) : text;
}

}  // namespace

TkxStringArray best_single_chars_of_syllable(const TkxPageServices& e, const std::u16string& syllable) {
  TkxStringArray out;
  TkxDictionaryProvider* provider = e.provider;
  TkxCandidateList entries;
  if (!provider || syllable.empty() || !provider->lookup_exact_full_pinyin(syllable, entries)) return out;
  std::vector<const TkxCandidate*> singles;
  for (const TkxCandidate& c : entries)
    if (c.is_complete() && count_text_units(trim_view(c.text)) == 1) singles.push_back(&c);
  // Stable, so characters of equal weight keep the provider's order when the list is cut at three.
  std::stable_sort(singles.begin(), singles.end(),
                   [](const TkxCandidate* a, const TkxCandidate* b) { return weight_of(*a) > weight_of(*b); });
  for (std::size_t i = 0; i < singles.size() && i < 3; ++i) out.push_back(trim(singles[i]->text));
  return out;
}

void apply_split_particle_choice(const TkxPageServices& e, const std::u16string& query) {
  const TkxLastLookupState& s = e.last_lookup;
  const TkxEngineConfig& config = e.mode;
  TkxDictionaryProvider* provider = e.provider;
  if (config.pinyin_input_scheme != pis_full_pinyin || config.fuzzy_pinyin_active() || !provider ||
      e.composition.m_composition_text.find(u'\'') != std::u16string::npos || query.empty()) {
    e.clear_split_particle_note();
    return;
  }
  const TkxLeftContextState& lc = e.left_context;
  std::u16string context = !lc.m_segment_left_context.empty()    ? lc.m_segment_left_context
                           : !lc.m_external_left_context.empty() ? lc.m_external_left_context
                                                                 : lc.m_left_context;
  if (context.empty()) context = std::u16string(1, kComma);
  // The \x01 separator keeps query and context apart, so that two different pairs don't join into
  // the same key.
  const std::u16string key = query + u'\x01' + context;
  if (key == s.m_split_particle_key && query == s.m_split_particle_query) return;
  // Noted before the parse checks, so a query that fails them also counts as decided and returns
  // early next time.
  e.begin_split_particle_note(query, key);

  const TkxPinyinParseResult parse = TkxPinyinParser().parse(query);
  if (parse.size() != 2) return;
  const std::u16string s1 = normalize_lookup_key(parse[0].text);
  const std::u16string s2 = normalize_lookup_key(parse[1].text);
  // Accepts hua, since dropping the a leaves hu, itself a syllable; hao fails for its last letter,
  // and a lone a for its length.
  if (!is_pinyin_syllable(s1) || !is_pinyin_syllable(s2) || s2.size() < 2 || s2.back() != u'a' ||
      !is_pinyin_syllable(std::u16string_view(s2).substr(0, s2.size() - 1)))
    return;

  TkxStringArray collected;
  for (const TkxCandidate& c : e.list) {
    if (static_cast<std::int32_t>(collected.size()) >= kMaxParticleTexts) break;
    const std::u16string t = trim(c.text);
    // The unit count is tested before back(), which must not run on an empty text.
    if (!c.is_complete() || c.source != cs_rule || e.count_text_units(t) != 3 || t.back() != u'啊') continue;
    if (std::find(collected.begin(), collected.end(), t) != collected.end()) continue;
    if (provider->is_base_entry(query, t) || provider->is_user_entry(query, t) ||
        provider->get_query_choice_bonus(query, t) > 0)
      continue;
    collected.push_back(t);
  }
  if (collected.empty()) return;
  const bool debug = config.debug_mode;
  const TkxCandidateList& list = e.list;
  // Blank rows are passed over to find the top. Unless that top is one of the collected texts,
  // nothing is rejected, even when such texts stand further down.
  const auto top =
      std::find_if(list.begin(), list.end(), [](const TkxCandidate& c) { return !trim_view(c.text).empty(); });
  if (top == list.end() || !(*top).is_complete() ||
      std::find(collected.begin(), collected.end(), trim(top->text)) == collected.end()) {
    if (debug) e.set_split_particle_debug(u"[sparticle behind=" + u16(std::to_string(collected.size())) + u"]");
    return;
  }

  // Rejects all of them provisionally; a missing model, an exception or an incomplete set of
  // scores leaves this in force.
  e.set_split_particle_rejected(collected);
  // Collected texts come first and in order, so logp[i] belongs to collected[i] and the rivals
  // start at collected.size(). For nihua with 你, 话 and 花 the batch is 你护啊，, 你话， and 你花，. It holds
  // at most 8 + 3 × 3 + 4 = 21 texts.
  std::vector<std::u16string> texts;
  for (const std::u16string& t : collected) texts.push_back(t + kComma);
  for (const std::u16string& c1 : best_single_chars_of_syllable(e, s1))
    for (const std::u16string& c2 : best_single_chars_of_syllable(e, s2)) texts.push_back(c1 + c2 + kComma);
  TkxCandidateList words;
  if (provider->lookup_exact_full_pinyin(query, words)) {
    std::int32_t added = 0;
    for (const TkxCandidate& w : words) {
      if (added >= 4) break;
      const std::u16string t = trim(w.text);
      if (!w.is_complete() || e.count_text_units(t) != 2) continue;
      const std::u16string scored = t + kComma;
      // A word already built from single characters is skipped without using up one of the four
      // places.
      if (std::find(texts.begin(), texts.end(), scored) != texts.end()) continue;
      texts.push_back(scored);
      ++added;
    }
  }

  const std::int32_t n = static_cast<std::int32_t>(texts.size());
  std::vector<float> logp;
  std::int32_t count = 0;
  IkxCharLm* lm = e.models.m_char_lm.get();
  // More texts than collected ones means at least one rival exists, which the choice of best below
  // relies on.
  if (texts.size() > collected.size() && e.models.m_char_lm_short_enabled && lm && lm->char_lm_ready()) {
    try {
      count = lm->score_texts(context, texts, n, 128, logp);
    } catch (...) {
      count = 0;
      logp.clear();
    }
  }
  if (count != n || static_cast<std::int32_t>(logp.size()) != n) {
    if (debug) e.set_split_particle_debug(u"[sparticle unscored drop=" + u16(std::to_string(collected.size())) + u"]");
    return;
  }
  std::size_t best = collected.size();
  for (std::size_t i = best + 1; i < texts.size(); ++i)
    if (logp[i] > logp[best]) best = i;
  e.set_split_particle_rejected({});
  std::u16string kept_note;
  std::int32_t kept = 0;
  for (std::size_t i = 0; i < collected.size(); ++i) {
    // Strictly higher is required: -3 against a best rival of -4 is kept, while -4 against -4 is
    // rejected.
    if (logp[i] > logp[best]) {
      ++kept;
      kept_note += u" " + collected[i] + u"=" + logp_text(logp[i]);
    } else {
      e.add_split_particle_rejected(collected[i]);
    }
  }
  if (debug)
    e.set_split_particle_debug(u"[sparticle best=" + without_comma(texts[best]) + u"=" + logp_text(logp[best]) +
                               u" kept=" + u16(std::to_string(kept)) + u" drop=" +
                               u16(std::to_string(s.m_split_particle_rejected.size())) + kept_note + u"]");
}

}  // namespace kx
