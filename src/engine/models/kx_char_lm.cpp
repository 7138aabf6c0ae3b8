/*
 * Chooses among candidate texts by combining character language model scores with other evidence
 * in feature arrays, which decision-tree tables then sum. One procedure reranks one-key
 * completions in up to two scoring rounds; the other picks the best and second-best long text of a
 * required length. The shorter overloads forward to the full ones with the shipped tables, whose
 * packed form is built on first use and then shared. When a choice returns false, the reranker has
 * left the incumbent as chosen and the long choice has left both output texts empty.
 */
#include "engine/models/kx_char_lm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/models/kx_long_choice_gbdt.h"
#include "engine/models/kx_model_trace.h"
#include "engine/models/kx_one_key_completion_gbdt.h"
#include "engine/models/kx_word_frequency_evidence.h"

namespace kx {

// The length filter, the expected unit count and the per-unit scores here all rely on this one
// count, so changing it shifts features as well as which texts are admitted.
std::int32_t count_char_lm_units(std::u16string_view text) { return count_text_units(text); }

namespace {

// A model's sum over the given tables: the shipped tables through their
// packed walk, built once (the same sum bit for bit, in a fraction of the
// time), any other tables as they are.
double sum_of_model(const TkxGbdtTables& model, const TkxGbdtTables& shipped, const TkxGbdtPackedTables& packed,
                    const double* features, std::int32_t count) {
  // Tables are compared by address, not by content: a copy of the shipped tables takes the slower
  // route. An array shorter than the tables need also goes there, so the packed walk does not read
  // past its end.
  if (&model != &shipped || count < model.min_feature_count) return score_gbdt_tables(model, features, count);
  return packed.sum(features);
}

// A function-local static is built on the first call, and the language makes that thread-safe.
// sum_long_choice_features passes this call as an argument in its loop, so the packed form is
// built there even when other tables are scored.
const TkxGbdtPackedTables& shipped_long_choice() {
  static const TkxGbdtPackedTables packed(kx_long_choice_tables);
  return packed;
}

// The long choice's sum of each feature array, in order: the shipped tables
// walk four arrays at a time where none of their features is NaN (bit for
// bit what one walk each answers), any other tables or a NaN one at a time,
// which raises where the walk raises.
std::vector<double> sum_long_choice_features(const TkxGbdtTables& model,
                                             const std::vector<std::array<double, 49>>& features) {
  std::vector<double> sums(features.size(), 0.0);
  if (&model == &kx_long_choice_tables && 49 >= model.min_feature_count) {
    std::vector<const double*> arrays;
    arrays.reserve(features.size());
    // These pointers refer into the caller's arrays, which must stay in place until sum_each
    // returns.
    for (const std::array<double, 49>& f : features) arrays.push_back(f.data());
    if (shipped_long_choice().sum_each(arrays.data(), arrays.size(), sums.data())) return sums;
  }
  // When sum_each declines, this loop assigns each slot again, so anything it may have written to
  // sums does not matter.
  for (std::size_t k = 0; k < features.size(); ++k)
    sums[k] = sum_of_model(model, kx_long_choice_tables, shipped_long_choice(), features[k].data(),
                           static_cast<std::int32_t>(features[k].size()));
  return sums;
}

const TkxGbdtPackedTables& shipped_one_key_completion() {
  static const TkxGbdtPackedTables packed(kx_one_key_completion_tables);
  return packed;
}

// Covers the space and the control characters below it. The ideographic space U+3000 is not
// covered, so a context made of it alone still counts as context.
bool is_trim_unit(char16_t c) { return c <= 0x20; }

// Also true for an empty text, as all_of holds on an empty range.
bool trimmed_empty(const std::u16string& text) { return std::all_of(text.begin(), text.end(), is_trim_unit); }

// The second loop stops at from, so a text of nothing but trim units gives an empty string instead
// of a negative length.
std::u16string trim_units(const std::u16string& text) {
  std::size_t from = 0;
  std::size_t to = text.size();
  while (from < to && is_trim_unit(text[from])) ++from;
  while (to > from && is_trim_unit(text[to - 1])) --to;
  return text.substr(from, to - from);
}

// An empty prefix and an equal text both match. The reranker compares unit counts first, so a text
// is not taken as its own prefix there.
bool begins_with(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Cheap order for deciding which candidates the language model sees first. With an engine score of
// -30 over 3 units, prior 20, corpus score 10, a prefix anchor and rank 1 the sum is -10 + 30 + 5
// + 120 - 0 = 145. Rank 8 would take off about 25. Negative priors and corpus scores count as 0,
// and the floors of 1 keep the division and the logarithm defined.
double one_key_pre_score(const TkxCharLmCompletionCandidate& c) {
  const double u = std::max(count_char_lm_units(c.text), 1);
  return c.engine_lm_score / u + 1.5 * std::max(c.popularity_prior, 0) + 0.5 * std::max(c.corpus_score, 0) +
         120.0 * (c.prefix_anchored ? 1.0 : 0.0) - 12.0 * std::log(std::max(c.pool_rank, 1));
}

// The locals of one rerank call shared by its two procedures.
struct TkxOneKeyRerank {
  // The references point at the arguments of the rerank call, so this object must not outlive that
  // call.
  const std::shared_ptr<IkxCharLm>& char_lm;
  const std::u16string& context;
  const std::vector<TkxCharLmCompletionCandidate>& candidates;
  std::int32_t incumbent;
  std::int32_t typed_units;
  const TkxGbdtTables& model;
  double has_context;
  // Holds indices into candidates; scored_logp runs parallel to it. Both grow from batch to batch,
  // so the second round sees the first round's scores too.
  std::vector<std::int32_t> scored;
  std::vector<double> scored_logp;

  // Adds a batch in full or not at all. An empty text, or an answer that does not cover the whole
  // batch, returns false before either vector is touched, so scores from an earlier batch stay
  // usable.
  bool score_one_key_rerank_batch(const std::vector<std::int32_t>& batch) {
    std::vector<std::u16string> texts;
    texts.reserve(batch.size());
    for (const std::int32_t p : batch) {
      if (candidates[p].text.empty()) return false;
      texts.push_back(candidates[p].text);
    }
    std::vector<float> logp;
    const std::int32_t n = static_cast<std::int32_t>(texts.size());
    if (char_lm->score_texts(context, texts, n, 0, logp) != n || logp.size() != texts.size()) return false;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      scored.push_back(batch[i]);
      scored_logp.push_back(static_cast<double>(logp[i]));
    }
    return true;
  }

  // Builds the features of each scored candidate, sums them and picks the best one allowed to win.
  // Several features compare a candidate with the whole scored set, so adding a batch changes
  // earlier ones as well and everything is computed afresh. The pairwise loop stays small, since
  // the caller scores at most 49 texts.
  std::int32_t score_one_key_rerank_candidates(double& margin) const {
    const std::size_t m = scored.size();
    std::vector<double> units(m), per_unit(m);
    double lp_max = std::numeric_limits<double>::lowest();
    double pu_max = std::numeric_limits<double>::lowest();
    for (std::size_t k = 0; k < m; ++k) {
      units[k] = std::max(count_char_lm_units(candidates[scored[k]].text), 1);
      per_unit[k] = scored_logp[k] / units[k];
      lp_max = std::max(lp_max, scored_logp[k]);
      pu_max = std::max(pu_max, per_unit[k]);
    }
    // An index outside the list means there is no incumbent to protect, and then any candidate may
    // win.
    const bool incumbent_valid = incumbent >= 0 && incumbent < static_cast<std::int32_t>(candidates.size());
    std::int32_t chosen = incumbent;
    bool picked = false;
    double pick_score = 0.0;
    double top1 = std::numeric_limits<double>::lowest();
    double top2 = std::numeric_limits<double>::lowest();
    for (std::size_t k = 0; k < m; ++k) {
      const std::int32_t p = scored[k];
      const TkxCharLmCompletionCandidate& c = candidates[p];
      const double lp = scored_logp[k];
      const double u = units[k];
      double rank = 0.0;
      double prefix_best = std::numeric_limits<double>::lowest();
      bool has_prefix = false;
      double extension_best = std::numeric_limits<double>::lowest();
      bool has_extension = false;
      for (std::size_t j = 0; j < m; ++j) {
        const double lpj = scored_logp[j];
        // Rank 0 is the highest log-probability, and ties go to the earlier position: scores -3,
        // -1, -3 get ranks 1, 0, 2.
        if (lpj > lp || (lpj == lp && j < k)) rank += 1.0;
        const std::u16string& tj = candidates[scored[j]].text;
        // Among shorter scored texts that begin this one, the best score is kept; the feature is
        // then what the added text costs. With -4 for the prefix and -6 for this text it is -2.
        if (units[j] < u && begins_with(c.text, tj)) {
          prefix_best = has_prefix ? std::max(prefix_best, lpj) : lpj;
          has_prefix = true;
        }
        // The mirror case: the best change in score when a longer scored text continues this one.
        // Without any such text the feature is -10, whereas a missing prefix gives 0.
        if (units[j] > u && begins_with(tj, c.text)) {
          extension_best = has_extension ? std::max(extension_best, lpj - lp) : lpj - lp;
          has_extension = true;
        }
      }
      const double is_incumbent = p == incumbent ? 1.0 : 0.0;
      // The tables read features by position, so the order and the count of 22 must match the
      // model. Reordering or inserting an entry would still compile but change the sums.
      const std::array<double, 22> f = {
          lp,
          lp / u,
          std::log(static_cast<double>(c.pool_rank)),
          is_incumbent,
          std::log(std::max(c.weight, 0) + 1.0),
          std::log(std::max(c.popularity_prior, 0) + 1.0),
          c.corpus_score / 1000.0,
          u,
          u - typed_units,
          c.engine_lm_score / 1000.0,
          c.prefix_anchored ? 1.0 : 0.0,
          std::log(std::max(c.source_count, 0) + 1.0),
          lp * has_context,
          is_incumbent * (1.0 - has_context),
          lp - lp_max,
          lp / u - pu_max,
          rank,
          has_context,
          static_cast<double>(m),
          static_cast<double>(typed_units),
          has_prefix ? lp - prefix_best : 0.0,
          has_extension ? extension_best : -10.0,
      };
      const double s = sum_of_model(model, kx_one_key_completion_tables, shipped_one_key_completion(), f.data(),
                                    static_cast<std::int32_t>(f.size()));
      trace_labelled_model_call(TkxTracedModel::one_key_completion, c.text, static_cast<std::int32_t>(k), f.data(),
                                static_cast<std::int32_t>(f.size()), s);
      // The two top sums include candidates that may not win, so the margin tells how clear the
      // model is, not how far the pick leads. Sums 2.0 (not eligible), 1.5 and 0.4 give a margin
      // of 0.5 while 1.5 is picked. Equal top sums give 0.
      if (s > top1) {
        top2 = top1;
        top1 = s;
      } else if (s > top2) {
        top2 = s;
      }
      // The incumbent is eligible by itself, so with a valid incumbent at least one scored
      // candidate can be picked.
      const bool eligible =
          p == incumbent || !incumbent_valid || can_displace_one_key_incumbent(c, candidates[incumbent]);
      if (!eligible) continue;
      // The strict comparison leaves a tie with the candidate scored earlier.
      if (!picked || s > pick_score) {
        picked = true;
        pick_score = s;
        chosen = p;
      }
    }
    // A lone candidate has no runner-up; the largest double keeps the caller from asking for a
    // second round.
    margin = m > 1 ? top1 - top2 : std::numeric_limits<double>::max();
    return chosen;
  }
};

}  // namespace

// Vetoes that hold whatever the model says: a is the challenger and b the incumbent. Less positive
// feedback or more rejections than the incumbent rules a challenger out at once. Past the first
// test a has at least b's feedback, so the later "<=" checks amount to "equal", and one extra
// piece of feedback lifts them.
bool can_displace_one_key_incumbent(const TkxCharLmCompletionCandidate& a, const TkxCharLmCompletionCandidate& b) {
  if (a.feedback_count < b.feedback_count) return false;
  if (a.feedback_reject_count > b.feedback_reject_count) return false;
  if (!a.prefix_anchored && a.popularity_prior <= 0 && b.prefix_anchored && b.popularity_prior > 0 &&
      a.feedback_count <= b.feedback_count) {
    return false;
  }
  // For example, a kind 3 challenger with prior 250 and one piece of feedback loses to a kind 0
  // incumbent with prior 260 and no lower corpus score. With two pieces of feedback this rule no
  // longer applies.
  if (a.vertical_layer_kind == 3 && a.popularity_prior < 300 && a.feedback_count < 2 && b.vertical_layer_kind == 0 &&
      b.popularity_prior >= a.popularity_prior && b.corpus_score >= a.corpus_score) {
    return false;
  }
  if (a.misreads_typed_keys && !b.misreads_typed_keys && a.feedback_count <= b.feedback_count) return false;
  return true;
}

bool choose_one_key_rerank_candidate(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& context,
                                     const std::vector<TkxCharLmCompletionCandidate>& candidates,
                                     std::int32_t incumbent, std::int32_t typed_units, std::int32_t& chosen) {
  return choose_one_key_rerank_candidate(char_lm, context, candidates, incumbent, typed_units,
                                         kx_one_key_completion_tables, chosen);
}

// Scores a first group of candidates and, if the model is not clear enough, the rest of the
// window, then decides again over both. True means that scoring worked, not that the choice
// changed: chosen may still be the incumbent.
bool choose_one_key_rerank_candidate(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& context,
                                     const std::vector<TkxCharLmCompletionCandidate>& candidates,
                                     std::int32_t incumbent, std::int32_t typed_units, const TkxGbdtTables& model,
                                     std::int32_t& chosen) {
  chosen = incumbent;
  if (!char_lm || candidates.size() < 2 || !char_lm->char_lm_ready()) return false;
  const std::int32_t total = static_cast<std::int32_t>(candidates.size());
  // With 100 candidates the window is 48, the first round 18 and the fixed head 8. With 10
  // candidates they are 10, 10 and 8, so the first round covers the lot.
  const std::int32_t window = std::min(total, 48);
  const std::int32_t first = std::min(window, 18);
  const std::int32_t head = std::min(first, 8);
  TkxOneKeyRerank r{char_lm, context, candidates, incumbent, typed_units, model, trimmed_empty(context) ? 0.0 : 1.0,
                    {},      {}};

  std::vector<bool> selected(candidates.size(), false);
  std::int32_t count = head;
  for (std::int32_t i = 0; i < head; ++i) selected[i] = true;
  // The incumbent must be scored to be compared. Inside the window it uses up one of the
  // first-round places; beyond it, it comes on top, making 19 texts instead of 18.
  if (incumbent >= head && incumbent < total) {
    selected[incumbent] = true;
    if (incumbent < window) ++count;
  }
  // Fills the open places one at a time with the highest pre-score left in the window. The strict
  // comparison gives ties to the lower index.
  while (count < first) {
    std::int32_t best = -1;
    double best_score = 0.0;
    for (std::int32_t i = head; i < window; ++i) {
      if (selected[i]) continue;
      const double s = one_key_pre_score(candidates[i]);
      if (best < 0 || s > best_score) {
        best = i;
        best_score = s;
      }
    }
    if (best < 0) break;
    selected[best] = true;
    ++count;
  }

  std::vector<std::int32_t> batch;
  // Runs over the whole list, not just the window, to catch an incumbent beyond it. The batch
  // follows list order rather than pre-score, which settles the later ties.
  for (std::int32_t i = 0; i < total; ++i) {
    if (selected[i]) batch.push_back(i);
  }
  if (!r.score_one_key_rerank_batch(batch)) return false;
  double margin = 0.0;
  chosen = r.score_one_key_rerank_candidates(margin);
  // A lead of 0.9 between the two highest sums is taken as clear, which saves the second model
  // call.
  if (margin >= 0.9) return true;

  batch.clear();
  for (std::int32_t i = 0; i < window; ++i) {
    if (!selected[i]) batch.push_back(i);
  }
  // If the second batch is empty or fails, the first round's choice stands and still counts as a
  // success.
  if (batch.empty() || !r.score_one_key_rerank_batch(batch)) return true;
  chosen = r.score_one_key_rerank_candidates(margin);
  return true;
}

bool choose_long_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                        const std::vector<TkxCharLmLongCandidate>& pool,
                                        const std::u16string& incumbent_text, std::int32_t expected_units,
                                        std::u16string& best_text, std::u16string& second_text,
                                        const std::function<std::int32_t(const std::u16string&)>& frequency_of) {
  return choose_long_candidate_with_char_lm(char_lm, left_context, pool, incumbent_text, expected_units, best_text,
                                            second_text, frequency_of, kx_long_choice_tables);
}

