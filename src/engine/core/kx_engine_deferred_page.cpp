#include "engine/core/kx_engine_deferred_page.h"

#include <stdexcept>
#include <utility>

#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_state.h"
#include "engine/models/kx_char_lm.h"
#include "platform/kx_clock.h"

namespace kx {

// What a page, the raw English entry, the literal, the custom phrases and
// the one-key completion after it write, and the host's reads of the page
// after the key. Not here: the settings, the dictionary and the models
// (a page changes none of them), the left context (only set from outside,
// which drops a deferred page), the lookup's memos (their answers depend on
// their keys alone) and the pending commit (a page may not defer while one
// waits).
struct TkxPageStateCopy {
  TkxLocalRepairMemo local_repair;
  TkxCompositionState composition;
  TkxWubiState wubi;
  TkxRawInputState raw_input;
  TkxCandidateState candidates;
  TkxPagingState paging;
  TkxVisibleCacheState visible;
  TkxOneKeyCompletionState completion;
  TkxShortPhraseState short_phrase;
  TkxSessionMemoryState session;
  TkxSegmentPathState segment_paths;
  TkxShortQueryMemos short_query;
  TkxConfirmedState confirmed;
  TkxLastLookupState last_lookup;
  TkxLongSearchRuntime long_search;
  TkxDebugCaptureState debug;
  TkxSearchBudgetState search_budget;
  TkxQuickInputState quick_input;
};

TkxDeferredPageCheckpoint::TkxDeferredPageCheckpoint() = default;
TkxDeferredPageCheckpoint::~TkxDeferredPageCheckpoint() = default;

namespace {

// Calls visit(part of the state, its copy) for every part of the copy.
template <class F>
void for_each_copied_part(TkxEngineState& e, TkxPageStateCopy& c, F&& visit) {
  visit(e.local_repair, c.local_repair);
  visit(e.composition, c.composition);
  visit(e.wubi, c.wubi);
  visit(e.raw_input, c.raw_input);
  visit(e.candidates, c.candidates);
  visit(e.paging, c.paging);
  visit(e.visible, c.visible);
  visit(e.completion, c.completion);
  visit(e.short_phrase, c.short_phrase);
  visit(e.session, c.session);
  visit(e.segment_paths, c.segment_paths);
  visit(e.short_query, c.short_query);
  visit(e.confirmed, c.confirmed);
  visit(e.last_lookup, c.last_lookup);
  visit(e.long_search, c.long_search);
  visit(e.debug, c.debug);
  visit(e.search_budget, c.search_budget);
  visit(e.m_quick_input, c.quick_input);
}

std::unique_ptr<TkxPageStateCopy> copy_page_parts(TkxEngineState& e) {
  auto copy = std::make_unique<TkxPageStateCopy>();
  for_each_copied_part(e, *copy, [](auto& part, auto& kept) { kept = part; });
  return copy;
}

// The state's parts and the checkpoint's trade places (cheap: no copies).
void swap_page_parts(TkxEngineState& e, TkxDeferredPageCheckpoint& checkpoint) {
  using std::swap;
  for_each_copied_part(e, *checkpoint.parts, [](auto& part, auto& kept) { swap(part, kept); });
  if (e.pass_states && checkpoint.pass_states) e.pass_states->swap_page_states(*checkpoint.pass_states);
}

void take_checkpoint(TkxEngineState& e) {
  TkxDeferredPageState& d = e.deferred_page;
  auto checkpoint = std::make_unique<TkxDeferredPageCheckpoint>();
  checkpoint->parts = copy_page_parts(e);
  if (e.pass_states) checkpoint->pass_states = e.pass_states->copy_page_states();
  checkpoint->resume = d.m_make_resume();
  const std::uint64_t now = current_clock().now_ms();
  checkpoint->refresh_elapsed_ms = now >= d.m_refresh_start_ms ? now - d.m_refresh_start_ms : 0;
  d.m_checkpoint = std::move(checkpoint);
  d.m_run_checkpointed = true;
}

// The answer to the question from the memory, or null. The run's first
// question without an answer is written down, and the checkpoint taken: what
// the steps ask after it may depend on its answer (the long repair's draft
// is the top the long top's re-pick leaves), so their questions wait for the
// run that has it, and no model works on a question nobody will ask.
const TkxPageModelAnswer* ask(TkxEngineState& e, const TkxPageModelQuestion& question) {
  TkxDeferredPageState& d = e.deferred_page;
  const auto found = d.m_memo.find(question.key());
  if (found != d.m_memo.end()) return &found->second;
  ++d.m_missed_calls;
  if (d.m_run_checkpointed || !d.m_make_resume) return nullptr;
  take_checkpoint(e);
  d.m_questions.push_back(question);
  return nullptr;
}

// The answer to the question from the memory, or null; a model that threw
// throws again for the step that asks.
const TkxPageModelAnswer* ask_answer(TkxEngineState& e, const TkxPageModelQuestion& question) {
  const TkxPageModelAnswer* answer = ask(e, question);
  if (answer && answer->threw) throw std::runtime_error("the model failed on a deferred page's question");
  return answer;
}

// A question about texts scored after a context.
TkxPageModelQuestion scoring_question(TkxPageModelAsk ask, const std::u16string& context,
                                      const std::vector<std::u16string>& texts, std::int32_t min_count,
                                      std::int32_t max_nodes) {
  TkxPageModelQuestion question;
  question.ask = ask;
  question.context = context;
  question.texts = texts;
  question.min_count = min_count;
  question.max_nodes = max_nodes;
  return question;
}

// A question about a draft the repair model corrects.
TkxPageModelQuestion correcting_question(TkxPageModelAsk ask, const std::u16string& query_text,
                                         const std::u16string& draft_text, const std::u16string& preceding_text) {
  TkxPageModelQuestion question;
  question.ask = ask;
  question.query_text = query_text;
  question.draft_text = draft_text;
  question.preceding_text = preceding_text;
  return question;
}

// The character model as a deferred page step sees it: scores from the
// memory; readiness is the model's own.
class TkxDeferredCharLm : public IkxCharLm {
 public:
  TkxDeferredCharLm(TkxEngineState& e, std::shared_ptr<IkxCharLm> model) : m_e(e), m_model(std::move(model)) {}
  bool char_lm_ready() override { return m_model->char_lm_ready(); }
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                           std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp) override {
    logp.clear();
    const TkxPageModelQuestion question =
        scoring_question(TkxPageModelAsk::score, context, texts, min_count, max_nodes);
    const TkxPageModelAnswer* answer = ask_answer(m_e, question);
    if (!answer) return -1;
    logp = answer->logp;
    return answer->result;
  }

