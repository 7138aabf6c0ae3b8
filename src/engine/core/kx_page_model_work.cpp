/*
 * Turns deferred model calls into keys and answers. A question's key flattens its arguments into
 * one string. To answer a question, its ask selects the model call, and a wrapper turns an
 * exception into a flagged answer. The work functions go through a page's questions in order;
 * after a usable correction they build a scoring question from the draft, the rewrite and the
 * candidates, and put it to the scorer in the same run.
 */
#include "engine/core/kx_page_model_work.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/kx_engine_intf.h"
#include "engine/models/kx_char_lm.h"

namespace kx {
namespace {

// Takes exactly two units whatever the value, high half first: 0x00012345 becomes 0x0001, 0x2345.
// A negative field cast by key() wraps without loss, so -1 becomes 0xFFFF twice.
void append_number(std::u16string& key, std::uint32_t value) {
  key += static_cast<char16_t>(value >> 16);
  key += static_cast<char16_t>(value & 0xFFFF);
}

void append_text(std::u16string& key, const std::u16string& text) {
  append_number(key, static_cast<std::uint32_t>(text.size()));
  key += text;
}

}  // namespace

std::u16string TkxPageModelQuestion::key() const {
  // Every text goes in after its length, so no text can run into the next.
  std::u16string key(1, static_cast<char16_t>(ask));
  append_text(key, context);
  // The count marks where the list ends, so a last text here cannot be mistaken for the fields
  // that follow.
  append_number(key, static_cast<std::uint32_t>(texts.size()));
  for (const std::u16string& text : texts) append_text(key, text);
  append_number(key, static_cast<std::uint32_t>(min_count));
  append_number(key, static_cast<std::uint32_t>(max_nodes));
  append_text(key, query_text);
  append_text(key, draft_text);
  append_text(key, preceding_text);
  append_number(key, static_cast<std::uint32_t>(keep));
  std::uint32_t floor_bits = 0;
  // Keeps the float's exact bits. A numeric cast would give floors 0.25 and 0.75 the same key;
  // with the bits, even 0.0 and -0.0 differ.
  std::memcpy(&floor_bits, &floor, sizeof floor_bits);
  append_number(key, floor_bits);
  append_number(key, static_cast<std::uint32_t>(next_texts.size()));
  for (const std::int32_t at : next_texts) append_number(key, static_cast<std::uint32_t>(at));
  append_number(key, static_cast<std::uint32_t>(query_chars.size()));
  for (const std::u16string& text : query_chars) append_text(key, text);
  append_number(key, static_cast<std::uint32_t>(query_count));
  return key;
}

namespace {

// Writes to answer only when the model needed by the ask is present; otherwise result keeps its
// default of -1.
void answer_with_models(IkxCharLm* char_lm, IkxLongLocalCorrector* corrector, const TkxPageModelQuestion& question,
                        TkxPageModelAnswer& answer) {
  switch (question.ask) {
    case TkxPageModelAsk::score:
      if (char_lm)
        answer.result =
            char_lm->score_texts(question.context, question.texts, question.min_count, question.max_nodes, answer.logp);
      break;
    case TkxPageModelAsk::correct:
      if (corrector)
        answer.result = corrector->correct_long(question.query_text, question.draft_text, question.preceding_text,
                                                question.texts, question.keep, question.floor, answer.corrected_text,
                                                answer.aligned_pinyin, answer.gain, answer.candidate_gains);
      break;
    case TkxPageModelAsk::query:
      // The cast gives null both for a null char_lm and for a model without the query interface,
      // so one test covers both.
      if (auto* query = dynamic_cast<IkxCharLmQuery*>(char_lm))
        answer.result = query->score_texts_query(question.context, question.texts, question.min_count,
                                                 question.max_nodes, question.next_texts, question.query_chars,
                                                 question.query_count, answer.logp, answer.query_logp);
      break;
    case TkxPageModelAsk::correct_short:
      if (auto* short_corrector = dynamic_cast<IkxShortPhraseCorrector*>(corrector))
        answer.result =
            short_corrector->correct_short_phrase(question.query_text, question.draft_text, question.preceding_text,
                                                  answer.corrected_text, answer.aligned_pinyin, answer.gain);
      break;
  }
}

}  // namespace

TkxPageModelAnswer answer_page_model_question(IkxCharLm* char_lm, IkxLongLocalCorrector* corrector,
                                              const TkxPageModelQuestion& question) {
  TkxPageModelAnswer answer;
  try {
    answer_with_models(char_lm, corrector, question, answer);
  } catch (...) {
    // The call may have filled some outputs before it threw, so all of them are reset. With result
    // back at -1, rewrite_score_question asks nothing further about this answer.
    answer = {};
    answer.threw = true;
  }
  return answer;
}

TkxRewriteChoices rewrite_choices(const std::u16string& draft, const std::u16string& corrected, float gain,
                                  const std::vector<std::u16string>& candidates,
                                  const std::vector<float>& candidate_gains) {
  // The three lists grow together, so one index names the same choice in each, with the draft at
  // 0. Draft A, rewrite B and candidates B, C, D with gains 1.5, NaN, 0.5 give texts A, B, D and
  // kinds "dcs".
  TkxRewriteChoices choices;
  choices.texts.push_back(draft);
  choices.gains.push_back(0.0f);
  choices.kinds = u"d";
  if (!corrected.empty() && corrected != draft) {
    choices.texts.push_back(corrected);
    choices.gains.push_back(gain);
    choices.kinds += u'c';
  }
  for (std::size_t i = 0; i < candidates.size() && i < candidate_gains.size(); ++i) {
    // A NaN gain drops its candidate. One equal to a nonempty corrected text is already listed, as
    // the rewrite or as the draft.
    if (std::isnan(candidate_gains[i]) || candidates[i] == corrected) continue;
    choices.texts.push_back(candidates[i]);
    choices.gains.push_back(candidate_gains[i]);
    choices.kinds += u's';
  }
  return choices;
}

bool rewrite_score_question(const TkxPageModelQuestion& correction, const TkxPageModelAnswer& answer,
                            TkxPageModelQuestion& question) {
  // A correction that threw has result -1 and also ends here. Both false returns leave question
  // untouched.
  if (correction.ask != TkxPageModelAsk::correct || answer.interrupted || answer.result < 0) return false;
  TkxRewriteChoices choices = rewrite_choices(correction.draft_text, answer.corrected_text, answer.gain,
                                              correction.texts, answer.candidate_gains);
  // The draft is always listed, so a size of 1 means there is nothing to compare it with.
  if (choices.texts.size() < 2) return false;
  question = {};
  question.ask = TkxPageModelAsk::score;
  // Must be read before the move below takes the texts away. A draft, a rewrite and one candidate
  // give 3.
  question.min_count = static_cast<std::int32_t>(choices.texts.size());
  question.texts = std::move(choices.texts);
  return true;
}

void answer_page_model_work(IkxCharLm* char_lm, IkxLongLocalCorrector* corrector, TkxPageModelWork& work) {
  // Stays an empty function without a character model; the other overload tests for that before
  // calling it.
  TkxPageModelScorer score;
  if (char_lm)
    score = [char_lm](const TkxPageModelQuestion& question) {
      return answer_page_model_question(char_lm, nullptr, question);
    };
  answer_page_model_work(score, corrector, work);
}

void answer_page_model_work(const TkxPageModelScorer& score, IkxLongLocalCorrector* corrector, TkxPageModelWork& work,
                            const std::function<bool()>& stop) {
  work.answers.clear();
  // Fixed before the loop, because follow-up questions are appended to the same vector and must
  // not be visited as page questions.
  const std::size_t asked = work.questions.size();
  const auto answer = [&](const TkxPageModelQuestion& question) {
    if (question.ask == TkxPageModelAsk::correct || question.ask == TkxPageModelAsk::correct_short)
      return answer_page_model_question(nullptr, corrector, question);
    // Calling an empty std::function would throw, so a missing scorer gives the default answer
    // with result -1.
    return score ? score(question) : TkxPageModelAnswer{};
  };
  for (std::size_t i = 0; i < asked; ++i) {
    if (stop && stop()) return;
    work.answers.push_back(answer(work.questions[i]));
    TkxPageModelQuestion next;
    if (!score || !rewrite_score_question(work.questions[i], work.answers[i], next)) continue;
    // The follow-up is a model call of its own, so stop is asked again; ending here keeps the
    // correction's answer without its scores.
    if (stop && stop()) return;
    TkxPageModelAnswer scored = answer(next);
    work.questions.push_back(std::move(next));
    work.answers.push_back(std::move(scored));
  }
}

}  // namespace kx
