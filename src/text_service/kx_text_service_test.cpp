#include "text_service/kx_text_service.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/kx_config.h"
#include "common/kx_ipc_common.h"
#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "platform/kx_file_ops.h"
#include "text_service/testing/kx_simulated_framework.h"

namespace kx {

// Reaches the parts of the service that only its own threads and timers
// drive.
class TkxTextServiceInspector {
 public:
  static void queue_hint(TkxTextService& s, bool show) { s.queue_mode_hint(show, TkxPoint{5, 6}, 20, mhr_toggle); }
  static void request_active(TkxTextService& s, bool active) { s.request_active_state(active); }
};

namespace {

using ts_testing::ServiceFixture;
using ts_testing::SessionMode;
using ts_testing::SimContext;

std::string b64(const std::u16string& text) { return u8(encode_ipc_text(text)); }

class TextServiceKeys : public ServiceFixture {};

TEST_F(TextServiceKeys, FirstLetterAsksTheHostThenSendsTheKeyAndLaterLettersSkipTheTest) {
  start();
  EXPECT_TRUE(press('N'));
  const std::string epoch = std::to_string(service->input_epoch());
  std::vector<std::string> got = lines();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], "TEST_KEY\t" + sid() + "\t78\t0\t0\t0\t0");
  EXPECT_EQ(got[1], "PROCESS_KEY\t" + sid() + "\t78\t0\t0\t0\t0\t" + epoch + "\t16962");
  EXPECT_EQ(context->doc.composition(), u"n");
  clear_lines();
  EXPECT_TRUE(press('I'));
  EXPECT_TRUE(lines_of("TEST_KEY").empty());
  EXPECT_EQ(lines_of("PROCESS_KEY").size(), 1u);
  EXPECT_EQ(context->doc.composition(), u"ni");
  EXPECT_TRUE(service->composing());
}

TEST_F(TextServiceKeys, SpaceCommitsInPlaceOfTheCompositionWithTheCaretAfterIt) {
  start();
  context->doc.text = u"abcd";
  context->doc.caret = 2;
  type("nihao");
  EXPECT_EQ(context->doc.shown(), u"abnihaocd");
  EXPECT_EQ(context->doc.comp_attribute, 1u);
  EXPECT_TRUE(press(' '));
  EXPECT_EQ(context->doc.shown(), u"ab你好cd");
  EXPECT_FALSE(context->doc.composing);
  EXPECT_EQ(context->doc.caret, 4u);
  EXPECT_FALSE(service->composing());
}

TEST_F(TextServiceKeys, EscapeEndsTheCompositionLocallyAndResetsWithANewEpoch) {
  start();
  type("ni");
  const std::uint64_t epoch = service->input_epoch();
  clear_lines();
  EXPECT_TRUE(press(27));
  EXPECT_EQ(context->doc.shown(), u"");
  EXPECT_FALSE(service->composing());
  EXPECT_GT(service->input_epoch(), epoch);
  const std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "RESET_KEEP_DOCUMENT\t" + sid() + "\t" + std::to_string(service->input_epoch()));
  // Without a composition Escape is the host's to decide.
  clear_lines();
  EXPECT_FALSE(press(27));
  EXPECT_EQ(lines_of("TEST_KEY").size(), 1u);
}

