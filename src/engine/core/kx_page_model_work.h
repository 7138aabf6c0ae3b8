#pragma once
// The model work a first page leaves open when the engine defers its model
// steps (TkxEngine::set_page_model_deferred): the long top's re-pick scores
// the long pool with the character model, the long repair asks the repair
// model for a rewrite and the character model for its scores, the short
// rerank, the short phrase, the word placements and the mixed abbreviations
// ask the character model (the short phrase also the repair model's short
// corrector). The key shows its page at once without those answers; whoever holds the models
// answers the questions off the key's path (the host's page model worker,
// the benchmarks at once) and hands them back, and the engine finishes the
// page from where the first question was asked.
//
// A question is the very call a page step made, so its answer is the one the
// step would have had: the finished page is the page of a key that waited
// for its models.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

class IkxCharLm;
class IkxLongLocalCorrector;

enum class TkxPageModelAsk : std::uint8_t {
  score,          // IkxCharLm::score_texts
  correct,        // IkxLongLocalCorrector::correct_long
  query,          // IkxCharLmQuery::score_texts_query
  correct_short,  // IkxShortPhraseCorrector::correct_short_phrase
};

struct TkxPageModelQuestion {
  TkxPageModelAsk ask = TkxPageModelAsk::score;
  // score: the context and the texts after it, with the scoring's bounds.
  std::u16string context;
  std::vector<std::u16string> texts;  // correct: the candidates
  std::int32_t min_count = 0;
  std::int32_t max_nodes = 0;
  // correct: the typed letters, the draft and the text before it, with the
  // candidates' keep and floor.
  std::u16string query_text;
  std::u16string draft_text;
  std::u16string preceding_text;
  std::int32_t keep = 0;
  float floor = 0.0f;
  // query: the texts whose next characters are asked, the characters asked
  // (query_count a text) and that count.
  std::vector<std::int32_t> next_texts;
  std::vector<std::u16string> query_chars;
  std::int32_t query_count = 0;

  // The question's identity: every argument, so two questions with the same
  // key have the same answer.
  std::u16string key() const;
};

struct TkxPageModelAnswer {
  std::int32_t result = -1;
  std::vector<float> logp;        // score, query
  std::vector<float> query_logp;  // query
  // correct, correct_short
  std::u16string corrected_text;
  std::u16string aligned_pinyin;
  float gain = 0.0f;
  std::vector<float> candidate_gains;
  // The model did not run the call to its end (stopped for a key, busy, past
  // its deadline): no answer of the model, so the question stays open.
  bool interrupted = false;
  // The model threw: the step that asks again meets the failure it would
  // have met asking the model itself.
  bool threw = false;
};

// The open questions of one deferred page, and their answers at the same
// places once given. The generation names the page: work of another one is
// refused.
struct TkxPageModelWork {
  std::uint64_t generation = 0;
  std::vector<TkxPageModelQuestion> questions;
  std::vector<TkxPageModelAnswer> answers;
};

// What giving answers did to the page.
enum class TkxPageModelApply : std::uint8_t {
  stale,  // not this page's work (another key came, or the page was finished or dropped)
  open,   // the answers led the page to further questions: take the work again
  final,  // the page is finished; read it again
};

// Answers the question with the models; a missing model (or one without the
// call asked) answers -1. The short corrector is the corrector's own.
TkxPageModelAnswer answer_page_model_question(IkxCharLm* char_lm, IkxLongLocalCorrector* corrector,
                                              const TkxPageModelQuestion& question);

// What the long repair weighs once the corrector answered a draft: the draft
// (kind 'd', gain 0), its rewrite with its gain when it differs ('c'), then every candidate
// the corrector gave a gain, other than the rewrite ('s').
struct TkxRewriteChoices {
  std::vector<std::u16string> texts;
  std::vector<float> gains;
  std::u16string kinds;
};
TkxRewriteChoices rewrite_choices(const std::u16string& draft, const std::u16string& corrected, float gain,
                                  const std::vector<std::u16string>& candidates,
                                  const std::vector<float>& candidate_gains);
// The character model's question the long repair asks next about an
// answered correction: the scores of its choices, when there are two or more.
bool rewrite_score_question(const TkxPageModelQuestion& correction, const TkxPageModelAnswer& answer,
                            TkxPageModelQuestion& question);

// Answers every question of work with the models, at the same places (the
// corrector answers corrections, score the character model's questions), and
// with each correction the question the repair asks next about it, which is
// added to the work with its answer: so a repair needs one round of answers.
void answer_page_model_work(IkxCharLm* char_lm, IkxLongLocalCorrector* corrector, TkxPageModelWork& work);
// The same with the character model's questions answered by score (a host's
// own calls, which may be interrupted); stop, asked before each question,
// ends the answering early (the work is then incomplete).
using TkxPageModelScorer = std::function<TkxPageModelAnswer(const TkxPageModelQuestion& question)>;
void answer_page_model_work(const TkxPageModelScorer& score, IkxLongLocalCorrector* corrector, TkxPageModelWork& work,
                            const std::function<bool()>& stop = {});

}  // namespace kx