 protected:
  TkxEngineState& m_e;
  std::shared_ptr<IkxCharLm> m_model;
};

// The same for a model that also scores query characters after texts.
class TkxDeferredQueryCharLm final : public TkxDeferredCharLm, public IkxCharLmQuery {
 public:
  using TkxDeferredCharLm::TkxDeferredCharLm;
  std::int32_t score_texts_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                                 std::int32_t min_count, std::int32_t max_nodes,
                                 const std::vector<std::int32_t>& next_texts,
                                 const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                 std::vector<float>& logp, std::vector<float>& query_logp) override {
    logp.clear();
    query_logp.clear();
    TkxPageModelQuestion question = scoring_question(TkxPageModelAsk::query, context, texts, min_count, max_nodes);
    question.next_texts = next_texts;
    question.query_chars = query_chars;
    question.query_count = query_count;
    const TkxPageModelAnswer* answer = ask_answer(m_e, question);
    if (!answer) return -1;
    logp = answer->logp;
    query_logp = answer->query_logp;
    return answer->result;
  }
};

// The repair model as a deferred page step sees it: corrections from the
// memory; the alignment, which asks no model, and the plain repair are the
// model's own.
class TkxDeferredCorrector : public IkxLongLocalRepair, public IkxLongLocalCorrector {
 public:
  TkxDeferredCorrector(TkxEngineState& e, std::shared_ptr<IkxLongLocalRepair> model, IkxLongLocalCorrector& corrector)
      : m_e(e), m_model(std::move(model)), m_corrector(corrector) {}
  void set_document_context(const std::u16string& document_key, const std::u16string& preceding_text) override {
    m_model->set_document_context(document_key, preceding_text);
  }
  bool try_repair(const std::u16string& query_text, const std::u16string& draft_text,
                  const std::u16string& document_key, const std::u16string& preceding_text,
                  std::u16string& repaired_text, std::u16string& aligned_pinyin, double& minimum_word_ratio) override {
    return m_model->try_repair(query_text, draft_text, document_key, preceding_text, repaired_text, aligned_pinyin,
                               minimum_word_ratio);
  }
  std::u16string align_long(const std::u16string& query_text, const std::u16string& draft_text) override {
    return m_corrector.align_long(query_text, draft_text);
  }
  std::int32_t correct_long(const std::u16string& query_text, const std::u16string& draft_text,
                            const std::u16string& preceding_text, const std::vector<std::u16string>& candidates,
                            std::int32_t keep, float floor, std::u16string& corrected_text,
                            std::u16string& aligned_pinyin, float& gain, std::vector<float>& candidate_gains) override {
    corrected_text.clear();
    aligned_pinyin.clear();
    gain = 0.0f;
    candidate_gains.clear();
    TkxPageModelQuestion question =
        correcting_question(TkxPageModelAsk::correct, query_text, draft_text, preceding_text);
    question.texts = candidates;
    question.keep = keep;
    question.floor = floor;
    const TkxPageModelAnswer* answer = ask_answer(m_e, question);
    if (!answer) return -1;
    corrected_text = answer->corrected_text;
    aligned_pinyin = answer->aligned_pinyin;
    gain = answer->gain;
    candidate_gains = answer->candidate_gains;
    return answer->result;
  }

