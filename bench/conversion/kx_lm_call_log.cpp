/*
 * Wraps a language model or a repair model so that its calls go through unchanged and leave one
 * line each in a shared log. A wrapper method opens a TkxCallScope, which starts a timer and takes
 * the call stack, lets the wrapped model do the work, then hands TkxLmCallLog::write the time, the
 * stack, the arguments and the result. The log adds the clause and key last given to set_key, so
 * that has to be called before the calls it should label. Log fields without a counterpart in a
 * call get 0 or an empty string, and some carry another argument of the call instead.
 */
#include "conversion/kx_lm_call_log.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <chrono>
#include <cstdio>

#include "common/kx_text.h"
#include "conversion/kx_lm_call_record.h"

namespace kx {

namespace {

using TkxSteadyClock = std::chrono::steady_clock;

// Nine significant digits are enough to get the same float back from the text: 0.1f is written as
// 0.100000001.
std::string float_text(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
  return buffer;
}

// Callers kept per call. The array in TkxCallScope has one slot more, because the first address
// taken lies in the logging code itself and is dropped.
constexpr int kFrames = 6;

// Made on the stack as the first statement of a logged method. The callers pass frames + 1 and
// count - 1 to the log, which skips the logging code's own entry; if backtrace finds nothing,
// count - 1 is -1 and the log's loop writes no address.
struct TkxCallScope {
  void* frames[kFrames + 1] = {};
  int count = 0;
  // Initialized before the constructor body runs, so the measured time also covers taking the
  // backtrace.
  TkxSteadyClock::time_point start = TkxSteadyClock::now();
  TkxCallScope() { count = backtrace(frames, kFrames + 1); }
  double us() const { return std::chrono::duration<double, std::micro>(TkxSteadyClock::now() - start).count(); }
};

// Implements all four character model interfaces over one wrapped model. The constructor asks for
// the other three interfaces once and keeps the pointers, so a call goes straight to the matching
// one. Outputs are filled by the model itself in the caller's own vectors.
class TkxLoggedCharLm final : public IkxCharLm, public IkxCharLmNext, public IkxCharLmQuery, public IkxCharLmContinue {
 public:
  TkxLoggedCharLm(std::shared_ptr<IkxCharLm> model, std::shared_ptr<TkxLmCallLog> log)
      : m_model(std::move(model)),
        m_next(query_char_lm<IkxCharLmNext>(m_model)),
        m_query(query_char_lm<IkxCharLmQuery>(m_model)),
        m_continue(query_char_lm<IkxCharLmContinue>(m_model)),
        m_log(std::move(log)) {}

  bool char_lm_ready() override { return m_model->char_lm_ready(); }
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                           std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp) override {
    TkxCallScope scope;
    const std::int32_t r = m_model->score_texts(context, texts, min_count, max_nodes, logp);
    // The time is read while the arguments are evaluated, so waiting for the log's lock and
    // formatting the line are not counted.
    m_log->write("score", scope.us(), scope.frames + 1, scope.count - 1, min_count, max_nodes, r, "", context, texts);
    return r;
  }
  std::int32_t score_texts_next(const std::u16string& context, const std::vector<std::u16string>& texts,
                                std::int32_t min_count, std::int32_t max_nodes,
                                const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp) override {
    TkxCallScope scope;
    const std::int32_t r =
        m_next->score_texts_next(context, texts, min_count, max_nodes, next_texts, top_k, logp, next_chars, next_logp);
    // The two inputs that have no column of their own go into args, for example
    // "next=0,2;top_k=5". The predicted characters and their scores are not logged.
    m_log->write("next", scope.us(), scope.frames + 1, scope.count - 1, min_count, max_nodes, r,
                 format_lm_call_args({{"next", format_int_list(next_texts)}, {"top_k", std::to_string(top_k)}}),
                 context, texts);
    return r;
  }
  std::int32_t score_texts_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                                 std::int32_t min_count, std::int32_t max_nodes,
                                 const std::vector<std::int32_t>& next_texts,
                                 const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                 std::vector<float>& logp, std::vector<float>& query_logp) override {
    TkxCallScope scope;
    const std::int32_t r = m_query->score_texts_query(context, texts, min_count, max_nodes, next_texts, query_chars,
                                                      query_count, logp, query_logp);
    // query_chars are written as hex code units, so a character that is also a separator of the
    // log cannot break the line.
    m_log->write("query", scope.us(), scope.frames + 1, scope.count - 1, min_count, max_nodes, r,
                 format_lm_call_args({{"next", format_int_list(next_texts)},
                                      {"query", format_text_list(query_chars)},
                                      {"query_count", std::to_string(query_count)}}),
                 context, texts);
    return r;
  }
  std::int32_t continue_text(const std::u16string& context, const std::u16string& text, std::int32_t max_chars,
                             std::vector<std::u16string>& chars, std::vector<float>& logp) override {
    TkxCallScope scope;
    const std::int32_t r = m_continue->continue_text(context, text, max_chars, chars, logp);
    // This call has no min_count, so 0 is written there, and max_chars takes the max_nodes column.
    // The single text becomes a list of one.
    m_log->write("continue", scope.us(), scope.frames + 1, scope.count - 1, 0, max_chars, r, "", context, {text});
    return r;
  }

