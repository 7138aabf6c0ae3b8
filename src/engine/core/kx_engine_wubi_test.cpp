/*
 * Checks Wubi mixed input at two levels: some tests type keys through a host driver and look at
 * the page and the commits, others set up the engine state by hand and call one function. Both use
 * a small fixed table installed in the engine's constructor step, so the shared table is not
 * loaded. Ordering and completion run against a fake character model with fixed answers, whose
 * call counter shows when a cached result was used. Tests that set the state by hand skip the
 * refresh, so they must fill in the Wubi code themselves when a function reads it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/kx_engine_state.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_wubi.h"
#include "engine/kit/testing/kx_host_driver.h"

namespace kx {
namespace {

using testing::texts_of;
using testing::TkxHostDriver;
using testing::word;
using Texts = std::vector<std::u16string>;

// Kinds: 1 common character, 2 word, 3 character, 4 tolerant, 5 lexicon word.
// trnt and wqvb cannot be pinyin; ma is pinyin-like; bcd is all initials and
// has no row of its own.
const TkxWubiTable& fixture_table() {
  // Static because the engine keeps a plain pointer to the table without owning it; one instance
  // outlives every host and is loaded once.
  static TkxWubiTable table;
  static const bool loaded = [] {
    // Columns are code, text, kind, the row's number within its code and, on some rows, a score.
    // The scores matter only to the completion test; the rows under trn also feed the extension
    // tests.
    table.load_from_lines({
        u"q\t我\t1\t1",          u"trnt\t我\t1\t1",       u"trnt\t哦\t3\t2",     u"trnt\t我\t3\t3",
        u"wuna\t们\t1\t1",       u"trwu\t我们\t2\t1",     u"wqvb\t你\t1\t1",     u"hhhh\t目\t5\t1",
        u"ma\t马\t1\t1",         u"ma\t码\t3\t2",         u"ma\t马上\t2\t3",     u"bcda\t不错的\t2\t1",
        u"bcdb\t不出的\t5\t1",   u"bcdc\t部\t3\t1",       u"bcdd\t步\t4\t1",     u"tr\t特\t1\t1",
        u"trna\t嗯\t1\t1\t90",   u"trnb\t我的\t5\t1\t50", u"trnc\t特\t2\t1\t99", u"trnd\t我俩\t2\t1\t10",
        u"trne\t我们\t2\t1\t10", u"trnf\t我的\t2\t1\t40", u"kk\t中\t1\t1",
    });
    return true;
  }();
  (void)loaded;
  return table;
}

// Everything not set here keeps its default, and the "all set" case below confirms that those
// defaults allow Wubi.
TkxEngineConfig wubi_config() {
  TkxEngineConfig config;
  config.debug_mode = false;
  config.wubi_mixed = true;
  return config;
}

struct WubiHost : TkxHostDriver {
  // Installing the table also marks it as tried, so get_wubi_table does not go to the registry.
  WubiHost() : TkxHostDriver(wubi_config()) { engine->set_wubi_table(&fixture_table()); }
};

// Answers fixed log-probabilities per text and counts its calls.
class TableCharLm : public IkxCharLm {
 public:
  std::map<std::u16string, float> logp;
  // Switched off to act as a model that is set but cannot answer yet.
  bool ready = true;
  int calls = 0;
  std::vector<std::u16string> last_texts;
  std::u16string last_context;

  bool char_lm_ready() override { return ready; }
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts, std::int32_t,
                           std::int32_t max_nodes, std::vector<float>& out) override {
    ++calls;
    // Ties the fake to kCharLmNodeBudget: a change of that constant must be made here as well.
    EXPECT_EQ(max_nodes, 512);
    last_texts = texts;
    last_context = context;
    out.clear();
    // A text without an entry gets a value far below the listed ones, so it does not win by
    // accident.
    for (const std::u16string& t : texts) out.push_back(logp.count(t) ? logp[t] : -20.0f);
    // Reports every text as scored, so the engine's rejection of partial answers is not exercised
    // by this fake.
    return static_cast<std::int32_t>(texts.size());
  }
};

// Writes both forms of the composition without a key event. No refresh runs, so m_wubi_code and
// the page keep their earlier values.
void set_composition(TkxEngineState& e, const std::u16string& text) {
  e.composition.m_composition_display_text = text;
  e.composition.m_composition_text = text;
}

// An empty comment makes an exact row; a letter makes an extension row, which ordering must leave
// alone.
TkxCandidate wubi(const std::u16string& text, const std::u16string& comment = u"") {
  return word(text, 0, comment, -1, cs_wubi);
}

TEST(EngineWubi, AvailableOnlyInChineseFullPinyinSimplifiedWithATable) {
  struct Case {
    const char* name;
    void (*change)(TkxEngineConfig&);
    bool table;
    bool available;
  };
  // Apart from the first, each case breaks one condition, so a failure names the condition that is
  // no longer checked.
  const Case cases[] = {
      {"all set", [](TkxEngineConfig&) {}, true, true},
      {"mode off", [](TkxEngineConfig& c) { c.wubi_mixed = false; }, true, false},
      {"english", [](TkxEngineConfig& c) { c.input_mode = im_english; }, true, false},
      {"double pinyin", [](TkxEngineConfig& c) { c.pinyin_input_scheme = pis_xiaohe_shuangpin; }, true, false},
      {"traditional", [](TkxEngineConfig& c) { c.dictionary_variant = dv_traditional; }, true, false},
      {"no table", [](TkxEngineConfig&) {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Uses the plain driver because the table differs from case to case. The null pointer still
    // counts as tried, so "no table" does not fall back to the shared one.
    TkxHostDriver host(wubi_config());
    host.engine->set_wubi_table(c.table ? &fixture_table() : nullptr);
    // The settings change after the engine was built, which works because wubi_available reads
    // them on each call.
    c.change(host.state().settings.m_config);
    EXPECT_EQ(wubi_available(host.state()), c.available);
  }
}

TEST(EngineWubi, ACodeThatCannotBePinyinShowsTheWubiPage) {
  WubiHost host;
  // A dictionary row for the same letters shows that the Wubi page replaces the lookup instead of
  // joining it.
  host.dict->m_lookup[u"trnt"] = {word(u"拼音", 900, u"", 900)};
  host.type(u"trnt");
  const TkxEngineState& e = host.state();
  EXPECT_TRUE(e.wubi.m_wubi_page);
  EXPECT_EQ(e.wubi.m_wubi_code, u"trnt");
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (Texts{u"我", u"哦"}));  // each text once, table order
  for (const TkxCandidate& c : e.candidates.m_candidates) EXPECT_EQ(c.source, cs_wubi);
  EXPECT_EQ(texts_of(e.visible.m_long_visible_candidate_pool_cache), texts_of(e.candidates.m_candidates));
  // On its own page the rows have real indices; the -1 entries belong to words merged into a
  // pinyin page.
  EXPECT_EQ(e.visible.m_long_visible_candidate_pool_source_indices_cache, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(e.last_lookup.m_last_lookup_key, u"trnt");
  EXPECT_EQ(texts_of(host.page), (Texts{u"我", u"哦"}));
  // trnt shows two texts but has three rows, so it does not commit by itself.
  EXPECT_TRUE(host.committed.empty());
  EXPECT_TRUE(host.engine->quick_input_active());
}

TEST(EngineWubi, AShorterCodeOffersTheFirstWordOfEachOneLetterExtension) {
  WubiHost host;
  TkxEngineState& e = host.state();
  // Lexicon and tolerant rows do not extend; a text already listed is not repeated.
  EXPECT_EQ(texts_of(lookup_wubi_candidates(e, u"bcd", true)), (Texts{u"不错的", u"部"}));
  // Letters a, c, d, e, f and t each give their first row, in alphabetical order. 特 is included
  // because trn, unlike tr, does not list it as an exact row.
  const TkxCandidateList trn = lookup_wubi_candidates(e, u"trn", true);
  ASSERT_EQ(texts_of(trn), (Texts{u"嗯", u"特", u"我俩", u"我们", u"我的", u"我"}));
  EXPECT_EQ(trn[0].comment, u"a");
  EXPECT_EQ(trn[4].comment, u"f");  // trnb is a lexicon row
  EXPECT_EQ(trn[5].comment, u"t");
  // bcd has no row of its own, so without extensions nothing is left.
  EXPECT_TRUE(lookup_wubi_candidates(e, u"bcd", false).empty());
  // The extension flag makes no difference at four letters.
  EXPECT_EQ(texts_of(lookup_wubi_candidates(e, u"trnt", true)), (Texts{u"我", u"哦"}));
}

TEST(EngineWubi, AUniqueFourLetterCodeCommitsByItself) {
  WubiHost host;
  // wqvb has a single row, a common character, so the fourth key commits without a selection.
  host.type(u"wqvb");
  EXPECT_EQ(host.committed, (Texts{u"你"}));
  EXPECT_TRUE(host.state().composition.m_composition_text.empty());
  // Wubi commits are locked against learning, so the dictionary must not be told about them.
  EXPECT_TRUE(host.dict->calls_starting_with("record_commit").empty());

  // A single lexicon word does not commit by itself.
  WubiHost lexicon;
  // hhhh also has a single row, but its kind is lexicon word: the page stays open for the user to
  // decide.
  lexicon.type(u"hhhh");
  EXPECT_TRUE(lexicon.committed.empty());
  EXPECT_TRUE(lexicon.state().wubi.m_wubi_page);
}

TEST(EngineWubi, AFifthLetterCommitsTheSelectedCandidateAndKeepsTheLetterAsTyped) {
  struct Case {
    const char* name;
    std::int32_t selected;
    std::u16string committed;
  };
  const Case cases[] = {{"first", 0, u"我"}, {"second selected", 1, u"哦"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WubiHost host;
    host.type(u"trnt");
    // Sets the index directly in place of navigation keys; commit_wubi_groups reads it when the
    // fifth letter arrives.
    host.state().paging.m_selected_index = c.selected;
    // Shift makes the letter upper case on screen while the group test uses its lower-case form,
    // so trnt still commits.
    host.key(VK_A + (u'k' - u'a'), testing::shift_state());
    EXPECT_EQ(host.committed, (Texts{c.committed}));
    const TkxEngineState& e = host.state();
    // The display keeps the case as typed, while the text used for lookups is lower case.
    EXPECT_EQ(e.composition.m_composition_display_text, u"K");
    EXPECT_EQ(e.composition.m_composition_text, u"k");
  }
}

TEST(EngineWubi, GroupCommitsStopWhereTheLettersCouldBePinyin) {
  WubiHost host;
  TkxEngineState& e = host.state();
  // Five letters that spell pinyin are not a group.
  set_composition(e, u"mama");
  EXPECT_FALSE(commit_wubi_groups(e, u'n', u'n', false));
  EXPECT_FALSE(e.pending_commit.m_has_pending_commit);

  // Two groups typed at once: the second is a unique code and commits too.
  set_composition(e, u"trntwqv");
  // With no current code the first group cannot use the page's selection and must take the best
  // table row.
  e.wubi.m_wubi_code.clear();
  ASSERT_TRUE(commit_wubi_groups(e, u'b', u'b', false));
  EXPECT_EQ(e.pending_commit.m_pending_commit_text, u"我你");
  // Nothing is carried over: trnt leaves wqvb, which is exactly four letters with one row, and
  // that goes into the same commit.
  EXPECT_TRUE(e.wubi.m_wubi_commit_remaining.empty());
  EXPECT_TRUE(e.m_quick_input.pending_commit);
  EXPECT_TRUE(e.pending_commit.m_pending_commit_learning_locked);
  EXPECT_FALSE(e.pending_commit.m_pending_commit_allow_learning);

  // A group whose first row is a lexicon word is not committed.
  clear_pending_commit(e);
  set_composition(e, u"hhhh");
  // The five letters pass the length and pinyin tests, but the only row of hhhh is a lexicon word.
  // The loop stops with nothing committed and the function reports false.
  EXPECT_FALSE(commit_wubi_groups(e, u'k', u'k', false));

  // Not with a confirmed prefix or upper-case letters in the composition.
  set_composition(e, u"trnt");
  e.confirmed.m_confirmed_text = u"你";
  EXPECT_FALSE(commit_wubi_groups(e, u'k', u'k', false));
  e.confirmed.m_confirmed_text.clear();
  // The upper-case letter is inside the composition here, not the letter being added; that alone
  // turns the commit down.
  set_composition(e, u"Trnt");
  EXPECT_FALSE(commit_wubi_groups(e, u'k', u'k', false));
}

TEST(EngineWubi, AnExplicitEntryLetterLeftAfterAGroupStaysExplicit) {
  WubiHost host;
  TkxEngineState& e = host.state();
  set_composition(e, u"trnt");
  // The lower-case letter serves the lookup and the upper-case one becomes the carry. It is the
  // sole letter left, so the explicit mark is kept.
  ASSERT_TRUE(commit_wubi_groups(e, u'u', u'U', true));
  EXPECT_EQ(e.wubi.m_wubi_commit_remaining, u"U");
  EXPECT_TRUE(e.wubi.m_wubi_commit_explicit);
  std::u16string out;
  // Taking the commit is what turns the carried letter into the next composition.
  ASSERT_TRUE(host.engine->commit_text(out));
  EXPECT_EQ(out, u"我");
  EXPECT_TRUE(e.m_quick_input.explicit_entry);
  EXPECT_EQ(e.composition.m_composition_display_text, u"U");
}

TEST(EngineWubi, APinyinLikeCodeKeepsTheLookupAndLendsItsWords) {
  WubiHost host;
  // 马 is both a pinyin row and a Wubi row, which sets up the duplicate that the merge has to
  // remove.
  host.dict->m_lookup[u"ma"] = {word(u"妈", 900, u"", 900), word(u"马", 800, u"", 800)};
  host.type(u"ma");
  TkxEngineState& e = host.state();
  EXPECT_FALSE(e.wubi.m_wubi_page);
  EXPECT_EQ(e.wubi.m_wubi_code, u"ma");
  // 马 is a common character and 马上 a word, so both are additions; 码 is a plain character and
  // becomes a follower.
  EXPECT_EQ(texts_of(e.wubi.m_wubi_additions), (Texts{u"马", u"马上"}));
  EXPECT_EQ(texts_of(e.wubi.m_wubi_followers), (Texts{u"码"}));
  // The candidate list is still the pure lookup result: the lent words join when a page is
  // assembled.
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (Texts{u"妈", u"马"}));

  // Page assembly: additions first, followers after the first pinyin row,
  // and the complete pinyin row with an addition's text leaves.
  TkxCandidateList page = e.candidates.m_candidates;
  page.push_back(word(u"马", 100, u"shang"));  // a partial keeps its place
  std::vector<std::int32_t> sources = {0, 1, 2};
  merge_wubi_additions_and_followers(e, page, sources);
  EXPECT_EQ(texts_of(page), (Texts{u"马", u"马上", u"妈", u"码", u"马"}));
  // The complete 马 leaves together with its index 1, so the remaining pinyin rows keep 0 and 2,
  // and the three inserted words have -1.
  EXPECT_EQ(sources, (std::vector<std::int32_t>{-1, -1, 0, -1, 2}));
}

TEST(EngineWubi, MergingLeavesAPageAloneThatHoldsWubiRowsAndCopesWithShortIndexArrays) {
  WubiHost host;
  TkxEngineState& e = host.state();
  e.wubi.m_wubi_additions = {wubi(u"马")};
  e.wubi.m_wubi_followers = {wubi(u"码")};

  // One row marked as Wubi is enough for the merge to return without inserting anything.
  TkxCandidateList page = {word(u"妈", 9), wubi(u"工")};
  std::vector<std::int32_t> sources = {0, 1};
  merge_wubi_additions_and_followers(e, page, sources);
  EXPECT_EQ(texts_of(page), (Texts{u"妈", u"工"}));

  page = {word(u"码", 9), word(u"妈", 8)};
  // With no indices at all, the row for 码 is removed from the list alone, and sources ends up with
  // just the two -1 entries of the inserted words.
  sources = {};
  merge_wubi_additions_and_followers(e, page, sources);
  EXPECT_EQ(texts_of(page), (Texts{u"马", u"妈", u"码"}));
  EXPECT_EQ(sources, (std::vector<std::int32_t>{-1, -1}));

  // Without a pinyin row the followers go in at position 0 and the additions are then placed
  // before them.
  page.clear();
  sources.clear();
  merge_wubi_additions_and_followers(e, page, sources);
  EXPECT_EQ(texts_of(page), (Texts{u"马", u"码"}));
}

TEST(EngineWubi, TheLentWordsCanBeInstalledAsThePageFromTheirOwnLists) {
  WubiHost host;
  TkxEngineState& e = host.state();
  set_composition(e, u"ma");
  e.wubi.m_wubi_additions = {wubi(u"马"), wubi(u"马上")};
  e.wubi.m_wubi_followers = {wubi(u"码")};
  e.candidates.m_candidates = {word(u"妈", 9)};
  e.completion.m_one_key_completion.text = u"妈妈";
  // Passes a list that install_wubi_page clears itself. The expected page survives only because
  // the function copies its argument first.
  install_wubi_page(e, e.wubi.m_wubi_additions);
  EXPECT_TRUE(e.wubi.m_wubi_page);
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (Texts{u"马", u"马上"}));
  EXPECT_TRUE(e.wubi.m_wubi_additions.empty());
  EXPECT_TRUE(e.wubi.m_wubi_followers.empty());
  // A proposal made for the earlier lookup must not remain next to the new page.
  EXPECT_TRUE(e.completion.m_one_key_completion.text.empty());
  EXPECT_EQ(e.visible.m_long_visible_candidate_pool_source_indices_cache, (std::vector<std::int32_t>{0, 1}));
}

TEST(EngineWubi, InitialsWithoutARowKeepTheAbbreviationLookupAndFollowItsFirstCandidate) {
  WubiHost host;
  // The fixture has 不出的 only as a lexicon row under bcdb, which extensions skip, so it appears in
  // the lookup and not among the followers.
  host.dict->m_lookup[u"bcd"] = {word(u"不出的", 900, u"", 900)};
  host.type(u"bcd");
  const TkxEngineState& e = host.state();
  EXPECT_FALSE(e.wubi.m_wubi_page);
  EXPECT_TRUE(e.wubi.m_wubi_abbreviation);
  EXPECT_TRUE(e.wubi.m_wubi_additions.empty());
  EXPECT_EQ(texts_of(e.wubi.m_wubi_followers), (Texts{u"不错的", u"部"}));
  // Followers of an abbreviation keep the letter that would complete their code.
  EXPECT_EQ(e.wubi.m_wubi_followers[0].comment, u"a");
  EXPECT_FALSE(e.candidates.m_candidates.empty());
}

TEST(EngineWubi, NoWubiCodeAfterAConfirmedPrefixInAQuickModeOrForNonCodeLetters) {
  struct Case {
    const char* name;
    std::u16string display;
    std::u16string confirmed;
    TkxQuickInputKind kind;
  };
  // The first case is the control with an expected code; the others must give an empty one, each
  // for a different reason.
  const Case cases[] = {
      {"code", u"trnt", u"", qik_none},
      {"confirmed prefix", u"trnt", u"你", qik_none},
      {"quick kind", u"trnt", u"", qik_date_alias},
      {"z is no code letter", u"trnz", u"", qik_none},
      {"five letters", u"trntk", u"", qik_none},
      {"upper case", u"Trnt", u"", qik_none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WubiHost host;
    TkxEngineState& e = host.state();
    // The state is filled in by hand because wubi_code_for_composition reads just these fields and
    // the settings.
    set_composition(e, c.display);
    e.confirmed.m_confirmed_text = c.confirmed;
    e.m_quick_input.kind = c.kind;
    EXPECT_EQ(wubi_code_for_composition(e), std::string(c.name) == "code" ? u"trnt" : u"");
  }
}

TEST(EngineWubi, WithWubiOnPlainLettersAreNoQuickInputUnlessTheEntryWasExplicit) {
  WubiHost host;
  host.type(u"uu");
  EXPECT_EQ(host.state().m_quick_input.kind, qik_none);
  WubiHost explicit_host;
  // Shift makes the entry explicit, so the same letter opens the symbol mode and no Wubi page
  // appears.
  explicit_host.key(VK_A + (u'u' - u'a'), testing::shift_state());
  EXPECT_EQ(explicit_host.state().m_quick_input.kind, qik_symbols);
  EXPECT_FALSE(explicit_host.state().wubi.m_wubi_page);
}

TEST(EngineWubi, TheCharacterModelMovesAClearlyPreferredCandidateToTheFront) {
  struct Case {
    const char* name;
    float first, second, third;
    Texts order;
  };
  // Each later position costs 1.0. The first case adjusts to -5.0, -5.5, -6.0, so the table order
  // holds although the raw value of 丙 is best. The second gives 乙 -4.0, a gain of 1.0. The third
  // gives -4.26, a gain of 0.74 and just too little. In the last, 丙 reaches -3.0 against -4.5 for
  // 乙 and goes to the front, with the other two behind it in their old order.
  const Case cases[] = {
      {"table order holds", -5.0f, -4.5f, -4.0f, {u"甲", u"乙", u"丙"}},
      {"margin of one", -5.0f, -3.0f, -9.0f, {u"乙", u"甲", u"丙"}},
      {"just under the margin", -5.0f, -3.26f, -9.0f, {u"甲", u"乙", u"丙"}},
      {"the best adjusted value wins", -5.0f, -3.5f, -1.0f, {u"丙", u"甲", u"乙"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host per case keeps one case's cached scores from answering the next, since context
    // and texts are the same.
    WubiHost host;
    TkxEngineState& e = host.state();
    auto lm = std::make_shared<TableCharLm>();
    lm->logp = {{u"甲", c.first}, {u"乙", c.second}, {u"丙", c.third}};
    host.engine->set_char_lm(lm, false, true);
    // 丁 has a comment, so it ends the scored window and must stay last.
    TkxCandidateList list = {wubi(u"甲"), wubi(u"乙"), wubi(u"丙"), wubi(u"丁", u"a")};
    const bool moved = order_wubi_candidates_by_context(e, u"前文", list);
    EXPECT_EQ(moved, c.order.front() != u"甲");
    EXPECT_EQ(lm->last_texts, (Texts{u"甲", u"乙", u"丙"}));  // extensions are not scored
    EXPECT_EQ(lm->last_context, u"前文");
    EXPECT_EQ(texts_of(list), (Texts{c.order[0], c.order[1], c.order[2], u"丁"}));
  }
}

TEST(EngineWubi, TheContextOrderIsCachedAndNeedsItsSwitchAModelAndAContext) {
  WubiHost host;
  TkxEngineState& e = host.state();
  auto lm = std::make_shared<TableCharLm>();
  lm->logp = {{u"甲", -5.0f}, {u"乙", -2.0f}};
  // 乙 adjusts to -3.0 against -5.0, a clear win, so a false result below comes from a missing
  // condition and not from the margin.
  const TkxCandidateList base = {wubi(u"甲"), wubi(u"乙")};

  TkxCandidateList list = base;
  EXPECT_FALSE(order_wubi_candidates_by_context(e, u"前文", list));  // no model
  host.engine->set_char_lm(lm, true, false);
  EXPECT_FALSE(order_wubi_candidates_by_context(e, u"前文", list));  // short use off
  host.engine->set_char_lm(lm, false, true);
  EXPECT_FALSE(order_wubi_candidates_by_context(e, u"  ", list));
  // Only one exact row is left before the extension, and a single row has nothing to be ordered
  // against.
  TkxCandidateList single = {wubi(u"甲"), wubi(u"乙", u"a")};
  EXPECT_FALSE(order_wubi_candidates_by_context(e, u"前文", single));
  lm->ready = false;
  EXPECT_FALSE(order_wubi_candidates_by_context(e, u"前文", list));
  // Every refusal so far came before scoring, so the model was not asked once.
  EXPECT_EQ(lm->calls, 0);

  lm->ready = true;
  EXPECT_TRUE(order_wubi_candidates_by_context(e, u"前文", list));
  list = base;
  lm->ready = false;  // the cached values serve the same context and list
  EXPECT_TRUE(order_wubi_candidates_by_context(e, u"前文", list));
  EXPECT_EQ(lm->calls, 1);
  lm->ready = true;
  list = base;
  // Another context changes the key, so the same two texts are scored again.
  EXPECT_TRUE(order_wubi_candidates_by_context(e, u"别的", list));
  EXPECT_EQ(lm->calls, 2);

  e.settings.m_config.wubi_context_order = false;
  list = base;
  // The switch is tested before the cache, so a stored answer for this context does not reorder
  // the list either.
  EXPECT_FALSE(order_wubi_candidates_by_context(e, u"前文", list));
  EXPECT_EQ(texts_of(list), texts_of(base));
}

TEST(EngineWubi, TheCompletionProposesTheBestWordOfALongerCode) {
  WubiHost host;
  TkxEngineState& e = host.state();
  auto lm = std::make_shared<TableCharLm>();
  // Candidates by score: 我的 (50, the lexicon row first), 我俩 (10), 我们 (10);
  // 特 is a row of tr itself and 嗯 is no word.
  lm->logp = {{u"我的", -3.0f}, {u"我俩", -2.8f}, {u"我们", -2.5f}};
  host.engine->set_char_lm(lm, false, true);
  // Set by hand because no key was typed; refresh_wubi_completion works from this field and not
  // from the composition.
  e.wubi.m_wubi_code = u"tr";
  ASSERT_TRUE(refresh_wubi_completion(e));
  // 我的 has two rows, scored 50 and 40, but is sent once. 我俩 and 我们 tie at 10 and keep table order.
  EXPECT_EQ(lm->last_texts, (Texts{u"我的", u"我俩", u"我们"}));
  // -3.0 + 0.25 = -2.75 against -2.75 and -2.45.
  EXPECT_EQ(e.completion.m_one_key_completion.text, u"我们");
  EXPECT_EQ(e.completion.m_one_key_completion.source, okcs_wubi);
  EXPECT_EQ(e.completion.m_one_key_completion_query_prefix, u"tr");

  // The same left context and code reuse the choice.
  EXPECT_TRUE(refresh_wubi_completion(e));
  EXPECT_EQ(lm->calls, 1);

  // Changing the model's answer has no effect on a cached key, so the left context changes as
  // well. 我的 now reaches -2.0 + 0.25 = -1.75 and beats 我们 at -2.45.
  lm->logp[u"我的"] = -2.0f;
  e.left_context.m_left_context = u"他说";
  ASSERT_TRUE(refresh_wubi_completion(e));
  EXPECT_EQ(lm->calls, 2);
  EXPECT_EQ(lm->last_context, u"他说");
  EXPECT_EQ(e.completion.m_one_key_completion.text, u"我的");
}

TEST(EngineWubi, NoCompletionForOtherCodeLengthsOrWithoutAModel) {
  WubiHost host;
  TkxEngineState& e = host.state();
  // One letter is too short, four letters are already a full code, and an empty code means there
  // is no Wubi composition.
  for (const std::u16string code : {u"t", u"trnt", u""}) {
    e.wubi.m_wubi_code = code;
    EXPECT_FALSE(refresh_wubi_completion(e));
  }
  e.wubi.m_wubi_code = u"tr";
  EXPECT_FALSE(refresh_wubi_completion(e));  // the rows need a model
  // Nothing was remembered, so the same code is tried again once a model is set.
  EXPECT_TRUE(e.wubi.m_wubi_completion_key.empty());
  EXPECT_EQ(e.completion.m_one_key_completion.source, okcs_none);
}

TEST(EngineWubi, ACodeWithoutLongerWordsRemembersThatItHasNoCompletion) {
  WubiHost host;
  TkxEngineState& e = host.state();
  auto lm = std::make_shared<TableCharLm>();
  host.engine->set_char_lm(lm, false, true);
  // No fixture code continues kk, so there are no rows to score.
  e.wubi.m_wubi_code = u"kk";
  EXPECT_FALSE(refresh_wubi_completion(e));
  // With an empty left context the key is just the separator and the code. Storing it marks the
  // question as answered.
  EXPECT_EQ(e.wubi.m_wubi_completion_key, std::u16string(u"\u0001kk"));
  EXPECT_TRUE(e.wubi.m_wubi_completion_text.empty());
  // The empty result is settled before the model is consulted.
  EXPECT_EQ(lm->calls, 0);
}

TEST(EngineWubi, CodeHintsGiveTheShortAndFullCodeOrAWordCode) {
  WubiHost host;
  struct Case {
    std::u16string text;
    std::u16string hint;
  };
  // 我 has a shorter code than its full one, so both are shown; 们 has one code. 马上 is in the table
  // under ma, yet gets no hint, because a word's hint starts from its computed word code and not
  // from a search for rows with its text.
  const Case cases[] = {
      {u"我", u"q trnt"}, {u"们", u"wuna"}, {u"我们", u"trwu"}, {u"你们", u""},
      {u"中", u"kk"},     {u"马上", u""},   {u"", u""},         {u"龘", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host.engine->wubi_code_hint(c.text), c.hint) << ::testing::PrintToString(c.text);

  TkxEngineConfig plain = wubi_config();
  plain.wubi_mixed = false;
  TkxHostDriver off(plain);
  // The table is present, so the empty hint must come from the mode being off.
  off.engine->set_wubi_table(&fixture_table());
  EXPECT_EQ(off.engine->wubi_code_hint(u"我"), u"");
}

TEST(EngineWubi, TheNextRefreshEndsTheWubiPageUnlessTheCodeIsOneAgain) {
  WubiHost host;
  // Gives the three-letter code a lookup result, so the test can tell the dictionary's first row
  // from the Wubi followers.
  host.dict->m_lookup[u"trn"] = {word(u"拼", 900, u"", 900)};
  host.type(u"trnt");
  ASSERT_TRUE(host.state().wubi.m_wubi_page);
  host.key(VK_BACK);
  // trn has no row of its own: the abbreviation lookup takes over and the
  // extension words follow its first candidate.
  const TkxEngineState& e = host.state();
  EXPECT_FALSE(e.wubi.m_wubi_page);
  EXPECT_TRUE(e.wubi.m_wubi_abbreviation);
  EXPECT_EQ(e.wubi.m_wubi_code, u"trn");
  EXPECT_EQ(texts_of(e.candidates.m_candidates).front(), u"拼");
  EXPECT_EQ(texts_of(e.wubi.m_wubi_followers).front(), u"嗯");
  // Completing the code again must remove what the abbreviation left behind: the refresh clears
  // the flag and followers before it installs the page.
  host.type(u"t");
  EXPECT_TRUE(e.wubi.m_wubi_page);
  EXPECT_FALSE(e.wubi.m_wubi_abbreviation);
  EXPECT_TRUE(e.wubi.m_wubi_followers.empty());
}

}  // namespace
}  // namespace kx
