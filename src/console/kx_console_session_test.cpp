/*
 * Drives a console session against a scripted host on a named pipe and compares the requests sent,
 * the text committed and the messages shown. A test usually stands up a FakeHost with a handler
 * that turns a request into a response, feeds lines to handle_line, and then reads the result, the
 * session's state and host.requests(). Because the end of a line sends keys of its own, expected
 * requests often include a closing Space. The tests also follow the input epoch, which is the last
 * field of a key request and rises after a reset or a time-out.
 */
#include "console/kx_console_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "console/testing/kx_console_fake_host.h"
#include "platform/kx_clock.h"
#include "platform/kx_os_error.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

using testing_console::answer;
using testing_console::FakeHost;
using testing_console::FakeResponse;
using testing_console::key_reply;
using testing_console::scripted_input_method;

// The fixture's client, the clients made inside tests and the fake hosts all use this one name, so
// a test that stands up no host finds the pipe absent.
const std::u16string kSessionPipe = u"\\\\.\\pipe\\kx_console_session_test_s0";
const std::u16string kSession = u"{C0FFEE00-0000-0000-0000-000000000001}";
// The fake host records requests as byte strings, so expected requests need the id in UTF-8.
const std::string kSession8 = u8(kSession);

// Builds the exact text of one key request: the code in decimal, the Shift flag, three further
// flags that are 0 throughout these tests, and the epoch. For key_request(0x49, false, 1) the
// fields after the session id are 73, 0, 0, 0, 0 and 1.
std::string key_request(int key, bool shift, std::uint64_t epoch) {
  return "PROCESS_KEY\t" + kSession8 + "\t" + std::to_string(key) + "\t" + (shift ? "1" : "0") + "\t0\t0\t0\t" +
         std::to_string(epoch);
}

bool has_message(const TkxConsoleLineResult& result, std::u16string_view part) {
  for (const std::u16string& m : result.messages)
    if (m.find(part) != std::u16string::npos) return true;
  return false;
}

// Types 'a' into a fresh session whose host answers every request with the
// reply, and hands the session and the line's result to the check.
void type_a_against(const std::string& reply,
                    const std::function<void(const TkxConsoleSession&, const TkxConsoleLineResult&)>& check) {
  // Declared first, so the host is in place before the client sends and is destroyed after the
  // client and the session.
  FakeHost host(kSessionPipe, answer(reply));
  TkxConsoleIpcClient client(20000, kSessionPipe);
  TkxConsoleSession session(client, kSession);
  // One letter can cause many requests here. If the fixed reply keeps a composition open, the end
  // of the line sends 32 Spaces and then Enter, 34 requests with the letter, and the composition
  // is still open for the check to see.
  const TkxConsoleLineResult result = session.handle_line(u"a");
  check(session, result);
}

class ConsoleSessionTest : public ::testing::Test {
 protected:
  // Member order matters: this is set up before the client and outlives it, and the session holds
  // a reference to the client declared above it.
  TkxScopedRuntimeDir m_runtime{"kx_console_session"};
  TkxConsoleIpcClient m_client{20000, kSessionPipe};
  TkxConsoleSession m_session{m_client, kSession};
};

// Five characters give exactly five requests. The capital N differs from a small one only in its
// Shift flag, and no closing Space follows because nothing is being composed after the 3.
TEST_F(ConsoleSessionTest, EachCharacterIsOneKeyRequestCarryingShiftAndTheEpoch) {
  FakeHost host(kSessionPipe, scripted_input_method());
  const TkxConsoleLineResult result = m_session.handle_line(u"Ni, 3");
  EXPECT_FALSE(result.failed);
  const std::vector<std::string> expected = {key_request(0x4E, true, 1), key_request(0x49, false, 1),
                                             key_request(0xBC, false, 1), key_request(0x20, false, 1),
                                             key_request(0x33, false, 1)};
  EXPECT_EQ(host.requests(), expected);
}

