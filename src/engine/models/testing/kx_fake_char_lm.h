/*
 * Keeps the tables, the argument checks and the record of calls in one base class, while small
 * templates each add one capability interface that forwards to a protected helper of that base. A
 * call is recorded first, then checked, then answered, so refused calls appear in the record too.
 * The scoring operations share one answer step, which takes the index of the current call from the
 * size of the record; a new operation must therefore record itself before it answers.
 */
#pragma once
// Test support: a character LM that answers from tables, keeps every call it
// was sent, and offers the optional capabilities a test switches on. Its
// answers keep the model contract: a failure is -1 with every out array
// empty; a success scores a leading run of texts of at least min_count.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/models/kx_char_lm.h"

namespace kx::testing {

// Capabilities besides IkxCharLm, as bit flags.
enum TkxFakeCharLmCapability : unsigned {
  fclm_plain = 0,
  fclm_next = 1,
  fclm_query = 2,
  fclm_continue = 4,
  // The union of the three bits, also used as the mask that drops unknown flags.
  fclm_all = 7,
};

enum class TkxFakeCharLmOperation { score, next, query, continuation };

// One call as the model received it.
struct TkxFakeCharLmCall {
  // Fields that an operation does not use keep their defaults: a plain score leaves next_texts
  // empty and top_k at 0, and a continuation fills text and leaves texts empty.
  TkxFakeCharLmOperation operation = TkxFakeCharLmOperation::score;
  std::u16string context;
  std::vector<std::u16string> texts;
  std::int32_t min_count = 0;
  std::int32_t max_nodes = 0;
  std::vector<std::int32_t> next_texts;
  std::int32_t top_k = 0;
  std::vector<std::u16string> query_chars;
  std::int32_t query_count = 0;
  std::u16string text;  // continue_text
  std::int32_t max_chars = 0;
};

class TkxFakeCharLm : public IkxCharLm {
 public:
  // Read again at each call, so a test can switch the model off between two calls; every later
  // answer is then -1.
  bool ready = true;
  // The log-probability of a text: context_logp_of[{context, text}] when
  // present, else logp_of[text], else default_logp.
  float default_logp = -10.0f;
  std::map<std::u16string, float> logp_of;
  std::map<std::pair<std::u16string, std::u16string>, float> context_logp_of;
  // At most this many leading texts are scored (a node budget); -1: all.
  std::int32_t scored_limit = -1;
  // Indices (from 0, over every operation) of calls that answer -1.
  std::set<std::size_t> failing_calls;
  // The next characters after a text, most likely first.
  std::map<std::u16string, std::vector<std::pair<std::u16string, float>>> next_of;
  // The log-probability of a query character after a text; absent pairs
  // answer kx_char_lm_no_logp.
  std::map<std::pair<std::u16string, std::u16string>, float> query_of;
  // The answer of continue_text: its result (the number of characters when
  // -2) and the characters delivered.
  std::int32_t continuation_result = -2;
  // Delivered exactly as set, whatever max_chars asks for, so the test keeps the two arrays
  // equally long.
  std::vector<std::u16string> continuation;
  std::vector<float> continuation_logp;

  std::vector<TkxFakeCharLmCall> calls;

  // Not recorded, so asking for readiness does not shift the indices in failing_calls.
  bool char_lm_ready() override { return ready; }

  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                           std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp) override {
    // Must come before answer, which takes the last recorded call for the current one. max_nodes
    // is only recorded; the effect of a budget is played by scored_limit.
    calls.push_back(make_call(TkxFakeCharLmOperation::score, context, texts, min_count, max_nodes));
    return answer(context, texts, min_count, logp);
  }

  // An entry for the pair wins over one for the text alone. With 今天 at -4.0 and the pair of 我说 and
  // 今天 at -3.5, the context 我说 gives -3.5 and a context without its own entry gives -4.0.
  float logp_after(const std::u16string& context, const std::u16string& text) const {
    const auto in_context = context_logp_of.find({context, text});
    if (in_context != context_logp_of.end()) return in_context->second;
    const auto it = logp_of.find(text);
    return it == logp_of.end() ? default_logp : it->second;
  }

 protected:
  static TkxFakeCharLmCall make_call(TkxFakeCharLmOperation operation, const std::u16string& context,
                                     const std::vector<std::u16string>& texts, std::int32_t min_count,
                                     std::int32_t max_nodes) {
    TkxFakeCharLmCall call;
    call.operation = operation;
    call.context = context;
    call.texts = texts;
    call.min_count = min_count;
    call.max_nodes = max_nodes;
    return call;
  }