bool choose_long_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                        const std::vector<TkxCharLmLongCandidate>& pool,
                                        const std::u16string& incumbent_text, std::int32_t expected_units,
                                        std::u16string& best_text, std::u16string& second_text,
                                        const std::function<std::int32_t(const std::u16string&)>& frequency_of,
                                        const TkxGbdtTables& model) {
  // Without an overrule to fill, the gate features and the two frequency lookups made for them are
  // skipped.
  return choose_long_candidate_with_char_lm(char_lm, left_context, pool, incumbent_text, expected_units, best_text,
                                            second_text, frequency_of, model, nullptr);
}

// Describes a disagreement between the model's pick and the incumbent in 43 numbers: sums, score
// differences, evidence, and how far the texts differ. Both arrays must have the layout built by
// the long choice below, because they are read by fixed index.
TkxLongChoiceGateFeatures long_choice_gate_features(const std::u16string& pick_text,
                                                    const std::u16string& incumbent_text,
                                                    const std::array<double, 49>& pick,
                                                    const std::array<double, 49>& incumbent, double pick_sum,
                                                    double incumbent_sum, std::int32_t units, std::int32_t pick_place,
                                                    std::int32_t pick_frequency, std::int32_t incumbent_frequency) {
  // The final ranking's evidence of each (features 13 to 42 of the choice)
  // and the word-frequency evidence (43 to 48).
  const auto evidence = [](const std::array<double, 49>& f, std::size_t i) { return f[13 + i]; };
  std::int32_t differing = 0, runs = 0;
  const std::size_t n = std::min(pick_text.size(), incumbent_text.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Counts differing UTF-16 units and the unbroken runs they form, over the shorter length.
    // "abcde" against "axyde" gives 2 differences in 1 run; against "xbcdy" it gives 2 in 2 runs.
    if (pick_text[i] == incumbent_text[i]) continue;
    ++differing;
    if (i == 0 || pick_text[i - 1] == incumbent_text[i - 1]) ++runs;
  }
  TkxLongChoiceGateFeatures g{};
  g[0] = pick_sum - incumbent_sum;
  g[1] = incumbent_sum;
  g[2] = pick[0] - incumbent[0];
  g[3] = (pick[0] - incumbent[0]) / std::max(units, 1);
  g[4] = incumbent[1];
  g[5] = pick[1];
  g[6] = units;
  g[7] = incumbent[9];
  g[8] = incumbent[8];
  g[9] = pick_place;
  g[10] = pick[6];
  g[11] = incumbent[6];
  g[12] = pick[10];
  g[13] = incumbent[10];
  g[14] = evidence(pick, 0) - evidence(incumbent, 0);
  g[15] = evidence(incumbent, 1);
  g[16] = evidence(pick, 6) - evidence(incumbent, 6);
  g[17] = evidence(pick, 7);
  g[18] = evidence(incumbent, 7);
  // Offsets into the evidence, so 28 reads feature 41. The eight differences fill slots 19 to 26;
  // adding one would run into the word-frequency slots that start at 27.
  const std::size_t compared[] = {13, 14, 15, 18, 19, 20, 21, 28};
  for (std::size_t i = 0; i < std::size(compared); ++i)
    g[19 + i] = evidence(pick, compared[i]) - evidence(incumbent, compared[i]);
  for (std::size_t i = 0; i < 6; ++i) {
    g[27 + i] = pick[43 + i] - incumbent[43 + i];
    g[33 + i] = incumbent[43 + i];
  }
  g[39] = pick_frequency;
  g[40] = incumbent_frequency;
  g[41] = differing;
  g[42] = runs;
  return g;
}