// The seven reply fields, as the console reads them after the key 'a'.
TEST_F(ConsoleSessionTest, ReplyFieldsGiveTheCommitTheCompositionAndTheStates) {
  const std::u16string long_text = u"二十个汉字组成的一段很长的输入法候选显示文本";  // over 57 UTF-8 bytes
  struct Case {
    const char* name;
    std::string reply;
    bool failed;
    std::u16string committed;
    std::u16string display;
    TkxInputMode mode;
    bool full_width;
    bool punctuation;
  };
  // Each case pairs a raw reply with the state it must leave. Where commit and display text arrive
  // together, the commit wins and the composition ends; where trailing fields are absent, as in
  // "OK\t1", the states stay at their defaults.
  const Case cases[] = {
      {"composition", key_reply(true, u"", u"啊"), false, u"", u"啊", im_chinese, false, false},
      {"commit ends the composition", key_reply(true, u"阿", u"啊"), false, u"阿", u"", im_chinese, false, false},
      {"unhandled key types itself", key_reply(false, u"", u""), false, u"a", u"", im_chinese, false, false},
      {"states", key_reply(true, u"", u"a", 1, true, true), false, u"", u"a", im_english, true, true},
      {"mode out of range is Chinese", key_reply(true, u"", u"a", 7), false, u"", u"a", im_chinese, false, false},
      {"encoded text with line breaks", key_reply(true, u"", long_text), false, u"", long_text, im_chinese, false,
       false},
      {"boolean words", "OK\tYes\t\t" + u8(encode_ipc_text(u"x")) + "\t0\ttrue\tno", false, u"", u"x", im_chinese, true,
       false},
      {"only handled", "OK\t1", false, u"", u"", im_chinese, false, false},
      {"host refused", "ERROR\tfailed", true, u"", u"", im_chinese, false, false},
      {"status only", "OK", true, u"", u"", im_chinese, false, false},
      {"not a reply", "HELLO\t1", true, u"", u"", im_chinese, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    type_a_against(c.reply, [&c](const TkxConsoleSession& session, const TkxConsoleLineResult& result) {
      EXPECT_EQ(result.failed, c.failed);
      EXPECT_EQ(result.committed, c.committed);
      EXPECT_EQ(session.display_text(), c.display);
      // A failed key returns before the session records any states, so there is nothing from the
      // reply to compare.
      if (!c.failed) {
        EXPECT_EQ(session.input_mode(), c.mode);
        EXPECT_EQ(session.full_width_mode(), c.full_width);
        EXPECT_EQ(session.punctuation_full_width(), c.punctuation);
      }
    });
  }
}

TEST_F(ConsoleSessionTest, RefusalsAndUnusableRepliesAreShownWithTheHostsWords) {
  struct Case {
    std::string reply;
    std::u16string shown;
  };
  // The host did answer in these cases, so the message comes from the reply and carries no error
  // number. In the last one the tab is shown as a backslash and a t, which keeps the message on
  // one readable line.
  const Case cases[] = {
      {"ERROR\tfailed", u"error: PROCESS_KEY host refused: failed"},
      {"ERROR\tbad_args", u"error: PROCESS_KEY host refused: bad_args"},
      {"ERROR", u"error: PROCESS_KEY host refused: no reason"},
      {"OK", u"error: PROCESS_KEY unusable reply [OK]"},
      {"NO\tthanks", u"error: PROCESS_KEY unusable reply [NO\\tthanks]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    type_a_against(c.reply, [&c](const TkxConsoleSession&, const TkxConsoleLineResult& result) {
      // Exactly one message, because a failed key also skips the commit at the end of the line,
      // which would otherwise fail again and add a second error.
      ASSERT_EQ(result.messages.size(), 1u);
      EXPECT_EQ(result.messages[0], c.shown);
    });
  }
}