TEST_F(TextServiceKeys, CaretAndEditingKeysStayWithAnOpenCompositionAndReachTheHost) {
  // Keys the host gives no meaning: none may move the application's caret
  // or edit its text around the composition.
  const struct {
    const char* name;
    std::uint16_t key;
    bool shift, ctrl;
  } cases[] = {
      {"Home", 36, false, false},      {"End", 35, false, false},        {"Delete", 46, false, false},
      {"Insert", 45, false, false},    {"Tab", 9, false, false},         {"Shift+Tab", 9, true, false},
      {"Shift+Left", 37, true, false}, {"Ctrl+Right", 39, false, true},  {"Shift+Home", 36, true, false},
      {"Ctrl+End", 35, false, true},   {"Ctrl+Delete", 46, false, true},
  };
  start();
  context->doc.text = u"abcdef";
  context->doc.caret = 3;
  for (const auto& c : cases) {
    type("nihao");
    clear_lines();
    framework.keys.shift_down = c.shift;
    framework.keys.ctrl_down = c.ctrl;
    EXPECT_TRUE(press(c.key)) << c.name;
    framework.keys = TkxKeyState{};
    EXPECT_EQ(lines_of("PROCESS_KEY").size(), 1u) << c.name;
    EXPECT_EQ(context->doc.shown(), u"abcnihaodef") << c.name;
    EXPECT_TRUE(service->composing()) << c.name;
    EXPECT_TRUE(press(27)) << c.name;
    EXPECT_EQ(context->doc.shown(), u"abcdef") << c.name;
  }
  type("nihao");
  EXPECT_TRUE(press(36));
  EXPECT_TRUE(press(' '));
  EXPECT_EQ(context->doc.shown(), u"abc你好def");
  // Without a composition they are the application's; with Alt they are
  // never kept.
  for (std::uint16_t key : {36, 35, 46, 9}) EXPECT_FALSE(press(key)) << key;
  type("ni");
  framework.keys.alt_down = true;
  EXPECT_FALSE(press(36));
  framework.keys = TkxKeyState{};
  EXPECT_EQ(context->doc.composition(), u"ni");
}

TEST_F(TextServiceKeys, ATimedOutKeyReachesTheApplicationAndTheNextKeyIsPrecededByAReset) {
  start();
  type("n");
  {
    std::lock_guard<std::mutex> guard(script->lock);
    script->time_out.insert("PROCESS_KEY");
  }
  EXPECT_FALSE(press('I'));
  EXPECT_TRUE(service->host_resync_pending());
  EXPECT_EQ(context->doc.composition(), u"n");
  {
    std::lock_guard<std::mutex> guard(script->lock);
    script->time_out.clear();
  }
  clear_lines();
  // A click in between is ignored.
  service->on_candidate_click(1, 0x99, 0x99);
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(press('H'));
  const std::vector<std::string> got = lines();
  // The old composition was still on screen, so the test took the letter
  // locally; the key down resets the session first, with a new epoch.
  ASSERT_GE(got.size(), 2u);
  const std::string epoch = std::to_string(service->input_epoch());
  EXPECT_EQ(got[0], "RESET_KEEP_DOCUMENT\t" + sid() + "\t" + epoch);
  EXPECT_EQ(got[1], "PROCESS_KEY\t" + sid() + "\t72\t0\t0\t0\t0\t" + epoch + "\t16962");
  EXPECT_FALSE(service->host_resync_pending());
  EXPECT_EQ(context->doc.composition(), u"h");
}

// A finished page's update shows its text in place of the composition only
// while the composition is the one the key's reply showed; each stale one
// leaves it as it was.
TEST_F(TextServiceKeys, ACompositionUpdateReplacesOnlyTheCompositionItFinishes) {
  start();
  type("ni");
  const std::uint64_t epoch = service->input_epoch();
  const std::uint64_t window = 0x4242;
  struct Case {
    const char* note;
    TkxCompositionUpdate update;
    std::uint64_t window_now;
  };
  const Case stale[] = {
      {"the focus moved to another window", {window, epoch, u"ni", u"泥"}, window + 1},
      {"posted for another window", {window + 1, epoch, u"ni", u"泥"}, window},
      {"an older stretch of input", {window, epoch - 1, u"ni", u"泥"}, window},
      {"a page the composition moved on from", {window, epoch, u"n", u"泥"}, window},
      {"no final text", {window, epoch, u"ni", u""}, window},
  };
  for (const Case& c : stale) {
    service->on_composition_update(c.update, c.window_now);
    EXPECT_EQ(context->doc.shown(), u"ni") << c.note;
    EXPECT_EQ(service->composition_display_text(), u"ni") << c.note;
  }
  service->on_composition_update({window, epoch, u"ni", u"你"}, window);
  EXPECT_EQ(context->doc.shown(), u"你");
  EXPECT_TRUE(service->composing());
  // Shown once: the same update again finds the composition moved on.
  service->on_composition_update({window, epoch, u"ni", u"泥"}, window);
  EXPECT_EQ(context->doc.shown(), u"你");
  // The next key's reply shows the host's text again, and after the
  // composition ended nothing brings it back.
  EXPECT_TRUE(press('N'));
  EXPECT_EQ(context->doc.shown(), u"nin");
  EXPECT_TRUE(press(27));
  service->on_composition_update({window, service->input_epoch(), u"nin", u"您"}, window);
  EXPECT_EQ(context->doc.shown(), u"");
  EXPECT_FALSE(service->composing());
  EXPECT_TRUE(lines_of("SELECT_CANDIDATE").empty());
}

