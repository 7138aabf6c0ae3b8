// Key requests through the host: TEST_KEY, PROCESS_KEY and SELECT_CANDIDATE
// with epochs, the toggle gate, the stored page, the window tasks queued to
// the main thread and click tokens.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "common/kx_config.h"
#include "common/testing/kx_key_requests.h"
#include "host/kx_host_log.h"
#include "engine/core/kx_engine_state.h"
#include "host/kx_engine_host_keys.h"
#include "host/kx_input_epoch.h"
#include "host/kx_pipe_server.h"
#include "host/testing/kx_host_program_profile.h"
#include "host/testing/kx_host_service_fixture.h"
#include "host/testing/kx_host_test_helpers.h"

namespace kx {
namespace {

using testing::count_of;
using testing::TkxHostServiceFixture;
using testing::TkxProviderProbe;
using testing::TkxRecordingProvider;

// A dictionary row: it carries its weight, as the store's lookup gives it.
using testing::fake_candidate;

// What PROCESS_KEY answers.
struct TkxKeyAnswer {
  bool ok = false;
  bool handled = false;
  std::u16string commit;
  std::u16string display;
  TkxInputMode mode = im_english;
  bool full_width = true;
  bool punctuation = false;
  std::u16string perf;
  std::u16string host_timing;
};

class TkxKeyFixture : public TkxHostServiceFixture {
 public:
  TkxKeyFixture() {
    fill_provider = [](TkxRecordingProvider& provider) {
      const TkxCandidateList ni = {fake_candidate(u"你", 900), fake_candidate(u"泥", 800), fake_candidate(u"尼", 700)};
      provider.m_lookup[u"n"] = ni;
      provider.m_lookup[u"ni"] = ni;
      for (const char16_t* key : {u"nih", u"niha"})
        provider.m_lookup[key] = {fake_candidate(u"你好", 900), fake_candidate(u"拟好", 800),
                                  fake_candidate(u"你哈", 100)};
      // The whole key's words all read nihao, and the store's exact lookup
      // knows the words it lists.
      provider.m_lookup[u"nihao"] = {fake_candidate(u"你好", 900), fake_candidate(u"拟好", 800),
                                     fake_candidate(u"你号", 100)};
      provider.m_exact[u"ni"] = ni;
      provider.m_exact[u"nihao"] = provider.m_lookup[u"nihao"];
      provider.m_exact[u"niha"] = {fake_candidate(u"你哈", 100)};
    };
  }

  TkxKeyAnswer key(std::uint16_t code, std::uint64_t epoch = 0, std::uint64_t window = 0, std::uint32_t token = 0,
                   const TkxKeyState& state = TkxKeyState{}, const std::u16string& id = u"client",
                   std::int32_t before_caret = -1) {
    TkxKeyAnswer r;
    const TkxKeyRequest request = testing::key_request(id, token != 0 ? kc_select_candidate : kc_process_key, code,
                                                       epoch, window, token, before_caret, state);
    TkxKeyReply reply;
    reply.input_mode = im_english;
    reply.full_width_mode = true;
    r.ok = host->process_key(request, reply);
    r.handled = reply.handled;
    r.commit = reply.commit_text;
    r.display = reply.display_text;
    r.mode = reply.input_mode;
    r.full_width = reply.full_width_mode;
    r.punctuation = reply.punctuation_full_width;
    r.perf = reply.lookup_perf_info;
    r.host_timing = reply.host_timing;
    return r;
  }
  TkxKeyAnswer letters(std::u16string_view text, std::uint64_t epoch = 0, std::uint64_t window = 0) {
    TkxKeyAnswer last;
    for (char16_t c : text) last = key(static_cast<std::uint16_t>(c - u'a' + VK_A), epoch, window);
    return last;
  }
  TkxHostSession& client() {
    TkxHostSession* s = session(u"client");
    EXPECT_NE(s, nullptr);
    return *s;
  }
};

TkxKeyState ctrl() {
  TkxKeyState state;
  state.ctrl_down = true;
  return state;
}

TEST(HostKeys, TypingNihaoAndSpaceCommitsTheFirstCandidate) {
  TkxKeyFixture fx;
  TkxKeyAnswer r = fx.letters(u"nihao");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(r.commit, u"");
  EXPECT_EQ(r.display, u"你好");
  EXPECT_EQ(r.mode, im_chinese);
  EXPECT_EQ(fx.client().m_preedit_text, u"nihao");
  // The store's exact words of the two-syllable key, the top word first,
  // then the first syllable's characters as partials of the rest.
  const TkxCandidateList& shown = fx.client().m_candidates;
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, u"你好");
  EXPECT_EQ(shown[1].text, u"拟好");
  std::size_t first_partial = 0;
  while (first_partial < shown.size() && shown[first_partial].comment.empty()) ++first_partial;
  EXPECT_GE(first_partial, 2u);
  for (std::size_t i = first_partial; i < shown.size(); ++i) EXPECT_EQ(shown[i].comment, u"hao") << i;