  std::int32_t answer(const std::u16string& context, const std::vector<std::u16string>& texts, std::int32_t min_count,
                      std::vector<float>& logp) const {
    // Cleared before the first return, so a failure never leaves the numbers of an earlier call in
    // the caller's array.
    logp.clear();
    // The index of the call just recorded; with nothing recorded the subtraction would wrap
    // around.
    if (!ready || failing_calls.count(calls.size() - 1) != 0) return -1;
    const std::int32_t total = static_cast<std::int32_t>(texts.size());
    // Accepts 1 to 256 texts and a min_count between 1 and the number of texts.
    if (total == 0 || total > 256 || min_count < 1 || min_count > total) return -1;
    for (const std::u16string& t : texts) {
      // One empty text, or one with a NUL inside, refuses the whole batch.
      if (t.empty() || t.find(u'\0') != std::u16string::npos) return -1;
    }
    // With five texts and scored_limit 3, a min_count of 3 returns 3 and three values, while a
    // min_count of 4 returns -1.
    const std::int32_t n = scored_limit < 0 ? total : std::min(scored_limit, total);
    if (n < min_count) return -1;
    for (std::int32_t i = 0; i < n; ++i) logp.push_back(logp_after(context, texts[i]));
    return n;
  }

  std::int32_t fake_next(const std::u16string& context, const std::vector<std::u16string>& texts,
                         std::int32_t min_count, std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts,
                         std::int32_t top_k, std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                         std::vector<float>& next_logp) {
    calls.push_back(make_call(TkxFakeCharLmOperation::next, context, texts, min_count, max_nodes));
    calls.back().next_texts = next_texts;
    calls.back().top_k = top_k;
    next_chars.clear();
    next_logp.clear();
    // top_k is checked only when some text wants next characters, so an empty next_texts with
    // top_k 0 works as plain scoring. logp is cleared here because answer, which would do it, is
    // not reached.
    if (next_texts.size() > texts.size() || (!next_texts.empty() && (top_k < 1 || top_k > 32))) {
      logp.clear();
      return -1;
    }
    const std::int32_t n = answer(context, texts, min_count, logp);
    if (n < 0) return -1;
    // A grid with one row of top_k cells for each entry of next_texts. Cell r of row j is at j *
    // top_k + r, so with top_k 3 the last cell of the second row is 5. Cells never filled stay an
    // empty text and 0.0.
    next_chars.assign(next_texts.size() * static_cast<std::size_t>(top_k), u"");
    next_logp.assign(next_chars.size(), 0.0f);
    for (std::size_t j = 0; j < next_texts.size(); ++j) {
      // A text outside the scored run leaves its row blank and does not fail the call.
      if (next_texts[j] < 0 || next_texts[j] >= n) continue;
      const auto it = next_of.find(texts[static_cast<std::size_t>(next_texts[j])]);
      if (it == next_of.end()) continue;
      // A shorter list leaves the rest of the row blank, and a longer one is cut at top_k.
      for (std::size_t r = 0; r < it->second.size() && r < static_cast<std::size_t>(top_k); ++r) {
        next_chars[j * top_k + r] = it->second[r].first;
        next_logp[j * top_k + r] = it->second[r].second;
      }
    }
    return n;
  }

