/*
 * Picks which of the first few candidates should lead, from character LM log probabilities and
 * gradient-boosted trees. Each candidate is turned into probe texts, which are scored once without
 * context; a first pass over these may settle the choice. If there is left context and the lead is
 * small, the same probes are scored after that context and a second pass decides with two models.
 * TkxShortRerank holds what both passes share, so its probe values and weights must be filled
 * before a pass runs. A separate rule at the end compares conversation scores, word frequencies
 * and dictionary weights to tell whether the first candidate should stay on top.
 */
#include "engine/models/kx_char_lm_short.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "common/kx_text.h"
#include "engine/models/kx_model_trace.h"
#include "engine/models/kx_short_context_detail_gbdt.h"
#include "engine/models/kx_short_context_gbdt.h"
#include "engine/models/kx_short_with_context_gbdt.h"

namespace kx {

namespace {

// Candidates after the eighth are not looked at and cannot be picked.
constexpr std::size_t kx_short_rerank_candidates = 8;
constexpr double kx_lowest = std::numeric_limits<double>::lowest();

// Integer differences wrap in 32 bits like the engine's Integer arithmetic.
double int32_difference(std::int32_t a, std::int32_t b) {
  // Subtracting as unsigned avoids signed overflow, which is undefined in C++. For example,
  // 2147483647 - (-1) becomes -2147483648.
  return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)));
}

// The values of one rerank call, shared by its two passes.
struct TkxShortRerank {
  TkxShortRerank(const std::vector<TkxCharLmShortCandidate>& list, std::size_t count) : candidates(list), n(count) {}

  // A reference to the caller's list, which must outlive this object.
  const std::vector<TkxCharLmShortCandidate>& candidates;
  std::size_t n = 0;
  std::vector<std::vector<std::u16string>> chars;
  // Several candidates may point at the same text, because equal probes are requested once.
  std::vector<std::array<std::int32_t, 3>> probe;  // list index of each probe
  std::vector<std::array<double, 3>> p;            // probes without context
  std::vector<std::array<double, 3>> l;            // probes in the current pass
  std::vector<double> w;
  std::vector<double> d;
  std::int32_t context_units = 0;
  std::int32_t second = -1;

