/*
 * These tests pin how a composition becomes a quick-input page, and when it stays with the pinyin
 * lookup. Some type keys through TkxHostDriver, so the engine's key handling runs before the
 * refresh; others write the composition, flags and context into the state by hand and call
 * refresh_quick_input_candidates or an address helper directly. After a refresh they read the
 * kind, the generated rows and the candidate list from the same state, and expect_installed_page
 * checks that the paging caches agree with that list. The dictionary is a stub filled per test, so
 * a pinyin row on the page shows that the lookup ran. The EngineAddressInput tests cover the
 * address rules: which keys and dots extend an address, and which completions are offered.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_quick_input.h"
#include "engine/kit/testing/kx_host_driver.h"

namespace kx {
namespace {

using testing::shift_state;
using testing::texts_of;
using testing::TkxHostDriver;
using testing::word;
using Texts = std::vector<std::u16string>;

// Quick input routes the same in both modes; the tests pin it anyway.
TkxEngineConfig quick_config() {
  TkxEngineConfig config;
  config.debug_mode = false;
  return config;
}

TkxKeyState with(bool shift, bool ctrl = false, bool alt = false) {
  TkxKeyState s;
  s.shift_down = shift;
  s.ctrl_down = ctrl;
  s.alt_down = alt;
  return s;
}

// Letters and digits as TkxHostDriver::type, a dot as the period key.
void type_keys(TkxHostDriver& host, std::u16string_view keys) {
  // Each character goes in as its own key, so the engine passes through every prefix, as in real
  // typing: "i12" is refreshed as "i", "i1" and "i12".
  for (char16_t c : keys) {
    if (c == u'.')
      host.key(VK_OEM_PERIOD);
    else
      host.type(std::u16string(1, c));
  }
}

// The pool that paging serves mirrors the page with identity indices.
void expect_installed_page(const TkxEngineState& e) {
  // Paging reads the pool and its source indices, so both must match the candidate list row for
  // row, with index i pointing at row i.
  EXPECT_EQ(texts_of(e.visible.m_long_visible_candidate_pool_cache), texts_of(e.candidates.m_candidates));
  // The size is asserted because the loop below indexes the cache by candidate position. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(e.visible.m_long_visible_candidate_pool_source_indices_cache.size(), e.candidates.m_candidates.size());
  for (std::size_t i = 0; i < e.candidates.m_candidates.size(); ++i)
    EXPECT_EQ(e.visible.m_long_visible_candidate_pool_source_indices_cache[i], static_cast<std::int32_t>(i));
  // The page counts as the finished lookup of this composition: the recorded key is the
  // composition text, and page and selection start at 0.
  EXPECT_EQ(e.last_lookup.m_last_lookup_key, e.composition.m_composition_text);
  EXPECT_EQ(e.paging.m_page_index, 0);
  EXPECT_EQ(e.paging.m_selected_index, 0);
  EXPECT_FALSE(e.composition.m_composition_decoded_as_whole);
}

TEST(EngineQuickInput, TypedQuickInputReplacesThePinyinLookup) {
  struct Case {
    const char* name;
    std::u16string keys;
    TkxQuickInputKind kind;
    // A lower bound, so the generator may offer more rows without breaking the test.
    std::size_t min_rows;
    std::u16string first;  // empty: not checked
  };
  const Case cases[] = {
      {"number after i", u"i12", qik_number, 2, u"十二"},
      {"bare symbol entry", u"uu", qik_symbols, 9, u"ufh"},
      {"symbol list", u"ufh", qik_symbols, 2, u""},
      {"web address", u"www.ba.", qik_address, 2, u"www.ba."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostDriver host(quick_config());
    // Both the first letter and the complete keys have a dictionary word, so a pinyin lookup that
    // ran by mistake would have a row to show.
    host.dict->m_lookup[u"i"] = {word(u"一", 900, u"", 900)};
    host.dict->m_lookup[c.keys] = {word(u"拼音", 900, u"", 900)};
    type_keys(host, c.keys);
    const TkxEngineState& e = host.state();
    EXPECT_EQ(e.m_quick_input.kind, c.kind);
    // The kinds alone do not make the mode explicit: explicit_mode also needs explicit_entry,
    // which plain typing leaves unset.
    EXPECT_FALSE(e.m_quick_input.explicit_mode);
    // Asserted, not expected, because front() below needs at least one row.
    ASSERT_GE(e.candidates.m_candidates.size(), c.min_rows);
    for (const TkxCandidate& row : e.candidates.m_candidates) {
      EXPECT_EQ(row.source, cs_quick_input);
      EXPECT_NE(row.text, u"拼音");
    }
    if (!c.first.empty()) {
      EXPECT_EQ(e.candidates.m_candidates.front().text, c.first);
    }
    expect_installed_page(e);
    // The page the host was given must begin with the same row as the engine's list, not with rows
    // left from an earlier key.
    ASSERT_FALSE(host.page.empty());
    EXPECT_EQ(host.page.front().text, e.candidates.m_candidates.front().text);
  }
}

TEST(EngineQuickInput, AnAddressPageListsTheTypedTextThenItsCompletions) {
  TkxHostDriver host(quick_config());
  host.type(u"www");
  host.key(VK_OEM_PERIOD);  // "www" before "." starts an address
  host.type(u"abc");
  const TkxEngineState& e = host.state();
  ASSERT_EQ(e.m_quick_input.kind, qik_address);
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (Texts{u"www.abc"}));  // no host dot yet
  type_keys(host, u".c");
  // For an address the refresh copies the display text into the composition text, so the dots are
  // kept in the key.
  EXPECT_EQ(e.composition.m_composition_text, u"www.abc.c");
  // The ending "c" now follows a host dot and selects the endings that begin with it; the typed
  // text stays in front of them.
  EXPECT_EQ(texts_of(e.candidates.m_candidates),
            (Texts{u"www.abc.c", u"www.abc.com", u"www.abc.cn", u"www.abc.com.cn"}));
  // Neither dot may commit the composition as a full stop would.
  EXPECT_TRUE(host.committed.empty());
}

TEST(EngineQuickInput, AGeneratorWithNothingStillShowsTheTypedText) {
  TkxHostDriver host(quick_config());
  host.type(u"ub");  // the first letter of a category code
  const TkxEngineState& e = host.state();
  ASSERT_EQ(e.m_quick_input.kind, qik_symbol_prefix);
  // With no generated rows the page comes from the fallback in refresh_quick_input_candidates,
  // which makes one candidate from the display text. Without it an active quick-input state would
  // have an empty page.
  ASSERT_TRUE(e.m_quick_input.generated.empty());
  ASSERT_EQ(e.candidates.m_candidates.size(), 1u);
  EXPECT_EQ(e.candidates.m_candidates[0].text, u"ub");
  EXPECT_EQ(e.candidates.m_candidates[0].source, cs_quick_input);
  expect_installed_page(e);
}

TEST(EngineQuickInput, ADateAliasKeepsThePinyinLookupAndOnlyRemembersItsRows) {
  TkxHostDriver host(quick_config());
  host.dict->m_lookup[u"rq"] = {word(u"热情", 900, u"", 900)};
  host.type(u"rq");
  const TkxEngineState& e = host.state();
  // The date alias is not one of the page kinds, so the refresh neither clears the lookup state
  // for it nor reports an active page, and the pinyin lookup goes ahead.
  EXPECT_EQ(e.m_quick_input.kind, qik_date_alias);
  // The date rows are generated all the same and wait in the quick-input state, apart from the
  // candidate list.
  EXPECT_FALSE(e.m_quick_input.generated.empty());
  EXPECT_FALSE(host.engine->quick_input_active());
  ASSERT_FALSE(e.candidates.m_candidates.empty());
  EXPECT_EQ(e.candidates.m_candidates.front().text, u"热情");
}

TEST(EngineQuickInput, LeavingAQuickPageForPinyinRunsTheLookupAgain) {
  TkxHostDriver host(quick_config());
  host.dict->m_lookup[u"ni"] = {word(u"你", 900, u"", 900)};
  host.type(u"i1");
  ASSERT_EQ(host.state().m_quick_input.kind, qik_number);
  // The first Backspace leaves "i", the second an empty composition.
  host.key(VK_BACK);
  host.key(VK_BACK);
  EXPECT_EQ(host.state().m_quick_input.kind, qik_none);
  // No number row may outlive its page. The refresh clears the lookup state when a quick page was
  // active before, even if the new kind has no page.
  EXPECT_TRUE(host.state().candidates.m_candidates.empty());
  host.type(u"ni");
  const TkxEngineState& e = host.state();
  EXPECT_EQ(e.m_quick_input.kind, qik_none);
  EXPECT_FALSE(host.engine->quick_input_active());
  ASSERT_FALSE(e.candidates.m_candidates.empty());
  EXPECT_EQ(e.candidates.m_candidates.front().text, u"你");
}

TEST(EngineQuickInput, NothingIsQuickInputAfterAConfirmedPrefixOrInEnglishMode) {
  struct Case {
    const char* name;
    std::u16string confirmed;
    TkxInputMode mode;
  };
  const Case cases[] = {{"confirmed prefix", u"你", im_chinese}, {"english mode", u"", im_english}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostDriver host(quick_config());
    TkxEngineState& e = host.state();
    // The fields are set by hand, so the refresh is tested alone, without the key handling that
    // would normally lead to this state.
    e.settings.m_config.input_mode = c.mode;
    e.confirmed.m_confirmed_text = c.confirmed;
    // A number, a symbol entry and an address: each would be quick input in Chinese mode with
    // nothing confirmed. classify_composition answers qik_none before it looks at the text.
    for (const std::u16string& text : {std::u16string(u"i12"), std::u16string(u"uu"), std::u16string(u"www.a")}) {
      e.composition.m_composition_display_text = text;
      e.composition.m_composition_text = text;
      EXPECT_FALSE(refresh_quick_input_candidates(e));
      EXPECT_EQ(e.m_quick_input.kind, qik_none);
      EXPECT_TRUE(e.m_quick_input.generated.empty());
    }
  }
}

TEST(EngineQuickInput, DoublePinyinTakesQuickInputOnlyFromAnExplicitEntry) {
  TkxEngineConfig config = quick_config();
  config.pinyin_input_scheme = pis_microsoft_shuangpin;
  TkxHostDriver host(config);
  TkxEngineState& e = host.state();
  e.composition.m_composition_display_text = u"v12";
  e.composition.m_composition_text = u"v12";
  // In double pinyin "v" is an ordinary key, so without an explicit entry "v12" is left to the
  // pinyin road.
  EXPECT_FALSE(refresh_quick_input_candidates(e));
  EXPECT_EQ(e.m_quick_input.kind, qik_none);

  // Only the flag differs from the call above: the same keys now classify as a number.
  e.m_quick_input.explicit_entry = true;
  // Stands in for a double-pinyin decoding, which the refresh must replace with the typed keys.
  e.composition.m_composition_text = u"decoded";
  EXPECT_TRUE(refresh_quick_input_candidates(e));
  EXPECT_EQ(e.m_quick_input.kind, qik_number);
  EXPECT_TRUE(e.m_quick_input.explicit_mode);
  EXPECT_EQ(e.composition.m_composition_text, u"v12");  // the typed keys, not a decoding

  // Leaving the explicit mode re-decodes the keys as double pinyin.
  e.composition.m_composition_display_text = u"vl";
  // explicit_entry is still set, but "vl" is neither a number nor a symbol kind, so explicit_mode
  // drops. The refresh sees that it was on before and decodes the keys again; otherwise the
  // composition text would stay the raw keys.
  EXPECT_FALSE(refresh_quick_input_candidates(e));
  EXPECT_FALSE(e.m_quick_input.explicit_mode);
  EXPECT_NE(e.composition.m_composition_text, u"vl");
  EXPECT_FALSE(e.composition.m_composition_text.empty());
}

TEST(EngineQuickInput, ShiftWithAnEntryLetterOpensAnExplicitEntry) {
  TkxHostDriver host(quick_config());
  // Letter key codes run in alphabetical order, so the offset of 'v' from 'a' added to VK_A gives
  // the V key.
  host.key(VK_A + (u'v' - u'a'), shift_state());
  host.type(u"3");
  const TkxEngineState& e = host.state();
  EXPECT_TRUE(e.m_quick_input.explicit_entry);
  EXPECT_TRUE(e.m_quick_input.explicit_mode);
  EXPECT_EQ(e.m_quick_input.kind, qik_number);
  // Explicit mode takes the display text as it stands, so the capital typed with Shift is kept,
  // and the number is still recognised.
  EXPECT_EQ(e.composition.m_composition_text, u"V3");
  EXPECT_EQ(host.page.front().text, u"三");
}

TEST(EngineQuickInput, AWordAndADotKeepTheCompositionOpenAsAHostName) {
  TkxHostDriver host(quick_config());
  host.type(u"hello");
  host.key(VK_OEM_PERIOD);
  TkxEngineState& e = host.state();
  EXPECT_TRUE(host.committed.empty());
  // The flag records that the dot followed a word. While it is set, classify_composition accepts a
  // text that contains a dot and reads as an address tail.
  EXPECT_TRUE(e.m_quick_input.address_after_word);
  EXPECT_EQ(e.m_quick_input.kind, qik_address);
  EXPECT_EQ(e.composition.m_composition_display_text, u"hello.");
  host.type(u"c");
  EXPECT_EQ(e.composition.m_composition_display_text, u"hello.c");
  const Texts texts = texts_of(e.candidates.m_candidates);
  // Guards the two indexed reads below; further completions may follow.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], u"hello.c");
  EXPECT_EQ(texts[1], u"hello.com");
  // Return commits what was typed, not the completion in the second row.
  host.key(VK_RETURN);
  EXPECT_EQ(host.committed, (Texts{u"hello.c"}));
}

TEST(EngineQuickInput, ADomainTypedAfterACommittedLocalPartCompletesTheMailAddress) {
  TkxHostDriver host(quick_config());
  // The local part is already in the document and reaches the engine only as left context; the
  // composition holds just the domain.
  host.engine->set_external_left_context(u"write to bob@", u"doc", u"");
  host.type(u"gm");
  const TkxEngineState& e = host.state();
  ASSERT_EQ(e.m_quick_input.kind, qik_address);
  // The prefix runs back from the caret to the space: "bob@", not "write to bob@".
  EXPECT_EQ(e.m_quick_input.address_before, u"bob@");
  // The rows hold only the domain, because "bob@" is already in the document and a commit that
  // included it would double it.
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (Texts{u"gm", u"gmail.com"}));
  // The proposal must agree with the rows: also the domain alone, marked as an address so that a
  // later refresh knows it as its own.
  EXPECT_TRUE(refresh_address_completion(host.state()));
  EXPECT_EQ(e.completion.m_one_key_completion.text, u"gmail.com");
  EXPECT_EQ(e.completion.m_one_key_completion.source, okcs_address);
}

TEST(EngineQuickInput, ADotAfterADomainWordBehindABareAtSignContinuesTheAddress) {
  TkxHostDriver host(quick_config());
  host.engine->set_external_left_context(u"mail @", u"doc", u"");
  host.type(u"qq");
  // The at sign stands alone after a space, so "qq" by itself does not make an address; the dot
  // that follows supplies the missing evidence.
  ASSERT_EQ(host.state().m_quick_input.kind, qik_none);  // no local part before the at sign
  host.key(VK_OEM_PERIOD);
  const TkxEngineState& e = host.state();
  EXPECT_TRUE(host.committed.empty());
  // The dot sets this flag, not address_after_word, since the at sign before the caret is what
  // makes "qq" a domain.
  EXPECT_TRUE(e.m_quick_input.address_after_at);
  EXPECT_EQ(e.m_quick_input.kind, qik_address);
  EXPECT_EQ(e.m_quick_input.address_before, u"@");
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (Texts{u"qq.", u"qq.com"}));
}

TEST(EngineQuickInput, AnEmptyCompositionClearsTheEntryAndAddressFlags) {
  TkxHostDriver host(quick_config());
  TkxEngineState& e = host.state();
  e.m_quick_input.explicit_entry = true;
  e.m_quick_input.address_after_at = true;
  e.m_quick_input.address_after_word = true;
  e.m_quick_input.address_before = u"bob@";
  // The display text of a new host is empty, and that is what clears the three flags; with text
  // present they survive a refresh. address_before is emptied on every refresh, before the
  // classification.
  EXPECT_FALSE(refresh_quick_input_candidates(e));
  EXPECT_FALSE(e.m_quick_input.explicit_entry);
  EXPECT_FALSE(e.m_quick_input.address_after_at);
  EXPECT_FALSE(e.m_quick_input.address_after_word);
  EXPECT_TRUE(e.m_quick_input.address_before.empty());
}

TEST(EngineQuickInput, AnAddressDropsTheWubiState) {
  TkxHostDriver host(quick_config());
  TkxEngineState& e = host.state();
  // Each Wubi field gets a value that differs from its cleared state, so one that clear_page
  // leaves behind makes its check below fail.
  e.wubi.m_wubi_page = true;
  e.wubi.m_wubi_code = u"www";
  e.wubi.m_wubi_additions = {word(u"人", 1)};
  e.wubi.m_wubi_followers = {word(u"八", 1)};
  e.wubi.m_wubi_abbreviation = true;
  e.composition.m_composition_display_text = u"www.x";
  // The composition text lacks the dot that the display text has, so the check after the refresh
  // proves that it was copied anew.
  e.composition.m_composition_text = u"wwwx";
  ASSERT_TRUE(refresh_quick_input_candidates(e));
  EXPECT_EQ(e.composition.m_composition_text, u"www.x");
  EXPECT_FALSE(e.wubi.m_wubi_page);
  EXPECT_TRUE(e.wubi.m_wubi_code.empty());
  EXPECT_TRUE(e.wubi.m_wubi_additions.empty());
  EXPECT_TRUE(e.wubi.m_wubi_followers.empty());
  EXPECT_FALSE(e.wubi.m_wubi_abbreviation);
}

TEST(EngineAddressInput, KeysMapToAddressCharacters) {
  struct Case {
    std::uint16_t key;
    TkxKeyState state;
    bool result;
    char16_t ch;  // checked when result
  };
  // Ctrl or Alt refuses the key whatever it is. With Shift a digit key gives its sign, and only if
  // the sign may stand in an address: Shift+3 gives '#', Shift+4 is refused.
  const Case cases[] = {
      {VK_A, with(false), true, u'a'},      {VK_A, with(true), true, u'A'},
      {VK_A, with(false, true), false, 0},  {VK_A, with(false, false, true), false, 0},
      {u'7', with(false, true), false, 0},  {u'2', with(false), true, u'2'},
      {u'2', with(true), true, u'@'},                                      // Shift selects the sign, never the digit
      {u'3', with(true), true, u'#'},       {u'4', with(true), false, 0},  // '$' is no address character
      {0x65, with(false), true, u'5'},      {VK_DECIMAL, with(false), true, u'.'},
      {VK_DIVIDE, with(false), true, u'/'}, {VK_OEM_PERIOD, with(false), true, u'.'},
      {VK_OEM_2, with(true), true, u'?'},   {VK_OEM_MINUS, with(true), true, u'_'},
      {VK_OEM_4, with(false), false, 0},  // '['
      {VK_SPACE, with(false), false, 0},
  };
  for (const Case& c : cases) {
    // The trace names the key and Shift only, so the rows for A with Ctrl, with Alt and with
    // neither all look alike in a failure.
    SCOPED_TRACE(::testing::PrintToString(c.key) + (c.state.shift_down ? " shift" : ""));
    char16_t ch = u'x';
    EXPECT_EQ(address_key_char(c.key, c.state, ch), c.result);
    // The character is compared only for an accepted key; what a refused key leaves in ch is not
    // pinned.
    if (c.result) {
      EXPECT_EQ(ch, c.ch);
    }
  }
}

TEST(EngineAddressInput, ADotStaysAnAsciiFullStopOnlyAfterAWord) {
  struct Case {
    const char* name;
    std::u16string text;
    char16_t ch;
    std::u16string confirmed;
    bool full_width;
    std::u16string result;
  };
  // Apart from the two accepted texts, each row spoils one condition of the first. The text must
  // be letters and digits with at least one letter: "web2" passes, "2024" and "a-b" do not. A
  // confirmed prefix or full-width mode also refuses.
  const Case cases[] = {
      {"word", u"hello", u'.', u"", false, u"."},        {"host label with digits", u"web2", u'.', u"", false, u"."},
      {"digits only", u"2024", u'.', u"", false, u"。"}, {"not a dot", u"hello", u',', u"", false, u"。"},
      {"empty text", u"", u'.', u"", false, u"。"},      {"chinese text", u"你好", u'.', u"", false, u"。"},
      {"hyphenated", u"a-b", u'.', u"", false, u"。"},   {"confirmed prefix", u"hello", u'.', u"你", false, u"。"},
      {"full width", u"hello", u'.', u"", true, u"。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostDriver host(quick_config());
    TkxEngineState& e = host.state();
    e.confirmed.m_confirmed_text = c.confirmed;
    e.settings.m_config.full_width_mode = c.full_width;
    // The last argument is the text the dot would otherwise give; a refused row gets it back
    // unchanged.
    EXPECT_EQ(dot_address_text(e, c.text, c.ch, u"。"), c.result);
  }
}

TEST(EngineAddressInput, ContinuingAfterADotRefusesLongTextsAndChangesNothing) {
  TkxHostDriver host(quick_config());
  TkxEngineState& e = host.state();
  e.composition.m_composition_display_text = u"abc";
  e.composition.m_composition_text = u"abc";
  // Digits without a letter are no host name, just as for dot_address_text.
  EXPECT_FALSE(continue_address_after_dot(e, u"123", u'.'));
  // The dot counts towards the limit of 128 characters: 128 letters would make 129 and are
  // refused, while 127 letters and the dot just fit.
  EXPECT_FALSE(continue_address_after_dot(e, std::u16string(128, u'a'), u'.'));
  EXPECT_EQ(e.composition.m_composition_display_text, u"abc");
  EXPECT_FALSE(e.m_quick_input.address_after_word);

  EXPECT_TRUE(continue_address_after_dot(e, std::u16string(127, u'a'), u'.'));
  // The given text replaces the composition and is not added to it: 127 letters and the dot make
  // 128, with nothing left of "abc".
  EXPECT_EQ(e.composition.m_composition_display_text.size(), 128u);
  EXPECT_TRUE(e.m_quick_input.address_after_word);
  // The word goes on as a composition, so nothing may be waiting for commit.
  EXPECT_FALSE(e.pending_commit.m_has_pending_commit);
}

TEST(EngineAddressInput, AMailDomainDotNeedsAnAtSignBeforeTheCaretAndANonPinyinWord) {
  struct Case {
    const char* name;
    std::u16string tail;
    std::u16string display;
    char16_t ch;
    bool result;
  };
  // Each row after the first changes one thing in it, so a failing row names the condition at
  // fault. "mail" is refused even behind an at sign, because a word that reads as pinyin keeps the
  // usual meaning of the dot.
  const Case cases[] = {
      {"domain word", u"x@", u"qq", u'.', true},
      {"upper case word", u"x@", u"QQ", u'.', true},
      {"pinyin word", u"x@", u"mail", u'.', false},
      {"no at sign", u"x", u"qq", u'.', false},
      {"nothing before the caret", u"", u"qq", u'.', false},
      {"digits", u"x@", u"163", u'.', false},
      {"empty composition", u"x@", u"", u'.', false},
      {"not a dot", u"x@", u"qq", u',', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostDriver host(quick_config());
    TkxEngineState& e = host.state();
    e.left_context.m_external_left_tail = c.tail;
    e.composition.m_composition_display_text = c.display;
    EXPECT_EQ(is_email_domain_dot(e, c.ch), c.result);
  }
}

TEST(EngineAddressInput, TheAddressCompletionKeepsAnEqualProposalAndDropsOnlyItsOwn) {
  TkxHostDriver host(quick_config());
  TkxEngineState& e = host.state();
  // The completion is worked out from the display text alone; no refresh of the candidate rows has
  // run here.
  e.composition.m_composition_display_text = u"www.abc.c";
  ASSERT_TRUE(refresh_address_completion(e));
  EXPECT_EQ(e.completion.m_one_key_completion.text, u"www.abc.com");
  EXPECT_EQ(e.completion.m_one_key_completion.source, okcs_address);

  // The same proposal again is left as it stands (its feedback origin too).
  e.completion.m_completion_feedback_origin_prefix = u"origin";
  // Writing an equal proposal again would lose the origin set above, so the second call must
  // change nothing yet still answer true.
  ASSERT_TRUE(refresh_address_completion(e));
  EXPECT_EQ(e.completion.m_completion_feedback_origin_prefix, u"origin");

  e.composition.m_composition_display_text = u"nihao";
  // "nihao" is no address. The standing proposal has the source okcs_address, so it belongs to
  // this road and is removed.
  EXPECT_FALSE(refresh_address_completion(e));
  EXPECT_TRUE(e.completion.m_one_key_completion.text.empty());
  EXPECT_EQ(e.completion.m_one_key_completion.source, okcs_none);

  e.completion.m_one_key_completion.text = u"你好吗";
  e.completion.m_one_key_completion.source = okcs_custom_phrase;
  // The text is still no address, but this proposal came from a custom phrase, so false is
  // answered and the proposal stays.
  EXPECT_FALSE(refresh_address_completion(e));
  EXPECT_EQ(e.completion.m_one_key_completion.text, u"你好吗");
}

TEST(EngineAddressInput, CompletionRowsPutTheTypedTextFirstWithoutDuplicates) {
  const TkxCandidateList list =
      address_completion_candidates(u"a@q", {u"a@qq.com", u"a@q", u"a@qq.com", u"", u"a@qqmail.com"});
  EXPECT_EQ(texts_of(list), (Texts{u"a@q", u"a@qq.com", u"a@qqmail.com"}));
  for (const TkxCandidate& c : list) {
    EXPECT_EQ(c.source, cs_quick_input);
    // The rank score takes any candidate with a comment as covering only part of the key, so these
    // rows carry none.
    EXPECT_TRUE(c.comment.empty());
  }
}

}  // namespace
}  // namespace kx
