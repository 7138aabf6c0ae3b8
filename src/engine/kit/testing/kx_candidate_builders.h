#pragma once
// The candidate builders and list readers of the engine's pass tests, one set
// for every test file; rule_candidate, fake_candidate, with_dict_weight and
// with_source come from common/testing/kx_candidate_rows.h:
//   user_candidate(text, score, comment)    a rule row of the user dictionary
//   weighted_rule(text, weight, score, comment)
//                                           a rule row that also carries a
//                                           dictionary weight
//   word(text, score, comment, dict_weight, source)
//                                           any row (dict_weight -1: none)
//   row(text, comment)                      a rule row of score 500, for lists
//                                           whose scores do not matter
//   user_word(text, weight)                 a weighted word of the user
//                                           dictionary
//   with_fuzzy_cost(c, cost)
// Long lists: single_char_rows(count, top_score) and filler_rows(count, stem).
// A list is read back with candidate_texts, candidate_comments and
// find_candidate; repeated_text(piece, times) writes long keys and texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/testing/kx_recording_provider.h"

namespace kx::testing {

inline std::vector<std::u16string> candidate_texts(const TkxCandidateList& list) {
  std::vector<std::u16string> texts;
  for (const TkxCandidate& c : list) texts.push_back(c.text);
  return texts;
}

inline std::vector<std::u16string> candidate_comments(const TkxCandidateList& list) {
  std::vector<std::u16string> comments;
  for (const TkxCandidate& c : list) comments.push_back(c.comment);
  return comments;
}

// A rule_candidate from the user dictionary.
inline TkxCandidate user_candidate(std::u16string text, std::int32_t score, std::u16string comment = {}) {
  TkxCandidate c = rule_candidate(std::move(text), score, std::move(comment));
  c.source = cs_user;
  return c;
}

// A rule_candidate that also carries a dictionary weight.
inline TkxCandidate weighted_rule(std::u16string text, std::int32_t weight, std::int32_t score = 100,
                                  std::u16string comment = {}) {
  return with_dict_weight(rule_candidate(std::move(text), score, std::move(comment)), weight);
}

inline TkxCandidate with_fuzzy_cost(TkxCandidate c, std::int32_t cost) {
  c.fuzzy_cost = cost;
  return c;
}

// piece written times over; nothing for a count below one.
inline std::u16string repeated_text(std::u16string_view piece, std::int64_t times) {
  std::u16string out;
  for (std::int64_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A rule_candidate of score 500: a row of a list whose scores do not matter.
inline TkxCandidate row(std::u16string text, std::u16string comment = {}) {
  return rule_candidate(std::move(text), 500, std::move(comment));
}

// A fake_candidate from the user dictionary.
inline TkxCandidate user_word(std::u16string text, std::int32_t weight) {
  return with_source(fake_candidate(std::move(text), weight), cs_user);
}

// count single characters from U+4E00 on as fake_candidates scored
// top_score, top_score - 1, ...: one-character rows, each its own text.
inline TkxCandidateList single_char_rows(int count, std::int32_t top_score) {
  TkxCandidateList list;
  for (int i = 0; i < count; ++i)
    list.push_back(fake_candidate(std::u16string(1, char16_t(0x4E00 + i)), top_score - i));
  return list;
}

// count rule rows stem + U+5000, stem + U+5001, ... scored 5000, 4999, ...:
// filler of a list, each its own text.
inline TkxCandidateList filler_rows(int count, const std::u16string& stem = u"词") {
  TkxCandidateList list;
  for (int i = 0; i < count; ++i)
    list.push_back(rule_candidate(stem + std::u16string(1, char16_t(0x5000 + i)), 5000 - i));
  return list;
}

inline const TkxCandidate* find_candidate(const TkxCandidateList& list, const std::u16string& text) {
  for (const TkxCandidate& c : list)
    if (c.text == text) return &c;
  return nullptr;
}

// The first row with exactly this text and this comment, or null.
inline const TkxCandidate* find_candidate(const TkxCandidateList& list, const std::u16string& text,
                                          const std::u16string& comment) {
  for (const TkxCandidate& c : list)
    if (c.text == text && c.comment == comment) return &c;
  return nullptr;
}

}  // namespace kx::testing

// The builders and readers above, named once for every test file that
// includes them.
namespace kx {
namespace {
using testing::candidate_comments;
using testing::candidate_texts;
using testing::find_candidate;
using testing::rule_candidate;
using testing::user_candidate;
using testing::weighted_rule;
using testing::with_dict_weight;
using testing::with_source;
}  // namespace
}  // namespace kx
