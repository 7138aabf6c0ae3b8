#pragma once
// The deferred page: a key shows its first page without waiting for the
// page's model steps (the short rerank, the long top's re-pick, the long
// repair, the word placements, the short phrase, the mixed abbreviations),
// whose calls go to this part's memory instead of the models. A call
// answered before (by this key's work or an earlier key's) is answered from
// there; the first other one is written down as the open question, and every
// call without an answer is answered as the model answers when it is absent.
// At the open question the engine keeps a copy of what the page and the rest
// of the refresh may change (the checkpoint) and the page steps' place. When
// the answer comes, the engine puts the copy back, runs the page steps on
// from that place and the rest of the refresh again: the page a key would
// have had with its models at hand. Should that run meet a question without
// an answer (a step asks what depends on the answer), the page the user sees
// is put back and the new question waits for its answer.
//
// Whatever changes the engine otherwise (a key, a reset, another context, a
// change of the models, the dictionary or the user data) drops the deferred
// page: the page then shown stays.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/kx_engine_state_types.h"
#include "engine/core/kx_page_model_work.h"

namespace kx {

// The road's part of a checkpoint: the page being assembled and the step at
// which it was stopped. resume runs the steps from there to the end of the
// assembly, which stores the page, or to the end of a step that left a new
// open question (the run goes no further: its page is not the page shown).
class IkxDeferredPageResume {
 public:
  virtual ~IkxDeferredPageResume() = default;
  virtual void resume(TkxEngineState& e) = 0;
};

// The parts of the state a page and the rest of its refresh may write (see
// the unit), as copies; defined in the unit.
struct TkxPageStateCopy;

struct TkxDeferredPageCheckpoint {
  TkxDeferredPageCheckpoint();
  ~TkxDeferredPageCheckpoint();
  std::unique_ptr<TkxPageStateCopy> parts;
  // The passes' states across keys that a page and the one-key completion
  // write (IkxPassStates::copy_page_states); null when there are none.
  std::unique_ptr<IkxPassStates> pass_states;
  std::unique_ptr<IkxDeferredPageResume> resume;
  // How long the refresh had run when the first question was asked: the
  // rest of the refresh counts its time from there.
  std::uint64_t refresh_elapsed_ms = 0;
};

struct TkxDeferredPageState {
  // The engine's holder answers a deferred page's questions.
  bool m_enabled = false;
  // A key is being processed: only a key's page defers (its holder takes the
  // questions after the key); a page built for anything else (a dictionary
  // upgrade, a change of the models) waits for its models as before.
  bool m_in_key = false;
  // The refresh's first page is being assembled (or finished) and may defer.
  bool m_open = false;
  // Names the deferred page; moves on whenever one is dropped.
  std::uint64_t m_generation = 1;
  // The open question (none, or one: see above).
  std::vector<TkxPageModelQuestion> m_questions;
  std::unique_ptr<TkxDeferredPageCheckpoint> m_checkpoint;
  // The answers given, by question; kept across keys (an answer depends on
  // its question alone) and emptied past kx_deferred_page_memo_limit when a
  // page is dropped, never while one waits for its answers.
  TkxStringMap<TkxPageModelAnswer> m_memo;
  // While a page step runs under a TkxDeferredModelScope: makes the road's
  // part of a checkpoint.
  std::function<std::unique_ptr<IkxDeferredPageResume>()> m_make_resume;
  // The tick the refresh started at (clock milliseconds).
  std::uint64_t m_refresh_start_ms = 0;
  // The checkpoint of the run in progress (a key's or a finishing run's) is
  // taken.
  bool m_run_checkpointed = false;
  // The calls answered as if the model were absent, ever (only differences
  // are read).
  std::uint64_t m_missed_calls = 0;

  // Drops the deferred page (the memory of answers stays).
  void drop();
  void on_reset();
  void on_end_document();
  void on_dictionary_change();
  void on_user_data_change();
  void on_char_model_change();
  void on_repair_model_change();
};

inline constexpr std::size_t kx_deferred_page_memo_limit = 512;

// Drops the deferred page, if any: the page shown stays as it is.
void forget_deferred_page(TkxEngineState& e);

// Whether the refresh's first page may defer: a key's, the holder answers,
// no commit waits to be handed out (the rest of the refresh reads it, and
// the host takes it before the answers come), and the script is simplified
// (the holder answers with the models as loaded, not their script wrappers).
bool deferred_page_possible(const TkxEngineState& e);

// Which of the models' calls a deferred step sees: the long steps' plain
// scores and long corrections, or every call the models have of those the
// deferred page answers (also the query scores and the short phrase's
// corrections).
enum class TkxDeferredCalls : std::uint8_t { long_steps, all };

// The page step's calls of the character model and the repair model go to
// the deferred page's memory while the scope lives, when the refresh's first
// page may defer; otherwise nothing changes. make_resume makes the road's
// part of the checkpoint, should a question open.
class TkxDeferredModelScope {
 public:
  TkxDeferredModelScope(TkxEngineState& e, std::function<std::unique_ptr<IkxDeferredPageResume>()> make_resume,
                        TkxDeferredCalls calls = TkxDeferredCalls::long_steps);
  ~TkxDeferredModelScope();
  TkxDeferredModelScope(const TkxDeferredModelScope&) = delete;
  TkxDeferredModelScope& operator=(const TkxDeferredModelScope&) = delete;
  // A question opened while the scope lived.
  bool asked() const;
  // A call went without its answer while the scope lived (its own question,
  // or one asked after an earlier step's): what the step decided is no
  // decision of the models.
  bool missed() const;

 private:
  TkxEngineState& m_e;
  bool m_active = false;
  std::size_t m_questions_before = 0;
  std::uint64_t m_missed_before = 0;
  std::shared_ptr<IkxCharLm> m_char_lm;
  std::shared_ptr<IkxLongLocalRepair> m_repair;
};

// The open questions of the page and its generation; false when the page is
// final (no questions open).
bool deferred_page_work(const TkxEngineState& e, TkxPageModelWork& work);

// Takes the answers of work and, once every open question has one, finishes
// the page (see TkxPageModelApply).
TkxPageModelApply apply_deferred_page_work(TkxEngineState& e, const TkxPageModelWork& work);

}  // namespace kx