// Narrows the pool to distinct texts of the expected length, has them scored with the incumbent
// first, and ranks them by the tables' sums. The optional overrule only reports that the pick
// differs from the incumbent; it does not change best_text.
bool choose_long_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                        const std::vector<TkxCharLmLongCandidate>& pool,
                                        const std::u16string& incumbent_text, std::int32_t expected_units,
                                        std::u16string& best_text, std::u16string& second_text,
                                        const std::function<std::int32_t(const std::u16string&)>& frequency_of,
                                        const TkxGbdtTables& model, TkxLongChoiceOverrule* overrule) {
  if (overrule) *overrule = {};
  best_text.clear();
  second_text.clear();
  // Texts of five units or fewer are not decided here, so six is the shortest length.
  if (!char_lm || expected_units <= 5 || !char_lm->char_lm_ready()) return false;

  std::vector<TkxCharLmLongCandidate> entries;
  for (const TkxCharLmLongCandidate& c : pool) {
    std::u16string text = trim_units(c.text);
    if (text.empty() || count_char_lm_units(text) != expected_units) continue;
    // Duplicates are dropped before the sort, so the first in pool order stays even when a later
    // copy has a better rank.
    if (std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.text == text; })) continue;
    entries.push_back(c);
    entries.back().text = std::move(text);
  }
  // By rank, the pool order kept among equal ranks.
  insertion_sort(entries, [](const auto& a, const auto& b) { return a.rank < b.rank; });
  std::int32_t incumbent = -1;
  const std::u16string incumbent_trimmed = trim_units(incumbent_text);
  // An incumbent of another length is treated as absent: it gets no bonus, feature 3 stays 0 and
  // no overrule is reported.
  if (!incumbent_trimmed.empty() && count_char_lm_units(incumbent_trimmed) == expected_units) {
    for (std::size_t i = 0; i < entries.size() && incumbent < 0; ++i) {
      if (entries[i].text == incumbent_trimmed) incumbent = static_cast<std::int32_t>(i);
    }
    if (incumbent < 0) {
      // An incumbent missing from the pool joins after the sort, at the end, with the default rank
      // and evidence of a new entry.
      TkxCharLmLongCandidate appended;
      appended.text = incumbent_trimmed;
      entries.push_back(std::move(appended));
      incumbent = static_cast<std::int32_t>(entries.size()) - 1;
    }
  }
  std::vector<std::int32_t> order;
  // The incumbent goes first so that position 0 is its place from here on; inc_lp and the overrule
  // test depend on it. It also stays in when the model answers fewer texts than it was given.
  if (incumbent >= 0) order.push_back(incumbent);
  // At most 32 entries are taken from the front, or 33 texts when the incumbent lies beyond them.
  const std::int32_t head = std::min<std::int32_t>(static_cast<std::int32_t>(entries.size()), 32);
  for (std::int32_t i = 0; i < head; ++i) {
    if (i != incumbent) order.push_back(i);
  }
  if (order.size() < 2) return false;

  std::vector<std::u16string> texts;
  for (const std::int32_t i : order) texts.push_back(entries[i].text);
  std::vector<float> logp;
  const std::int32_t m = char_lm->score_texts(left_context, texts, 2, 176, logp);
  // The answer may cover just the first m texts. At least two are needed to name a second text,
  // and the upper bounds keep order and logp within range below.
  if (m < 2 || m > static_cast<std::int32_t>(order.size()) || m > static_cast<std::int32_t>(logp.size())) return false;

  std::vector<double> lp(m), adj(m);
  double max_lp = std::numeric_limits<double>::lowest();
  double max_adj = std::numeric_limits<double>::lowest();
  for (std::int32_t k = 0; k < m; ++k) {
    lp[k] = static_cast<double>(logp[k]);
    // The adjusted score lowers later entries a little and favours the incumbent. At index 3 with
    // a score of -20 the incumbent gets -20 - 0.25 * ln 4 + 2.5, about -17.85; index 0 has no
    // deduction.
    adj[k] = lp[k] - 0.25 * std::log(order[k] + 1.0) + (order[k] == incumbent ? 2.5 : 0.0);
    max_lp = std::max(max_lp, lp[k]);
    max_adj = std::max(max_adj, adj[k]);
  }
  const double inc_lp = incumbent >= 0 ? lp[0] : 0.0;
  const double context_units = std::min(count_char_lm_units(left_context), 32);
  std::vector<std::array<double, 49>> features(static_cast<std::size_t>(m));
  for (std::int32_t k = 0; k < m; ++k) {
    const TkxCharLmLongCandidate& e = entries[order[k]];
    double rank = 0.0;
    for (std::int32_t j = 0; j < m; ++j) {
      if (lp[j] > lp[k] || (lp[j] == lp[k] && j < k)) rank += 1.0;
    }
    std::array<double, 49>& f = features[static_cast<std::size_t>(k)];
    // Evidence slots that are not filled stay 0. The evidence starts at 13 and the word-frequency
    // features at 43, which leaves room for 30 values.
    f.fill(0.0);
    f[0] = lp[k];
    f[1] = lp[k] / expected_units;
    f[2] = lp[k] - max_lp;
    f[3] = incumbent >= 0 ? lp[k] - inc_lp : 0.0;
    f[4] = rank;
    f[5] = k;
    f[6] = std::log(std::max(e.rank, 0) + 1.0);
    f[7] = order[k] == incumbent ? 1.0 : 0.0;
    f[8] = m;
    f[9] = context_units;
    f[10] = e.has_evidence ? 1.0 : 0.0;
    f[11] = adj[k];
    f[12] = adj[k] - max_adj;
    for (std::size_t i = 0; i < e.evidence.size(); ++i) f[13 + i] = e.evidence[i];
    const TkxWordFrequencyEvidence w = build_word_frequency_evidence(e.text, frequency_of);
    f[43] = w.score_per_char;
    f[44] = w.covered_per_char;
    f[45] = w.min_word_frequency;
    f[46] = w.words_per_char;
    f[47] = w.longest_word;
    f[48] = w.mean_pair_frequency;
  }
  const std::vector<double> sums = sum_long_choice_features(model, features);
  std::int32_t best = -1;
  std::int32_t second = -1;
  double best_score = 0.0;
  double second_score = 0.0;
  for (std::int32_t k = 0; k < m; ++k) {
    const std::array<double, 49>& f = features[static_cast<std::size_t>(k)];
    const double s = sums[static_cast<std::size_t>(k)];
    trace_labelled_model_call(TkxTracedModel::long_choice, entries[order[k]].text, k, f.data(),
                              static_cast<std::int32_t>(f.size()), s);
    // The old best moves down to second place, so sums 1.0, 3.0, 2.0 end with the second and third
    // texts. A tie keeps the earlier position, which favours the incumbent at 0. With m at least
    // 2, second is set when the loop ends.
    if (best < 0 || s > best_score) {
      second = best;
      second_score = best_score;
      best = k;
      best_score = s;
    } else if (second < 0 || s > second_score) {
      second = k;
      second_score = s;
    }
  }
  best_text = entries[order[best]].text;
  second_text = entries[order[second]].text;
  // Here frequency_of is called directly, so it must hold a callable; an empty std::function would
  // throw.
  if (overrule && incumbent >= 0 && best != 0) {
    overrule->differs = true;
    overrule->features =
        long_choice_gate_features(best_text, entries[order[0]].text, features[static_cast<std::size_t>(best)],
                                  features[0], sums[static_cast<std::size_t>(best)], sums[0], expected_units, best,
                                  frequency_of(best_text), frequency_of(entries[order[0]].text));
  }
  return true;
}

}  // namespace kx