  // Returns the index of the winner and sets second and margin. It needs n of at least 2 and
  // chars, p, l, w and d filled for n candidates. In the pass without context l equals p, so the
  // features built from their difference are 0.
  std::int32_t score_short_candidates(bool with_context, const TkxGbdtTables& base_model,
                                      const TkxGbdtTables& detail_model, double& margin) {
    // Best value of each probe and of each gain from context, taken over all n candidates before
    // any features are built, since features express a candidate's distance from these maxima.
    double m0 = kx_lowest, m1 = kx_lowest, g0 = kx_lowest, g1 = kx_lowest, g2 = kx_lowest, gt = kx_lowest;
    std::int32_t f_max = 0;
    for (std::size_t i = 0; i < n; ++i) {
      m0 = std::max(m0, l[i][0]);
      m1 = std::max(m1, l[i][1]);
      g0 = std::max(g0, l[i][0] - p[i][0]);
      g1 = std::max(g1, l[i][1] - p[i][1]);
      g2 = std::max(g2, l[i][2] - p[i][2]);
      gt = std::max(gt, (l[i][0] - l[i][1]) - (p[i][0] - p[i][1]));
      f_max = std::max(f_max, candidates[i].word_frequency);
    }
    const std::int32_t c_units = with_context ? context_units : 0;

    std::vector<double> s(n), t(n);
    for (std::size_t i = 0; i < n; ++i) {
      const TkxCharLmShortCandidate& c = candidates[i];
      // At least 1, so that an empty text does not divide by zero below.
      const double u = static_cast<double>(std::max<std::size_t>(chars[i].size(), 1));
      std::size_t shared = 0;
      while (shared < chars[i].size() && shared < chars[0].size() && chars[i][shared] == chars[0][shared]) ++shared;
      // Counts the candidates ahead of this one. Equal values go by list order, so ranks are
      // distinct: values -2, -1, -2 get ranks 1, 0, 2.
      double rank = 0.0, rank_w = 0.0;
      for (std::size_t j = 0; j < n; ++j) {
        if (l[j][0] > l[i][0] || (l[j][0] == l[i][0] && j < i)) rank += 1.0;
        if (w[j] > w[i] || (w[j] == w[i] && j < i)) rank_w += 1.0;
      }
      // Slots 0 to 27 feed the base model in both passes. Slots 28 to 35 are filled and read only
      // with context. The order must match the one the tree tables were built for.
      std::array<double, 36> f{};
      f[0] = l[i][0];
      f[1] = l[i][0] / u;
      f[2] = l[i][0] - m0;
      f[3] = l[i][0] - l[0][0];
      f[4] = rank;
      f[5] = std::log(std::max(c.position, 0) + 1.0);
      f[6] = static_cast<double>(i);
      f[7] = u;
      f[8] = static_cast<double>(n);
      f[9] = w[i];
      f[10] = c.has_dict_weight ? 1.0 : 0.0;
      f[11] = w[i] - w[0];
      f[12] = d[i];
      f[13] = d[i] - d[0];
      f[14] = c.user ? 1.0 : 0.0;
      f[15] = l[i][1];
      f[16] = l[i][2];
      f[17] = l[i][0] - l[i][1];
      f[18] = l[i][1] - m1;
      f[19] = static_cast<double>(std::min(c_units, 32));
      f[20] = static_cast<double>(shared);
      f[21] = rank_w;
      f[22] = p[i][0];
      f[23] = l[i][0] - p[i][0];
      f[24] = l[i][0] - p[i][0] - g0;
      f[25] = static_cast<double>(c.word_frequency);
      f[26] = int32_difference(c.word_frequency, candidates[0].word_frequency);
      f[27] = int32_difference(c.word_frequency, f_max);
      s[i] = score_gbdt_tables(base_model, f.data(), 28);
      trace_labelled_model_call(with_context ? TkxTracedModel::short_with_context : TkxTracedModel::short_context,
                                c.text, static_cast<std::int32_t>(i), f.data(), 28, s[i]);
      if (with_context) {
        f[28] = p[i][1];
        f[29] = p[i][2];
        f[30] = l[i][1] - p[i][1];
        f[31] = l[i][2] - p[i][2];
        // How much more the context helps the rest of the text than its first character. With l of
        // -4 and -3 and p of -9 and -5, this is -1 - (-4) = 3.
        f[32] = (l[i][0] - l[i][1]) - (p[i][0] - p[i][1]);
        f[33] = f[30] - g1;
        f[34] = f[31] - g2;
        f[35] = f[32] - gt;
        t[i] = score_gbdt_tables(detail_model, f.data(), 36);
        trace_labelled_model_call(TkxTracedModel::short_context_detail, c.text, static_cast<std::int32_t>(i), f.data(),
                                  36, t[i]);
      }
    }

    std::int32_t chosen = 0;
    double best = s[0];
    double runner_up = kx_lowest;
    // The strict comparison lets the earlier candidate keep a tie, in which case the margin is 0.
    for (std::size_t i = 1; i < n; ++i) {
      if (s[i] > best) {
        runner_up = best;
        best = s[i];
        chosen = static_cast<std::int32_t>(i);
      } else if (s[i] > runner_up) {
        runner_up = s[i];
      }
    }
    // Taken from the base model alone, before the detail model has any say.
    margin = best - runner_up;

    if (with_context) {
      std::vector<double> combined(n);
      std::size_t k = 0;
      for (std::size_t i = 0; i < n; ++i) {
        combined[i] = (s[i] + t[i]) * 0.5;
        if (combined[i] > combined[k]) k = i;
      }
      // The average of both models overrules the base model only with a clear lead: 0.6 against
      // 0.3 switches, 0.5 against 0.3 does not. After a switch s holds the averages, so the search
      // for second below compares on the same scale.
      if (combined[k] - combined[static_cast<std::size_t>(chosen)] >= 0.25) {
        chosen = static_cast<std::int32_t>(k);
        s = combined;
      }
    }

    // Cleared first, because the earlier pass may have left a value here.
    second = -1;
    const bool any_user = std::any_of(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n),
                                      [](const TkxCharLmShortCandidate& c) { return c.user; });
    if (chosen != 0 && n >= 3 && !any_user) {
      std::int32_t j = -1;
      for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<std::int32_t>(i) == chosen) continue;
        if (j < 0 || s[i] > s[static_cast<std::size_t>(j)]) j = static_cast<std::int32_t>(i);
      }
      // The best of the remaining candidates counts as second only if it is not candidate 0 and
      // beats it by at least 0.25.
      if (j > 0 && s[static_cast<std::size_t>(j)] - s[0] >= 0.25) second = j;
    }
    return chosen;
  }
};

}  // namespace

std::vector<std::u16string> split_text_characters(const std::u16string& text) { return split_text_units(text); }

bool choose_short_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                         const std::vector<TkxCharLmShortCandidate>& candidates, std::int32_t& chosen,
                                         std::int32_t& second) {
  return choose_short_candidate_with_char_lm(char_lm, left_context, candidates, kx_short_context_tables,
                                             kx_short_with_context_tables, kx_short_context_detail_tables, chosen,
                                             second);
}