 protected:
  TkxEngineState& m_e;
  std::shared_ptr<IkxLongLocalRepair> m_model;
  IkxLongLocalCorrector& m_corrector;
};

// The same for a repair model that also corrects short phrases.
class TkxDeferredShortCorrector final : public TkxDeferredCorrector, public IkxShortPhraseCorrector {
 public:
  using TkxDeferredCorrector::TkxDeferredCorrector;
  std::int32_t correct_short_phrase(const std::u16string& query_text, const std::u16string& draft_text,
                                    const std::u16string& preceding_text, std::u16string& corrected_text,
                                    std::u16string& aligned_pinyin, float& gain) override {
    corrected_text.clear();
    aligned_pinyin.clear();
    gain = 0.0f;
    const TkxPageModelQuestion question =
        correcting_question(TkxPageModelAsk::correct_short, query_text, draft_text, preceding_text);
    const TkxPageModelAnswer* answer = ask_answer(m_e, question);
    if (!answer) return -1;
    corrected_text = answer->corrected_text;
    aligned_pinyin = answer->aligned_pinyin;
    gain = answer->gain;
    return answer->result;
  }
};

bool all_answered(const TkxDeferredPageState& d) {
  for (const TkxPageModelQuestion& question : d.m_questions)
    if (d.m_memo.count(question.key()) == 0) return false;
  return true;
}

}  // namespace

void TkxDeferredPageState::drop() {
  m_questions.clear();
  m_checkpoint.reset();
  m_run_checkpointed = false;
  ++m_generation;
  if (m_memo.size() > kx_deferred_page_memo_limit) m_memo.clear();
}

void TkxDeferredPageState::on_reset() { drop(); }
void TkxDeferredPageState::on_end_document() { drop(); }
void TkxDeferredPageState::on_dictionary_change() { drop(); }
void TkxDeferredPageState::on_user_data_change() { drop(); }
void TkxDeferredPageState::on_char_model_change() {
  drop();
  m_memo.clear();
}
void TkxDeferredPageState::on_repair_model_change() {
  drop();
  m_memo.clear();
}

void forget_deferred_page(TkxEngineState& e) { e.deferred_page.drop(); }

bool deferred_page_possible(const TkxEngineState& e) {
  // Under the traditional script the page steps see the models through
  // their script wrappers, and the questions would carry traditional text
  // to a holder that answers with the simplified models: such a page asks
  // its models at once.
  return e.deferred_page.m_enabled && e.deferred_page.m_in_key && !e.pending_commit.m_has_pending_commit &&
         e.paging.m_page_index == 0 && (e.models.m_char_lm || e.models.m_long_local_repair) &&
         !e.settings.m_config.traditional_script();
}

