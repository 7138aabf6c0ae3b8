/*
 * Tests the client at two levels. RecordingClient replaces send_request, so the request texts and
 * the parsing of scripted replies are checked without a pipe. The IpcClientTest fixture runs the
 * real transport against a FakeHost, with a temporary folder, a map environment and, where needed,
 * a registry and a manual clock put in place of the process-wide ones. The manual clock moves the
 * rate limit and the quiet period exactly, while pipe waits still take real time. Because those
 * replacements are global pointers, TearDown has to take them out again.
 */
#include "ipc/kx_ipc_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "common/testing/kx_key_requests.h"
#include "platform/kx_clock.h"
#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_named_mutex.h"
#include "platform/kx_os_error.h"
#include "ipc/kx_runtime_location.h"
#include "ipc/testing/kx_fake_pipe_host.h"

namespace kx {
namespace {

using ClientEnvironment = TkxMapEnvironment;

// A client that records what it would send and answers from a script, for
// the request layouts and reply parsing.
class RecordingClient : public TkxIpcClient {
 public:
  // Auto-start is off and the pipe name is never opened, because the override below does not reach
  // the transport.
  RecordingClient() : TkxIpcClient(false, 1000, u"\\\\.\\pipe\\kx_recording") {}
  // Records the request before looking at the script, so a test can check what was sent even when
  // it prepared no reply. Replies are used up from the front; an exhausted script and an empty
  // optional both act like an absent host.
  bool send_request(const std::u16string& request, std::u16string& reply) override {
    sent.push_back(request);
    if (next_replies.empty()) {
      m_last_error = kx_error_file_not_found;
      return false;
    }
    std::optional<std::u16string> r = next_replies.front();
    next_replies.erase(next_replies.begin());
    if (!r) {
      m_last_error = kx_error_file_not_found;
      return false;
    }
    // Mirrors the real client, where an answered request leaves error 0 even if the command then
    // rejects the reply.
    m_last_error = 0;
    reply = *r;
    return true;
  }
  // Lets a test plant an error code and see whether a call leaves it alone.
  void set_last_error(std::uint32_t e) { m_last_error = e; }
  std::vector<std::u16string> sent;
  std::vector<std::optional<std::u16string>> next_replies;
};

using pipe_testing::answer;
using pipe_testing::FakeHost;
using pipe_testing::FakeResponse;

// Answers with the same library path whatever key is asked for, but just in the 64-bit view. With
// an empty path it behaves as if nothing were registered.
class TestRegistry : public IkxRegistry {
 public:
  std::u16string library_path;
  TkxRegistryValue read_default_value(std::u16string_view, std::uint32_t view) override {
    TkxRegistryValue v;
    if (view != kx_registry_view_64 || library_path.empty()) {
      v.error = kx_error_file_not_found;
      return v;
    }
    v.type = rvt_sz;
    v.data = library_path;
    return v;
  }
};

class IpcClientTest : public ::testing::Test {
 protected:
  // Points the standard variable for per-user runtime files at the temporary folder, so the tests
  // keep away from a host of the logged-in user.
  void SetUp() override {
    m_env.values["XDG_RUNTIME_DIR"] = m_dir;
    set_current_environment(&m_env);
  }
  void TearDown() override {
    // Runs after the test body, when a clock declared there is already destroyed, and before the
    // members go. Without the three resets the globals would point at dead objects in the next
    // test.
    set_current_registry(nullptr);
    set_current_clock(nullptr);
    set_current_environment(nullptr);
  }

  // A folder that looks like an installed runtime: the registered library
  // and a host program running the given shell body.
  std::u16string install_runtime(const std::string& host_body) {
    const std::string folder = m_dir + "/runtime";
    std::filesystem::create_directories(folder);
    // An empty file will do: the library is looked up by path and not loaded in these tests.
    std::ofstream(folder + "/virelune_ime_svr.so") << "";
    const std::string host = folder + "/virelune_ime_host";
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // before it can be run. The mode set next gives the owner the right to execute it, which the
    // spawn needs.
    std::ofstream(host) << "#!/bin/sh\n" << host_body << "\n";
    ::chmod(host.c_str(), 0700);
    m_registry.library_path = u16(folder + "/virelune_ime_svr.so");
    set_current_registry(&m_registry);
    return u16(folder);
  }