  r = fx.key(VK_SPACE);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(r.commit, u"你好");
  EXPECT_EQ(r.display, u"");
  EXPECT_FALSE(fx.client().has_candidates());  // the composition ended
  EXPECT_EQ(r.full_width, fx.host->m_config.full_width_mode);
  EXPECT_EQ(r.punctuation, fx.host->m_config.punctuation_full_width);
}

TEST(HostKeys, ALetterPastTheLongestCompositionIsTakenWithoutGrowingIt) {
  TkxKeyFixture fx;
  std::u16string typed;
  while (typed.size() < kx_max_composition_letters) typed += u"ni";
  typed.resize(kx_max_composition_letters);
  ASSERT_TRUE(fx.letters(typed).handled);
  ASSERT_EQ(fx.composition(u"client"), typed);
  for (std::uint16_t code : {VK_A, VK_OEM_7}) {
    const TkxKeyAnswer r = fx.key(code);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.handled);  // not typed into the application either
    EXPECT_EQ(fx.composition(u"client"), typed);
  }
  // Deleting makes room again; a Space still commits the whole composition.
  ASSERT_TRUE(fx.key(VK_BACK).handled);
  ASSERT_TRUE(fx.letters(u"n").handled);
  EXPECT_EQ(fx.composition(u"client"), typed.substr(0, typed.size() - 1) + u"n");
  EXPECT_FALSE(composition_is_full(typed, VK_A, ctrl()));
  EXPECT_FALSE(composition_is_full(typed.substr(1), VK_A, TkxKeyState{}));
  EXPECT_FALSE(composition_is_full(typed, VK_BACK, TkxKeyState{}));
}

// In a double-pinyin layout that spells ing with the semicolon, a pair typed
// past the bound is a letter and a semicolon: both are held back, the
// semicolon no more punctuation that commits the whole composition than the
// letter before it was a letter. Where the layout has no such key, or with
// Shift, it stays punctuation.
TEST(HostKeys, TheSemicolonOfADoublePinyinPairPastTheBoundIsHeldBackLikeItsLetter) {
  TkxKeyFixture fx;
  fx.host->m_config.pinyin_input_scheme = pis_microsoft_shuangpin;
  fx.host->apply_config_to_all_sessions(fx.host->m_config);
  std::u16string typed;
  while (typed.size() < kx_max_composition_letters) typed += u"ni";
  ASSERT_TRUE(fx.letters(typed).handled);
  ASSERT_EQ(fx.composition(u"client"), typed);
  const TkxKeyAnswer letter = fx.key(VK_A + ('x' - 'a'));
  const TkxKeyAnswer semicolon = fx.key(VK_OEM_1);
  EXPECT_TRUE(letter.handled);
  EXPECT_TRUE(semicolon.handled);
  EXPECT_EQ(semicolon.commit, u"");
  EXPECT_EQ(fx.composition(u"client"), typed);

  TkxKeyState shift;
  shift.shift_down = true;
  EXPECT_FALSE(composition_is_full(typed, VK_OEM_1, shift, pis_microsoft_shuangpin));
  EXPECT_FALSE(composition_is_full(typed, VK_OEM_1, TkxKeyState{}, pis_full_pinyin));
  EXPECT_FALSE(composition_is_full(typed, VK_OEM_1, TkxKeyState{}, pis_xiaohe_shuangpin));
  EXPECT_TRUE(composition_is_full(typed, VK_OEM_1, TkxKeyState{}, pis_sogou_shuangpin));
}

