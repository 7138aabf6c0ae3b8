#include "engine/core/kx_page_model_work.h"

#include <cstring>

#include "engine/core/kx_engine_intf.h"
#include "engine/models/kx_char_lm.h"

namespace kx {
namespace {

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
  append_number(key, static_cast<std::uint32_t>(texts.size()));
  for (const std::u16string& text : texts) append_text(key, text);
  append_number(key, static_cast<std::uint32_t>(min_count));
  append_number(key, static_cast<std::uint32_t>(max_nodes));
  append_text(key, query_text);
  append_text(key, draft_text);
  append_text(key, preceding_text);
  append_number(key, static_cast<std::uint32_t>(keep));
  std::uint32_t floor_bits = 0;
  std::memcpy(&floor_bits, &floor, sizeof floor_bits);
  append_number(key, floor_bits);
  return key;
}

TkxPageModelAnswer answer_page_model_question(IkxCharLm* char_lm, IkxLongLocalCorrector* corrector,
                                              const TkxPageModelQuestion& question) {
  TkxPageModelAnswer answer;
  switch (question.ask) {
    case TkxPageModelAsk::score:
      if (char_lm)
        answer.result =
            char_lm->score_texts(question.context, question.texts, question.min_count, question.max_nodes, answer.logp);
      break;
    case TkxPageModelAsk::correct:
      if (corrector)
        answer.result = corrector->correct_long(question.query_text, question.draft_text, question.preceding_text,
                                                question.texts, question.keep, question.floor,
                                                answer.corrected_text, answer.aligned_pinyin, answer.gain,
                                                answer.candidate_gains);
      break;
  }
  return answer;
}

}  // namespace kx
