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

}  // namespace
}  // namespace kx