TEST(HostKeys, ALongSentenceIsComposedWhole) {
  TkxKeyFixture fx;
  // Longer than the longest clauses people type in one go (about 80 letters).
  std::u16string typed;
  while (typed.size() < 120) typed += u"nihao";
  ASSERT_TRUE(fx.letters(typed).handled);
  EXPECT_EQ(fx.composition(u"client"), typed);
}

// A lookup that, once armed, waits inside the engine until it is let go:
// a key as long as the test wants.
struct TkxHeldLookupGate {
  std::atomic<bool> armed{false};
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
};

struct TkxHeldLookupProvider : TkxRecordingProvider {
  TkxHeldLookupProvider(TkxProviderProbe* probe, TkxHeldLookupGate& gate) : TkxRecordingProvider(probe), m_gate(gate) {}
  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override {
    if (m_gate.armed.exchange(false)) {
      m_gate.inside = true;
      while (!m_gate.release.load()) std::this_thread::yield();
    }
    return TkxRecordingProvider::lookup(pinyin, results);
  }
  TkxHeldLookupGate& m_gate;
};

// The fixture's engines look up through the gate.
void hold_lookups(TkxKeyFixture& fx, TkxHeldLookupGate& gate) {
  fx.make_provider = [&gate](TkxProviderProbe* probe) -> std::unique_ptr<TkxRecordingProvider> {
    return std::make_unique<TkxHeldLookupProvider>(probe, gate);
  };
}