 private:
  std::shared_ptr<IkxCharLm> m_model;
  std::shared_ptr<IkxCharLmNext> m_next;
  std::shared_ptr<IkxCharLmQuery> m_query;
  std::shared_ptr<IkxCharLmContinue> m_continue;
  std::shared_ptr<TkxLmCallLog> m_log;
};

// The same scheme for the repair model. The two corrector interfaces are casts of the same object
// and share its ownership; a cast gives null when the model does not implement that interface.
// Setting the document context and align_long are passed on without a line in the log.
class TkxLoggedRepair final : public IkxLongLocalRepair, public IkxLongLocalCorrector, public IkxShortPhraseCorrector {
 public:
  TkxLoggedRepair(std::shared_ptr<IkxLongLocalRepair> model, std::shared_ptr<TkxLmCallLog> log)
      : m_model(std::move(model)),
        m_long(std::dynamic_pointer_cast<IkxLongLocalCorrector>(m_model)),
        m_short(std::dynamic_pointer_cast<IkxShortPhraseCorrector>(m_model)),
        m_log(std::move(log)) {}
  void set_document_context(const std::u16string& document_key, const std::u16string& preceding_text) override {
    m_model->set_document_context(document_key, preceding_text);
  }
  bool try_repair(const std::u16string& query_text, const std::u16string& draft_text,
                  const std::u16string& document_key, const std::u16string& preceding_text,
                  std::u16string& repaired_text, std::u16string& aligned_pinyin, double& minimum_word_ratio) override {
    TkxCallScope scope;
    const bool r = m_model->try_repair(query_text, draft_text, document_key, preceding_text, repaired_text,
                                       aligned_pinyin, minimum_word_ratio);
    // The bool result is stored as 1 or 0 and the preceding text as the context. The texts are the
    // query, then the draft, and the document key goes into args as hex.
    m_log->write("repair", scope.us(), scope.frames + 1, scope.count - 1, 0, 0, r ? 1 : 0,
                 format_lm_call_args({{"document", format_text_list({document_key})}}), preceding_text,
                 {query_text, draft_text});
    return r;
  }
  std::u16string align_long(const std::u16string& query_text, const std::u16string& draft_text) override {
    return m_long->align_long(query_text, draft_text);
  }
  std::int32_t correct_long(const std::u16string& query_text, const std::u16string& draft_text,
                            const std::u16string& preceding_text, const std::vector<std::u16string>& candidates,
                            std::int32_t keep, float floor, std::u16string& corrected_text,
                            std::u16string& aligned_pinyin, float& gain, std::vector<float>& candidate_gains) override {
    TkxCallScope scope;
    const std::int32_t r = m_long->correct_long(query_text, draft_text, preceding_text, candidates, keep, floor,
                                                corrected_text, aligned_pinyin, gain, candidate_gains);
    // The texts column holds the query, the draft and then the candidates in their order, so three
    // candidates give a count of 5 and candidate i is text i + 2.
    std::vector<std::u16string> texts{query_text, draft_text};
    texts.insert(texts.end(), candidates.begin(), candidates.end());
    // keep takes the min_count column. out_gain is a result rather than an input; it is read after
    // the model has set it.
    m_log->write("correct_long", scope.us(), scope.frames + 1, scope.count - 1, keep, 0, r,
                 format_lm_call_args({{"floor", float_text(floor)}, {"out_gain", float_text(gain)}}), preceding_text,
                 texts);
    return r;
  }
  std::int32_t correct_short_phrase(const std::u16string& query_text, const std::u16string& draft_text,
                                    const std::u16string& preceding_text, std::u16string& corrected_text,
                                    std::u16string& aligned_pinyin, float& gain) override {
    TkxCallScope scope;
    const std::int32_t r =
        m_short->correct_short_phrase(query_text, draft_text, preceding_text, corrected_text, aligned_pinyin, gain);
    // Only the status result is logged here, not the gain or the corrected text.
    m_log->write("correct_short", scope.us(), scope.frames + 1, scope.count - 1, 0, 0, r, "", preceding_text,
                 {query_text, draft_text});
    return r;
  }