// A host whose window shows a page: each key that leaves a composition is
// followed by GET_CANDIDATE_PAGE, and the page becomes one message line.
TEST_F(ConsoleSessionTest, ShownPagesFollowEveryKeyThatLeavesAComposition) {
  auto ime = scripted_input_method();
  FakeHost host(kSessionPipe, [ime](const std::string& request) -> FakeResponse {
    // Page requests are answered here and the rest go to the scripted input method. The fields
    // after OK are visible, page index 1, selected row 1 and row count 2, then preedit text,
    // completion and two rows. That makes nine fields, the exact length for two rows, and index 1
    // prints as page 2 with the second row in brackets.
    if (request.rfind("GET_CANDIDATE_PAGE\t", 0) == 0)
      return {FakeResponse::reply, "OK\t1\t1\t1\t2\t" + u8(encode_ipc_text(u"ni")) + "\t" +
                                       u8(encode_ipc_text(u"你好")) + "\t" + u8(encode_ipc_text(u"1. 你")) + "\t" +
                                       u8(encode_ipc_text(u"2. 泥"))};
    return ime(request);
  });
  m_session.set_show_pages(true);
  const TkxConsoleLineResult result = m_session.handle_line(u"ni");
  EXPECT_EQ(result.committed, u"你");
  // Two letters, two pages; the Space that committed left no composition.
  ASSERT_EQ(result.messages.size(), 2u);
  EXPECT_EQ(result.messages[1], u"candidates (page 2):  1. 你 [2. 泥] | Tab 你好");
  const std::vector<std::string> sent = host.requests();
  // The letter n, its page, the letter i, its page, and the closing Space.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[1], "GET_CANDIDATE_PAGE\t" + kSession8);
}

TEST_F(ConsoleSessionTest, AHostWithoutPagesTurnsThemOff) {
  FakeHost host(kSessionPipe, scripted_input_method());  // answers a bare OK
  m_session.set_show_pages(true);
  // A bare OK has one field where a page needs at least seven, so the first page request fails.
  // The session then stops asking without a message, and the line goes on as if pages had been
  // off.
  const TkxConsoleLineResult result = m_session.handle_line(u"ni");
  EXPECT_TRUE(result.messages.empty());
  EXPECT_FALSE(m_session.show_pages());
  EXPECT_EQ(host.requests().size(), 4u);  // n, one page request, i, Space
}

TEST_F(ConsoleSessionTest, TheEndOfALineCommitsWhatItTypedAndLinesNeverJoin) {
  FakeHost host(kSessionPipe, scripted_input_method());
  TkxConsoleLineResult result = m_session.handle_line(u"nihao");
  EXPECT_EQ(result.committed, u"你好");
  EXPECT_FALSE(m_session.composing());
  // 0x20 is Space: the line's end chose the selected candidate, and one Space was enough.
  EXPECT_EQ(host.requests().back(), key_request(0x20, false, 1));

  // The next line starts afresh instead of extending "nihao".
  result = m_session.handle_line(u"shijie");
  EXPECT_EQ(result.committed, u"世界");
  // The first colon is dropped and the second is typed. The host leaves that key alone, so ':'
  // enters the document as itself before the letters are composed.
  result = m_session.handle_line(u"::ni");
  EXPECT_EQ(result.committed, u":你");

  // Nothing to commit: an empty line sends nothing.
  const std::size_t sent = host.requests().size();
  result = m_session.handle_line(u"");
  EXPECT_EQ(result.committed, u"");
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(host.requests().size(), sent);

  // Within a line a blank commits and what follows starts afresh; keys the
  // host leaves alone reach the document as their characters.
  result = m_session.handle_line(u"ni shijie 2!");
  // The two blanks commit 你 and 世界 and are used up by that, so no blank appears in the text; 2 and
  // ! are inserted as typed.
  EXPECT_EQ(result.committed, u"你世界2!");
  EXPECT_FALSE(m_session.composing());
}