TEST(HostKeys, ALongKeyOfOneSessionHoldsBackNoOtherSession) {
  TkxKeyFixture fx;
  TkxHeldLookupGate gate;
  hold_lookups(fx, gate);
  const std::uint16_t n = VK_A + ('n' - 'a'), i = VK_A + ('i' - 'a');
  ASSERT_TRUE(fx.key(n, 0, 0, 0, TkxKeyState{}, u"slow").handled);
  ASSERT_TRUE(fx.key(n, 0, 0, 0, TkxKeyState{}, u"other").handled);

  gate.armed = true;
  std::thread slow([&] { fx.key(i, 0, 0, 0, TkxKeyState{}, u"slow"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!gate.inside.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(gate.inside.load()) << "the slow key never reached its lookup";
  // The slow session's key holds its own engine lock; the other session's
  // key is served meanwhile, and so is a state request.
  auto other = std::async(std::launch::async, [&] { return fx.key(i, 0, 0, 0, TkxKeyState{}, u"other"); });
  const bool served = other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  TkxInputMode mode = im_english;
  bool full = false, punctuation = false;
  const bool state_read = served && fx.host->get_state(u"other", mode, full, punctuation);
  gate.release = true;
  slow.join();
  EXPECT_TRUE(served);
  EXPECT_TRUE(state_read);
  const TkxKeyAnswer answer = other.get();
  EXPECT_TRUE(answer.handled);
  EXPECT_EQ(fx.composition(u"other"), u"ni");
  EXPECT_EQ(fx.composition(u"slow"), u"ni");
}

TEST(HostKeys, ABusySessionsBacklogIsRefusedAndHoldsNoThreadAnotherSessionNeeds) {
  TkxKeyFixture fx;
  TkxHeldLookupGate gate;
  hold_lookups(fx, gate);
  const std::uint16_t n = VK_A + ('n' - 'a'), i = VK_A + ('i' - 'a'), a = VK_A;
  ASSERT_TRUE(fx.key(n, 0, 0, 0, TkxKeyState{}, u"slow").handled);
  ASSERT_TRUE(fx.key(n, 0, 0, 0, TkxKeyState{}, u"other").handled);

  // As many server threads on one name as the program serves its clients with.
  const std::u16string name = u"\\\\.\\pipe\\kx_host_session_turns_test";
  std::vector<std::unique_ptr<TkxPipeServerThread>> servers;
  for (int k = 0; k < 4; ++k) servers.push_back(std::make_unique<TkxPipeServerThread>(*fx.host, name));
  const auto send = [&name](const std::u16string& text) {
    return std::async(std::launch::async, [&name, text] { return testing::host_request(text, name, 60000); });
  };
  const auto key_text = [](const std::u16string& id, std::uint16_t code) {
    return u"PROCESS_KEY\t" + id + u"\t" + u16(std::to_string(code)) + u"\t0\t0\t0\t0";
  };
  const auto answered = [](std::future<std::string>& reply) {
    return reply.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  };
  ASSERT_TRUE(testing::wait_until([&] { return testing::host_request(u"PING", name, 20000) == "OK"; }));

  gate.armed = true;
  auto running = send(key_text(u"slow", i));
  ASSERT_TRUE(testing::wait_until([&] { return gate.inside.load(); })) << "the slow key never reached its lookup";
  auto waiting = send(key_text(u"slow", a));
  ASSERT_TRUE(testing::wait_until([&] { return fx.host->session_turns_taken(u"slow") == 2; }));

  // Past the one waiting request, the session's requests are refused at
  // once, more of them than there are threads.
  for (const std::u16string& text :
       {key_text(u"slow", a), key_text(u"slow", a), std::u16string(u"TEST_KEY\tslow\t65\t0\t0\t0\t0"),
        std::u16string(u"RESET\tslow\t0"), std::u16string(u"SET_SURROUNDING\tslow\tx"), key_text(u"slow", a)}) {
    auto refused = send(text);
    ASSERT_TRUE(answered(refused)) << u8(text);
    EXPECT_EQ(refused.get(), "ERROR\tbusy") << u8(text);
  }
  // Another session's key and a PING are served while the slow key runs.
  auto other = send(key_text(u"other", i));
  const bool other_served = answered(other);
  auto ping = send(u"PING");
  const bool ping_served = answered(ping);
  gate.release = true;
  ASSERT_TRUE(other_served);
  EXPECT_EQ(other.get().rfind("OK\t1", 0), 0u);
  ASSERT_TRUE(ping_served);
  EXPECT_EQ(ping.get(), "OK");

  // The running and the waiting key both end as keys of their session.
  ASSERT_TRUE(answered(running));
  ASSERT_TRUE(answered(waiting));
  EXPECT_EQ(running.get().rfind("OK\t1", 0), 0u);
  EXPECT_EQ(waiting.get().rfind("OK\t1", 0), 0u);
  EXPECT_EQ(fx.composition(u"slow"), u"nia");
  EXPECT_EQ(fx.composition(u"other"), u"ni");
  EXPECT_EQ(fx.host->session_turns_taken(u"slow"), 0u);
  // Its turns given back, the session is served again.
  EXPECT_EQ(testing::host_request(key_text(u"slow", VK_BACK), name, 60000).rfind("OK\t1", 0), 0u);
  EXPECT_EQ(fx.composition(u"slow"), u"ni");
  for (auto& server : servers) server->terminate();
  servers.clear();
}

TEST(HostKeys, AnEmptySessionIdFails) {
  TkxKeyFixture fx;
  EXPECT_FALSE(fx.key(VK_A, 0, 0, 0, TkxKeyState{}, u"").ok);
  bool handled = true;
  EXPECT_FALSE(fx.host->test_key(u"", VK_A, TkxKeyState{}, handled));
  EXPECT_FALSE(handled);
  EXPECT_TRUE(fx.host->m_sessions.empty());
}

TEST(HostKeys, CtrlCombinationsOtherThanTheTogglesNeverReachASession) {
  TkxKeyFixture fx;
  fx.host->m_config.full_width_mode = true;
  const TkxKeyAnswer r = fx.key(static_cast<std::uint16_t>('C'), 5, 0, 0, ctrl());
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.handled);
  EXPECT_EQ(r.mode, im_chinese);
  EXPECT_TRUE(r.full_width);  // the host's modes
  bool handled = true;
  EXPECT_TRUE(fx.host->test_key(u"client", static_cast<std::uint16_t>('C'), ctrl(), handled));
  EXPECT_FALSE(handled);
  EXPECT_TRUE(fx.host->m_sessions.empty());
  EXPECT_EQ(fx.host->m_input_epochs->floor(u"client"), 0u);  // no epoch admitted
}

TEST(HostKeys, TestKeyAsksTheSessionWithoutChangingIt) {
  TkxKeyFixture fx;
  bool handled = false;
  ASSERT_TRUE(fx.host->test_key(u"client", VK_A + ('n' - 'a'), TkxKeyState{}, handled));
  {
    std::lock_guard lock(fx.host->m_lock);
    fx.client().m_last_lookup_perf_info = u"old note";
  }
  ASSERT_TRUE(fx.host->test_key(u"client", VK_A + ('n' - 'a'), TkxKeyState{}, handled));
  EXPECT_TRUE(handled);
  {
    std::lock_guard lock(fx.host->m_lock);
    EXPECT_EQ(fx.client().m_last_lookup_perf_info, u"");
  }
  EXPECT_EQ(fx.composition(u"client"), u"");
  ASSERT_TRUE(fx.host->test_key(u"client", VK_SPACE, TkxKeyState{}, handled));
  EXPECT_FALSE(handled);  // nothing to commit
}

TEST(HostKeys, ALateKeyOfAnOlderEpochIsDroppedWithAWarning) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"ni", 5).ok);
  const std::size_t mark = fx.log_text().size();
  const TkxKeyAnswer late = fx.key(VK_A + ('h' - 'a'), 3);
  EXPECT_FALSE(late.ok);
  EXPECT_FALSE(late.handled);
  EXPECT_EQ(late.mode, im_chinese);
  EXPECT_EQ(fx.composition(u"client"), u"ni");  // the engine never saw it
  EXPECT_NE(fx.log_since(mark).find("[WARN] dropped late PROCESS_KEY session=client epoch=3 floor=5"),
            std::string::npos);
  // The current epoch goes on.
  EXPECT_TRUE(fx.key(VK_A + ('h' - 'a'), 5).ok);
  EXPECT_EQ(fx.composition(u"client"), u"nih");
}