bool choose_short_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                         const std::vector<TkxCharLmShortCandidate>& candidates,
                                         const TkxGbdtTables& context_model, const TkxGbdtTables& with_context_model,
                                         const TkxGbdtTables& detail_model, std::int32_t& chosen,
                                         std::int32_t& second) {
  // Set up front, so that each failure below leaves the first candidate chosen and no second.
  chosen = 0;
  second = -1;
  const std::size_t n = std::min(candidates.size(), kx_short_rerank_candidates);
  if (!char_lm || n < 2 || !char_lm->char_lm_ready()) return false;

  TkxShortRerank r(candidates, n);
  std::vector<std::u16string> texts;
  std::map<std::u16string, std::int32_t> index_of;
  for (std::size_t i = 0; i < n; ++i) {
    r.chars.push_back(split_text_characters(candidates[i].text));
    const std::vector<std::u16string>& ch = r.chars.back();
    // Short texts repeat their probes: a single character gives one distinct text, two characters
    // give two. An empty text serves as its own first character.
    const std::u16string first = ch.empty() ? candidates[i].text : ch[0];
    const std::u16string two = ch.size() >= 2 ? ch[0] + ch[1] : first;
    std::array<std::int32_t, 3> ids{};
    const std::u16string probes[3] = {candidates[i].text, first, two};
    for (int k = 0; k < 3; ++k) {
      // The index is the current size of texts, which is right only if the push follows at once.
      // For a known probe emplace changes nothing and returns the existing index.
      const auto [it, added] = index_of.emplace(probes[k], static_cast<std::int32_t>(texts.size()));
      if (added) texts.push_back(probes[k]);
      ids[k] = it->second;
    }
    r.probe.push_back(ids);
  }
  const std::int32_t count = static_cast<std::int32_t>(texts.size());

  // Without context the texts go sorted (code unit order): the same probes
  // make the same request whatever the candidates' order, which the model
  // host can answer from its cache of context-free requests.
  std::vector<std::u16string> sorted = texts;
  std::sort(sorted.begin(), sorted.end());
  std::vector<float> logp;
  if (char_lm->score_texts(u"", sorted, count, 0, logp) != count || logp.size() < sorted.size()) return false;
  r.p.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Probe indexes refer to texts, while these values follow the sorted copy, so each position
      // is looked up by binary search. It is certain to be found, as both lists hold the same
      // strings.
      const auto at = std::lower_bound(sorted.begin(), sorted.end(), texts[static_cast<std::size_t>(r.probe[i][k])]);
      r.p[i][k] = static_cast<double>(logp[static_cast<std::size_t>(at - sorted.begin())]);
    }
    const TkxCharLmShortCandidate& c = candidates[i];
    // A missing weight and a weight of 0 both give 0 here; the has_dict_weight feature tells them
    // apart.
    r.w.push_back(c.has_dict_weight ? std::log(std::max(c.dict_weight, 0) + 1.0) : 0.0);
    r.d.push_back(std::log(std::max(c.display_score, 0) + 1.0));
  }
  r.l = r.p;

  double margin = 0.0;
  std::int32_t pick = r.score_short_candidates(false, context_model, detail_model, margin);
  // Without context there is nothing more to ask, and a lead of 6.0 or more saves the second
  // request.
  if (left_context.empty() || margin >= 6.0) {
    chosen = pick;
    second = r.second;
    return true;
  }

  // This request keeps the order of texts, so probe indexes apply directly. On failure the first
  // pass's pick is dropped, as chosen and second have not been written yet.
  if (char_lm->score_texts(left_context, texts, count, 0, logp) != count || logp.size() < texts.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) r.l[i][k] = static_cast<double>(logp[static_cast<std::size_t>(r.probe[i][k])]);
  }
  r.context_units = count_char_lm_units(left_context);
  pick = r.score_short_candidates(true, with_context_model, detail_model, margin);
  chosen = pick;
  second = r.second;
  return true;
}

// True when the first candidate leads clearly in conversation score, the chosen one's advantage in
// word frequency is small, and the first one's dictionary weight is at least one and a half times
// the other's. Both conversation scores must be positive.
bool keep_short_top_by_conversation_frequency(std::int32_t first_dict_weight, std::int32_t chosen_dict_weight,
                                              std::int32_t first_word_frequency, std::int32_t chosen_word_frequency,
                                              std::int32_t first_conversation_score,
                                              std::int32_t chosen_conversation_score) {
  if (first_conversation_score <= 0 || chosen_conversation_score <= 0) return false;
  const double d = int32_difference(first_conversation_score, chosen_conversation_score);
  const double g = int32_difference(chosen_word_frequency, first_word_frequency);
  // A larger lead tolerates a larger frequency gap. A lead of 100 passes only with a gap of at
  // most 10, a lead of 260 with one of up to 60.
  if ((d >= 150 && g <= 40) || (d >= 250 && g <= 60) || (d >= 70 && g <= 10)) {
    // Widened to 64 bits, since tripling a large weight would overflow 32. Weights 300 and 200
    // just pass with 600 >= 600, and a first weight of 0 fails because the other side is at least
    // 3.
    return 2 * static_cast<std::int64_t>(std::max(first_dict_weight, 0)) >=
           3 * static_cast<std::int64_t>(std::max(chosen_dict_weight, 1));
  }
  return false;
}

}  // namespace kx
