/*
 * Checks the key handler by playing keystrokes against a scripted dictionary and reading back what
 * the user would get: committed texts, the page, the shown text and the engine state. A test fills
 * the dictionary maps first, because typing a letter is what triggers the lookup, then sends
 * letters with type and other keys with key. The committed list keeps growing on one driver, so
 * tests clear it or build another driver where they need a fresh count. The last tests call
 * process_key_by_rule on the state directly, to see which rule took a key as well as whether it
 * was handled.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_shortcut.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_key_rules.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_selection.h"
#include "engine/kit/testing/kx_host_driver.h"

namespace kx {
namespace {

using testing::numbered_char;
using testing::numbered_words;
using testing::shift_state;
using testing::texts_of;
using testing::TkxHostDriver;
using testing::word;

// Ctrl alone; the other modifiers keep their defaults, so a shortcut that needs exactly Ctrl can
// match.
TkxKeyState ctrl_state() {
  TkxKeyState s;
  s.ctrl_down = true;
  return s;
}

// A driver whose provider knows "nihao".
TkxHostDriver nihao_driver(const TkxEngineConfig& config = TkxEngineConfig{}) {
  // The numbers fall within each list (900 before 300, 800 before 500), which is the order the
  // tests expect on the page.
  TkxHostDriver host(config);
  // The first syllable's partials are the engine's own (from the entries of
  // "ni"): rows of the key's lookup are words of the whole key.
  host.dict->m_lookup[u"nihao"] = {word(u"你好", 900, u"", 900), word(u"拟好", 300, u"", 300)};
  host.dict->m_lookup[u"ni"] = {word(u"你", 800, u"", 800), word(u"泥", 500)};
  // The exact words of the key are scripted apart from its lookup rows. A test that adds a word of
  // "nihao" has to put it into both maps, as the one with three words does.
  host.dict->m_exact[u"nihao"] = {word(u"你好", 900, u"", 900), word(u"拟好", 300, u"", 300)};
  return host;
}

// Typing alone fills the composition, the lookup key and the page; a commit needs a further key.
TEST(EngineKeys, TypedLettersBuildTheCompositionAndTheProvidersList) {
  TkxHostDriver host = nihao_driver();
  host.type(u"nihao");
  EXPECT_EQ(host.engine->get_composition_text(), u"nihao");
  EXPECT_EQ(host.engine->get_last_lookup_key(), u"nihao");
  // A two-syllable key the store has words for shows the store's exact
  // words (the complete top, then the other word), then the first
  // syllable's characters as partials of the rest.
  EXPECT_EQ(texts_of(host.page), (std::vector<std::u16string>{u"你好", u"拟好", u"你", u"泥"}));
  // The partial 你 uses up "ni" of "nihao", so its row shows the letters that would still be left,
  // "hao".
  EXPECT_EQ(host.page[2].comment, u"hao");
  // The host shows the selected candidate in place of the typed letters.
  EXPECT_EQ(host.display, u"你好");
  EXPECT_TRUE(host.committed.empty());
}

TEST(EngineKeys, SpaceCommitsTheTopOnceAndLearnsItInOneBatch) {
  TkxHostDriver host = nihao_driver();
  host.type(u"nihao");
  // Drops the calls logged while typing, so the record_commit check below sees the calls of the
  // Space key alone.
  host.dict->m_calls.clear();
  EXPECT_TRUE(host.key(VK_SPACE));
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"你好"}));
  EXPECT_EQ(host.dict->calls_starting_with("record_commit"), (std::vector<std::string>{"record_commit nihao 你好 1"}));
  // One choice is learned as one batch, closed by a commit and not by a rollback.
  EXPECT_EQ(host.dict->batches_committed, 1);
  EXPECT_EQ(host.dict->batches_rolled_back, 0);
  // The engine is idle and has nothing more to hand out.
  std::u16string again;
  // The driver has already collected the text, so asking again has to fail and leave the string
  // empty; otherwise a host that polls twice would insert the word twice.
  EXPECT_FALSE(host.engine->commit_text(again));
  EXPECT_TRUE(again.empty());
  EXPECT_TRUE(host.engine->get_composition_text().empty());
  EXPECT_TRUE(host.engine->get_candidates().empty());
  EXPECT_FALSE(host.key(VK_SPACE));  // nothing composed: Space goes to the application
}

TEST(EngineKeys, DigitsChooseOnThePageAndPastItCommitTheTypedLetters) {
  {
    // A digit within the page picks that row, counted from one: 2 takes the second row, 拟好.
    TkxHostDriver host = nihao_driver();
    host.type(u"nihao");
    EXPECT_TRUE(host.key(u'2'));
    EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"拟好"}));
  }
  {
    TkxHostDriver host = nihao_driver();
    host.type(u"NiHao");
    EXPECT_TRUE(host.key(u'7'));  // four rows on the page
    // The capitals survive because the commit takes the composition as typed, not a normalised
    // lookup form.
    EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"NiHao"}));
  }
  {
    TkxEngineConfig config;
    // In full-width mode the typed letters are converted on the way out: n, U+006E, becomes
    // U+FF4E, and so on for each letter.
    config.full_width_mode = true;
    TkxHostDriver host = nihao_driver(config);
    host.type(u"nihao");
    EXPECT_TRUE(host.key(u'9'));
    EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"ｎｉｈａｏ"}));
  }
}

// Enter and Esc both end a composition, one with the typed letters as its text and one with none,
// and both belong to the application when nothing is composed.
TEST(EngineKeys, EnterCommitsTheLettersAsTypedAndEscCancels) {
  TkxHostDriver host = nihao_driver();
  host.type(u"NiHao");
  EXPECT_TRUE(host.key(VK_RETURN));
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"NiHao"}));

  // The same driver goes on, which also shows that the Enter commit left the engine ready for a
  // new composition.
  host.type(u"nihao");
  EXPECT_TRUE(host.key(VK_ESCAPE));
  // The one entry is still the text from Enter; Esc added nothing.
  EXPECT_EQ(host.committed.size(), 1u);
  EXPECT_TRUE(host.engine->get_composition_text().empty());
  EXPECT_FALSE(host.key(VK_ESCAPE));
  EXPECT_FALSE(host.key(VK_RETURN));
}

// Five letters less three leave "ni", and the page must then hold the rows of "ni" and no longer
// those of "nihao".
TEST(EngineKeys, BackspaceDeletesTheLastLetterAndRefreshes) {
  TkxHostDriver host = nihao_driver();
  host.type(u"nihao");
  host.key(VK_BACK);
  host.key(VK_BACK);
  host.key(VK_BACK);
  EXPECT_EQ(host.engine->get_composition_text(), u"ni");
  EXPECT_EQ(texts_of(host.page), (std::vector<std::u16string>{u"你", u"泥"}));
  host.key(VK_BACK);
  host.key(VK_BACK);
  EXPECT_TRUE(host.engine->get_composition_text().empty());
  // With the composition empty, Backspace must be refused, so that the application can delete its
  // own text.
  EXPECT_FALSE(host.key(VK_BACK));
}

TEST(EngineKeys, CtrlAndAltKeysAreLeftToTheApplication) {
  TkxHostDriver host = nihao_driver();
  host.type(u"nihao");
  // C without Ctrl would be a letter for the composition. The modifier is looked at first, so
  // copying works while composing and the typed letters stay.
  EXPECT_FALSE(host.key(u'C', ctrl_state()));
  TkxKeyState alt;
  alt.alt_down = true;
  // The prediction and the real key are both checked, because a host may ask first and then send
  // the key; the two answers have to agree.
  EXPECT_FALSE(host.engine->should_handle_key(u'F', alt));
  EXPECT_FALSE(host.key(u'F', alt));
  EXPECT_EQ(host.engine->get_composition_text(), u"nihao");
}

TEST(EngineKeys, ShiftTogglesTheInputModeAndEndsTheComposition) {
  TkxHostDriver host = nihao_driver();
  // Gives the engine a document context beforehand, so that its loss through the toggle can be
  // observed below.
  host.engine->set_external_left_context(u"前文", u"doc", u"前文");
  host.type(u"ni");
  TkxKeyState shift = shift_state();
  EXPECT_TRUE(host.engine->should_handle_key(VK_LSHIFT, shift));
  EXPECT_TRUE(host.key(VK_LSHIFT, shift));
  EXPECT_EQ(host.engine->config().input_mode, im_english);
  EXPECT_TRUE(host.engine->get_composition_text().empty());
  // The toggle ends in reset(false), which drops the document context along with the composition.
  EXPECT_FALSE(host.state().left_context.m_document_context_model->has_context());

  // English mode without full width: only the toggles are handled.
  for (std::uint16_t code : {std::uint16_t(u'A'), std::uint16_t(VK_SPACE), std::uint16_t(VK_OEM_COMMA),
                             std::uint16_t(u'1'), std::uint16_t(VK_RETURN)}) {
    EXPECT_FALSE(host.engine->should_handle_key(code, {}));
    EXPECT_FALSE(host.key(code));
  }
  // Either Shift key toggles: the left one went to English, the right one comes back.
  EXPECT_TRUE(host.key(VK_RSHIFT, shift));
  EXPECT_EQ(host.engine->config().input_mode, im_chinese);
}

// Full width is what makes English mode take ordinary keys at all; without it they go to the
// application.
TEST(EngineKeys, EnglishModeInFullWidthTypesFullWidthCharacters) {
  TkxEngineConfig config;
  config.input_mode = im_english;
  config.full_width_mode = true;
  TkxHostDriver host(config);
  // The key code is the same for both cases of a letter, so Shift decides: A gives U+FF21, while B
  // without Shift gives the small letter U+FF42.
  host.key(u'A', shift_state());
  host.key(u'B');
  host.key(u'7');
  host.key(VK_SPACE);
  host.key(VK_OEM_COMMA);
  // Plus on the numeric pad is committed too, but stays ASCII, unlike the comma key, which gives
  // U+FF0C.
  host.key(VK_ADD);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"Ａ", u"ｂ", u"７", u"\u3000", u"，", u"+"}));
}

TEST(EngineKeys, FullWidthAndPunctuationShortcutsFlipTheirSettings) {
  TkxHostDriver host;
  TkxKeyState shift = shift_state();
  EXPECT_TRUE(host.key(VK_SPACE, shift));
  EXPECT_TRUE(host.engine->config().full_width_mode);
  // Shortcuts are tried before the rule that leaves Ctrl keys to the application, so Ctrl with the
  // period is consumed here. Chinese punctuation is on by default, hence the flip to false.
  EXPECT_TRUE(host.key(VK_OEM_PERIOD, ctrl_state()));
  EXPECT_FALSE(host.engine->config().punctuation_full_width);
}

struct TkxPunctuationCase {
  std::uint16_t key;
  bool shift;
  // A string and not a single character, since one key can give two: Shift with 6 commits the
  // ellipsis character twice.
  const char16_t* expected;
};

TEST(EngineKeys, ChinesePunctuationTable) {
  const TkxPunctuationCase cases[] = {
      {VK_OEM_COMMA, false, u"，"}, {VK_OEM_PERIOD, false, u"。"},
      {VK_OEM_2, true, u"？"},      {u'1', true, u"！"},
      {u'2', true, u"@"},           {u'4', true, u"￥"},
      {VK_OEM_1, true, u"："},      {VK_OEM_1, false, u"；"},
      {VK_OEM_5, false, u"、"},     {u'9', true, u"（"},
      {u'0', true, u"）"},          {VK_OEM_4, false, u"["},
      {VK_OEM_COMMA, true, u"<"},   {VK_OEM_PERIOD, true, u">"},
      {u'6', true, u"……"},          {VK_OEM_MINUS, true, u"_"},
      {VK_OEM_2, false, u"/"},      {VK_OEM_5, true, u"|"},
      {VK_MULTIPLY, false, u"*"},   {VK_SUBTRACT, true, u"-"},
      {VK_OEM_PLUS, true, u"+"},
  };
  // The default list keeps -#*+_=`~[]<>|@ as ASCII; the table shows both.
  for (const TkxPunctuationCase& c : cases) {
    // A new driver for each row, so the count of one below refers to this key only and no state
    // carries over from the row before.
    TkxHostDriver host;
    TkxKeyState state;
    state.shift_down = c.shift;
    EXPECT_TRUE(host.key(c.key, state)) << c.key;
    // Stops the test if nothing was committed, because the next line reads the first element.
    ASSERT_EQ(host.committed.size(), 1u) << c.key;
    EXPECT_EQ(host.committed[0], c.expected) << c.key << " shift " << c.shift;
  }
}

TEST(EngineKeys, PunctuationWithAnEmptyAsciiListAndInFullWidthMode) {
  TkxEngineConfig chinese;
  // With no symbols held back as ASCII, the bracket, the underscore, the star and the backtick
  // reach the Chinese table.
  chinese.punctuation_ascii_symbols.clear();
  {
    TkxHostDriver host(chinese);
    host.key(VK_OEM_4);
    host.key(VK_OEM_MINUS, shift_state());
    host.key(u'8', shift_state());
    host.key(VK_OEM_3);
    EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"【", u"——", u"＊", u"·"}));
  }
  TkxEngineConfig listed;  // default list, full width on: the list no longer applies
  listed.full_width_mode = true;
  {
    TkxHostDriver host(listed);
    host.key(VK_OEM_4);
    host.key(VK_OEM_2);
    host.key(VK_MULTIPLY);
    // The bracket is in the default list, yet becomes 【 here. The slash and the star of the
    // numeric pad stay ASCII, because full-width mode does not widen what Chinese punctuation
    // leaves alone.
    EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"【", u"/", u"*"}));
  }
  TkxEngineConfig plain;  // Chinese punctuation off, full width on
  // Without Chinese punctuation the plain full-width form applies: the slash, U+002F, becomes
  // U+FF0F, where the case above left it as it was.
  plain.punctuation_full_width = false;
  plain.full_width_mode = true;
  {
    TkxHostDriver host(plain);
    host.key(VK_OEM_COMMA);
    host.key(VK_OEM_2);
    EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"，", u"／"}));
  }
  TkxEngineConfig off;
  // With both settings off there is nothing to convert, so the comma is refused and the
  // application types it.
  off.punctuation_full_width = false;
  {
    TkxHostDriver host(off);
    EXPECT_FALSE(host.engine->should_handle_key(VK_OEM_COMMA, {}));
    EXPECT_FALSE(host.key(VK_OEM_COMMA));
  }
}

// The apostrophe key alternates between opening and closing quotes by a flag kept in the engine,
// so the order of the keys here fixes the expected texts.
TEST(EngineKeys, QuotesPairAcrossCommitsAndResets) {
  TkxHostDriver host = nihao_driver();
  host.key(VK_OEM_7);
  host.type(u"nihao");
  host.key(VK_SPACE);
  // Closes the quote opened before the word: the open flag outlived the commit in between.
  host.key(VK_OEM_7);
  host.engine->reset(false);
  host.key(VK_OEM_7);
  // Double quotes have a flag of their own, so this one opens although a single quote is open at
  // this point.
  host.key(VK_OEM_7, shift_state());
  host.key(VK_OEM_7, shift_state());
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"‘", u"你好", u"’", u"‘", u"“", u"”"}));
}

TEST(EngineKeys, PeriodAfterADigitIsADecimalPoint) {
  TkxHostDriver host = nihao_driver();
  // The third argument is the character the period follows. A full-width digit such as U+FF17
  // counts as a digit as well; a letter does not, so the last one gives the Chinese full stop.
  host.key(VK_OEM_PERIOD, {}, u'7');
  host.key(VK_OEM_PERIOD, {}, u'\uFF17');
  host.key(VK_OEM_PERIOD, {}, u'a');
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u".", u".", u"。"}));

  // Inside a composition the period commits the selection with a full stop.
  host.committed.clear();
  host.type(u"nihao");
  host.key(VK_OEM_PERIOD, {}, u'7');
  // The 7 has no effect here, since the committed word comes between it and the period.
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"你好。"}));

  TkxEngineConfig off;
  // With the setting off, the digit before the period is ignored.
  off.decimal_period_after_digit = false;
  TkxHostDriver plain(off);
  plain.key(VK_OEM_PERIOD, {}, u'7');
  EXPECT_EQ(plain.committed, (std::vector<std::u16string>{u"。"}));
}

TEST(EngineKeys, ApostropheInsideACompositionIsASeparator) {
  TkxHostDriver host = nihao_driver();
  // The entry is stored under "xian" without the apostrophe, because that is the key the lookup
  // uses.
  host.dict->m_lookup[u"xian"] = {word(u"西安", 900, u"", 900)};
  host.type(u"xi");
  // Even with Shift the key separates syllables here and does not open a double quote.
  EXPECT_TRUE(host.key(VK_OEM_7, shift_state()));
  EXPECT_TRUE(host.key(VK_OEM_7));  // a second one in a row is not added
  host.type(u"an");
  EXPECT_EQ(host.engine->get_composition_text(), u"xi'an");
  // The separator stays in the composition but is left out of the lookup key: "xi'an" is looked up
  // as "xian".
  EXPECT_EQ(host.engine->get_last_lookup_key(), u"xian");
  EXPECT_TRUE(host.committed.empty());
}

// The backtick's meaning depends on the completion key setting: by default it discards the
// composition, and as the completion key it must not do so.
TEST(EngineKeys, BacktickCancelsOrIsSwallowedByTheCompletionKey) {
  TkxHostDriver host = nihao_driver();
  host.type(u"nihao");
  EXPECT_TRUE(host.key(VK_OEM_3));
  EXPECT_TRUE(host.engine->get_composition_text().empty());
  EXPECT_TRUE(host.committed.empty());

  TkxEngineConfig config;
  config.one_key_completion_key = ock_backtick;
  TkxHostDriver backtick = nihao_driver(config);
  backtick.type(u"nihao");
  EXPECT_TRUE(backtick.key(VK_OEM_3));
  // The key is consumed, but the letters survive: a press with no completion to accept must not
  // cost the user the composition.
  EXPECT_EQ(backtick.engine->get_composition_text(), u"nihao");
  EXPECT_TRUE(backtick.committed.empty());
}

TEST(EngineKeys, ArrowsMoveTheSelectionAcrossPages) {
  TkxEngineConfig config;
  // Five words at three a page make pages of three and two. The selected index counts within the
  // page, so the fifth word is page 1, index 1.
  config.candidate_page_size = 3;
  TkxHostDriver host(config);
  host.dict->m_lookup[u"jia"] = numbered_words(5, 900);
  host.type(u"jia");

  host.key(VK_RIGHT);
  host.key(VK_DOWN);
  EXPECT_EQ(host.engine->get_selected_index(), 2);
  host.key(VK_RIGHT);  // past the last row: the next page
  EXPECT_EQ(host.engine->get_page_index(), 1);
  EXPECT_EQ(host.engine->get_selected_index(), 0);
  host.key(VK_RIGHT);
  host.key(VK_RIGHT);  // last entry of the last page: nothing moves
  EXPECT_EQ(host.engine->get_page_index(), 1);
  EXPECT_EQ(host.engine->get_selected_index(), 1);
  host.key(VK_LEFT);
  host.key(VK_LEFT);  // back over the page boundary to its last entry
  EXPECT_EQ(host.engine->get_page_index(), 0);
  EXPECT_EQ(host.engine->get_selected_index(), 2);
  // The shown text follows the selection; index 2 of page 0 is the word numbered 2, counting from
  // zero.
  EXPECT_EQ(host.display, numbered_char(2));
  EXPECT_TRUE(host.state().paging.m_candidate_navigation_started);
  // Shift with an arrow is left to the application even while candidates are shown.
  EXPECT_FALSE(host.key(VK_LEFT, shift_state()));
}

TEST(EngineKeys, LeftOnTheFirstEntrySelectsTheRawInputAndRightReleasesIt) {
  TkxHostDriver host = nihao_driver();
  host.type(u"nihao");
  // Sets the raw input entry by hand. Left on the very first candidate then has somewhere to go:
  // the typed letters in front of the list.
  host.state().raw_input.m_raw_input_candidate = u"nihao";
  host.key(VK_LEFT);
  EXPECT_TRUE(host.engine->raw_input_selected());
  EXPECT_EQ(host.display, u"nihao");
  host.key(VK_RIGHT);
  EXPECT_FALSE(host.engine->raw_input_selected());
  // Right only leaves the raw input; it lands on index 0 and does not also step to index 1.
  EXPECT_EQ(host.engine->get_selected_index(), 0);
}

TEST(EngineKeys, PageKeysMoveThroughTheListOnlyWhileBusy) {
  TkxEngineConfig config;
  // Seven words at three a page make pages 0, 1 and 2, the last with a single word.
  config.candidate_page_size = 3;
  TkxHostDriver host(config);
  host.dict->m_lookup[u"jia"] = numbered_words(7, 900);
  EXPECT_FALSE(host.key(VK_NEXT));
  host.type(u"jia");
  EXPECT_TRUE(host.key(VK_OEM_PLUS));  // the second key of minus-plus
  EXPECT_EQ(host.engine->get_page_index(), 1);
  EXPECT_TRUE(host.key(VK_NEXT));
  EXPECT_EQ(host.engine->get_page_index(), 2);
  EXPECT_TRUE(host.key(VK_NEXT));  // no further page; still consumed
  EXPECT_EQ(host.engine->get_page_index(), 2);
  EXPECT_TRUE(host.key(VK_OEM_MINUS));
  EXPECT_EQ(host.engine->get_page_index(), 1);
  // A digit counts within the visible page: on page 1 the first row is 1 * 3 + 0, so the word
  // numbered 3 is committed.
  host.key(u'1');
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{numbered_char(3)}));
}

// Both settings are turned on together, as they use different keys: semicolon and quote for the
// second and third entry, brackets for a character of the selection.
TEST(EngineKeys, SecondThirdAndSelectCharacterKeys) {
  TkxEngineConfig config;
  config.second_third_candidate_keys = stck_semicolon_quote;
  config.select_character_keys = sck_brackets;
  {
    TkxHostDriver host = nihao_driver(config);
    host.type(u"nihao");
    EXPECT_TRUE(host.key(VK_OEM_1));  // the second entry: the other word
    EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"拟好"}));
  }
  {
    TkxHostDriver host = nihao_driver(config);
    // A third word of the key, so the page has a third entry.
    for (auto* list : {&host.dict->m_lookup[u"nihao"], &host.dict->m_exact[u"nihao"]})
      list->push_back(word(u"泥好", 200, u"", 200));
    host.type(u"nihao");
    // Choosing the third entry proves something only if 泥好 really stands there, so the test stops
    // if the page differs.
    ASSERT_EQ(texts_of(host.page), (std::vector<std::u16string>{u"你好", u"拟好", u"泥好", u"你", u"泥"}));
    EXPECT_TRUE(host.key(VK_OEM_7));  // the third entry
    EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"泥好"}));
    // The word covers the whole key, so no letters remain to be composed.
    EXPECT_TRUE(host.engine->get_composition_text().empty());
  }
  {
    TkxHostDriver host = nihao_driver(config);
    host.type(u"nihao");
    host.dict->m_calls.clear();
    EXPECT_TRUE(host.key(VK_OEM_6));  // last character of the selection
    EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"好"}));
    // Taking one character out of 你好 commits 好 but teaches the dictionary nothing: no commit is
    // recorded and no batch is committed.
    EXPECT_TRUE(host.dict->calls_starting_with("record_commit").empty());
    EXPECT_EQ(host.dict->batches_committed, 0);
  }
}

struct TkxShouldHandleCase {
  // Typed before the question is asked; an empty text leaves the engine idle.
  const char16_t* typed;
  std::uint16_t key;
  bool shift;
  bool expected;
};

TEST(EngineKeys, ShouldHandleKeyPredictsWithoutChangingAnything) {
  // "ni" shows two rows, yet 5 is expected to be handled, because a digit past the page commits
  // the typed letters. 0 chooses no row and is refused, as is the digit 1 when nothing is
  // composed.
  const TkxShouldHandleCase cases[] = {
      {u"", u'A', false, true},           {u"", VK_SPACE, false, false},  {u"", VK_BACK, false, false},
      {u"", VK_OEM_COMMA, false, true},   {u"", u'1', false, false},      {u"", VK_LEFT, false, false},
      {u"ni", VK_SPACE, false, true},     {u"ni", u'5', false, true},     {u"ni", VK_LEFT, false, true},
      {u"ni", VK_LEFT, true, false},      {u"ni", VK_OEM_7, false, true}, {u"ni", VK_F1, false, false},
      {u"ni", VK_OEM_COMMA, false, true}, {u"ni", u'0', false, false},    {u"ni", VK_NEXT, false, true},
  };
  for (const TkxShouldHandleCase& c : cases) {
    TkxHostDriver host = nihao_driver();
    host.type(c.typed);
    TkxKeyState state;
    state.shift_down = c.shift;
    // Kept to show that asking about a key leaves the composition as it was, including for keys
    // that would end it if sent.
    const std::u16string before = host.engine->get_composition_text();
    EXPECT_EQ(host.engine->should_handle_key(c.key, state), c.expected) << c.key;
    EXPECT_EQ(host.engine->get_composition_text(), before);
  }
}

TEST(EngineKeys, KeyToAsciiPunctuationAndFullWidthForms) {
  char16_t ch = 0;
  // A digit is punctuation only with Shift, and the decimal and divide keys of the numeric pad are
  // not in this table.
  EXPECT_FALSE(key_to_ascii_punctuation(u'1', {}, ch));
  EXPECT_FALSE(key_to_ascii_punctuation(VK_DECIMAL, {}, ch));
  EXPECT_FALSE(key_to_ascii_punctuation(VK_DIVIDE, {}, ch));
  EXPECT_TRUE(key_to_ascii_punctuation(VK_OEM_3, shift_state(), ch));
  EXPECT_EQ(ch, u'~');
  TkxKeyState caps;
  // Caps Lock must not select the shifted column: the quote key still gives the apostrophe and not
  // the double quote.
  caps.caps_lock = true;
  EXPECT_TRUE(key_to_ascii_punctuation(VK_OEM_7, caps, ch));
  EXPECT_EQ(ch, u'\'');
  // The space is mapped on its own, since U+3000 lies outside the run of the other forms. The
  // exclamation mark and the tilde are the two ends of that run, and 中 is outside it and passes
  // unchanged.
  EXPECT_EQ(to_full_width_char(u' '), u"\u3000");
  EXPECT_EQ(to_full_width_char(u'!'), u"！");
  EXPECT_EQ(to_full_width_char(u'~'), u"～");
  EXPECT_EQ(to_full_width_char(u'中'), u"中");
}

// One key that a given key rule decides, on an engine set up for it.
struct TkxKeyRuleCase {
  std::string_view rule;
  // A plain function pointer, so a lambda given here cannot capture anything.
  void (*configure)(TkxEngineConfig&);
  std::u16string typed;  // typed first, the period key as "."
  // Runs after the letters have been typed and just before the key under test, so what it sets in
  // the state is what the rules see.
  void (*prepare)(TkxEngineState&);
  std::uint16_t key;
  TkxKeyState state;
  bool handled;
};

TkxKeyState ctrl_shift_state(bool ctrl, bool shift) {
  TkxKeyState s;
  s.ctrl_down = ctrl;
  s.shift_down = shift;
  return s;
}

// The "nihao" driver under the configured keys, after the typed keys.
TkxHostDriver key_rule_driver(void (*configure)(TkxEngineConfig&), std::u16string_view typed) {
  TkxEngineConfig config;
  // Set before configure runs, so a case can still override it.
  config.debug_mode = false;
  configure(config);
  TkxHostDriver host = nihao_driver(config);
  for (char16_t k : typed) {
    if (k == u'.')
      host.key(VK_OEM_PERIOD);
    else
      host.type(std::u16string(1, k));
  }
  return host;
}

void default_config(TkxEngineConfig&) {}
void no_preparation(TkxEngineState&) {}
// Writes a completion straight into the state, so the completion rules can be tested without a
// source that offers one.
void show_a_completion(TkxEngineState& e) { e.completion.m_one_key_completion.text = u"你好吗"; }
// Makes sure no completion is on offer, since the backtick cases depend on there being none.
void hide_the_completion(TkxEngineState& e) { e.completion.m_one_key_completion.text.clear(); }

TEST(EngineKeys, EachKeyRuleDecidesItsOwnKey) {
  // Letter key codes follow the alphabet from A, so 4, 22 and 15 steps on are E, W and P. The
  // three shortcut cases bind them with Ctrl, and the "modified" case presses P with Ctrl while it
  // is bound to nothing.
  constexpr std::uint16_t kCtrlE = VK_A + 4, kCtrlW = VK_A + 22, kCtrlP = VK_A + 15;
  const TkxKeyState none{};
  const TkxKeyState ctrl = ctrl_shift_state(true, false);
  const TkxKeyState shift = ctrl_shift_state(false, true);
  // The rows have to stand in the order of the rules themselves, because the end of the test
  // compares the two lists element by element. A new rule needs its row at the matching place.
  const TkxKeyRuleCase cases[] = {
      {"inputmodeshortcut",
       [](TkxEngineConfig& c) {
         c.shortcuts = default_shortcut_config();
         c.shortcuts.input_mode_toggle = make_shortcut(VK_A + 4, false, true, false);
       },
       u"", no_preparation, kCtrlE, ctrl, true},
      {"fullwidthshortcut",
       [](TkxEngineConfig& c) {
         c.shortcuts = default_shortcut_config();
         c.shortcuts.full_width_toggle = make_shortcut(VK_A + 22, false, true, false);
       },
       u"", no_preparation, kCtrlW, ctrl, true},
      {"punctuationshortcut",
       [](TkxEngineConfig& c) {
         c.shortcuts = default_shortcut_config();
         c.shortcuts.punctuation_toggle = make_shortcut(VK_A + 15, false, true, false);
       },
       u"", no_preparation, kCtrlP, ctrl, true},
      {"modified", default_config, u"nihao", no_preparation, kCtrlP, ctrl, false},
      {"englishmode", [](TkxEngineConfig& c) { c.input_mode = im_english; }, u"", no_preparation, VK_A, none, false},
      {"numberinput", default_config, u"i1", no_preparation, u'2', none, true},
      {"numberreading", default_config, u"i12", no_preparation, VK_A + 1, none, true},
      {"address", default_config, u"www.", no_preparation, VK_A, none, true},
      {"addressopening", default_config, u"www", no_preparation, VK_OEM_PERIOD, none, true},
      {"letter", default_config, u"", no_preparation, VK_A + 13, none, true},
      {"doublepinyinsemicolon", [](TkxEngineConfig& c) { c.pinyin_input_scheme = pis_microsoft_shuangpin; }, u"x",
       no_preparation, VK_OEM_1, none, true},
      {"secondthird", [](TkxEngineConfig& c) { c.second_third_candidate_keys = stck_semicolon_quote; }, u"nihao",
       no_preparation, VK_OEM_1, none, true},
      {"selectcharacter", [](TkxEngineConfig& c) { c.select_character_keys = sck_brackets; }, u"nihao", no_preparation,
       VK_OEM_4, none, true},
      {"shiftedcompletion", default_config, u"nihao", show_a_completion, VK_TAB, shift, true},
      {"completion", default_config, u"nihao", show_a_completion, VK_TAB, none, true},
      {"idlebacktick", [](TkxEngineConfig& c) { c.one_key_completion_key = ock_backtick; }, u"nihao",
       hide_the_completion, VK_OEM_3, none, true},
      {"backtickcancel", default_config, u"nihao", hide_the_completion, VK_OEM_3, none, true},
      {"nextpage", default_config, u"nihao", no_preparation, VK_OEM_PLUS, none, true},
      {"previouspage", default_config, u"nihao", no_preparation, VK_OEM_MINUS, none, true},
      {"punctuation", default_config, u"", no_preparation, VK_OEM_COMMA, none, true},
      {"named", default_config, u"nihao", no_preparation, VK_SPACE, none, true},
  };
  for (const TkxKeyRuleCase& c : cases) {
    TkxHostDriver host = key_rule_driver(c.configure, c.typed);
    c.prepare(host.state());
    std::string_view rule;
    EXPECT_EQ(process_key_by_rule(host.state(), c.key, c.state, rule), c.handled) << c.rule;
    // The name matters as much as the answer: several rules would report the same key as handled,
    // and only the name tells which one took it.
    EXPECT_EQ(rule, c.rule);
  }

  // Every rule but the selection clamp, which only prepares the rules after
  // it, has its case above.
  std::vector<std::string_view> deciding;
  for (const TkxKeyRuleCase& c : cases) deciding.push_back(c.rule);
  // The list comes from the engine, so a rule added there without a case here, a removed rule or a
  // changed order makes the comparison below fail.
  std::vector<std::string_view> rules = key_rule_names();
  std::erase(rules, std::string_view("clampselection"));
  EXPECT_EQ(deciding, rules);
}

TEST(EngineKeys, AnEarlierKeyRuleWinsAKeyThatALaterOneAlsoMatches) {
  // The comma is punctuation, and with comma and period as the second and
  // third candidate keys it chooses the second candidate of a composition.
  TkxHostDriver host =
      key_rule_driver([](TkxEngineConfig& c) { c.second_third_candidate_keys = stck_comma_period; }, u"nihao");
  std::string_view rule;
  EXPECT_TRUE(process_key_by_rule(host.state(), VK_OEM_COMMA, TkxKeyState{}, rule));
  EXPECT_EQ(rule, "secondthird");
  // The key went to the rules directly and not through the driver, so the chosen text is still
  // pending in the state and has not reached the committed list.
  EXPECT_EQ(host.state().pending_commit.m_pending_commit_text, u"拟好");
  // Ctrl with a letter is the application's unless a shortcut names it.
  TkxHostDriver plain = key_rule_driver(default_config, u"ni");
  EXPECT_FALSE(process_key_by_rule(plain.state(), VK_A, ctrl_shift_state(true, false), rule));
  EXPECT_EQ(rule, "modified");
  // The refused key has also left the composition alone; no "a" was added to "ni".
  EXPECT_EQ(plain.engine->get_composition_text(), u"ni");
}

}  // namespace
}  // namespace kx