TEST(HostKeys, TheFirstKeyOfANewerEpochStartsFromACleanComposition) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"ni", 1).ok);
  const std::uint64_t selection_generation = fx.client().m_candidate_selection_generation;
  ASSERT_TRUE(fx.key(VK_A + ('n' - 'a'), 2).ok);
  EXPECT_EQ(fx.composition(u"client"), u"n");
  EXPECT_EQ(fx.client().m_preedit_text, u"n");
  // Cleared before the key (one bump) and stored after it (another).
  EXPECT_EQ(fx.client().m_candidate_selection_generation, selection_generation + 2);
}

TEST(HostKeys, WithoutACaretOnlyTheContentIsRefreshed) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"n").ok);
  EXPECT_TRUE(fx.windows.empty());  // queued to the main thread, not run yet
  fx.loop.process_pending();
  ASSERT_EQ(fx.windows.size(), 1u);
  EXPECT_EQ(fx.windows[0]->m_fills.size(), 1u);
  EXPECT_TRUE(fx.windows[0]->m_shows.empty());
  EXPECT_FALSE(fx.client().m_candidate_dirty);
}

TEST(HostKeys, WithAReportedCaretTheWindowIsPlacedAndHiddenWhenTheCompositionEnds) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"n").ok);
  fx.loop.process_pending();
  fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casTsf, 2, 0, false);
  fx.loop.process_pending();
  ASSERT_EQ(fx.windows.size(), 1u);
  TkxRecordingCandidateWindow& window = *fx.windows[0];
  ASSERT_EQ(window.m_shows.size(), 1u);

  ASSERT_TRUE(fx.letters(u"i").ok);
  EXPECT_TRUE(fx.client().m_candidate_apply_queued);
  fx.loop.process_pending();
  ASSERT_EQ(window.m_shows.size(), 2u);
  EXPECT_EQ(window.m_shows[1].x, 300);
  EXPECT_EQ(window.m_fills.back().preedit_text, u"ni");

  const TkxKeyAnswer end = fx.key(VK_ESCAPE);
  ASSERT_TRUE(end.handled);
  EXPECT_FALSE(fx.client().has_candidates());
  fx.loop.process_pending();
  EXPECT_EQ(window.m_hide_count, 1);
  EXPECT_FALSE(window.m_visible);
}

TEST(HostKeys, QueuedWindowWorkForAReplacedSessionDoesNothing) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"n").ok);
  {
    // The session is reclaimed and created again under the same id before
    // the main thread gets to the refresh.
    std::lock_guard lock(fx.host->m_lock);
    fx.host->m_sessions.erase(u"client");
  }
  fx.host->acquire_session(u"client");
  fx.loop.process_pending();
  EXPECT_TRUE(fx.windows.empty());
}

