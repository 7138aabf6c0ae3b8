/*
 * Runs an engine the way its host does, for benchmarks that type clauses. A session first installs
 * a temporary profile, then open builds the engine on the dictionaries, and attach_char_lm may add
 * the models; open must come first, since attaching uses the engine and the budget mode it stored.
 * For each key, drive_key reads the first page and finish_page may then answer the model questions
 * left open on it. commit_as_user ends a clause, and start_fresh_clause clears what it left
 * behind. Sessions alive at the same time share one profile folder.
 */
#include "conversion/kx_bench_session.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <system_error>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "conversion/kx_conversion_metrics.h"
#include "conversion/kx_lm_call_log.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/core/kx_completion_records.h"
#include "engine/core/kx_page_model_work.h"
#include "engine/models/kx_char_lm.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "host/kx_char_lm_host.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_app.h"
#include "host/kx_lm_repair_host.h"
#include "host/kx_local_completion_host.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_guid.h"
#include "platform/kx_heap_memory.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_task_loop.h"

namespace kx {

// A fresh folder for the profile (user dictionary, logs, settings), installed
// as the local application data folder and removed with everything in it at
// the end.
class TkxBenchProfile final : public IkxEnvironment {
 public:
  // The new GUID in the name keeps runs side by side out of each other's folders, and the
  // permissions leave the folder to its owner. The path string is filled before the object is
  // installed, because get answers from it from then on.
  TkxBenchProfile() {
    m_folder = std::filesystem::temp_directory_path() / ("kx_bench_session_" + new_guid_string());
    std::filesystem::create_directories(m_folder);
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    m_local_app_data = m_folder.string();
    set_current_environment(this);
  }
  ~TkxBenchProfile() override {
    // The environment is taken out before the folder goes, so no later lookup reaches an object
    // being destroyed. Removal errors are dropped, since a destructor must not throw.
    set_current_environment(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  TkxBenchProfile(const TkxBenchProfile&) = delete;
  TkxBenchProfile& operator=(const TkxBenchProfile&) = delete;

  std::optional<std::string> get(const std::string& name) const override {
    // Just this one name is redirected; other variables still come from the system.
    if (name == "LOCALAPPDATA") return m_local_app_data;
    return system_environment().get(name);
  }

 private:
  std::filesystem::path m_folder;
  std::string m_local_app_data;
};

namespace {

using TkxSteadyClock = std::chrono::steady_clock;

// A weak pointer lets sessions find a living profile without keeping it alive. When the last
// session goes, the folder goes too, and the next session makes a new one.
std::weak_ptr<TkxBenchProfile>& shared_profile() {
  static std::weak_ptr<TkxBenchProfile> profile;
  return profile;
}

// Expects a letter or an apostrophe, as the last line takes whatever remains for a lower-case
// letter. For 'C' it sets shift and gives VK_A + 2; for 'c' it gives the same code without shift.
std::uint16_t key_code_of(char16_t c, TkxKeyState& state) {
  state = TkxKeyState{};
  if (c == u'\'') return VK_OEM_7;
  if (c >= u'A' && c <= u'Z') {
    state.shift_down = true;
    return static_cast<std::uint16_t>(VK_A + (c - u'A'));
  }
  return static_cast<std::uint16_t>(VK_A + (c - u'a'));
}

}  // namespace

TkxSearchBudgetMode bench_search_budget_mode(TkxBenchBudget budget) {
  switch (budget) {
    case TkxBenchBudget::production: return sbm_production;
    case TkxBenchBudget::wall_clock: return sbm_wall_clock;
    case TkxBenchBudget::deterministic: break;
  }
  return sbm_deterministic;
}

bool read_bench_clauses(const TkxConversionBenchOptions& options, std::vector<TkxConversionClause>& clauses) {
  if (!read_clause_file_or_say(options.tsv_path, clauses)) return false;
  // A limit of zero or less keeps the whole file. The size test also stops resize from growing a
  // short list: with 5 clauses, a limit of 2 keeps 2, while a limit of 10 keeps 5 and adds no
  // empty ones.
  if (options.limit > 0 && clauses.size() > static_cast<std::size_t>(options.limit))
    clauses.resize(static_cast<std::size_t>(options.limit));
  return true;
}

void start_fresh_clause(TkxEngine& engine) {
  engine.reset(false);
  engine.end_document();
  engine.clear_user_dictionary();
  // Clearing wrote the user dictionary, whose file the engine then found
  // changed at its next check of the files (every 1.5 s) and reopened,
  // syncing it to disk on the way: in one of the next clause's timed keys,
  // which a host never spends on it. The engine checks the files here.
  engine.reload_dictionary_now();
}

int conversion_bench_main(int argc, char** argv, const char* program, const std::string& usage,
                          int (*run)(const TkxConversionBenchOptions&)) {
  // The engine runs on the heap the host program gives it.
  limit_heap_arenas(kx_host_heap_arenas);
  const std::vector<std::string> args(argv + 1, argv + argc);
  TkxConversionBenchOptions options;
  std::string error;
  if (!parse_conversion_bench_args(args, options, error)) {
    std::cerr << error << "\n" << usage;
    return 2;
  }
  // Usage that was asked for goes to standard output with 0, unlike the parse error above, which
  // goes to standard error with 2.
  if (options.help) {
    std::cout << usage;
    return 0;
  }
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return 1;
  }
}

// The profile is made here rather than in open, so it is already installed when open asks for the
// user dictionary's path.
TkxBenchSession::TkxBenchSession() {
  m_profile = shared_profile().lock();
  if (!m_profile) {
    m_profile = std::make_shared<TkxBenchProfile>();
    shared_profile() = m_profile;
  }
}

// The engine goes before the models it calls and the profile it writes into.
TkxBenchSession::~TkxBenchSession() {
  // The completion host was built on the task loop by reference, so it goes before the loop. The
  // model pointers handed to the engine are released afterwards with the members, when the engine
  // is already gone.
  m_completion.reset();
  m_completion_loop.reset();
  m_engine.reset();
  m_repair.reset();
  m_char_lm.reset();
}

bool open_bench_session(TkxBenchSession& session, const TkxConversionBenchOptions& options) {
  // Threads start without a cache of freed blocks; the host's pipe threads,
  // which run its keys, each keep one, and so does the thread that types
  // here, or every key would pay for allocation the host does not.
  use_thread_heap_cache();
  std::string error;
  if (session.open(options.dictionary_path, bench_search_budget_mode(options.budget), error)) return true;
  std::cerr << error << "\n";
  return false;
}

bool TkxBenchSession::open(const std::string& base_path, TkxSearchBudgetMode mode, std::string& error) {
  const std::u16string base = base_path.empty() ? base_dictionary_path_simplified() : u16(base_path);
  if (!file_exists(u8(base))) {
    error = "base dictionary not found: " + u8(base) + " (scripts/build-data builds it)";
    return false;
  }
  TkxEngineConfig config = default_engine_config();
  config.debug_mode = false;
  config.dictionary_variant = dv_simplified;

  // The measured load time covers opening the dictionaries, the probe lookup and the engine's
  // construction, but not the check that the base file exists.
  const auto start = TkxSteadyClock::now();
  auto dictionary = std::make_unique<TkxSqliteDictionary>(base, user_dict_path(), true);
  dictionary->set_user_dictionary_variant(config.dictionary_variant);
  dictionary->set_create_missing_base(false);
  if (!dictionary->open()) {
    error = "cannot open the dictionaries: " + u8(base);
    return false;
  }
  dictionary->set_debug_mode(config.debug_mode);
  // open() also succeeds on the user file alone; with an empty user
  // dictionary only a working base answers a plain syllable, and figures
  // over a missing base would mean nothing.
  TkxCandidateList probe;
  if (!dictionary->lookup(u"ni", probe) || probe.empty()) {
    error = "the base dictionary answers nothing: " + u8(base);
    return false;
  }
  // The dictionary moves into the engine here, so its settings have to be made before this line. A
  // failure above returns with m_engine unset on a new session, and nothing that uses the engine
  // may be called then.
  m_engine = std::make_unique<TkxEngine>(candidate_pipeline(), config, false, true, std::move(dictionary));
  m_engine->debug_set_search_budget_policy(mode, 100);
  m_engine->set_page_model_deferred(true);
  // Kept for attach_char_lm, which picks the model's deadline by it.
  m_budget_mode = mode;
  m_load_ms = std::chrono::duration<double, std::milli>(TkxSteadyClock::now() - start).count();
  return true;
}

bool TkxBenchSession::attach_char_lm(std::string& error, std::string& status, std::int32_t threads,
                                     const std::string& call_log_path) {
  const std::u16string program = u16(program_dir());
  std::u16string load_line;
  auto keep_line = [&load_line](const std::u16string& line) { load_line = line; };
  // Zero means no deadline. Otherwise the timeout is read from default host options, so the
  // benchmark follows the host when that default changes.
  const std::int32_t deadline_ms = m_budget_mode == sbm_deterministic ? 0 : TkxEngineHostOptions{}.char_lm_timeout_ms;
  m_char_lm = TkxCharLmHost::create(program, false, threads, deadline_ms, keep_line);
  if (!m_char_lm->char_lm_ready()) {
    error = "the character model did not load: " + u8(m_char_lm->last_error()) + " (--no-char-lm types without it)";
    return false;
  }
  m_repair = std::make_shared<TkxLmRepairHost>(program, false, keep_line);
  if (!m_repair->ready()) {
    error = "the pinyin repair on the character model did not load: " + u8(m_repair->last_error());
    return false;
  }
  // The logging wrappers replace these local pointers and not the members, so m_char_lm stays the
  // bare model that run_completion_choice calls.
  std::shared_ptr<IkxCharLm> model = m_char_lm;
  std::shared_ptr<IkxLongLocalRepair> repair = m_repair;
  if (!call_log_path.empty()) {
    m_call_log = std::make_shared<TkxLmCallLog>();
    // A log that cannot be opened ends the call before the engine is given either model.
    if (!m_call_log->open(call_log_path, error)) return false;
    model = logged_char_lm(model, m_call_log);
    repair = logged_repair(repair, m_call_log);
  }
  m_engine->set_long_local_repair(repair);
  m_engine->set_char_lm(model, true, true);
  // finish_page answers through these same objects, so its calls reach the call log as well.
  m_engine_char_lm = model;
  m_engine_repair = repair;
  status = "character model loaded, " + std::to_string(m_char_lm->threads()) + " threads";
  return true;
}

bool TkxBenchSession::drive_key(char16_t c, std::vector<std::u16string>& top_texts) {
  TkxEngine& engine = *m_engine;
  TkxKeyState state;
  const std::uint16_t code = key_code_of(c, state);
  engine.reload_dictionary_if_needed();
  // A key the engine refuses also answers false, but leaves top_texts as the caller passed it.
  if (!engine.process_key(code, state)) return false;
  std::u16string committed;
  const bool commit = engine.commit_text(committed);
  const TkxCandidateList candidates = engine.get_candidates();
  // The completion and the display text are read and dropped: the host asks for them after each
  // key, so their cost belongs to the keystroke.
  engine.get_one_key_completion();
  engine.get_display_text();
  top_texts.clear();
  for (std::size_t i = 0; i < candidates.size() && i < 5; ++i) top_texts.push_back(candidates[i].text);
  return commit;
}

void TkxBenchSession::set_page_models_on_key(bool on_key) { m_engine->set_page_model_deferred(!on_key); }

TkxBenchSession::TkxPageFinish TkxBenchSession::finish_page(const std::function<std::int64_t()>& clock_us,
                                                            std::int64_t started_us, std::int64_t budget_us,
                                                            std::vector<std::u16string>& top_texts) {
  TkxPageFinish finish;
  TkxEngine& engine = *m_engine;
  // Null when no repair is attached or when it does not offer this interface; the null pointer is
  // passed on as it is.
  const auto corrector = std::dynamic_pointer_cast<IkxLongLocalCorrector>(m_engine_repair);
  // The bound is inclusive: started at 1000 with a budget of 500, a clock of 1500 is still within
  // it and 1501 is not.
  const auto within = [&] { return budget_us < 0 || clock_us() - started_us <= budget_us; };
  TkxPageModelWork work;
  while (engine.page_model_work(work)) {
    finish.deferred = true;
    ++finish.rounds;
    finish.questions += static_cast<std::int32_t>(work.questions.size());
    answer_page_model_work(m_engine_char_lm.get(), corrector.get(), work);
    // Keys that come sooner than the answers leave the page as it is.
    if (!within()) break;
    const TkxPageModelApply applied = engine.apply_page_model_work(work);
    // An open result means the answers raised further questions, so another round follows. Any
    // result other than final ends the loop with the page unfinished.
    if (applied == TkxPageModelApply::open) continue;
    finish.finished = applied == TkxPageModelApply::final;
    break;
  }
  // This is also the way out for a page without questions, where deferred stays false too.
  // top_texts then keeps what the caller had, such as the first page from drive_key.
  if (!finish.finished) {
    engine.forget_page_model_work();
    return finish;
  }
  const TkxCandidateList candidates = engine.get_candidates();
  engine.get_one_key_completion();
  engine.get_display_text();
  top_texts.clear();
  for (std::size_t i = 0; i < candidates.size() && i < 5; ++i) top_texts.push_back(candidates[i].text);
  return finish;
}

bool TkxBenchSession::commit_as_user(const std::u16string& expected) {
  TkxEngine& engine = *m_engine;
  const TkxCandidateList page = engine.get_candidates();
  // Nine rows at most, as the digit keys 1 to 9 can pick no more.
  const std::size_t rows = std::min<std::size_t>(page.size(), 9);
  std::u16string committed;
  bool picked = false;
  for (std::size_t i = 0; i < rows; ++i) {
    // A row with a comment is passed over even when its text matches.
    if (trim(page[i].text) != expected || !trim_view(page[i].comment).empty()) continue;
    // Row 0 is picked with space and row 1 with the key for 2, hence the added 1.
    const auto key = static_cast<std::uint16_t>(i == 0 ? VK_SPACE : VK_0 + i + 1);
    // The pick counts only if the engine really commits the whole expected text; a partial commit
    // goes on to the handwritten part below.
    picked = engine.process_key(key, TkxKeyState{}) && engine.commit_text(committed) && committed == expected;
    break;
  }
  if (!picked) {
    // What the pick left of the clause (all of it when nothing was picked)
    // the user writes by hand.
    const bool prefix = expected.compare(0, committed.size(), committed) == 0;
    engine.reset(false);
    engine.debug_note_typed_text(prefix ? expected.substr(committed.size()) : expected);
  }
  std::u16string comma;
  // The comma follows a failed pick as well, and its committed text is fetched and dropped without
  // changing the answer.
  if (engine.process_key(VK_OEM_COMMA, TkxKeyState{})) engine.commit_text(comma);
  return picked;
}

void TkxBenchSession::set_call_log_key(std::int32_t clause, std::int32_t key) {
  if (m_call_log) m_call_log->set_key(clause, key);
}

void TkxBenchSession::run_completion_choice() {
  if (!m_char_lm) return;
  TkxEngine& engine = *m_engine;
  TkxOneKeyRerankRequest rerank;
  if (engine.get_one_key_rerank_request(rerank)) {
    // Starting from the incumbent gives the choice a valid value whatever the call does; the
    // result is then dropped.
    std::int32_t chosen = rerank.incumbent;
    choose_one_key_rerank_candidate(m_char_lm, rerank.context, rerank.candidates, rerank.incumbent, rerank.typed_units,
                                    chosen);
    return;
  }
  TkxLocalCompletionTask task;
  if (!engine.get_long_neural_completion_request(task.request)) return;
  // Built at the first request and reused afterwards. The loop has to exist first, because the
  // host is constructed on it.
  if (!m_completion) {
    m_completion_loop = std::make_unique<TkxTaskLoop>();
    m_completion = std::make_unique<TkxLocalCompletionHost>(*m_completion_loop, nullptr, nullptr, true);
    m_completion->set_char_lm(m_char_lm);
  }
  TkxLongNeuralCompletionResult result;
  m_completion->compute_neural_completion(task, result);
}

}  // namespace kx
