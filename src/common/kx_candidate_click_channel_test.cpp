/*
 * Exercises the candidate click channel from both ends: the window value and the text messages on
 * their own, then real posts to a listener in the same process. A post takes the target process
 * from the upper half of the window value, connects to the pipe named after that process and sends
 * one message. The listener parses it and calls the callback for a click or for a composition
 * update. Callback results are shared with the test body through a vector under a mutex, so the
 * body polls with wait_until before it compares.
 */
#include "common/kx_candidate_click_channel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_os_error.h"
#include "platform/kx_process.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

TEST(CandidateClickChannel, TheWindowNamesItsProcessAndTheFocusSerial) {
  // Process id in the high 32 bits, serial in the low 32. The all-ones serial below shows that the
  // low half never spills into the process id, and 0x4242 has an empty high half, so it yields
  // process 0.
  EXPECT_EQ(candidate_click_window(4242, 7), (std::uint64_t{4242} << 32) | 7u);
  EXPECT_EQ(candidate_click_window_process(candidate_click_window(4242, 7)), 4242u);
  EXPECT_EQ(candidate_click_window_process(candidate_click_window(4242, 0xFFFFFFFFu)), 4242u);
  EXPECT_EQ(candidate_click_window_process(0x4242), 0u);  // a window of no process
  EXPECT_NE(candidate_click_pipe_name(1), candidate_click_pipe_name(2));
}

TEST(CandidateClickChannel, MessagesParseOnlyInTheirOwnForm) {
  EXPECT_EQ(format_candidate_click(5, 18446744073709551615ull),
            "VireluneIme.CandidateClick.v1\t5\t18446744073709551615");
  std::uint64_t token = 0, foreground = 0;
  // 4294967296 is 2^32, one more than 32 bits hold, and the parser still accepts it.
  ASSERT_TRUE(parse_candidate_click(format_candidate_click(4294967296ull, 9), token, foreground));
  EXPECT_EQ(token, 4294967296ull);  // a token too wide is the text service's to refuse
  EXPECT_EQ(foreground, 9u);
  // Each entry breaks one rule: a missing or empty field, a sign, trailing characters, an extra
  // field, another tag or version, a space for the first tab. The last number exceeds
  // 18446744073709551615, the 64-bit maximum, and must fail, not wrap.
  for (const char* bad :
       {"", "VireluneIme.CandidateClick.v1", "VireluneIme.CandidateClick.v1\t5", "VireluneIme.CandidateClick.v1\t5\t",
        "VireluneIme.CandidateClick.v1\t\t9", "VireluneIme.CandidateClick.v1\t-5\t9",
        "VireluneIme.CandidateClick.v1\t5\t9\t1", "VireluneIme.CandidateClick.v1\t5x\t9",
        "VireluneIme.ShowTrayMenu.v1\t5\t9", "VireluneIme.CandidateClick.v2\t5\t9",
        "VireluneIme.CandidateClick.v1 5\t9", "VireluneIme.CandidateClick.v1\t99999999999999999999\t9"}) {
    EXPECT_FALSE(parse_candidate_click(bad, token, foreground)) << bad;
  }
}

TEST(CandidateClickChannel, APostedClickReachesTheListenerOfTheWindowsProcess) {
  TkxScopedRuntimeDir runtime("kx_click_rt");
  std::mutex lock;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
  // The callback and the polling predicate both touch got, so each takes the lock.
  TkxCandidateClickListener listener([&](std::uint64_t token, std::uint64_t foreground) {
    std::lock_guard<std::mutex> guard(lock);
    got.emplace_back(token, foreground);
  });
  ASSERT_TRUE(listener.listening()) << listener.error();

  // Serial 3 is arbitrary here; delivery depends on the process half.
  const std::uint64_t window = candidate_click_window(current_process_id(), 3);
  std::uint32_t error = 0;
  ASSERT_TRUE(post_candidate_click(window, 11, window, error)) << error;
  // Something that is not a click is dropped, and the listener goes on.
  {
    // The inner scope closes this connection before the next click is posted.
    std::unique_ptr<TkxPipeConnection> stranger =
        pipe_connect(u8(candidate_click_pipe_name(current_process_id())), error);
    ASSERT_TRUE(stranger);
    stranger->write_message("VireluneIme.ShowTrayMenu.v1", 2000);
  }
  ASSERT_TRUE(post_candidate_click(window, 12, 77, error)) << error;
  ASSERT_TRUE(testing::wait_until([&] {
    std::lock_guard<std::mutex> guard(lock);
    return got.size() >= 2;
  }));
  std::lock_guard<std::mutex> guard(lock);
  // The second click carries 77, a foreground unlike its window, which proves the two values
  // travel separately. The comparison also fixes the order of arrival.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> want = {{11, window}, {12, 77}};
  EXPECT_EQ(got, want);
}