  std::int32_t fake_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                          std::int32_t min_count, std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts,
                          const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                          std::vector<float>& logp, std::vector<float>& query_logp) {
    calls.push_back(make_call(TkxFakeCharLmOperation::query, context, texts, min_count, max_nodes));
    calls.back().next_texts = next_texts;
    calls.back().query_chars = query_chars;
    calls.back().query_count = query_count;
    query_logp.clear();
    // Unlike fake_next, this needs at least one entry in next_texts, and the characters must fill
    // the grid: two entries with query_count 3 need six.
    if (next_texts.empty() || next_texts.size() > texts.size() || query_count < 1 || query_count > 64 ||
        query_chars.size() != next_texts.size() * static_cast<std::size_t>(query_count)) {
      logp.clear();
      return -1;
    }
    const std::int32_t n = answer(context, texts, min_count, logp);
    if (n < 0) return -1;
    // Prefilled with the marker, so an unscored text, an empty query character and a pair missing
    // from query_of all read the same.
    query_logp.assign(query_chars.size(), kx_char_lm_no_logp);
    for (std::size_t j = 0; j < next_texts.size(); ++j) {
      if (next_texts[j] < 0 || next_texts[j] >= n) continue;
      for (std::int32_t k = 0; k < query_count; ++k) {
        const std::size_t at = j * query_count + k;
        const auto it = query_of.find({texts[static_cast<std::size_t>(next_texts[j])], query_chars[at]});
        if (it != query_of.end() && !query_chars[at].empty()) query_logp[at] = it->second;
      }
    }
    return n;
  }

  std::int32_t fake_continue(const std::u16string& context, const std::u16string& text, std::int32_t max_chars,
                             std::vector<std::u16string>& chars, std::vector<float>& logp) {
    // Built by hand, as make_call is meant for a list of texts; the checks below are likewise its
    // own, because a continuation does not pass through answer.
    TkxFakeCharLmCall call;
    call.operation = TkxFakeCharLmOperation::continuation;
    call.context = context;
    call.text = text;
    call.max_chars = max_chars;
    calls.push_back(call);
    chars.clear();
    logp.clear();
    if (!ready || failing_calls.count(calls.size() - 1) != 0 || text.empty() || max_chars < 1 || max_chars > 32) {
      return -1;
    }
    if (continuation_result == -1) return -1;
    chars = continuation;
    logp = continuation_logp;
    // With three characters set, -2 returns 3, while a result of 1 returns 1 and still delivers
    // all three, so a test can make count and content disagree.
    return continuation_result == -2 ? static_cast<std::int32_t>(continuation.size()) : continuation_result;
  }
};

// TBase must derive from TkxFakeCharLm, whose protected helper does the work. It may be another of
// these templates, which is how capabilities are combined.
template <typename TBase>
class TkxFakeWithNext : public TBase, public IkxCharLmNext {
 public:
  std::int32_t score_texts_next(const std::u16string& context, const std::vector<std::u16string>& texts,
                                std::int32_t min_count, std::int32_t max_nodes,
                                const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp) override {
    // this-> is needed because the helper belongs to a base that depends on TBase, where an
    // unqualified name would not be looked up.
    return this->fake_next(context, texts, min_count, max_nodes, next_texts, top_k, logp, next_chars, next_logp);
  }
};

template <typename TBase>
class TkxFakeWithQuery : public TBase, public IkxCharLmQuery {
 public:
  std::int32_t score_texts_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                                 std::int32_t min_count, std::int32_t max_nodes,
                                 const std::vector<std::int32_t>& next_texts,
                                 const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                 std::vector<float>& logp, std::vector<float>& query_logp) override {
    return this->fake_query(context, texts, min_count, max_nodes, next_texts, query_chars, query_count, logp,
                            query_logp);
  }
};

template <typename TBase>
class TkxFakeWithContinue : public TBase, public IkxCharLmContinue {
 public:
  std::int32_t continue_text(const std::u16string& context, const std::u16string& text, std::int32_t max_chars,
                             std::vector<std::u16string>& chars, std::vector<float>& logp) override {
    return this->fake_continue(context, text, max_chars, chars, logp);
  }
};

// A fake offering exactly the capabilities given (TkxFakeCharLmCapability
// flags); callers find them by identity, as with a real model.
inline std::shared_ptr<TkxFakeCharLm> make_fake_char_lm(unsigned capabilities) {
  using N = TkxFakeWithNext<TkxFakeCharLm>;
  using Q = TkxFakeWithQuery<TkxFakeCharLm>;
  using C = TkxFakeWithContinue<TkxFakeCharLm>;
  // An object's interfaces are fixed by its type, so each combination of the three flags needs a
  // type of its own.
  switch (capabilities & fclm_all) {
    case fclm_next: return std::make_shared<N>();
    case fclm_query: return std::make_shared<Q>();
    case fclm_continue: return std::make_shared<C>();
    case fclm_next | fclm_query: return std::make_shared<TkxFakeWithQuery<N>>();
    case fclm_next | fclm_continue: return std::make_shared<TkxFakeWithContinue<N>>();
    case fclm_query | fclm_continue: return std::make_shared<TkxFakeWithContinue<Q>>();
    case fclm_all: return std::make_shared<TkxFakeWithContinue<TkxFakeWithQuery<N>>>();
    // After the mask only 0 gets here, as the cases above cover 1 to 7.
    default: return std::make_shared<TkxFakeCharLm>();
  }
}

}  // namespace kx::testing