 private:
  std::shared_ptr<IkxLongLocalRepair> m_model;
  std::shared_ptr<IkxLongLocalCorrector> m_long;
  std::shared_ptr<IkxShortPhraseCorrector> m_short;
  std::shared_ptr<TkxLmCallLog> m_log;
};

}  // namespace

// Replaces an existing file and writes the column names first. Binary mode keeps line ends as a
// bare newline. It does not take the lock, so open the log before any model call can write to it.
bool TkxLmCallLog::open(const std::string& path, std::string& error) {
  m_out.open(path, std::ios::binary | std::ios::trunc);
  if (!m_out) {
    error = "cannot write " + path;
    return false;
  }
  m_out << lm_call_log_header();
  return true;
}

// Both numbers change under the lock that write holds while reading them, so no line mixes the
// clause of one key with the number of another.
void TkxLmCallLog::set_key(std::int32_t clause, std::int32_t key) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_clause = clause;
  m_key = key;
}

// Builds the record from local data first and takes the lock only for the label and the output, so
// threads hold each other up briefly. The label is read when the call has ended: a call still
// running when set_key moves on is filed under the new key.
void TkxLmCallLog::write(const char* kind, double us, void* const* frames, int frame_count, std::int32_t min_count,
                         std::int32_t max_nodes, std::int32_t result, const std::string& args,
                         const std::u16string& context, const std::vector<std::u16string>& texts) {
  TkxLmCallRecord record;
  for (int i = 0; i < frame_count; ++i) {
    Dl_info info{};
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(frames[i]);
    // An address less its module's load base stays the same when the module is loaded elsewhere:
    // 0x7f0000001a2b in a module at 0x7f0000000000 is written as 1a2b. An address that dladdr
    // cannot place is kept whole.
    if (dladdr(frames[i], &info) != 0 && info.dli_fbase != nullptr)
      offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%zx", i == 0 ? "" : ",", static_cast<std::size_t>(offset));
    record.frames += buffer;
  }
  record.kind = kind;
  // Fractions are cut off, so 12.9 becomes 12 and a call shorter than a microsecond is logged as
  // 0.
  record.us = static_cast<std::int64_t>(us);
  record.min_count = min_count;
  record.max_nodes = max_nodes;
  record.result = result;
  record.args = args;
  record.context = context;
  record.texts = texts;
  std::lock_guard<std::mutex> hold(m_lock);
  record.clause = m_clause;
  record.key = m_key;
  m_out << format_lm_call_line(record);
}

// The wrapper shares ownership of both the model and the log, so the log stays open at least as
// long as the wrapper lives.
std::shared_ptr<IkxCharLm> logged_char_lm(std::shared_ptr<IkxCharLm> model, std::shared_ptr<TkxLmCallLog> log) {
  return std::make_shared<TkxLoggedCharLm>(std::move(model), std::move(log));
}

std::shared_ptr<IkxLongLocalRepair> logged_repair(std::shared_ptr<IkxLongLocalRepair> model,
                                                  std::shared_ptr<TkxLmCallLog> log) {
  return std::make_shared<TkxLoggedRepair>(std::move(model), std::move(log));
}

}  // namespace kx