TEST(CandidateClickChannel, ACompositionUpdateTravelsBesideTheClicksWithItsTexts) {
  TkxScopedRuntimeDir runtime("kx_click_rt");
  std::mutex lock;
  std::vector<std::uint64_t> clicks;
  std::vector<TkxCompositionUpdate> updates;
  TkxCandidateClickListener listener(
      [&](std::uint64_t token, std::uint64_t) {
        std::lock_guard<std::mutex> guard(lock);
        clicks.push_back(token);
      },
      [&](const TkxCompositionUpdate& update) {
        std::lock_guard<std::mutex> guard(lock);
        updates.push_back(update);
      });
  ASSERT_TRUE(listener.listening()) << listener.error();
  const std::uint64_t window = candidate_click_window(current_process_id(), 3);
  // A long sentence: its Base64 breaks into lines and the message is far
  // longer than a click.
  std::u16string sentence;
  // Six characters repeated 60 times give 360 UTF-16 units.
  for (int i = 0; i < 60; ++i) sentence += u"汪晓明去上学";
  const TkxCompositionUpdate first{window, 7, u"王小明去上学", sentence};
  // An empty first text must survive, and so must a tab, which is also the field separator of the
  // message.
  const TkxCompositionUpdate second{window, 8, u"", u"tab\tand\nline"};
  std::uint32_t error = 0;
  ASSERT_TRUE(post_composition_update(first, error)) << error;
  ASSERT_TRUE(post_candidate_click(window, 5, window, error)) << error;
  ASSERT_TRUE(post_composition_update(second, error)) << error;
  // Waits for both kinds, since updates and clicks land in separate vectors; only the order within
  // a vector is checked.
  ASSERT_TRUE(testing::wait_until([&] {
    std::lock_guard<std::mutex> guard(lock);
    return updates.size() >= 2 && !clicks.empty();
  }));
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(updates, (std::vector<TkxCompositionUpdate>{first, second}));
  EXPECT_EQ(clicks, std::vector<std::uint64_t>{5});
  EXPECT_FALSE(post_composition_update(TkxCompositionUpdate{0x4242, 1, u"a", u"b"}, error));
  EXPECT_EQ(error, kx_error_invalid_parameter);
}

TEST(CandidateClickChannel, ACompositionUpdateParsesOnlyInItsOwnForm) {
  TkxCompositionUpdate update;
  const std::string good = format_composition_update(TkxCompositionUpdate{9, 2, u"ni", u"你"});
  ASSERT_TRUE(parse_composition_update(good, update));
  EXPECT_EQ(update, (TkxCompositionUpdate{9, 2, u"ni", u"你"}));
  std::uint64_t token = 0, foreground = 0;
  // Neither parser accepts the other's message, so one listener can tell the two kinds apart.
  EXPECT_FALSE(parse_candidate_click(good, token, foreground));
  // Covers missing texts, a trailing empty field, a non-number, a negative serial, another version
  // and the click tag.
  for (const char* bad :
       {"", "VireluneIme.CompositionUpdate.v1",
        "VireluneIme.CompositionUpdate.v1\t9\t2\tbmk=", "VireluneIme.CompositionUpdate.v1\t9\t2\tbmk=\t5L2g\t",
        "VireluneIme.CompositionUpdate.v1\tx\t2\tbmk=\t5L2g", "VireluneIme.CompositionUpdate.v1\t9\t-2\tbmk=\t5L2g",
        "VireluneIme.CompositionUpdate.v2\t9\t2\tbmk=\t5L2g", "VireluneIme.CandidateClick.v1\t9\t2"}) {
    EXPECT_FALSE(parse_composition_update(bad, update)) << bad;
  }
}

TEST(CandidateClickChannel, AClickForNobodyFailsWithTheReason) {
  TkxScopedRuntimeDir runtime("kx_click_rt");
  std::uint32_t error = 0;
  // Process 0 is rejected as a bad parameter; a real process without a listener is reported as a
  // pipe that is not found.
  EXPECT_FALSE(post_candidate_click(0x4242, 1, 0x4242, error));
  EXPECT_EQ(error, kx_error_invalid_parameter);
  // This process does not listen.
  EXPECT_FALSE(post_candidate_click(candidate_click_window(current_process_id(), 1), 1, 0, error));
  EXPECT_EQ(error, kx_error_file_not_found);
}

}  // namespace
}  // namespace kx