TEST_F(TextServiceKeys, APeriodAfterATypedDigitCarriesTheDigitUntilTheCaretMoves) {
  start();
  // The digit goes to the document; the period after it goes to the host.
  EXPECT_FALSE(press('1'));
  context->doc.text = u"1";
  context->doc.caret = 1;
  clear_lines();
  EXPECT_TRUE(press(190));
  std::vector<std::string> got = lines_of("PROCESS_KEY");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "PROCESS_KEY\t" + sid() + "\t190\t0\t0\t0\t0\t" + std::to_string(service->input_epoch()) +
                        "\t16962\t0\t49");
  EXPECT_EQ(context->doc.shown(), u"1.");

  EXPECT_FALSE(press('2'));
  end_edit(/*selection_only=*/true);
  clear_lines();
  EXPECT_TRUE(press(190));
  got = lines_of("PROCESS_KEY");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(got[0].size() - 4), "\t0\t0");
  EXPECT_EQ(context->doc.shown(), u"1.。");
}

TEST_F(TextServiceKeys, NothingLeavesAPasswordPrivateOrDisabledField) {
  struct Case {
    const char* name;
    TkxContextTraits traits;
  };
  TkxContextTraits password, scope, disabled;
  password.password = true;
  scope.private_scope = true;
  disabled.no_input = true;
  start();
  for (const Case& c : {Case{"password", password}, Case{"private", scope}, Case{"disabled", disabled}}) {
    auto field = std::make_shared<SimContext>(0x2000);
    field->m_traits = c.traits;
    field->doc.text = u"secret";
    field->doc.caret = 6;
    framework.focus = field;
    service->on_document_focus(field);
    end_edit(false, field);
    clear_lines();
    for (std::uint16_t key : {std::uint16_t('N'), std::uint16_t('I'), std::uint16_t(' '), std::uint16_t(190)})
      EXPECT_FALSE(press(key, field)) << c.name;
    EXPECT_TRUE(lines().empty()) << c.name;
    EXPECT_EQ(field->doc.shown(), u"secret") << c.name;
  }
}

TEST_F(TextServiceKeys, TheLeftTextIsSentOnceBeforeTheNextKey) {
  start();
  context->doc.text = u"今天";
  context->doc.caret = 2;
  end_edit();
  type("n");
  const std::vector<std::string> sent = lines_of("SET_SURROUNDING");
  ASSERT_EQ(sent.size(), 1u);
  const std::string key = b64(service->document_key());
  EXPECT_EQ(sent[0], "SET_SURROUNDING\t" + sid() + "\t" + key + "\t" + b64(u"今天") + "\t" + b64(u"今天"));
  // The same left text again, 200 ms later: nothing new goes out.
  clock.advance(200);
  end_edit();
  clear_lines();
  type("i");
  EXPECT_TRUE(lines_of("SET_SURROUNDING").empty());
  // Changed text goes out with the next key.
  press(' ');
  clock.advance(200);
  end_edit();
  clear_lines();
  type("n");
  ASSERT_EQ(lines_of("SET_SURROUNDING").size(), 1u);
  EXPECT_NE(lines_of("SET_SURROUNDING")[0].find(b64(u"今天ni")), std::string::npos);
}

