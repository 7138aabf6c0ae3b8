/*
 * Runs the phrase assembly against a scripted dictionary and model. The fixture holds a setup that
 * succeeds, and the tests alter its tables, inputs or list and then run it again, mostly with
 * values placed right at a limit. The provider answers attestation leniently and continuation
 * strictly, so a test lowers an n-gram to make it fail but has to list every text that will be
 * scored.
 */
#include "engine/core/kx_short_particle_evidence.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <set>

#include "engine/core/testing/kx_path_texts.h"
#include "engine/core/testing/kx_recording_provider.h"

namespace kx {
namespace {

// Exact entries through the recording provider; n-gram and continuation
// scores by text (continuations by context and text).
class PhraseProvider : public testing::TkxRecordingProvider {
 public:
  std::set<std::u16string> m_readings;  // pinyin + ' ' + character
  std::map<std::u16string, std::int32_t> m_attested;
  // Without context the key starts with the bar, as in "|我们走吧".
  std::map<std::u16string, std::int32_t> m_continuation;  // context + '|' + text
  bool single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit) override {
    return m_readings.count(pinyin + u' ' + text_unit) > 0;
  }
  bool get_char_lm_attested_scores(const StringArray& ngrams, IntArray& scores) override {
    scores.clear();
    for (const std::u16string& ngram : ngrams) {
      auto it = m_attested.find(ngram);
      // An unlisted n-gram gets -1000, above both attestation limits, so phrases count as attested
      // until a test says otherwise.
      scores.push_back(it == m_attested.end() ? -1000 : it->second);
    }
    return true;
  }
  bool get_char_lm_continuation_scores(const std::u16string& left_context, const StringArray& texts,
                                       IntArray& scores) override {
    scores.clear();
    for (const std::u16string& text : texts) {
      auto it = m_continuation.find(left_context + u'|' + text);
      // One unlisted text fails the whole call, which also exposes a text that should not have
      // been sent for scoring.
      if (it == m_continuation.end()) return false;
      scores.push_back(it->second);
    }
    return true;
  }
};

using testing::S;
// The lookups join these into keys: "women" for the word, "zou" for the character and "womenzouba"
// for the whole phrase.
const std::vector<std::u16string> kSyllables = {u"wo", u"men", u"zou", u"ba"};

// 我们 + 走/奏 + 吧: two phrases, 我们走吧 ahead by 1000 without context.
struct EvidenceFixture {
  EvidenceFixture() {
    provider.m_readings = {u"ba 吧"};
    // 窝们 at 50 is under the minimum weight of 80, so only 我们 forms phrases.
    provider.m_exact[u"women"] = {fake_candidate(u"我们", 900), fake_candidate(u"窝们", 50)};
    provider.m_exact[u"zou"] = {fake_candidate(u"走", 800), fake_candidate(u"奏", 300)};
    // 我们揍吧 is not assembled from these tables; its score matters only when a test puts it in the
    // candidate list.
    provider.m_continuation = {{u"|我们走吧", -1000},
                               {u"|我们奏吧", -2000},
                               {u"|我们揍吧", -9000},
                               {u"他说|我们走吧", -500},
                               {u"他说|我们奏吧", -3000}};
  }
  bool run(const std::u16string& left = u"") {
    return assemble_particle_tail_phrase(&provider, syllables, particle, left, candidates, text, path, margin);
  }
  PhraseProvider provider;
  std::vector<std::u16string> syllables = kSyllables;
  std::u16string particle = u"吧";
  TkxCandidateList candidates;
  std::u16string text, path;
  // Starts at -1 so that a refusal has to write the 0 the tests expect.
  std::int32_t margin = -1;
};

TEST(ShortParticleEvidence, AssemblesTheClearlyPreferredPhrase) {
  EvidenceFixture fx;
  ASSERT_TRUE(fx.run());
  EXPECT_EQ(fx.text, u"我们走吧");
  EXPECT_EQ(fx.path, u"我们" + S + u"走" + S + u"吧");
  EXPECT_EQ(fx.margin, 1000);

  EvidenceFixture with_context;
  // In this context the lead is 2500, from -500 against -3000, yet the reported margin stays at
  // 1000.
  ASSERT_TRUE(with_context.run(u"他说"));
  EXPECT_EQ(with_context.margin, 1000);  // the margin is the context-free lead

  EvidenceFixture capped;
  // The lead becomes 4000, well over the cap.
  capped.provider.m_continuation[u"|我们奏吧"] = -5000;
  ASSERT_TRUE(capped.run());
  EXPECT_EQ(capped.margin, 1560);
}

// Each case departs from a setup that is accepted, with or without the context, so the refusal
// comes from the change it names.
TEST(ShortParticleEvidence, RefusesWithoutClearEvidence) {
  struct Case {
    const char* name;
    std::function<void(EvidenceFixture&)> change;
    std::u16string left;
  } cases[] = {
      {"only one phrase can be assembled",
       [](EvidenceFixture& fx) {
         // 79 is one below the minimum, which drops 我们奏吧 and leaves 我们走吧 with nothing to be
         // compared to.
         fx.provider.m_exact[u"zou"] = {fake_candidate(u"走", 800), fake_candidate(u"奏", 79)};
       },
       u""},
      {"a lead of 255", [](EvidenceFixture& fx) { fx.provider.m_continuation[u"|我们奏吧"] = -1255; }, u""},
      {"a complete user candidate in the list",
       [](EvidenceFixture& fx) {
         TkxCandidate user = fake_candidate(u"我们走吧", 10);
         user.source = cs_user;
         fx.candidates = {user};
       },
       u""},
      {"a four-character word of the key",
       [](EvidenceFixture& fx) { fx.provider.m_exact[u"womenzouba"] = {fake_candidate(u"我们走吧", 10)}; }, u""},
      {"a user word among the words",
       [](EvidenceFixture& fx) {
         // Its weight of 10 would only have it skipped if the source were not tested first.
         TkxCandidate user = fake_candidate(u"窝们", 10);
         user.source = cs_user;
         fx.provider.m_exact[u"women"].push_back(user);
       },
       u""},
      {"the particle does not read as the last syllable", [](EvidenceFixture& fx) { fx.provider.m_readings.clear(); },
       u""},
      {"three syllables", [](EvidenceFixture& fx) { fx.syllables.pop_back(); }, u""},
      {"a particle of two characters", [](EvidenceFixture& fx) { fx.particle = u"吧啊"; }, u""},
      {"no phrase is attested",
       [](EvidenceFixture& fx) {
         // One below the tail limit of -3072; the head 我们 still passes with the default score, so
         // the tail alone decides.
         fx.provider.m_attested[u"们走吧"] = -3073;
         fx.provider.m_attested[u"们奏吧"] = -3073;
       },
       u""},
      {"the best phrase is not attested", [](EvidenceFixture& fx) { fx.provider.m_attested[u"们走吧"] = -3073; }, u""},
      {"a candidate of the list scores best",
       [](EvidenceFixture& fx) {
         // The rival is appended after the two phrases, so its winning index of 2 is not that of
         // an assembled phrase.
         fx.candidates = {fake_candidate(u"我们揍吧", 10)};
         fx.provider.m_continuation[u"|我们揍吧"] = -100;
       },
       u""},
      {"a score without a value", [](EvidenceFixture& fx) { fx.provider.m_continuation[u"|我们奏吧"] = INT_MIN; }, u""},
      {"no continuation scores", [](EvidenceFixture& fx) { fx.provider.m_continuation.erase(u"|我们奏吧"); }, u""},
      {"the context brings a rival within 256",
       [](EvidenceFixture& fx) { fx.provider.m_continuation[u"他说|我们奏吧"] = -700; }, u"他说"},
      {"the context prefers another phrase",
       [](EvidenceFixture& fx) { fx.provider.m_continuation[u"他说|我们奏吧"] = 0; }, u"他说"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case keeps one change from leaking into the next.
    EvidenceFixture fx;
    c.change(fx);
    EXPECT_FALSE(fx.run(c.left));
    EXPECT_TRUE(fx.text.empty());
    EXPECT_TRUE(fx.path.empty());
    EXPECT_EQ(fx.margin, 0);
  }
  std::u16string text, path;
  std::int32_t margin = 0;
  EXPECT_FALSE(assemble_particle_tail_phrase(nullptr, kSyllables, u"吧", u"", {}, text, path, margin));
}

TEST(ShortParticleEvidence, ALeadOf256IsEnoughAndFourCharacterCandidatesCompete) {
  EvidenceFixture fx;
  // -1000 against -1256 leads by 256, and four times that is exactly 1024, the smallest lead
  // accepted.
  fx.provider.m_continuation[u"|我们奏吧"] = -1256;
  EXPECT_TRUE(fx.run());
  EXPECT_EQ(fx.margin, 256);

  // A listed four-character candidate narrows the lead; one equal to a
  // phrase is not its own rival.
  EvidenceFixture rival;
  // Only 我们揍吧 becomes a rival: 我们走吧 is already a phrase and 走吧 has two characters. 走吧 has no
  // continuation score, so sending it to the model would fail the run.
  rival.candidates = {fake_candidate(u"我们走吧", 10), fake_candidate(u"我们揍吧", 10), fake_candidate(u"走吧", 10)};
  // The lead shrinks to 100, too little even though 我们奏吧 is still 1000 behind.
  rival.provider.m_continuation[u"|我们揍吧"] = -1100;
  EXPECT_FALSE(rival.run());
  // Now 300 behind and still the runner-up, so it sets the margin. The fixture can run again
  // because the call resets its outputs.
  rival.provider.m_continuation[u"|我们揍吧"] = -1300;
  ASSERT_TRUE(rival.run());
  EXPECT_EQ(rival.margin, 300);
}

TEST(ShortParticleEvidence, OnlyTheFirstEightWordsAndFourCharactersAreTried) {
  auto with_weak_words = [](int weak) {
    EvidenceFixture fx;
    TkxCandidateList words;
    // At weight 50 these fillers form no phrase but still take up places; adding i keeps their
    // texts distinct.
    for (int i = 0; i < weak; ++i) words.push_back(fake_candidate(std::u16string(u"窝") + char16_t(u'一' + i), 50));
    words.push_back(fake_candidate(u"我们", 900));
    fx.provider.m_exact[u"women"] = words;
    return fx.run();
  };
  // Seven fillers leave the eighth and last place to 我们.
  EXPECT_TRUE(with_weak_words(7));
  EXPECT_FALSE(with_weak_words(8));  // 我们 is the ninth word

  auto with_weak_chars = [](int weak) {
    EvidenceFixture fx;
    // 奏 comes first and always yields a phrase, so the result depends on whether 走 is reached to
    // supply the second.
    TkxCandidateList chars = {fake_candidate(u"奏", 300)};
    for (int i = 0; i < weak; ++i) chars.push_back(fake_candidate(std::u16string(1, char16_t(u'甲' + i)), 50));
    chars.push_back(fake_candidate(u"走", 800));
    fx.provider.m_exact[u"zou"] = chars;
    return fx.run();
  };
  // 奏 and two fillers put 走 in the fourth place, the last one tried.
  EXPECT_TRUE(with_weak_chars(2));
  EXPECT_FALSE(with_weak_chars(3));  // 走 is the fifth character: one phrase only
}

}  // namespace
}  // namespace kx