TkxDeferredModelScope::TkxDeferredModelScope(TkxEngineState& e,
                                             std::function<std::unique_ptr<IkxDeferredPageResume>()> make_resume,
                                             TkxDeferredCalls calls)
    : m_e(e) {
  TkxDeferredPageState& d = e.deferred_page;
  if (!d.m_open) return;
  m_active = true;
  m_questions_before = d.m_questions.size();
  m_missed_before = d.m_missed_calls;
  d.m_make_resume = std::move(make_resume);
  TkxModelAttachment& models = e.models;
  m_char_lm = models.m_char_lm;
  m_repair = models.m_long_local_repair;
  // The model's own calls (TkxDeferredCalls::all) as the step finds them on
  // the model; the long steps see plain scores and long corrections only.
  const bool all = calls == TkxDeferredCalls::all;
  if (m_char_lm) {
    if (all && query_char_lm<IkxCharLmQuery>(m_char_lm))
      models.m_char_lm = std::make_shared<TkxDeferredQueryCharLm>(e, m_char_lm);
    else
      models.m_char_lm = std::make_shared<TkxDeferredCharLm>(e, m_char_lm);
  }
  if (auto* corrector = dynamic_cast<IkxLongLocalCorrector*>(m_repair.get())) {
    if (all && dynamic_cast<IkxShortPhraseCorrector*>(m_repair.get()))
      models.m_long_local_repair = std::make_shared<TkxDeferredShortCorrector>(e, m_repair, *corrector);
    else
      models.m_long_local_repair = std::make_shared<TkxDeferredCorrector>(e, m_repair, *corrector);
  }
}

TkxDeferredModelScope::~TkxDeferredModelScope() {
  if (!m_active) return;
  m_e.models.m_char_lm = m_char_lm;
  m_e.models.m_long_local_repair = m_repair;
  m_e.deferred_page.m_make_resume = nullptr;
}

bool TkxDeferredModelScope::asked() const {
  return m_active && m_e.deferred_page.m_questions.size() > m_questions_before;
}

bool TkxDeferredModelScope::missed() const { return m_active && m_e.deferred_page.m_missed_calls != m_missed_before; }

bool deferred_page_work(const TkxEngineState& e, TkxPageModelWork& work) {
  const TkxDeferredPageState& d = e.deferred_page;
  work = {};
  if (!d.m_checkpoint || d.m_questions.empty()) return false;
  work.generation = d.m_generation;
  for (const TkxPageModelQuestion& question : d.m_questions)
    if (d.m_memo.count(question.key()) == 0) work.questions.push_back(question);
  return !work.questions.empty();
}

TkxPageModelApply apply_deferred_page_work(TkxEngineState& e, const TkxPageModelWork& work) {
  TkxDeferredPageState& d = e.deferred_page;
  if (work.generation != d.m_generation || !d.m_checkpoint) return TkxPageModelApply::stale;
  for (std::size_t i = 0; i < work.questions.size() && i < work.answers.size(); ++i)
    if (!work.answers[i].interrupted) d.m_memo[work.questions[i].key()] = work.answers[i];
  if (!all_answered(d)) return TkxPageModelApply::open;

  // The page the user sees goes into the checkpoint while the page is
  // finished from the copy, and comes back should further questions open.
  std::unique_ptr<TkxDeferredPageCheckpoint> checkpoint = std::move(d.m_checkpoint);
  d.m_questions.clear();
  d.m_run_checkpointed = false;
  swap_page_parts(e, *checkpoint);
  const std::uint64_t now = current_clock().now_ms();
  d.m_refresh_start_ms = now >= checkpoint->refresh_elapsed_ms ? now - checkpoint->refresh_elapsed_ms : 0;
  try {
    d.m_open = true;
    checkpoint->resume->resume(e);
    d.m_open = false;
    if (d.m_questions.empty()) finish_refresh_after_page(e, d.m_refresh_start_ms);
  } catch (...) {
    // The page shown comes back whole, and stays.
    d.m_open = false;
    swap_page_parts(e, *checkpoint);
    d.drop();
    throw;
  }
  if (d.m_questions.empty()) {
    d.m_checkpoint.reset();
    return TkxPageModelApply::final;
  }
  swap_page_parts(e, *checkpoint);
  return TkxPageModelApply::open;
}

void TkxEngine::set_page_model_deferred(bool deferred) {
  TkxEngineState& e = engine_state(*this);
  e.deferred_page.m_enabled = deferred;
  if (!deferred) forget_deferred_page(e);
}

bool TkxEngine::page_model_work(TkxPageModelWork& work) const { return deferred_page_work(engine_state(*this), work); }

TkxPageModelApply TkxEngine::apply_page_model_work(const TkxPageModelWork& work) {
  return apply_deferred_page_work(engine_state(*this), work);
}

void TkxEngine::forget_page_model_work() { forget_deferred_page(engine_state(*this)); }

}  // namespace kx