TEST_F(TextServiceKeys, ALeftTextCapturedBeforeANewDocumentContextIsNotSent) {
  start();
  context->doc.text = u"今天";
  context->doc.caret = 2;
  end_edit();
  auto other = std::make_shared<SimContext>(0x2000);
  framework.focus = other;
  service->on_document_focus(other);
  clear_lines();
  press('N', other);
  EXPECT_TRUE(lines_of("SET_SURROUNDING").empty());
  EXPECT_EQ(other->doc.composition(), u"n");
}

TEST_F(TextServiceKeys, ASlowKeyIsLoggedWithoutTheComposedTextOutsideDebugLines) {
  for (const TkxLogLevel level : {ll_info, ll_debug}) {
    const std::string log_path = config_folder->file(level == ll_debug ? "debug.log" : "info.log");
    {
      TkxLogConfig log;
      log.enabled = true;
      log.level = level;
      log.log_path = u16(log_path);
      TkxConfigManager manager(u16(config_folder->file("virelune_ime.ini")), clmRequired);
      manager.save_log_config(log);
    }
    script->clock = &clock;
    script->delay_ms = 20;
    script->engine.timing_note_with_query = true;
    start();
    type("nihao");
    service->deactivate();
    const std::string text = read_file_bytes(log_path).value_or("");
    if (level == ll_info) {
      EXPECT_NE(text.find("[PERF] KeyDown"), std::string::npos) << text;
      EXPECT_NE(text.find("syll=1 perf=[lk=1]"), std::string::npos) << text;
      EXPECT_EQ(text.find("nih"), std::string::npos) << text;
      // Nor the keys: their codes spell what was typed as well.
      EXPECT_EQ(text.find("key="), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("text=[nihao]"), std::string::npos) << text;
    }
  }
}

TEST_F(TextServiceKeys, TheFirstCaretOfACompositionGoesOutWithItsInputStart) {
  start();
  type("n");
  std::vector<std::string> caret = lines_of("SET_CARET");
  ASSERT_EQ(caret.size(), 1u);
  // One character of 10 px from x 100, a 20 px line from y 200.
  EXPECT_EQ(caret[0], "SET_CARET\t" + sid() + "\t110\t220\t1\t20\t0\t375\t0\t0\t10\t1");
}

TEST_F(TextServiceKeys, ACaretRectangleAsTallAsATextBoxOrWiderThanALineGivesTheCaretLine) {
  // The caret after "n" is at x 110 on a line from y 200.
  const struct {
    const char* name;
    std::int32_t height, width;
    std::string x, y, line_height;
  } cases[] = {
      {"a caret", 20, 1, "110", "220", "20"},
      {"a whole text box", 400, 1, "110", "224", "24"},
      {"a span ending at the caret", 20, 600, "710", "220", "20"},
      {"a tall and wide box", 300, 200, "310", "224", "24"},
  };
  start();
  for (const auto& c : cases) {
    context->doc.line_height = c.height;
    context->doc.caret_width = c.width;
    clear_lines();
    type("n");
    const std::vector<std::string> caret = lines_of("SET_CARET");
    ASSERT_EQ(caret.size(), 1u) << c.name;
    const std::vector<std::u16string> f = split_text(u16(caret[0]), u'\t');
    ASSERT_GE(f.size(), 6u) << c.name;
    EXPECT_EQ(u8(f[2]), c.x) << c.name;
    EXPECT_EQ(u8(f[3]), c.y) << c.name;
    EXPECT_EQ(u8(f[5]), c.line_height) << c.name;
    EXPECT_TRUE(press(27));
  }
}

TEST_F(TextServiceKeys, AQueuedEditSessionKeepsTheServiceAlive) {
  start();
  context->mode = SessionMode::queued;
  EXPECT_TRUE(press('N'));
  ASSERT_EQ(context->queue.size(), 1u);
  std::weak_ptr<TkxTextService> weak = service;
  framework.sink = nullptr;
  service.reset();
  EXPECT_FALSE(weak.expired());
  context->run_queued();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(context->doc.composition(), u"n");
}

class TextServiceLifecycle : public ServiceFixture {};