TEST_F(ConsoleSessionTest, TheEndOfALineCommitsAllOfALongCompositionNotOnlyItsFirstPart) {
  // As the engine does for a long reading: the first Space confirms a part
  // and keeps the rest open, the next one commits the whole.
  std::u16string letters;
  // The handler captures this counter and the letters by reference, so both are declared ahead of
  // the host and outlive it.
  int spaces = 0;
  FakeHost host(kSessionPipe, [&](const std::string& request) {
    const std::vector<std::u16string> f = split_text(u16(request), u'\t');
    // Field 0 is the command and field 1 the session id, which leaves the key code in field 2, in
    // decimal.
    const int key = parse_int_def(f[2], 0);
    if (key >= VK_A && key <= VK_Z) {
      letters += static_cast<char16_t>(u'a' + (key - VK_A));
      return FakeResponse{FakeResponse::reply, key_reply(true, u"", letters == u"woxihuanni" ? u"我喜欢你" : letters)};
    }
    if (key == VK_SPACE && !letters.empty()) {
      // The first Space on the long reading returns display text and no commit, so the session
      // still counts as composing and its loop must send another. A shorter reading such as
      // "nihao" skips this branch and commits at once.
      if (++spaces == 1 && letters == u"woxihuanni")
        return FakeResponse{FakeResponse::reply, key_reply(true, u"", u"我喜欢你")};
      const std::u16string word = letters == u"woxihuanni" ? u"我喜欢你" : u"你好";
      letters.clear();
      spaces = 0;
      return FakeResponse{FakeResponse::reply, key_reply(true, word, u"")};
    }
    return FakeResponse{FakeResponse::reply, key_reply(false, u"", u"")};
  });
  TkxConsoleLineResult result = m_session.handle_line(u"woxihuanni");
  EXPECT_EQ(result.committed, u"我喜欢你");
  EXPECT_FALSE(m_session.composing());
  result = m_session.handle_line(u"nihao");
  EXPECT_EQ(result.committed, u"你好");  // not joined to the line before
}

TEST_F(ConsoleSessionTest, ACompositionSpaceCannotEndGoesOutAsTypedWithEnter) {
  FakeHost host(kSessionPipe, [](const std::string& request) {
    const std::vector<std::u16string> f = split_text(u16(request), u'\t');
    const int key = parse_int_def(f[2], 0);
    // Enter alone ends this composition. Space is reported as handled, so the session keeps trying
    // up to its bound; an unhandled Space would have stopped it after one.
    if (key == VK_RETURN) return FakeResponse{FakeResponse::reply, key_reply(true, u"xq", u"")};
    return FakeResponse{FakeResponse::reply, key_reply(true, u"", u"xq")};  // Space never moves it
  });
  const TkxConsoleLineResult result = m_session.handle_line(u"xq");
  EXPECT_EQ(result.committed, u"xq");
  EXPECT_FALSE(m_session.composing());
  // Two letters, 32 Spaces and one Enter make 35 requests.
  EXPECT_EQ(host.requests().size(), 2u + kx_console_line_end_spaces + 1u);
  EXPECT_EQ(host.requests().back(), key_request(0x0D, false, 1));
}

TEST_F(ConsoleSessionTest, AFailedKeyEndsItsLineAndKeepsTheComposition) {
  int seen = 0;
  FakeHost host(kSessionPipe, [&seen](const std::string&) {
    ++seen;
    // The second key, i, is refused; the handler would answer later keys normally, so stopping is
    // the session's own doing.
    if (seen == 2) return FakeResponse{FakeResponse::reply, "ERROR\tfailed"};
    return FakeResponse{FakeResponse::reply, key_reply(true, u"", u"n")};
  });
  const TkxConsoleLineResult result = m_session.handle_line(u"nihao");
  EXPECT_TRUE(result.failed);
  // Neither the remaining letters nor the closing Space were sent.
  EXPECT_EQ(host.requests().size(), 2u);
  // A refusal leaves the display text from the first key in place; only a time-out marks the
  // composition as dropped.
  EXPECT_EQ(m_session.display_text(), u"n");
  EXPECT_TRUE(has_message(result, u"host refused: failed"));
}

TEST_F(ConsoleSessionTest, AnAbsentHostFailsTheLineWithPipeAbsent) {
  // No FakeHost exists in this test and the console client starts none, so the first letter
  // already fails. The second is not sent, hence the single message.
  const TkxConsoleLineResult result = m_session.handle_line(u"ni");
  EXPECT_TRUE(result.failed);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0], u"error: PROCESS_KEY pipe absent (2)");
  EXPECT_EQ(m_client.last_error(), kx_error_file_not_found);
}

