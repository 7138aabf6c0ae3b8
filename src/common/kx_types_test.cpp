#include "common/kx_types.h"

#include <gtest/gtest.h>

#include <string>

#include "common/kx_text.h"

namespace kx {
namespace {

// Complete means no comment left once blanks (every unit up to U+0020) are
// dropped: the same answer as an empty trimmed comment.
TEST(CandidateRecord, CompleteMeansACommentOfBlanksOrNone) {
  const struct {
    const char* note;
    std::u16string comment;
    bool complete;
  } cases[] = {
      {"no comment", u"", true},
      {"a space", u" ", true},
      {"tab, new line and other control units", u"\t\r\n\x01\x1f", true},
      {"U+0020 and below only", u" \x10 ", true},
      {"the letters still to type", u"hao", false},
      {"letters behind blanks", u"  hao ", false},
      {"a unit just above U+0020", u"!", false},
      {"a wide space is no blank", u"\u3000", false},
  };
  for (const auto& c : cases) {
    TkxCandidate candidate;
    candidate.text = u"你";
    candidate.comment = c.comment;
    EXPECT_EQ(candidate.is_complete(), c.complete) << c.note;
    EXPECT_EQ(candidate.is_complete(), trim(candidate.comment).empty()) << c.note;
  }
}

// Fuzzy pinyin changes a lookup only when it is on and at least one rule is
// chosen; either alone leaves the lookup exact.
TEST(EngineConfigRecord, FuzzyPinyinIsActiveOnlyWhenOnWithARule) {
  const struct {
    bool enabled;
    bool with_rule;
    bool active;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    TkxEngineConfig config;
    config.fuzzy_pinyin_enabled = c.enabled;
    if (c.with_rule) config.fuzzy_pinyin_rules.include(fpr_z_zh);
    EXPECT_EQ(config.fuzzy_pinyin_active(), c.active) << c.enabled << " " << c.with_rule;
  }
  TkxEngineConfig all;
  all.fuzzy_pinyin_enabled = true;
  all.fuzzy_pinyin_rules.include(fpr_in_ing);
  all.fuzzy_pinyin_rules.exclude(fpr_in_ing);
  EXPECT_FALSE(all.fuzzy_pinyin_active()) << "a rule chosen and taken back leaves none";
}

}  // namespace
}  // namespace kx