TEST_F(TextServiceLifecycle, AFailedActivationLeavesNoSinkNoKeyAndIsInactive) {
  for (const char* step :
       {"advise_thread_sink", "advise_key_trace_sink", "bind_compartments", "advise_context_sinks"}) {
    ts_testing::SimFramework fw;
    fw.throw_at = step;
    fw.focus = std::make_shared<SimContext>();
    script->engine.shortcuts = default_shortcut_config();
    script->engine.shortcuts->input_mode_toggle = make_shortcut(32, false, true, false);
    auto s = TkxTextService::create(options());
    const std::string before = read_file_bytes(u8(default_log_path())).value_or("");
    EXPECT_EQ(s->activate(&fw, 7), ar_failed) << step;
    EXPECT_FALSE(fw.any_sink()) << step;
    EXPECT_FALSE(s->active()) << step;
    // Logging is off in the configuration; the boundary line goes to the
    // default log all the same.
    const std::string after = read_file_bytes(u8(default_log_path())).value_or("");
    ASSERT_GT(after.size(), before.size()) << step;
    EXPECT_NE(after.find("[TSF-BOUNDARY] operation=ActivateEx", before.size()), std::string::npos) << step;
  }
  auto s = TkxTextService::create(options());
  EXPECT_EQ(s->activate(nullptr, 7), ar_invalid_arg);
}

TEST_F(TextServiceLifecycle, ReactivationKeepsTheSessionAndResetsTheHostInBetween) {
  start();
  const std::u16string session = service->session_id();
  type("ni");
  clear_lines();
  service->deactivate();
  EXPECT_FALSE(framework.any_sink());
  EXPECT_EQ(lines_of("RESET").size(), 1u);
  ASSERT_EQ(service->activate(&framework, 7), ar_ok);
  EXPECT_EQ(service->session_id(), session);
  EXPECT_TRUE(framework.key_sink);
}

TEST_F(TextServiceLifecycle, ActiveInactiveActiveBeforeTheWorkerWakesSendsOneReport) {
  worker_gate_open = false;
  context = std::make_shared<SimContext>();
  framework.focus = context;
  service = TkxTextService::create(options());
  ASSERT_EQ(service->activate(&framework, 7), ar_ok);
  TkxTextServiceInspector::request_active(*service, false);
  TkxTextServiceInspector::request_active(*service, true);
  open_worker_gate();
  ASSERT_TRUE(service->wait_active_state_idle(20000));
  EXPECT_EQ(lines_of("SET_ACTIVE"), std::vector<std::string>{"SET_ACTIVE\t" + sid() + "\t1"});
  // A second activation report of the same value is dropped at the source.
  TkxTextServiceInspector::request_active(*service, true);
  ASSERT_TRUE(service->wait_active_state_idle(20000));
  EXPECT_EQ(lines_of("SET_ACTIVE").size(), 1u);
}

TEST_F(TextServiceLifecycle, AHintShownAndHiddenBeforeTheWorkerWakesOnlyHides) {
  worker_gate_open = false;
  context = std::make_shared<SimContext>();
  framework.focus = context;
  service = TkxTextService::create(options());
  ASSERT_EQ(service->activate(&framework, 7), ar_ok);
  TkxTextServiceInspector::queue_hint(*service, true);
  TkxTextServiceInspector::queue_hint(*service, false);
  open_worker_gate();
  ASSERT_TRUE(service->wait_active_state_idle(20000));
  EXPECT_TRUE(lines_of("MODE_HINT").empty());
  EXPECT_EQ(lines_of("HIDE_MODE_HINT"), std::vector<std::string>{"HIDE_MODE_HINT\t" + sid()});
}

TEST_F(TextServiceLifecycle, AnArmedHintAsksForTheBadgeAtTheCaret) {
  start();
  // Activation armed it; the timer runs the attempt.
  EXPECT_TRUE(service->mode_hint_armed());
  framework.fire_timers();
  ASSERT_TRUE(service->wait_active_state_idle(20000));
  EXPECT_EQ(lines_of("MODE_HINT"), std::vector<std::string>{"MODE_HINT\t" + sid() + "\t100\t220\t20\tactivate"});
}

