/*
 * Runs the fragment merge over a table of segment lists and then over input it must refuse. Each
 * row's text and path come from the same list, so they agree with each other, and its dictionary
 * holds only the words the case needs. An empty expected list means that the call must return
 * false.
 */
#include "engine/chain/kx_chain_fragment_merge.h"

#include <gtest/gtest.h>

#include <map>

#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

std::u16string text_of(const std::vector<std::u16string>& segments) {
  std::u16string out;
  for (const std::u16string& s : segments) out += s;
  return out;
}

TEST(ChainFragmentMerge, Merges) {
  struct Row {
    const char* note;
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
    std::vector<std::u16string> segments;
    std::vector<std::u16string> merged;  // empty for no merge
  };
  // Some weights sit exactly on a limit. For 得了的, 259 passes the 240 floor for a three-syllable
  // merge but misses the 260 that joins pure function characters. For 我们喜欢, 699 misses the
  // four-syllable floor and 700 meets it. In the last row 我们喜欢 at 700 wins over 我们 at 900, because
  // length is tried before weight. The 在学 row works because no exact word is stored for zaixue, so
  // the segment cannot protect itself.
  const std::vector<Row> rows = {
      {"two fragments become a word",
       u"womenxihuan",
       {{u"xihuan", {entry(u"喜欢", 900)}}},
       {u"我们", u"西", u"环"},
       {u"我们", u"喜欢"}},
      {"a segment is not replaced by a word of its own length",
       u"womenxihuan",
       {{u"women", {entry(u"我门", 900)}}},
       {u"我们", u"喜欢"},
       {}},
      {"two function characters stay apart", u"delema", {{u"dele", {entry(u"得了", 900)}}}, {u"的", u"了", u"吗"}, {}},
      {"a function character and another fragment merge",
       u"delema",
       {{u"dele", {entry(u"得了", 900)}}},
       {u"的", u"乐", u"吗"},
       {u"得了", u"吗"}},
      {"three function characters need a strong word",
       u"deledema",
       {{u"delede", {entry(u"得了的", 259)}}},
       {u"的", u"了", u"的", u"吗"},
       {}},
      {"three function characters with a strong word",
       u"deledema",
       {{u"delede", {entry(u"得了的", 260)}}},
       {u"的", u"了", u"的", u"吗"},
       {u"得了的", u"吗"}},
      {"a strong pair sticking out protects itself",
       u"womenxihuan",
       {{u"women", {entry(u"我们", 900)}}, {u"menxihuan", {entry(u"门喜欢", 259)}}},
       {u"我们", u"喜", u"欢"},
       {}},
      {"unless a strong whole-span word exists",
       u"womenxihuan",
       {{u"women", {entry(u"我们", 900)}}, {u"menxihuan", {entry(u"门喜欢", 260)}}},
       {u"我们", u"喜", u"欢"},
       {u"我", u"门喜欢"}},
      {"a leading function character is cut off",
       u"zaixuexiao",
       {{u"xuexiao", {entry(u"学校", 900)}}},
       {u"在学", u"效"},
       {u"在", u"学校"}},
      {"any other leading character is not",
       u"haoxuexiao",
       {{u"xuexiao", {entry(u"学校", 900)}}},
       {u"好学", u"效"},
       {}},
      {"four and five syllables need 700",
       u"womenxihuan",
       {{u"womenxihuan", {entry(u"我们喜欢", 699)}}},
       {u"我", u"们", u"西", u"环"},
       {}},
      {"the longest word goes first",
       u"womenxihuan",
       {{u"womenxihuan", {entry(u"我们喜欢", 700)}}, {u"women", {entry(u"我们", 900)}}},
       {u"我", u"门", u"西", u"环"},
       {u"我们喜欢"}},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    TkxReadingPiece out;
    const bool merged = merge_fragmented_segments(sc, text_of(row.segments), seg_path(row.segments), out);
    EXPECT_EQ(merged, !row.merged.empty()) << row.note;
    // The output is compared only after a merge, since a failed call does not write it.
    if (merged) {
      EXPECT_EQ(out.text, text_of(row.merged)) << row.note;
      EXPECT_EQ(out.path, seg_path(row.merged)) << row.note;
    }
  }
}

TEST(ChainFragmentMerge, NeedsOneCharacterPerSyllableAndAPath) {
  TkxChainFixture f;
  f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuan");
  TkxReadingPiece out;
  // The key has four syllables; five characters here and three in the next call are both refused
  // before any lookup.
  EXPECT_FALSE(merge_fragmented_segments(sc, u"我们西环了", seg_path({u"我们", u"西", u"环", u"了"}), out));
  EXPECT_FALSE(merge_fragmented_segments(sc, u"我们西", seg_path({u"我们", u"西"}), out));
  EXPECT_FALSE(merge_fragmented_segments(sc, u"我们西环", u"", out)) << "a blank path allows no merge";
  // All three failed calls were given the same output, so its being empty shows that none of them
  // wrote to it.
  EXPECT_TRUE(out.text.empty());
}

}  // namespace
}  // namespace kx