TEST(HostKeys, AClickTokenBecomesASelectionOnlyFromTheWindowOfTheLastKey) {
  const struct {
    const char* name;
    std::uint64_t select_window;
    bool plain_key_between;
    bool reuse_token;
    bool ok;
  } cases[] = {
      {"same window", 77, false, false, true},      {"other window", 78, false, false, false},
      {"no window", 0, false, false, false},        {"plain key in between", 77, true, false, false},
      {"token used twice", 77, false, true, false},
  };
  for (const auto& c : cases) {
    TkxKeyFixture fx;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> posted;
    fx.host->m_post_candidate_click = [&](std::uint64_t window, std::uint32_t token) {
      posted.emplace_back(window, token);
      return true;
    };
    ASSERT_TRUE(fx.letters(u"ni", 4, 77).ok) << c.name;
    TkxHostSession& s = fx.client();
    ASSERT_EQ(s.handle_candidate_click(0, 1, s.m_candidate_selection_generation), ccr_dispatched) << c.name;
    ASSERT_EQ(posted.size(), 1u) << c.name;
    EXPECT_EQ(posted[0].first, 77u) << c.name;
    const std::uint32_t token = posted[0].second;
    EXPECT_EQ(s.m_engine->get_selected_index(), 0) << c.name;  // the text service decides

    if (c.plain_key_between) {
      ASSERT_TRUE(fx.key(VK_A + ('h' - 'a'), 4, 77).ok);
      ASSERT_TRUE(fx.key(0x08 /* backspace */, 4, 77).ok);
    }
    if (c.reuse_token) {
      ASSERT_TRUE(fx.key(VK_SPACE, 4, 77, token).ok) << c.name;
    }
    const TkxKeyAnswer r = fx.key(VK_SPACE, 4, c.select_window, token);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(r.commit, u"泥") << c.name;
    } else if (!c.reuse_token) {
      EXPECT_EQ(fx.composition(u"client"), u"ni") << c.name;
    }
  }
}

TEST(HostKeys, AClickWithoutASelectionWindowPreparesTheRowForTheWindowsSpace) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"ni").ok);
  TkxHostSession& s = fx.client();
  ASSERT_EQ(s.handle_candidate_click(0, 2, s.m_candidate_selection_generation), ccr_prepared);
  EXPECT_EQ(s.m_engine->get_selected_index(), 2);
  EXPECT_EQ(fx.key(VK_SPACE).commit, u"尼");
}

TEST(HostKeys, ClicksOnAnOutdatedWindowOrAFailedPostAreRejected) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"ni", 0, 77).ok);
  TkxHostSession& s = fx.client();
  EXPECT_EQ(s.handle_candidate_click(0, 1, s.m_candidate_selection_generation - 1), ccr_rejected);
  EXPECT_EQ(s.m_click.pending(), 0u);

  // No way to reach the text service's window: the token is dropped.
  EXPECT_EQ(s.handle_candidate_click(0, 1, s.m_candidate_selection_generation), ccr_rejected);
  EXPECT_EQ(s.m_click.pending(), 0u);
  fx.host->m_post_candidate_click = [](std::uint64_t, std::uint32_t) { return false; };
  s.m_post_candidate_click = fx.host->m_post_candidate_click;
  EXPECT_EQ(s.handle_candidate_click(0, 1, s.m_candidate_selection_generation), ccr_rejected);
  EXPECT_EQ(s.m_click.pending(), 0u);

  s.request_release();
  s.m_selection_window = 0;
  EXPECT_EQ(s.handle_candidate_click(0, 1, s.m_candidate_selection_generation), ccr_rejected);
}

TEST(HostKeys, AModeToggleReachesTheHostEverySessionAndTheFile) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"n", 0, 0).ok);
  fx.host->acquire_session(u"other");
  TkxKeyState shift;
  shift.shift_down = true;
  const TkxKeyAnswer r = fx.key(VK_LSHIFT, 0, 0, 0, shift);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(r.mode, im_english);
  EXPECT_EQ(fx.host->m_config.input_mode, im_english);
  {
    std::lock_guard lock(fx.host->m_lock);
    EXPECT_EQ(fx.session(u"other")->m_engine->config().input_mode, im_english);
  }
  TkxConfigManager manager(fx.config_path(), clmReadOnly);
  EXPECT_EQ(manager.load_engine_config().input_mode, im_english);
}