TEST_F(ConsoleSessionTest, ATimedOutKeyDropsTheCompositionAndTheNextKeyOpensANewEpoch) {
  // A clock moved by hand lets the test pass the client's pause after a time-out without really
  // waiting.
  TkxManualClock clock(50000);
  set_current_clock(&clock);
  std::atomic<bool> hang_now{false};
  FakeHost host(kSessionPipe, [&hang_now](const std::string&) {
    // Reading and clearing the flag in one step makes exactly one request hang, so the key sent
    // after it is answered.
    if (hang_now.exchange(false)) return FakeResponse{FakeResponse::hang, {}};
    return FakeResponse{FakeResponse::reply, key_reply(true, u"", u"ni")};
  });
  // Keys that are answered get all the time a loaded machine needs; only the
  // key the host leaves hanging is given a short time-out.
  TkxConsoleIpcClient client(20000, kSessionPipe);
  TkxConsoleSession session(client, kSession);
  // The keys go straight to send_key, because handle_line would add Spaces at the line's end and
  // disturb which request hangs.
  TkxConsoleKey n, i;
  n.key_code = VK_A + ('n' - 'a');
  i.key_code = VK_A + ('i' - 'a');
  TkxConsoleLineResult result;
  ASSERT_TRUE(session.send_key(n, result));
  EXPECT_TRUE(session.composing());

  hang_now = true;
  client.set_transaction_timeout_ms(300);
  EXPECT_FALSE(session.send_key(i, result));
  client.set_transaction_timeout_ms(20000);
  EXPECT_TRUE(result.failed);
  EXPECT_TRUE(has_message(result, u"timed out (1460)")) << u8(result.messages.at(0));
  EXPECT_TRUE(has_message(result, u"the composition is dropped"));

  // The client leaves a host that timed out alone for a while.
  clock.advance(2001);
  // A fresh result is needed because send_key sets failed but does not clear it on a later
  // success.
  result = TkxConsoleLineResult{};
  EXPECT_TRUE(session.send_key(i, result));
  EXPECT_FALSE(result.failed);
  // The time-out itself left the epoch at 1. Sending the next key raised it to 2 before the
  // request was built, so that request already carries the new number.
  EXPECT_EQ(session.input_epoch(), 2u);
  EXPECT_EQ(host.requests().back(), key_request(0x49, false, 2));
  // Withdraws the local clock before it goes out of scope, so no later code is left with a pointer
  // to it.
  set_current_clock(nullptr);
}

TEST_F(ConsoleSessionTest, CommandsSendTheirRequests) {
  struct Case {
    std::u16string typed_before;
    std::u16string command;
    std::vector<std::string> sent;  // after the typed keys
    std::uint64_t epoch_after;
  };
  // A command does not run the line-end commit, so :back after "ni" sends Backspace and no Space,
  // whereas "::a" is typed text and does end with one. :esc takes two paths: over a composition it
  // resets under epoch 2, and without one it sends the key 0x1B under epoch 1. ":BACK " shows that
  // case and surrounding blanks are ignored.
  const Case cases[] = {
      {u"", u":reset", {"RESET\t" + kSession8 + "\t2"}, 2},
      {u"ni", u":esc", {"RESET_KEEP_DOCUMENT\t" + kSession8 + "\t2"}, 2},
      {u"", u":esc", {key_request(0x1B, false, 1)}, 1},
      {u"ni", u":enter", {key_request(0x0D, false, 1)}, 1},
      {u"ni", u":BACK ", {key_request(0x08, false, 1)}, 1},
      {u"ni", u":space", {key_request(0x20, false, 1)}, 1},
      {u"", u"::a", {key_request(0xBA, true, 1), key_request(0x41, false, 1), key_request(0x20, false, 1)}, 1},
      {u"", u":nonsense", {}, 1},
      {u"", u":help", {}, 1},
      {u"", u":quit", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.command));
    // While the keys before the command are typed, the host leaves Space
    // alone, so the line's end keeps their composition open for the command.
    bool typing_before = true;
    const FakeHost::Handler ime = scripted_input_method();
    FakeHost host(kSessionPipe, [&typing_before, ime](const std::string& request) {
      // "32" is Space in decimal, as it stands in the request. Reporting it as unhandled makes the
      // session give up the line-end commit without trying Enter, which would have ended the
      // composition too.
      if (typing_before && request.rfind("PROCESS_KEY\t", 0) == 0 && split_text(u16(request), u'\t')[2] == u"32")
        return FakeResponse{FakeResponse::reply, key_reply(false, u"", u"")};
      return ime(request);
    });
    TkxConsoleIpcClient client(20000, kSessionPipe);
    TkxConsoleSession session(client, kSession);
    session.handle_line(c.typed_before);
    // From here Space reaches the scripted input method, which the :space and "::a" cases need.
    typing_before = false;
    const std::size_t before = host.requests().size();
    const TkxConsoleLineResult result = session.handle_line(c.command);
    // Held in one variable because both iterators of the range below must come from the same
    // vector.
    const std::vector<std::string> all = host.requests();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.sent);
    EXPECT_EQ(session.input_epoch(), c.epoch_after);
    EXPECT_EQ(result.quit, c.command == u":quit");
    if (c.command == u":nonsense") {
      EXPECT_TRUE(has_message(result, u"error: unknown command :nonsense"));
    }
    if (c.command == u":help") {
      EXPECT_EQ(result.messages, console_help_lines());
    }
    if (c.command == u":reset" || c.command == u":esc") {
      EXPECT_FALSE(session.composing());
    }
  }
}