  // Must stay ahead of m_dir, which copies the path from it; members are initialised in the order
  // of their declaration.
  TkxTempFolder m_folder{"kx_client_test"};
  const std::string m_dir = m_folder.path();
  ClientEnvironment m_env;
  TestRegistry m_registry;
  const std::u16string m_pipe = u"\\\\.\\pipe\\kx_client_test_s0";
};

// Argument order shared by the tables below. The click flag picks SELECT_CANDIDATE over
// PROCESS_KEY, and ch is -1 when the key carries no character.
TkxKeyRequest key_request(std::u16string session, std::uint16_t code, std::uint64_t epoch, std::uint64_t window,
                          std::uint32_t token, bool click, std::int32_t ch) {
  return testing::key_request(std::move(session), click ? kc_select_candidate : kc_process_key, code, epoch, window,
                              token, ch);
}

// Drops the reply, for cases where just success and last_error() matter.
bool send(TkxIpcClient& client, const TkxKeyRequest& request) {
  TkxKeyReply reply;
  return client.send_key(request, reply);
}

// ---- what is sent ----

TEST(IpcClientRequests, FieldsFollowTheirFixedPlaces) {
  struct Case {
    const char* name;
    std::function<void(TkxIpcClient&)> call;
    std::u16string request;
  };
  bool b = false;
  TkxInputMode mode = im_chinese;
  bool f1 = false, f2 = false;
  // The first of the four flags comes out as the first 1 after the key code in the expected
  // TEST_KEY text.
  const TkxKeyState shift{true, false, false, false};
  auto key = [&](std::uint64_t epoch, std::uint64_t window, std::uint32_t token, bool click, std::int32_t ch) {
    // Captures by value, because the call runs later, when the parameters of the outer lambda no
    // longer exist.
    return [=](TkxIpcClient& c) {
      TkxKeyRequest request = key_request(u"s1", click ? 32 : 78, epoch, window, token, click, ch);
      TkxKeyReply reply;
      c.send_key(request, reply);
    };
  };
  // Trailing fields of a key request are left out when unset, and gaps before a set one are filled
  // with 0. A character alone therefore ends in 0, 0, 0, 12289 (0x3001) for epoch, window, token
  // and character. Character 0 is sent, since -1 is the value for none.
  const Case cases[] = {
      {"test_key", [&](TkxIpcClient& c) { c.test_key(u"s1", 65, shift, b); }, u"TEST_KEY\ts1\t65\t1\t0\t0\t0"},
      {"plain key", key(0, 0, 0, false, -1), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0"},
      {"epoch only", key(5, 0, 0, false, -1), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t5"},
      {"window only", key(0, 77, 0, false, -1), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t0\t77"},
      {"character only", key(0, 0, 0, false, 0x3001), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t0\t0\t0\t12289"},
      {"character 0", key(0, 0, 0, false, 0), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t0\t0\t0\t0"},
      {"click", key(5, 77, 9, true, -1), u"SELECT_CANDIDATE\ts1\t32\t0\t0\t0\t0\t5\t77\t9"},
      {"click with character", key(0, 77, 9, true, 65), u"SELECT_CANDIDATE\ts1\t32\t0\t0\t0\t0\t0\t77\t9\t65"},
      {"epoch above 32 bits", key(4294967296ull, 0, 0, false, -1), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t4294967296"},
      {"caret",
       [](TkxIpcClient& c) {
         // The anchor source is sent as its number, 5 for casImm, and the negative coordinate
         // keeps its sign.
         c.set_caret(u"s1", {10, -20}, true, 18, casImm, 3, false, true);
       },
       u"SET_CARET\ts1\t10\t-20\t1\t18\t5\t3\t0\t1"},
      {"caret with input start",
       [](TkxIpcClient& c) {
         c.set_caret(u"s1", {1, 2}, false, 0, casTsf, 0, true, false, 4, true);
       },
       u"SET_CARET\ts1\t1\t2\t0\t0\t0\t0\t1\t0\t4\t1"},
      {"caret with an invalid input start",
       [](TkxIpcClient& c) {
         // Passes offset 4 with the flag off: neither may show up, so the expected text ends after
         // the two target flags.
         c.set_caret(u"s1", {1, 2}, false, 0, casTsf, 0, false, false, 4, false);
       },
       u"SET_CARET\ts1\t1\t2\t0\t0\t0\t0\t0\t0"},
      {"surrounding, left only", [](TkxIpcClient& c) { c.set_surrounding(u"s1", u"ab"); },
       u"SET_SURROUNDING\ts1\tYWI="},
      {"surrounding, snapshot without key", [](TkxIpcClient& c) { c.set_surrounding(u"s1", u"ab", u"", u"doc"); },
       u"SET_SURROUNDING\ts1\tYWI="},
      {"surrounding, key", [](TkxIpcClient& c) { c.set_surrounding(u"s1", u"ab", u"k"); },
       u"SET_SURROUNDING\ts1\taw==\tYWI="},
      {"surrounding, key and snapshot", [](TkxIpcClient& c) { c.set_surrounding(u"s1", u"ab", u"k", u"doc"); },
       u"SET_SURROUNDING\ts1\taw==\tYWI=\tZG9j"},
      {"surrounding, empty left", [](TkxIpcClient& c) { c.set_surrounding(u"s1", u""); }, u"SET_SURROUNDING\ts1\t"},
      {"state", [](TkxIpcClient& c) { c.set_state(u"s1", im_english, false, true); }, u"SET_STATE\ts1\t1\t0\t1"},
      {"state with source", [](TkxIpcClient& c) { c.set_state(u"s1", im_chinese, true, false, u"tray"); },
       u"SET_STATE\ts1\t0\t1\t0\tdHJheQ=="},
      {"variant", [](TkxIpcClient& c) { c.set_dictionary_variant(u"s1", dv_traditional); }, u"SET_VARIANT\ts1\t1"},
      {"active", [](TkxIpcClient& c) { c.set_active(u"s1", false); }, u"SET_ACTIVE\ts1\t0"},
      {"mode hint",
       [](TkxIpcClient& c) {
         c.show_mode_hint(u"s1", {3, 4}, 20, mhr_activate);
       },
       u"MODE_HINT\ts1\t3\t4\t20\tactivate"},
      {"reset", [](TkxIpcClient& c) { c.reset_session(u"s1", false); }, u"RESET\ts1"},
      {"reset keeping the document", [](TkxIpcClient& c) { c.reset_session(u"s1", true, 12); },
       u"RESET_KEEP_DOCUMENT\ts1\t12"},
      {"export",
       [](TkxIpcClient& c) {
         std::int32_t n;
         c.export_user_words(u"s1", u"/tmp/x", n);
       },
       u"EXPORT_USER_WORDS\ts1\tL3RtcC94"},
      {"reload with empty session", [](TkxIpcClient& c) { c.reload_config(u""); }, u"RELOAD_CONFIG\t"},
      {"get state", [&](TkxIpcClient& c) { c.get_state(u"", mode, f1, f2); }, u"GET_STATE\t"},
  };
  for (const Case& c : cases) {
    // A new client for each case, so sent holds the requests of that case alone. No reply is
    // scripted: the call fails, but its request is already recorded.
    RecordingClient client;
    c.call(client);
    ASSERT_EQ(client.sent.size(), 1u) << c.name;
    EXPECT_EQ(client.sent[0], c.request) << c.name;
  }
}

TEST(IpcClientRequests, BadArgumentsAndEmptySessionsSendNothing) {
  std::int32_t n1 = 0, n2 = 0;
  TkxShortcutConfig shortcuts;
  struct Case {
    const char* name;
    std::function<bool(TkxIpcClient&)> call;
  };
  // Every case must fail before send_request is reached. The key cases break the rules one at a
  // time: a click needs both token and window, a token needs a click, and a character lies between
  // -1 and 65535.
  const Case cases[] = {
      {"click without token", [&](TkxIpcClient& c) { return send(c, key_request(u"s", 32, 0, 7, 0, true, -1)); }},
      {"click without window", [&](TkxIpcClient& c) { return send(c, key_request(u"s", 32, 0, 0, 4, true, -1)); }},
      {"token without click", [&](TkxIpcClient& c) { return send(c, key_request(u"s", 32, 0, 7, 4, false, -1)); }},
      {"character below -1", [&](TkxIpcClient& c) { return send(c, key_request(u"s", 65, 0, 0, 0, false, -2)); }},
      {"character above 65535", [&](TkxIpcClient& c) { return send(c, key_request(u"s", 65, 0, 0, 0, false, 65536)); }},
      {"shortcuts", [&](TkxIpcClient& c) { return c.get_shortcut_config(u"", shortcuts); }},
      {"state", [](TkxIpcClient& c) { return c.set_state(u"", im_chinese, false, false); }},
      {"variant", [](TkxIpcClient& c) { return c.set_dictionary_variant(u"", dv_simplified); }},
      {"active", [](TkxIpcClient& c) { return c.set_active(u"", true); }},
      {"release", [](TkxIpcClient& c) { return c.release_session(u""); }},
      {"surrounding", [](TkxIpcClient& c) { return c.set_surrounding(u"", u"x"); }},
      {"clear", [](TkxIpcClient& c) { return c.clear_user_dictionary(u""); }},
      {"import", [&](TkxIpcClient& c) { return c.import_user_words(u"", u"/p", n1, n2); }},
      {"import without path", [&](TkxIpcClient& c) { return c.import_user_words(u"s", u"", n1, n2); }},
      {"export without path", [&](TkxIpcClient& c) { return c.export_user_words(u"s", u"", n1); }},
      {"forget nothing", [&](TkxIpcClient& c) { return c.forget_user_words(u"s", {}, n1); }},
      {"forget without session",
       [&](TkxIpcClient& c) {
         // The list is filled here, so the missing session alone can cause the refusal; the case
         // above it is the other way round.
         return c.forget_user_words(u"", {{u"a", u"啊", 1}}, n1);
       }},
      {"list penalties without session",
       [&](TkxIpcClient& c) {
         std::vector<TkxCandidatePenaltyEntry> listed;
         return c.list_candidate_penalties(u"", listed);
       }},
      {"remove no penalty", [&](TkxIpcClient& c) { return c.remove_candidate_penalties(u"s", {}, n1); }},
  };
  for (const Case& c : cases) {
    RecordingClient client;
    EXPECT_FALSE(c.call(client)) << c.name;
    // A new client starts with error 0, so this code can come from nowhere but the refused call.
    EXPECT_EQ(client.last_error(), kx_error_invalid_parameter) << c.name;
    EXPECT_TRUE(client.sent.empty()) << c.name;
  }
  // The mode-hint calls refuse an empty session without touching the error.
  RecordingClient client;
  // A code the client would not set by itself, to show that it survives both calls.
  client.set_last_error(1234);
  EXPECT_FALSE(client.show_mode_hint(u"", {0, 0}, 0, mhr_focus));
  EXPECT_FALSE(client.hide_mode_hint(u""));
  EXPECT_EQ(client.last_error(), 1234u);
  EXPECT_TRUE(client.sent.empty());
}

TEST(IpcClientRequests, ForgettingSendsBatchesOf150AndStopsAtTheFirstFailure) {
  std::vector<TkxUserWordImportEntry> entries;
  // 301 is two full batches and one entry, so both the batch limit and the short last batch are
  // tested.
  for (int i = 0; i < 301; ++i) {
    const std::u16string n = int_to_text(i);
    entries.push_back({u"py" + n, u"字" + n, 5});
  }
  RecordingClient client;
  // The second count is below the batch size on purpose: the total must come from the replies (150
  // + 149 + 1 = 300), not from the 301 entries.
  client.next_replies = {u"OK\t150", u"OK\t149", u"OK\t1"};
  std::int32_t removed = 0;
  EXPECT_TRUE(client.forget_user_words(u"s", entries, removed));
  EXPECT_EQ(removed, 300);
  ASSERT_EQ(client.sent.size(), 3u);
  const std::vector<std::u16string> first = split_text(client.sent[0], u'\t');
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], u"FORGET_USER_WORDS");
  const std::vector<std::u16string> lines = split_text(decode_ipc_text(first[2]), u'\n');
  ASSERT_EQ(lines.size(), 150u);
  // The entry's third value, 5, must not be sent.
  EXPECT_EQ(lines[0], u"py0\t字0");  // no count
  EXPECT_EQ(lines[149], u"py149\t字149");
  // The last batch holds entry 300 alone, without a line break after it.
  EXPECT_EQ(decode_ipc_text(split_text(client.sent[2], u'\t')[2]), u"py300\t字300");

  RecordingClient failing;
  // The third reply must stay unused: after the refusal the loop ends with two requests sent and
  // the 150 of the first batch in removed.
  failing.next_replies = {u"OK\t150", u"ERROR\tfailed", u"OK\t1"};
  EXPECT_FALSE(failing.forget_user_words(u"s", entries, removed));
  EXPECT_EQ(removed, 150);
  EXPECT_EQ(failing.sent.size(), 2u);
}

TEST(IpcClientRequests, PenaltiesAreListedAndRemovedByPinyinTextAndKind) {
  RecordingClient client;
  // The reply announces 3, but one line has no TABs and is skipped, so two entries remain and the
  // count is not held against them. The second text holds the control character 3, which must come
  // through unchanged.
  client.next_replies = {u"OK\t3\t" + encode_ipc_text(u"nihao\t拟好\t24\t0\nbad line\nwo\t我\x0003在\t192\t1")};
  std::vector<TkxCandidatePenaltyEntry> listed;
  ASSERT_TRUE(client.list_candidate_penalties(u"s", listed));
  EXPECT_EQ(client.sent, (std::vector<std::u16string>{u"LIST_PENALTIES\ts"}));
  EXPECT_EQ(listed,
            (std::vector<TkxCandidatePenaltyEntry>{{u"nihao", u"拟好", 24, false}, {u"wo", u"我\x0003在", 192, true}}));
  RecordingClient none;
  // An empty list is a success. listed still holds the two entries from before, so this also shows
  // that it is cleared.
  none.next_replies = {u"OK\t0\t"};
  ASSERT_TRUE(none.list_candidate_penalties(u"s", listed));
  EXPECT_TRUE(listed.empty());

  RecordingClient remover;
  remover.next_replies = {u"OK\t2"};
  std::int32_t removed = 0;
  // The assignment inside the call refills listed, which the previous check left empty; the
  // failing case below uses it again.
  ASSERT_TRUE(remover.remove_candidate_penalties(
      u"s", listed = {{u"nihao", u"拟好", 24, false}, {u"wo", u"我\x0003在", 192, true}}, removed));
  EXPECT_EQ(removed, 2);
  ASSERT_EQ(remover.sent.size(), 1u);
  const std::vector<std::u16string> fields = split_text(remover.sent[0], u'\t');
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], u"REMOVE_PENALTIES");
  // The weights 24 and 192 are gone, and the kind has become the digit at the end of each line.
  EXPECT_EQ(decode_ipc_text(fields[2]), u"nihao\t拟好\t0\nwo\t我\x0003在\t1");

  RecordingClient failing;
  failing.next_replies = {u"ERROR\tfailed"};
  EXPECT_FALSE(failing.remove_candidate_penalties(u"s", listed, removed));
  // removed was 2 from the call before, so 0 proves that it is reset on failure.
  EXPECT_EQ(removed, 0);
}

// ---- what is accepted ----

TEST(IpcClientReplies, KeyReplyFieldsAndTheirDefaults) {
  RecordingClient client;
  const TkxKeyRequest request = key_request(u"s", 32, 0, 0, 0, false, -1);
  TkxKeyReply reply;
  // Order of the fields after the status: handled, commit text, display text, input mode, full
  // width, punctuation, lookup information. The texts are encoded and the others are plain.
  client.next_replies = {u"OK\t1\t" + encode_ipc_text(u"你好") + u"\t" + encode_ipc_text(u"ni'hao") + u"\t1\t1\t0\t" +
                         encode_ipc_text(u"t=3")};
  ASSERT_TRUE(client.send_key(request, reply));
  EXPECT_TRUE(reply.handled);
  EXPECT_EQ(reply.commit_text, u"你好");
  EXPECT_EQ(reply.display_text, u"ni'hao");
  EXPECT_EQ(reply.input_mode, im_english);
  EXPECT_TRUE(reply.full_width_mode);
  EXPECT_FALSE(reply.punctuation_full_width);
  EXPECT_EQ(reply.lookup_perf_info, u"t=3");

  // Missing trailing fields keep their defaults; the status word ignores case.
  client.next_replies = {u"ok\t1"};
  ASSERT_TRUE(client.send_key(request, reply));
  EXPECT_TRUE(reply.handled);
  EXPECT_TRUE(reply.commit_text.empty());
  // The call before left English and full width in reply, so these checks show that defaults are
  // restored and old values do not linger.
  EXPECT_EQ(reply.input_mode, im_chinese);
  EXPECT_FALSE(reply.full_width_mode);

  // An input mode other than 0 or 1 is Chinese.
  client.next_replies = {u"OK\t0\t\t\t7\t0\t0\t"};
  ASSERT_TRUE(client.send_key(request, reply));
  EXPECT_EQ(reply.input_mode, im_chinese);

  // Refusals and short replies: false, defaults, and error 0 since the host answered.
  for (const std::u16string text : {u"ERROR\tfailed", u"OK", u"", u"OKAY\t1"}) {
    // Dirties the reply first; otherwise the checks for defaults would pass even if send_key did
    // not touch it. "OK" alone fails for its missing handled field, and "OKAY" because the whole
    // status word has to match.
    reply.handled = true;
    reply.commit_text = u"x";
    client.next_replies = {text};
    EXPECT_FALSE(client.send_key(request, reply));
    EXPECT_FALSE(reply.handled);
    EXPECT_TRUE(reply.commit_text.empty());
    EXPECT_EQ(client.last_error(), 0u);
  }
}

TEST(IpcClientReplies, StateVariantActiveAndUserWordCounts) {
  RecordingClient client;
  TkxInputMode mode = im_chinese;
  bool full = false, punct = false;
  // Flags are also accepted as words, in either case, while the input mode is a number.
  client.next_replies = {u"OK\t1\ttrue\tYES"};
  ASSERT_TRUE(client.get_state(u"s", mode, full, punct));
  EXPECT_EQ(mode, im_english);
  EXPECT_TRUE(full);
  EXPECT_TRUE(punct);
  // One field short of the four needed. The values from the successful call above must fall back
  // to the defaults, not stay.
  client.next_replies = {u"OK\t1\t1"};
  EXPECT_FALSE(client.get_state(u"s", mode, full, punct));
  EXPECT_EQ(mode, im_chinese);
  EXPECT_FALSE(full);

  TkxDictionaryVariant variant = dv_traditional;
  // The second reply carries 2, which is no known variant and reads as simplified.
  client.next_replies = {u"OK\t1", u"OK\t2"};
  ASSERT_TRUE(client.get_dictionary_variant(u"s", variant));
  EXPECT_EQ(variant, dv_traditional);
  ASSERT_TRUE(client.get_dictionary_variant(u"s", variant));
  EXPECT_EQ(variant, dv_simplified);

  bool active = false;
  client.next_replies = {u"OK\t1"};
  // Reading the active flag is allowed without a session, unlike setting it.
  ASSERT_TRUE(client.get_active(u"", active));
  EXPECT_TRUE(active);

  std::int32_t entries = -1, imported = -1, exported = -1;
  // Used in order: a good import, one with an unreadable first count, one that lacks the third
  // field and must fail, then an export, which needs just two fields.
  client.next_replies = {u"OK\t12\t10", u"OK\tx\t3", u"OK\t12", u"OK\t7"};
  ASSERT_TRUE(client.import_user_words(u"s", u"/w.txt", entries, imported));
  EXPECT_EQ(entries, 12);
  EXPECT_EQ(imported, 10);
  ASSERT_TRUE(client.import_user_words(u"s", u"/w.txt", entries, imported));
  EXPECT_EQ(entries, 0);  // unreadable integers read as 0
  EXPECT_FALSE(client.import_user_words(u"s", u"/w.txt", entries, imported));
  ASSERT_TRUE(client.export_user_words(u"s", u"/w.txt", exported));
  EXPECT_EQ(exported, 7);
}

TEST(IpcClientReplies, ShortcutRepliesMustBeValidAndFreeOfConflicts) {
  RecordingClient client;
  TkxShortcutConfig config;
  // The prefix on the last shortcut turns it off but still counts as valid text.
  client.next_replies = {u"OK\tShift\tCtrl+.\tCtrl+Shift+T\tShift+Space\tdisabled:Ctrl+Shift+F10"};
  ASSERT_TRUE(client.get_shortcut_config(u"s", config));
  EXPECT_EQ(config.signature, kx_shortcut_config_signature);
  EXPECT_EQ(config.input_mode_toggle.key_code, 16);
  EXPECT_TRUE(config.open_settings.disabled);

  // One reply for each way to be refused: a conflict between valid shortcuts, a missing field and
  // a text that is no shortcut.
  const std::u16string bad[] = {
      u"OK\tShift\tShift\tCtrl+Shift+T\tShift+Space\tCtrl+Shift+F10",  // the same enabled shortcut twice
      u"OK\tShift\tCtrl+.\tCtrl+Shift+T\tShift+Space",                 // a field short
      u"OK\tA\tCtrl+.\tCtrl+Shift+T\tShift+Space\tCtrl+Shift+F10",     // a plain letter is no shortcut
  };
  for (const std::u16string& reply : bad) {
    client.next_replies = {reply};
    EXPECT_FALSE(client.get_shortcut_config(u"s", config)) << u8(reply);
    // config held the values of the good reply, or the defaults after the first round, so a partly
    // copied config would show up here.
    EXPECT_EQ(config, default_shortcut_config()) << u8(reply);
  }
}

TEST(IpcClientReplies, ModeHintsNeedAReplyBeginningWithUpperCaseOk) {
  RecordingClient client;
  // The third reply passes although it is no plain status word, because the hint calls look at the
  // beginning of the text alone.
  client.next_replies = {u"OK", u"ok", u"OKish"};
  EXPECT_TRUE(client.show_mode_hint(u"s", {0, 0}, 0, mhr_toggle));
  EXPECT_FALSE(client.hide_mode_hint(u"s"));
  EXPECT_TRUE(client.hide_mode_hint(u"s"));
}

// ---- over the pipe ----

TEST_F(IpcClientTest, PingAcceptsOkInAnyCaseWithBlanks) {
  // The reply carries a line break and small letters, both of which ping_host must tolerate.
  FakeHost host(m_pipe, answer("ok\r\n"));
  TkxIpcClient client(false, 20000, m_pipe);
  EXPECT_TRUE(client.is_host_running());
  EXPECT_EQ(client.last_error(), 0u);
  host.set_handler(answer("NO"));
  EXPECT_FALSE(client.ping_host());
  EXPECT_EQ(client.last_error(), kx_error_invalid_data);
  EXPECT_EQ(host.requests().back(), "PING");
}

TEST_F(IpcClientTest, ReplyOfTheFullBufferPassesAndALongerOneFailsAtOnce) {
  // Three bytes for "OK" and the TAB plus 65533 make exactly 65536, the buffer size. The second
  // reply below has 65537.
  FakeHost host(m_pipe, answer("OK\t" + std::string(65536 - 3, 'x')));
  TkxIpcClient client(false, 20000, m_pipe);
  std::u16string reply;
  ASSERT_TRUE(client.send_request(u"GET_ACTIVE\ts", reply));
  EXPECT_EQ(reply.size(), 65536u);
  EXPECT_EQ(host.connections(), 1);

  host.set_handler(answer("OK\t" + std::string(65536 - 2, 'x')));
  EXPECT_FALSE(client.send_request(u"GET_ACTIVE\ts", reply));
  EXPECT_EQ(client.last_error(), kx_error_more_data);
  // reply still held the long text of the first call; a failed request must empty it.
  EXPECT_TRUE(reply.empty());
  EXPECT_EQ(host.connections(), 2);  // not retried
}

TEST_F(IpcClientTest, EmptyRequestFailsWithoutOpeningThePipe) {
  FakeHost host(m_pipe, answer("OK"));
  // The pipe would answer, so the count of 0 connections shows that the refusal happens before it
  // is opened.
  TkxIpcClient client(false, 1000, m_pipe);
  std::u16string reply;
  EXPECT_FALSE(client.send_request(u"", reply));
  EXPECT_EQ(client.last_error(), kx_error_invalid_parameter);
  EXPECT_EQ(host.connections(), 0);
}

TEST_F(IpcClientTest, AbsentHostWithoutAutoStartFailsWithNotFound) {
  TkxIpcClient client(false, 1000, m_pipe);
  // Starts as true so that the fallback to false can be seen.
  bool active = true;
  EXPECT_FALSE(client.get_active(u"s", active));
  EXPECT_FALSE(active);
  EXPECT_EQ(client.last_error(), kx_error_file_not_found);
  EXPECT_FALSE(client.is_host_running());
}

TEST_F(IpcClientTest, BrokenConnectionsAreRetriedThreeTimes) {
  // The host takes the request and closes without a reply, which the client sees as a broken pipe,
  // a transient error.
  FakeHost host(m_pipe, [](const std::string&) { return FakeResponse{FakeResponse::close, {}}; });
  TkxIpcClient client(false, 2000, m_pipe);
  std::u16string reply;
  EXPECT_FALSE(client.send_request(u"GET_STATE\ts", reply));
  EXPECT_EQ(client.last_error(), kx_error_broken_pipe);
  EXPECT_EQ(host.connections(), 3);

  // A host that recovers between attempts is reached by the retry.
  std::atomic<int> calls{0};
  // Closes on the first call and answers from the second on, so the retry inside one get_state
  // must be enough. The counter is atomic because the handler may run on another thread.
  host.set_handler([&](const std::string&) {
    return ++calls == 1 ? FakeResponse{FakeResponse::close, {}} : FakeResponse{FakeResponse::reply, "OK\t0\t0\t1"};
  });
  TkxInputMode mode = im_english;
  bool full = true, punct = false;
  EXPECT_TRUE(client.get_state(u"s", mode, full, punct));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_TRUE(punct);
}

TEST_F(IpcClientTest, TimedOutHostIsLeftAloneFor2000Ms) {
  // The clock moves just when told to, so the quiet period set at 50000 ends at exactly 52000. The
  // 150 ms time-out of the client below still passes in real time.
  TkxManualClock clock(50000);
  set_current_clock(&clock);
  FakeHost host(m_pipe, [](const std::string&) { return FakeResponse{FakeResponse::hang, {}}; });
  TkxIpcClient client(false, 150, m_pipe);
  std::u16string reply;
  EXPECT_FALSE(client.send_request(u"PING", reply));
  EXPECT_EQ(client.last_error(), kx_error_timeout);
  EXPECT_EQ(host.connections(), 1);  // no retry after a time-out

  // From here the host would answer, so a failure in the next calls can come from nothing but the
  // quiet period.
  host.set_handler(answer("OK"));
  // Tick 51999, the last one at which calls are refused. One more millisecond below reaches the
  // end, and the pipe is used again.
  clock.advance(1999);
  EXPECT_FALSE(client.send_request(u"PING", reply));
  EXPECT_EQ(client.last_error(), kx_error_timeout);
  EXPECT_FALSE(client.ping_host());
  EXPECT_EQ(host.connections(), 1);  // the pipe was not touched

  clock.advance(1);
  EXPECT_TRUE(client.send_request(u"PING", reply));
  EXPECT_EQ(reply, u"OK");
  EXPECT_EQ(client.last_error(), 0u);
  clock.advance(10);  // cleared by the success: nothing left to wait out
  EXPECT_TRUE(client.is_host_running());
}

TEST_F(IpcClientTest, AutoStartLaunchesTheHostAndSendsOnceItAnswers) {
  // The script leaves a file beside itself and exits. It serves no pipe; the thread below does
  // that in its place.
  const std::u16string folder = install_runtime("touch \"$(dirname \"$0\")/started\"");
  TkxIpcClient client(true, 20000, m_pipe);
  // The stand-in host begins to serve once the started program left its mark.
  std::unique_ptr<FakeHost> host;
  // Needed because get_active blocks this thread while it starts the program and waits for the
  // pipe, so the host must come up elsewhere.
  std::thread watcher([&] {
    // Polls for the mark for up to 2000 times 10 ms, 20 seconds at most, so a failed start cannot
    // hang the test.
    for (int i = 0; i < 2000 && !file_exists(u8(folder) + "/started"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The client pings until the host answers and then sends the real request, so the handler has
    // to serve both kinds.
    host = std::make_unique<FakeHost>(m_pipe, [](const std::string& request) {
      return FakeResponse{FakeResponse::reply, request == "PING" ? "OK" : "OK\t1"};
    });
  });
  bool active = false;
  const bool ok = client.get_active(u"s", active);
  // host is written by the thread, so it must not be read before the join. Joining ahead of the
  // checks also keeps a failed one from leaving a running thread behind.
  watcher.join();
  EXPECT_TRUE(ok) << client.last_error() << " " << u8(client.last_start_detail());
  EXPECT_TRUE(active);
  EXPECT_EQ(client.last_start_error(), 0u);
  EXPECT_TRUE(starts_with(client.last_start_detail(), u"started host_path=" + folder + u"/virelune_ime_host pid="))
      << u8(client.last_start_detail());
  ASSERT_TRUE(host);
  // The last request is the original one, sent again after the pings of the waiting client.
  EXPECT_EQ(host->requests().back(), "GET_ACTIVE\ts");
}

TEST_F(IpcClientTest, StartsAreRateLimitedTo1500Ms) {
  TkxManualClock clock(70000);
  set_current_clock(&clock);
  // The program exits at once without a pipe or a mutex, so neither can make the later starts
  // succeed early.
  install_runtime("exit 0");
  // Auto-start is off, yet start_host works: the flag matters just to send_request.
  TkxIpcClient client(false, 500, m_pipe);
  ASSERT_TRUE(client.start_host()) << client.last_error();
  clock.advance(1499);
  EXPECT_FALSE(client.start_host());
  // The first start succeeded and left start error 0, so the refusal reports kx_error_retry. At
  // 71499 the start is 1499 ms old and refused; at 71500 it is allowed.
  EXPECT_EQ(client.last_error(), kx_error_retry);
  clock.advance(1);
  EXPECT_TRUE(client.start_host());
}

TEST_F(IpcClientTest, StartWithoutAHostProgramReportsWhereItLooked) {
  TkxManualClock clock(90000);
  set_current_clock(&clock);
  // No runtime is installed and no test registry is set, so the lookup for a host program must
  // fail.
  TkxIpcClient client(true, 500, m_pipe);
  EXPECT_FALSE(client.start_host());
  EXPECT_EQ(client.last_error(), kx_error_file_not_found);
  EXPECT_EQ(client.last_start_error(), kx_error_file_not_found);
  const std::u16string& detail = client.last_start_detail();
  EXPECT_TRUE(starts_with(detail, u"resolve_host module_dir=" + runtime_module_directory() + u" registry=HKCR"))
      << u8(detail);
  EXPECT_TRUE(ends_with(detail, u"unregistered_adjacent_runtime")) << u8(detail);
  // A request within the rate limit fails at once with the previous start error.
  std::u16string reply;
  // The clock has not moved, so the start this request asks for falls under the rate limit and
  // repeats the stored error instead of kx_error_retry.
  EXPECT_FALSE(client.send_request(u"GET_ACTIVE\ts", reply));
  EXPECT_EQ(client.last_error(), kx_error_file_not_found);
}

TEST_F(IpcClientTest, StartingHostOrRunningHostNeedsNoStart) {
  TkxIpcClient client(false, 1000, m_pipe);
  {
    // Held for this block, it plays a host that is starting but has no pipe yet. The check after
    // the block shows that it is gone once released.
    TkxNamedMutex starting(u8(engine_host_mutex_name()));
    ASSERT_TRUE(starting.try_acquire());
    EXPECT_TRUE(TkxIpcClient::host_startup_mutex_exists());
    EXPECT_TRUE(client.start_host());
    EXPECT_EQ(client.last_start_detail(), u"host startup mutex exists; waiting for pipe");
  }
  EXPECT_FALSE(TkxIpcClient::host_startup_mutex_exists());
  FakeHost host(m_pipe, answer("OK"));
  // The earlier call set the start tick, but a host that answers is found before the rate limit is
  // looked at.
  EXPECT_TRUE(client.start_host());
  EXPECT_EQ(client.last_start_detail(), u"host already responding");
  EXPECT_EQ(client.last_error(), 0u);
}

TEST(IpcClientErrors, TransientPipeErrors) {
  for (std::uint32_t e : {109u, 121u, 231u, 232u, 233u}) EXPECT_TRUE(is_transient_pipe_error(e)) << e;
  // Holds the codes that need other treatment, among them 2 for an absent pipe, 1460 for a
  // time-out and 234 for a reply that is too long.
  for (std::uint32_t e : {0u, 2u, 5u, 87u, 234u, 1460u}) EXPECT_FALSE(is_transient_pipe_error(e)) << e;
}

}  // namespace
}  // namespace kx