class TextServiceShortcuts : public ServiceFixture {
 protected:
  void start_with_input_mode_shortcut(const TkxShortcut& shortcut) {
    TkxShortcutConfig config = default_shortcut_config();
    config.input_mode_toggle = shortcut;
    if (shortcut.key_code == 32 && !shortcut.ctrl_down)
      config.full_width_toggle = make_shortcut(113, false, true, false);
    script->engine.shortcuts = config;
    start();
  }
  std::size_t toggles() { return lines_of("SET_STATE").size(); }
};

TEST_F(TextServiceShortcuts, APreservedKeyAndTheKeySinkWithin100MsActOnce) {
  start_with_input_mode_shortcut(make_shortcut(32, false, true, false));
  ASSERT_EQ(service->preserved_input_mode_owner(), tpko_text_service);
  ASSERT_EQ(framework.preserved.size(), 1u);
  EXPECT_EQ(framework.preserved[0], (TkxPreservedKey{32, kx_preserved_mod_control}));
  framework.keys.ctrl_down = true;
  EXPECT_TRUE(service->on_preserved_key(context));
  clock.advance(30);
  EXPECT_TRUE(service->on_test_key_down(context, 32));
  EXPECT_TRUE(service->on_key_down(context, 32));
  EXPECT_EQ(toggles(), 1u);
  EXPECT_EQ(lines_of("SET_STATE")[0], "SET_STATE\t" + sid() + "\t1\t0\t1\t" + b64(u"shortcut"));
  EXPECT_EQ(service->last_input_mode(), im_english);
}

TEST_F(TextServiceShortcuts, AnAutoRepeatedChordActsOnceAndAgainAfterItsRelease) {
  start_with_input_mode_shortcut(make_shortcut(32, false, true, false));
  framework.keys.ctrl_down = true;
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(service->on_key_down(context, 32));
    clock.advance(30);
  }
  EXPECT_EQ(toggles(), 1u);
  EXPECT_TRUE(service->on_key_up(context, 32));
  clock.advance(30);
  EXPECT_TRUE(service->on_key_down(context, 32));
  EXPECT_EQ(toggles(), 2u);
}

TEST_F(TextServiceShortcuts, EachWidthShortcutFlipsItsOwnFlagFromTheHostsState) {
  TkxShortcutConfig config = default_shortcut_config();
  config.full_width_toggle = make_shortcut(113, false, true, false);   // Ctrl+F2
  config.punctuation_toggle = make_shortcut(114, false, true, false);  // Ctrl+F3
  script->engine.shortcuts = config;
  start();
  framework.keys.ctrl_down = true;
  // The host reports Chinese, half width and full-width punctuation each time.
  EXPECT_TRUE(service->on_key_down(context, 113));
  EXPECT_TRUE(service->on_key_up(context, 113));
  clock.advance(30);
  EXPECT_TRUE(service->on_key_down(context, 114));
  EXPECT_EQ(lines_of("SET_STATE"),
            (std::vector<std::string>{"SET_STATE\t" + sid() + "\t0\t1\t1\t" + b64(u"shortcut_full_width"),
                                      "SET_STATE\t" + sid() + "\t0\t0\t0\t" + b64(u"shortcut_punctuation")}));
}

TEST_F(TextServiceShortcuts, ShiftAloneTogglesOnACleanReleaseOnly) {
  start();  // Shift alone is the default input-mode shortcut
  framework.keys.shift_down = true;
  EXPECT_TRUE(service->on_key_down(context, 16));
  EXPECT_EQ(toggles(), 0u);
  EXPECT_TRUE(service->on_key_up(context, 16));
  EXPECT_EQ(toggles(), 1u);
  // Shift held while a letter is typed toggles nothing.
  EXPECT_TRUE(service->on_key_down(context, 16));
  service->on_test_key_down(context, 'A');
  EXPECT_TRUE(service->on_key_up(context, 16));
  // And neither does Shift with the Windows key.
  EXPECT_TRUE(service->on_key_down(context, 16));
  service->on_test_key_down(context, 91);
  EXPECT_TRUE(service->on_key_up(context, 16));
  EXPECT_EQ(toggles(), 1u);
}