TEST_F(ConsoleSessionTest, AResetTheHostRefusesStillMovesToANewEpoch) {
  FakeHost host(kSessionPipe, answer("ERROR\tfailed"));
  const TkxConsoleLineResult result = m_session.handle_line(u":reset");
  EXPECT_TRUE(result.failed);
  EXPECT_TRUE(has_message(result, u"error: RESET host refused: failed"));
  // The epoch is raised before the request goes out, so it moves from 1 to 2 although the host
  // refused.
  EXPECT_EQ(m_session.input_epoch(), 2u);
}

TEST_F(ConsoleSessionTest, ModeChangesAreNotedOnceWhenTheyHappen) {
  int n = 0;
  FakeHost host(kSessionPipe, [&n](const std::string&) {
    ++n;
    // Chinese, Chinese, English with full-width punctuation, English.
    const bool english = n >= 3;
    return FakeResponse{FakeResponse::reply, key_reply(false, u"", u"", english ? 1 : 0, false, n == 3)};
  });
  const TkxConsoleLineResult result = m_session.handle_line(u"abcd");
  const std::vector<std::u16string> expected = {u"note: English mode", u"note: Chinese punctuation",
                                                u"note: English punctuation"};
  EXPECT_EQ(result.messages, expected);
  // Unhandled keys leave nothing to commit, so the line's end sends no fifth request.
  EXPECT_EQ(result.committed, u"abcd");
}

TEST_F(ConsoleSessionTest, CharactersWithoutAKeyAreSkippedWithANote) {
  FakeHost host(kSessionPipe, scripted_input_method());
  // The trailing carriage return is removed before typing; otherwise it would be skipped with a
  // note of its own and there would be two messages.
  const TkxConsoleLineResult result = m_session.handle_line(u"n\u4F60i\r");
  EXPECT_EQ(host.requests().size(), 3u);  // n, i and the line's end
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0], u"note: skipped U+4F60, no key types it");
  EXPECT_EQ(result.committed, u"你");
}

TEST_F(ConsoleSessionTest, ReleaseSendsTheSessionId) {
  FakeHost host(kSessionPipe, answer("OK"));
  // The result reflects the release request alone; the answer to the focus request before it is
  // ignored.
  EXPECT_TRUE(m_session.release());
  // Comparing whole vectors also fixes the order: focus is withdrawn with flag 0 while the session
  // still exists, and only then is the session released.
  EXPECT_EQ(host.requests(),
            (std::vector<std::string>{"SET_ACTIVE\t" + kSession8 + "\t0", "RELEASE_SESSION\t" + kSession8}));
}

TEST_F(ConsoleSessionTest, ActivationReportsFocusLikeATextService) {
  FakeHost host(kSessionPipe, answer("OK"));
  EXPECT_TRUE(m_session.activate());
  // The same command as in release, with flag 1 in place of 0, and nothing else is sent.
  EXPECT_EQ(host.requests(), std::vector<std::string>{"SET_ACTIVE\t" + kSession8 + "\t1"});
}

}  // namespace
}  // namespace kx