TEST(HostKeys, AHandledKeyReplacesTheTimingNote) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"n").ok);
  {
    std::lock_guard lock(fx.host->m_lock);
    fx.client().m_last_lookup_perf_info = u"stale";
  }
  const TkxKeyAnswer r = fx.letters(u"i");
  ASSERT_TRUE(r.handled);
  std::u16string expected;
  {
    std::lock_guard lock(fx.host->m_lock);
    expected = fx.client().m_engine->get_lookup_perf_info();
    EXPECT_EQ(fx.client().m_last_lookup_perf_info, expected);
  }
  EXPECT_EQ(r.perf, expected);
}

TEST(HostKeys, AHandledKeysReplyCarriesTheHostsOwnTimeOfIt) {
  TkxKeyFixture fx;
  const TkxKeyAnswer r = fx.letters(u"ni");
  ASSERT_TRUE(r.handled);
  // run= the whole request, key= the engine's key, page= the page read back,
  // cpu= the processor time the serving thread spent on those two:
  // microseconds, whatever the machine makes of them.
  const std::string timing = u8(r.host_timing);
  long long run = -1, key = -1, page = -1, cpu = -1;
  ASSERT_EQ(std::sscanf(timing.c_str(), "run=%lld key=%lld page=%lld cpu=%lld", &run, &key, &page, &cpu), 4) << timing;
  EXPECT_GE(run, key + page) << timing;
  EXPECT_GE(key, 0);
  EXPECT_GE(page, 0);
  EXPECT_GT(cpu, 0);
}

TEST(HostKeys, AReplyCarriesOnlyItsOwnSessionsTimingNote) {
  TkxKeyFixture fx;
  ASSERT_TRUE(fx.letters(u"n").handled);
  {
    std::lock_guard lock(fx.host->m_lock);
    fx.client().m_last_lookup_perf_info = u"query=[secret]";
  }
  // Another client's keys, handled or not, never see the first one's note.
  const TkxKeyAnswer unhandled = fx.key(VK_SPACE, 0, 0, 0, TkxKeyState{}, u"other");
  ASSERT_TRUE(unhandled.ok);
  EXPECT_FALSE(unhandled.handled);
  EXPECT_EQ(unhandled.perf, u"");
  const TkxKeyAnswer gated = fx.key(static_cast<std::uint16_t>('C'), 0, 0, 0, ctrl(), u"other");
  ASSERT_TRUE(gated.ok);
  EXPECT_EQ(gated.perf, u"");
  const TkxKeyAnswer handled = fx.key(VK_A + ('n' - 'a'), 0, 0, 0, TkxKeyState{}, u"other");
  ASSERT_TRUE(handled.handled);
  EXPECT_EQ(handled.perf.find(u"secret"), std::u16string::npos);
}

TEST(HostKeys, ASlowKeysInfoLineCarriesTimingsButNeverTheTypedLetters) {
  struct Case {
    std::u16string perf;
    std::u16string logged;
  };
  const Case cases[] = {
      {u"query=[woxihuanni] syll=4 perf=[lk=3 seg=9]", u"syll=4 perf=[lk=3 seg=9]"},
      {u"query_norm=[wo'xi->woxi] perf=[lk=1]", u"perf=[lk=1]"},
      {u"query=[secret]", u""},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup_timing_without_typed_text(c.perf), c.logged) << u8(c.perf);

  // Through the host: logging at info level, a key slower than 12 ms.
  TkxKeyFixture fx;
  TkxLogConfig info;
  info.enabled = true;
  info.level = ll_info;
  info.log_path = fx.log_path();
  apply_host_log_config(info);
  // Every lookup of this provider costs 40 ms of the host's clock.
  struct TkxSlowProvider : TkxRecordingProvider {
    TkxSlowProvider(TkxProviderProbe* probe, TkxManualClock& clock) : TkxRecordingProvider(probe), m_clock(clock) {}
    bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override {
      m_clock.advance(40);
      return TkxRecordingProvider::lookup(pinyin, results);
    }
    TkxManualClock& m_clock;
  };
  fx.make_provider = [&fx](TkxProviderProbe* probe) -> std::unique_ptr<TkxRecordingProvider> {
    return std::make_unique<TkxSlowProvider>(probe, fx.clock);
  };
  const std::size_t mark = fx.log_text().size();
  ASSERT_TRUE(fx.letters(u"nihao").handled);
  const std::string log = fx.log_since(mark);
  EXPECT_NE(log.find("[PERF] process_key session=client reload="), std::string::npos) << log;
  // Neither the letters nor their key codes: slow keys are much of what is typed.
  EXPECT_EQ(log.find("key="), std::string::npos) << log;
  EXPECT_EQ(log.find("nihao"), std::string::npos) << log;
  EXPECT_EQ(log.find("query"), std::string::npos) << log;
}

