#pragma once
// One engine on a real base dictionary the way the engine host drives it,
// for the benchmark programs that type clause files: the user data lives in a
// private temporary folder (removed at the end), so the real profile is never
// read or written.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "conversion/kx_conversion_metrics.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_records.h"

namespace kx {

class TkxBenchProfile;
class TkxCharLmHost;
class TkxLmRepairHost;
class TkxLocalCompletionHost;
class TkxLmCallLog;
class TkxTaskLoop;

// The engine's search budget for the benchmark's budget option.
TkxSearchBudgetMode bench_search_budget_mode(TkxBenchBudget budget);

// The clauses a benchmark's options name: the file, cut to the first
// options.limit clauses when the limit is set; false with the reason
// printed to standard error.
bool read_bench_clauses(const TkxConversionBenchOptions& options, std::vector<TkxConversionClause>& clauses);

// A benchmark program's main: parses the options (usage on error, exit 2;
// on --help, exit 0), then answers run's result, or 1 with the program's
// name and the message when run throws.
int conversion_bench_main(int argc, char** argv, const char* program, const std::string& usage,
                          int (*run)(const TkxConversionBenchOptions&));

// A clause's fresh start: no composition, no document and no user words
// left from the clauses before.
void start_fresh_clause(TkxEngine& engine);

class TkxBenchSession {
 public:
  // The private profile is made and installed as the process's local
  // application data folder; it stays until the last session is gone.
  TkxBenchSession();
  ~TkxBenchSession();
  TkxBenchSession(const TkxBenchSession&) = delete;
  TkxBenchSession& operator=(const TkxBenchSession&) = delete;

  // Opens the base dictionary (empty: the one beside the program) with the
  // profile's user dictionary and starts the engine on it, with the long
  // searches budgeted by mode. False with error set when the base is missing
  // or answers nothing.
  bool open(const std::string& base_path, TkxSearchBudgetMode mode, std::string& error);
  // Loads the character model from char_lm/ beside the program as the host
  // does (the scoring model and the pinyin repair on it, loaded before the
  // first key so every run scores the same keys) and gives both to the
  // engine. Under the deterministic budget a model call has no deadline, as
  // the searches have no clock: on a loaded machine a call past the host's
  // deadline would fail and change the candidates. False with error set
  // when either does not load; on success
  // status names the model's threads. threads: the model's intra-operator
  // threads (0: the host's own choice). With a call log path every call of
  // either model is written there (TkxLmCallLog).
  bool attach_char_lm(std::string& error, std::string& status, std::int32_t threads = 0,
                      const std::string& call_log_path = {});
  TkxEngine& engine() { return *m_engine; }
  // Opening the dictionaries and the engine, in milliseconds.
  double load_ms() const { return m_load_ms; }

  // One keystroke as the host handles it (reload check, key, commit check,
  // candidates, one-key completion, display text); the first five candidate
  // texts go to top_texts. Answers whether the engine committed text. With
  // the page's long model work deferred (the default, as the host runs), the
  // page read is the key's first page; finish_page finishes it.
  bool drive_key(char16_t c, std::vector<std::u16string>& top_texts);
  // The page's model steps on the key's path (the engine without the
  // deferred page) instead of answered after it.
  void set_page_models_on_key(bool on_key);
  // Answers the open questions of the page shown with the session's models
  // and gives the answers to the engine, round by round, while the time spent
  // (the clock's microseconds since started) stays within budget_us (no
  // bound when negative); then the page is read again as after a key. What
  // it did goes to the result.
  struct TkxPageFinish {
    bool deferred = false;  // the page had open questions
    bool finished = false;  // and got its answers: the page read is final
    std::int32_t rounds = 0;
    std::int32_t questions = 0;
  };
  TkxPageFinish finish_page(const std::function<std::int64_t()>& clock_us, std::int64_t started_us,
                            std::int64_t budget_us, std::vector<std::u16string>& top_texts);
  // The host's background choice for the key just typed, made at once on
  // this thread and not applied: the one-key rerank when the engine asks for
  // one, else the continuation of its long completion request, as the host
  // picks between them. It is there for the model trace; the engine's
  // candidates stay its own. Nothing without the character model.
  void run_completion_choice();
  // Where the call log's next lines belong (the clause from 0, the keys typed).
  void set_call_log_key(std::int32_t clause, std::int32_t key);
  // After a clause's last key, commits the expected text as a user would:
  // picked with its number key (space for the first row) when a complete
  // row of the page is that text, else written by hand (the engine told of
  // the text as committed, with nothing picked); then types "，". Answers
  // whether the text was picked.
  bool commit_as_user(const std::u16string& expected);

 private:
  std::shared_ptr<TkxBenchProfile> m_profile;
  std::shared_ptr<TkxCharLmHost> m_char_lm;
  std::shared_ptr<TkxLmRepairHost> m_repair;
  std::shared_ptr<TkxLmCallLog> m_call_log;
  // The models as the engine holds them (with the call log when it is on).
  std::shared_ptr<IkxCharLm> m_engine_char_lm;
  std::shared_ptr<IkxLongLocalRepair> m_engine_repair;
  std::unique_ptr<TkxEngine> m_engine;
  std::unique_ptr<TkxTaskLoop> m_completion_loop;
  std::unique_ptr<TkxLocalCompletionHost> m_completion;
  double m_load_ms = 0;
  TkxSearchBudgetMode m_budget_mode = sbm_deterministic;
};

// Opens the session on the options' dictionary with their search budget;
// false with the reason printed to standard error.
bool open_bench_session(TkxBenchSession& session, const TkxConversionBenchOptions& options);

}  // namespace kx