TEST_F(TextServiceShortcuts, SwitchingToEnglishCommitsTheRawCompositionFirst) {
  start();
  type("nihao");
  framework.keys.shift_down = true;
  service->on_key_down(context, 16);
  service->on_key_up(context, 16);
  EXPECT_EQ(context->doc.shown(), u"nihao");
  EXPECT_FALSE(context->doc.composing);
  EXPECT_EQ(framework.compartments[cid_open_close], 0u);
  EXPECT_EQ(framework.compartments[cid_conversion], 0u);
}

TEST_F(TextServiceShortcuts, TheStateShortcutsFlipTheirStateAndMirrorIt) {
  const struct {
    const char* name;
    std::uint16_t key;
    bool shift, ctrl;
    const char* line_tail;  // mode, full width, punctuation, source
    std::uint32_t conversion;
  } cases[] = {
      {"full width", 32, true, false, "\t0\t1\t1\t",
       kx_conversion_native | kx_conversion_fullshape | kx_conversion_symbol},
      {"punctuation", 190, false, true, "\t0\t0\t0\t", kx_conversion_native},
  };
  for (const auto& c : cases) {
    start();
    framework.keys = TkxKeyState{};
    framework.keys.shift_down = c.shift;
    framework.keys.ctrl_down = c.ctrl;
    EXPECT_TRUE(service->on_test_key_down(context, c.key)) << c.name;
    EXPECT_TRUE(service->on_key_down(context, c.key)) << c.name;
    const std::vector<std::string> got = lines_of("SET_STATE");
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_NE(got[0].find(c.line_tail), std::string::npos) << got[0];
    EXPECT_EQ(framework.compartments[cid_conversion], c.conversion) << c.name;
    service->on_key_up(context, c.key);
    service->deactivate();
  }
}

class TextServiceCompartments : public ServiceFixture {};

TEST_F(TextServiceCompartments, ActivationMirrorsTheModeAndItsOwnWritesAreNotTakenAsChanges) {
  start();
  EXPECT_EQ(framework.compartments[cid_open_close], 1u);
  EXPECT_EQ(framework.compartments[cid_conversion], kx_conversion_native | kx_conversion_symbol);
  EXPECT_TRUE(lines_of("SET_STATE").empty());
}

TEST_F(TextServiceCompartments, TheSystemClosingTheKeyboardSwitchesTheEngineToEnglish) {
  start();
  framework.external_write(cid_open_close, 0);
  EXPECT_EQ(lines_of("SET_STATE"),
            std::vector<std::string>{"SET_STATE\t" + sid() + "\t1\t0\t1\t" + b64(u"compartment")});
  EXPECT_EQ(service->last_input_mode(), im_english);
}

