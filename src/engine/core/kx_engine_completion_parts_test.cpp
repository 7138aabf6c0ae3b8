/*
 * Checks that a completion handle is only a view of the engine its pass reach names. The first
 * test compares addresses, which shows that the parts are shared. The second test then writes
 * through the handle and reads the engine back, and the third compares the handle's answers with
 * those of the free functions. Each test builds its own engine, so nothing written in one is seen
 * by another.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_completion_parts.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_config.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

struct CompletionPartsFixture : testing::TkxPinnedEngine<> {
  // The engine needs a pipeline to be built at all here; the tests call the handle and the helpers
  // directly and start no lookup of their own.
  CompletionPartsFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

// Every part the handle names is the engine's own, not a copy.
TEST(EngineCompletionParts, NamesTheEnginesOwnParts) {
  CompletionPartsFixture fx;
  TkxEngineState& e = fx.e();
  // The braces matter: with round brackets the line would declare a function taking a TkxPassReach
  // named e. The handle being const does not make the engine const, since a reference member still
  // refers to a writable object.
  const TkxCompletionParts parts{TkxPassReach(e)};
  EXPECT_EQ(&parts.settings, &e.settings);
  EXPECT_EQ(&parts.dictionary, &e.dictionary);
  EXPECT_EQ(&parts.models, &e.models);
  EXPECT_EQ(&parts.local_repair, &e.local_repair);
  EXPECT_EQ(&parts.composition, &e.composition);
  EXPECT_EQ(&parts.wubi, &e.wubi);
  EXPECT_EQ(&parts.raw_input, &e.raw_input);
  EXPECT_EQ(&parts.candidates, &e.candidates);
  EXPECT_EQ(&parts.paging, &e.paging);
  EXPECT_EQ(&parts.visible, &e.visible);
  EXPECT_EQ(&parts.completion, &e.completion);
  EXPECT_EQ(&parts.short_phrase, &e.short_phrase);
  EXPECT_EQ(&parts.left_context, &e.left_context);
  EXPECT_EQ(&parts.session, &e.session);
  EXPECT_EQ(&parts.pending_commit, &e.pending_commit);
  EXPECT_EQ(&parts.confirmed, &e.confirmed);
  EXPECT_EQ(&parts.last_lookup, &e.last_lookup);
  EXPECT_EQ(&parts.m_quick_input, &e.m_quick_input);
}

// What the completion writes through the handle lands in the engine: the
// pending commit, the cleared proposal, a remembered segment path.
TEST(EngineCompletionParts, WritesReachTheEngine) {
  CompletionPartsFixture fx;
  TkxEngineState& e = fx.e();
  const TkxCompletionParts parts{TkxPassReach(e)};
  // The handle's operations are const members, yet they change the engine behind it, so the result
  // is read from e and not from the handle.
  TkxPendingCommitArgs args;
  args.text = u"你好";
  args.explicit_choice = true;
  parts.set_pending_commit(args);
  EXPECT_EQ(e.pending_commit.m_pending_commit_text, u"你好");

  // Both fields are filled on the engine itself first, so that finding them empty afterwards
  // proves the clearing and not a fresh state.
  e.completion.m_one_key_completion.text = u"你好世界";
  e.completion.m_one_key_completion_query_prefix = u"nihao";
  parts.clear_one_key_completion();
  EXPECT_TRUE(e.completion.m_one_key_completion.text.empty());
  EXPECT_TRUE(e.completion.m_one_key_completion_query_prefix.empty());

  // The separator is made into a string before joining, because adding a character to a literal
  // would move the pointer instead.
  const std::u16string path = u"你" + std::u16string(1, kx_sep_segment) + u"好";
  parts.remember_candidate_segment_path(u"你好", u"", path, 900);
  TkxCandidate candidate;
  candidate.text = u"你好";
  // The free function and the handle must both find the path. The candidate's comment is left
  // empty, like the one it was remembered under.
  EXPECT_EQ(get_candidate_segment_path(e, candidate, -1), path);
  EXPECT_EQ(parts.get_candidate_segment_path(candidate, -1), path);
}

// Keys and texts read through the handle as through the engine's helpers.
TEST(EngineCompletionParts, ReadsKeysAndTextsAsTheEngine) {
  CompletionPartsFixture fx;
  TkxEngineState& e = fx.e();
  const TkxCompletionParts parts{TkxPassReach(e)};
  // The last character lies outside the basic plane and takes two UTF-16 units, so the string has
  // size 4 but counts as 3 text units.
  const std::u16string text = u"你好\U00020000";
  EXPECT_EQ(parts.count_text_units(text), 3);
  EXPECT_EQ(parts.reading().count_text_units(text), count_text_units(e, text));
  const TkxPinyinParseResult syllables = parts.split_query_syllables(u"nihao", false);
  // A hard assertion, since the next line indexes the first syllable.
  ASSERT_EQ(syllables.size(), 2u);
  EXPECT_EQ(syllables[0].text, split_query_syllables(e, u"nihao", false)[0].text);
  EXPECT_EQ(parts.effective_page_size(), effective_page_size(e));
  EXPECT_TRUE(parts.reading().attached());
  EXPECT_TRUE(parts.path_evidence().attached());
  EXPECT_TRUE(parts.path_memory().attached());
}

}  // namespace
}  // namespace kx