TEST(HostKeys, DebugLoggingWritesTheEngineAndPerfLines) {
  TkxKeyFixture fx;
  const std::size_t mark = fx.log_text().size();
  ASSERT_TRUE(fx.letters(u"n").ok);
  const std::string log = fx.log_since(mark);
  EXPECT_NE(log.find("engine key=78 handled=1 commit=[] display=[你] comp=[n]"), std::string::npos) << log;
  EXPECT_NE(log.find("[DEBUG] perf process_key session=client key=78 "), std::string::npos) << log;
}

TEST(HostKeys, TheCharacterBeforeTheCaretReachesTheEngineOnlyWhenInRange) {
  struct Step {
    std::int32_t before_caret;
    char16_t engine_keeps;
  };
  // Each key's value, and what the engine holds after it: out-of-range values
  // leave the previous key's character in place.
  const Step steps[] = {
      {0x4E2D, u'\u4E2D'}, {-1, u'\u4E2D'}, {65536, u'\u4E2D'}, {-7, u'\u4E2D'}, {65535, u'\uFFFF'}, {0, u'\0'},
  };
  TkxKeyFixture fx;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.before_caret);
    ASSERT_TRUE(fx.key(VK_A + 13, 0, 0, 0, TkxKeyState{}, u"client", step.before_caret).ok);
    std::lock_guard lock(fx.host->m_lock);
    EXPECT_EQ(engine_state(*fx.client().m_engine).left_context.m_punctuation_preceding_char, step.engine_keeps);
  }
}

// A clock that moves on by a fixed step each time it is read, so a request
// takes as long as the number of times it looks at the time.
class TkxSteppingClock final : public IkxClock {
 public:
  explicit TkxSteppingClock(std::uint64_t step) : m_step(step) {}
  std::uint64_t now_ms() const override { return m_now.fetch_add(m_step) + m_step; }

 private:
  std::uint64_t m_step;
  mutable std::atomic<std::uint64_t> m_now{5000000};
};

TEST(HostKeys, TimingLinesFollowTheLevelAndTheSlowThreshold) {
  struct Case {
    const char* name;
    TkxLogLevel level;
    std::uint64_t clock_step;
    std::size_t perf_lines;
    std::size_t debug_lines;
  };
  const Case cases[] = {
      {"fast, info", ll_info, 0, 0, 0},
      {"slow, info", ll_info, 5, 1, 0},
      {"fast, debug", ll_debug, 0, 0, 1},
      {"slow, debug", ll_debug, 5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxKeyFixture fx;
    TkxLogConfig log;
    log.enabled = true;
    log.level = c.level;
    log.log_path = fx.log_path();
    apply_host_log_config(log);
    TkxSteppingClock clock(c.clock_step);
    set_current_clock(&clock);
    const std::size_t mark = fx.log_text().size();
    const TkxKeyAnswer r = fx.key(VK_A + 13);
    set_current_clock(&fx.clock);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.handled);
    const std::string text = fx.log_since(mark);
    EXPECT_EQ(count_of(text, "[PERF] process_key session=client reload="), c.perf_lines) << text;
    // A key code is written only at debug level.
    if (c.level == ll_info) {
      EXPECT_EQ(text.find("key="), std::string::npos) << text;
    }
    EXPECT_EQ(count_of(text, "[DEBUG] perf process_key session=client key=78 reload="), c.debug_lines) << text;
  }
}

TEST(HostKeys, ASessionIdWithLineBreaksStaysOnItsPerfLine) {
  TkxKeyFixture fx;
  const std::size_t mark = fx.log_text().size();
  ASSERT_TRUE(fx.key(VK_A + 13, 0, 0, 0, TkxKeyState{}, u"x\r\ny\tz").ok);
  const std::string log = fx.log_since(mark);
  EXPECT_NE(log.find("[DEBUG] perf process_key session=x\\r\\ny\\tz key=78 "), std::string::npos) << log;
  EXPECT_EQ(log.find("session=x\r"), std::string::npos) << log;
}

}  // namespace
}  // namespace kx