TEST_F(TextServiceCompartments, WithTheShortcutDisabledAChangeIsUndoneAfterTheNotification) {
  TkxShortcutConfig config = default_shortcut_config();
  config.input_mode_toggle.disabled = true;
  script->engine.shortcuts = config;
  start();
  framework.external_write(cid_open_close, 0);
  EXPECT_EQ(framework.writes_inside_notification, 0);
  EXPECT_EQ(framework.compartments[cid_open_close], 0u);
  ASSERT_EQ(framework.posted.size(), 1u);
  framework.run_posted();
  EXPECT_EQ(framework.compartments[cid_open_close], 1u);
  EXPECT_EQ(service->last_input_mode(), im_chinese);
  EXPECT_TRUE(lines_of("SET_STATE").empty());
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

using ts_testing::ServiceFixture;
using ts_testing::SimContext;

std::string field_of(const std::string& line, std::size_t index) {
  const std::vector<std::u16string> f = split_text(u16(line), u'\t');
  return index < f.size() ? u8(f[index]) : std::string();
}

class TextServiceFocus : public ServiceFixture {};

TEST_F(TextServiceFocus, AFocusHintRightAfterActivationCountsAsActivationAndTheSameFieldIsNotHintedTwice) {
  // Soon: the focus comes before the activation hint showed, and takes its
  // place. Later: the activation hint showed long ago.
  const struct {
    const char* name;
    bool activation_hint_shown;
    std::uint64_t after_activation_ms;
    TkxModeHintReason reason;
  } cases[] = {{"soon", false, 100, mhr_activate}, {"later", true, 2000, mhr_focus}};
  for (const auto& c : cases) {
    start();
    if (c.activation_hint_shown) framework.fire_timers();
    clock.advance(c.after_activation_ms);
    auto field = std::make_shared<SimContext>(0x3000);
    framework.focus = field;
    service->on_document_focus(field);
    EXPECT_TRUE(service->mode_hint_armed()) << c.name;
    EXPECT_EQ(service->mode_hint_reason(), c.reason) << c.name;
    framework.fire_timers();
    EXPECT_FALSE(service->mode_hint_armed()) << c.name;
    ASSERT_TRUE(service->wait_active_state_idle(20000));
    const std::vector<std::string> hints = lines_of("MODE_HINT");
    ASSERT_FALSE(hints.empty()) << c.name;
    EXPECT_EQ(field_of(hints.back(), 5), c.activation_hint_shown ? "focus" : "activate") << c.name;
    if (!c.activation_hint_shown) {
      EXPECT_EQ(hints.size(), 1u);
    }
    // Back to the same field within 3000 ms: no second focus hint.
    clock.advance(2000);
    service->on_set_focus(true);
    EXPECT_FALSE(service->mode_hint_armed()) << c.name;
    clock.advance(1500);
    service->on_set_focus(true);
    EXPECT_TRUE(service->mode_hint_armed()) << c.name;
    service->deactivate();
  }
}

TEST_F(TextServiceFocus, APasswordFieldGetsNoModeHint) {
  start();
  framework.fire_timers();
  ASSERT_TRUE(service->wait_active_state_idle(20000));
  clear_lines();
  clock.advance(5000);
  auto field = std::make_shared<SimContext>(0x3000);
  field->m_traits.password = true;
  framework.focus = field;
  service->on_document_focus(field);
  for (int i = 0; i < 7; ++i) framework.fire_timers();
  ASSERT_TRUE(service->wait_active_state_idle(20000));
  EXPECT_TRUE(lines_of("MODE_HINT").empty());
}

TEST_F(TextServiceFocus, LosingTheFocusEndsTheCompositionAndResetsTheSession) {
  start();
  type("ni");
  clear_lines();
  service->on_set_focus(false);
  EXPECT_EQ(context->doc.shown(), u"");
  EXPECT_FALSE(service->composing());
  EXPECT_EQ(lines_of("RESET_KEEP_DOCUMENT").size(), 1u);
  EXPECT_EQ(lines_of("RESET").size(), 1u);
}

TEST_F(TextServiceFocus, AChangedConfigurationFileIsReadAgainOnAKeyAfterASecond) {
  start();
  const std::string path = config_folder->file("virelune_ime.ini");
  { std::ofstream(path) << "[engine]\ninput_mode=0\n"; }
  clock.advance(500);
  press(27);
  EXPECT_TRUE(lines_of("GET_SHORTCUTS").empty());
  clock.advance(1000);
  press(27);
  EXPECT_EQ(lines_of("GET_SHORTCUTS").size(), 1u);
  EXPECT_EQ(lines_of("GET_STATE").size(), 1u);
  // Unchanged since: no further reload.
  clock.advance(1500);
  press(27);
  EXPECT_EQ(lines_of("GET_SHORTCUTS").size(), 1u);
}

TEST_F(TextServiceFocus, DestroyingTheServiceResetsAndReleasesItsSession) {
  start();
  type("n");
  const std::string session = sid();
  clear_lines();
  framework.sink = nullptr;
  service.reset();
  const std::vector<std::string> got = lines();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[got.size() - 2].rfind("RESET\t" + session, 0), 0u) << got[got.size() - 2];
  EXPECT_EQ(got.back(), "RELEASE_SESSION\t" + session);
}

}  // namespace
}  // namespace kx
