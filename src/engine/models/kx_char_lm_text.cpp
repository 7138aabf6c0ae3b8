/*
 * Turns questions about likely text into requests to a character model and reduces the returned
 * log-probabilities to an index, a character or a short string. A function first puts its outputs
 * in the negative state, then checks the model and its readiness, and where needed obtains a
 * narrower interface through query_char_lm. Results are written after the last check has passed,
 * so a late failure leaves no half answer. Log-probabilities are compared as they are and turned
 * into probabilities with exp for shares and thresholds.
 */
#include "engine/models/kx_char_lm_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/kx_surrogates.h"

namespace kx {

namespace {

// A query answer at or below this marks a character the model has no
// probability for.
constexpr double kx_no_query_logp = -5e29;

// An empty context with the two-character text 你好 gives 0 + 2 + 2 = 4.
std::int32_t node_budget(const std::u16string& context, const std::u16string& text) {
  return count_char_lm_units(context) + count_char_lm_units(text) + 2;
}

// The first next character after text and its log-probability, or false.
bool first_next_char(IkxCharLmNext& next, const std::u16string& context, const std::u16string& text,
                     std::u16string& next_char, double& logp) {
  std::vector<float> text_logp, next_logp;
  std::vector<std::u16string> next_chars;
  const std::int32_t n =
      next.score_texts_next(context, {text}, 1, node_budget(context, text), {0}, 1, text_logp, next_chars, next_logp);
  // The count and both vectors are checked before element 0 is read. An empty character counts as
  // no answer, so an extension loop cannot repeat the same request without growing its text.
  if (n < 1 || next_chars.empty() || next_logp.empty() || next_chars[0].empty()) return false;
  next_char = next_chars[0];
  logp = static_cast<double>(next_logp[0]);
  return true;
}

}  // namespace

bool choose_partial_completion_with_char_lm(const std::shared_ptr<IkxCharLm>& model, const std::u16string& context,
                                            const std::u16string& base_text,
                                            const std::vector<std::u16string>& candidates,
                                            const std::vector<std::u16string>& readings,
                                            const std::u16string& typed_letters, std::int32_t& best_index,
                                            double& best_share, double& letters_share) {
  best_index = -1;
  best_share = 0.0;
  letters_share = 0.0;
  if (!model || !model->char_lm_ready() || candidates.empty()) return false;
  const std::shared_ptr<IkxCharLmQuery> query = query_char_lm<IkxCharLmQuery>(model);
  if (!query) return false;

  std::u16string working_context = context;
  std::u16string working_base = base_text;
  if (working_base.empty()) {
    if (working_context.empty()) return false;
    // A trailing low surrogate takes the unit before it along, so a character outside the BMP is
    // not split. The size test keeps a lone unit from underflowing the subtraction below.
    const std::size_t take = working_context.size() >= 2 && is_low_surrogate(working_context.back()) ? 2 : 1;
    working_base = working_context.substr(working_context.size() - take);
    working_context.resize(working_context.size() - take);
  }

  const std::size_t total = std::min<std::size_t>(candidates.size(), 128);
  const std::int32_t budget = node_budget(working_context, working_base);
  double best_logp = std::numeric_limits<double>::lowest();
  std::int32_t best = -1;
  double probability_sum = 0.0;
  double letters_sum = 0.0;
  // 65 candidates go out as 64 and 1; 200 are cut to 128 and go out as 64 and 64.
  for (std::size_t from = 0; from < total; from += 64) {
    const std::size_t batch = std::min<std::size_t>(total - from, 64);
    const std::vector<std::u16string> chars(candidates.begin() + static_cast<std::ptrdiff_t>(from),
                                            candidates.begin() + static_cast<std::ptrdiff_t>(from + batch));
    std::vector<float> logp, query_logp;
    const std::int32_t n = query->score_texts_query(working_context, {working_base}, 1, budget, {0}, chars,
                                                    static_cast<std::int32_t>(batch), logp, query_logp);
    // Entry i belongs to candidate from + i, so the sizes must match exactly. A failure in the
    // second batch also drops what the first one found.
    if (n < 1 || query_logp.size() != batch) return false;
    for (std::size_t i = 0; i < batch; ++i) {
      const double v = static_cast<double>(query_logp[i]);
      // Must come before the comparison with best_logp: a marker such as -1e30 is still above
      // lowest() and would otherwise become the best.
      if (v <= kx_no_query_logp) continue;
      const std::size_t k = from + i;
      const double p = std::exp(v);
      probability_sum += p;
      if (k < readings.size() && readings[k] == typed_letters) letters_sum += p;
      if (v > best_logp) {
        best_logp = v;
        best = static_cast<std::int32_t>(k);
      }
    }
  }
  // The sum can be 0 although a best exists, when exp underflows for very low values. The negated
  // test also refuses NaN.
  if (best < 0 || !(probability_sum > 0.0)) return false;
  best_index = best;
  best_share = std::exp(best_logp) / probability_sum;
  letters_share = letters_sum / probability_sum;
  return true;
}

bool predict_next_char_with_char_lm(const std::shared_ptr<IkxCharLm>& model, const std::u16string& context,
                                    const std::u16string& text, std::u16string& next_char, double& probability) {
  next_char.clear();
  probability = 0.0;
  if (!model || text.empty() || !model->char_lm_ready()) return false;
  const std::shared_ptr<IkxCharLmNext> next = query_char_lm<IkxCharLmNext>(model);
  if (!next) return false;
  std::u16string c;
  double logp = 0.0;
  if (!first_next_char(*next, context, text, c, logp)) return false;
  next_char = c;
  probability = std::exp(logp);
  return true;
}

std::u16string extend_text_greedily_with_char_lm(const std::shared_ptr<IkxCharLm>& model, const std::u16string& context,
                                                 const std::u16string& text, double min_probability) {
  std::u16string answer;
  if (!model || text.empty() || !model->char_lm_ready()) return answer;
  // A model that offers next characters is not asked for a continuation afterwards, even if the
  // answer stays empty.
  if (const std::shared_ptr<IkxCharLmNext> next = query_char_lm<IkxCharLmNext>(model)) {
    std::u16string extended = text;
    for (int call = 0; call < 3; ++call) {
      std::u16string c;
      double logp = 0.0;
      if (!first_next_char(*next, context, extended, c, logp) || std::exp(logp) < min_probability) break;
      answer += c;
      extended += c;
    }
    return answer;
  }
  if (const std::shared_ptr<IkxCharLmContinue> cont = query_char_lm<IkxCharLmContinue>(model)) {
    std::vector<std::u16string> chars;
    std::vector<float> logp;
    const std::int32_t n = cont->continue_text(context, text, 3, chars, logp);
    // The sign is tested before the cast, since a negative count would become a huge size. The
    // smallest of the three lengths bounds the indexing below.
    const std::size_t walk = n <= 0 ? 0 : std::min({static_cast<std::size_t>(n), chars.size(), logp.size()});
    for (std::size_t i = 0; i < walk; ++i) {
      // Stops instead of skipping, because the later characters were predicted to follow the one
      // refused here.
      if (chars[i].empty() || std::exp(static_cast<double>(logp[i])) < min_probability) break;
      answer += chars[i];
    }
  }
  return answer;
}

bool pick_best_text_with_char_lm(const std::shared_ptr<IkxCharLm>& model, const std::u16string& context,
                                 const std::vector<std::u16string>& texts, std::int32_t& best_index) {
  best_index = 0;
  const std::int32_t n = static_cast<std::int32_t>(std::min<std::size_t>(texts.size(), 5));
  if (!model || n < 2 || !model->char_lm_ready()) return false;
  const std::vector<std::u16string> scored(texts.begin(), texts.begin() + n);
  std::vector<float> logp;
  if (model->score_texts(context, scored, n, 0, logp) != n || logp.size() < static_cast<std::size_t>(n)) return false;
  std::int32_t best = 0;
  double best_score = static_cast<double>(logp[0]);
  for (std::int32_t i = 1; i < n; ++i) {
    // Position 0 pays ln 1 = 0. With -2.0 and -1.5 the second falls to about -2.193 and loses; a
    // tie keeps the earlier text.
    const double adjusted = static_cast<double>(logp[i]) - std::log(i + 1.0);
    if (adjusted > best_score) {
      best_score = adjusted;
      best = i;
    }
  }
  best_index = best;
  return true;
}

}  // namespace kx
