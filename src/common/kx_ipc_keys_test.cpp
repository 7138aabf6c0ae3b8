/*
 * Checks the key codec against literal wire lines as well as by round trip, so an error shared by
 * writer and reader still shows. Request tests cover field placement, what a client may send and
 * how unusual input is read. Reply tests cover the full and short forms, refused texts and
 * shortening to a byte limit. Most are tables of cases, with the case name or input printed on
 * failure.
 */
#include "common/kx_ipc_keys.h"

#include <gtest/gtest.h>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "common/testing/kx_key_requests.h"

namespace kx {
namespace {

// Clicks get key code 32 because parse_key_request forces that value; another code would fail the
// round-trip comparison. Other commands use 78.
TkxKeyRequest key_request(TkxKeyCommand command, std::uint64_t epoch, std::uint64_t window, std::uint32_t token,
                          std::int32_t ch) {
  return testing::key_request(u"s1", command, command == kc_select_candidate ? 32 : 78, epoch, window, token, ch);
}

// Each row is formatted to its literal text, and that same literal is then parsed, so the two
// directions are tested independently of each other.
TEST(IpcKeyRequests, FormatPutsOptionalFieldsInTheirPlacesAndParseReadsThemBack) {
  struct Case {
    const char* name;
    TkxKeyRequest request;
    std::u16string text;
  };
  TkxKeyRequest test_key = key_request(kc_test_key, 0, 0, 0, -1);
  test_key.key_code = 65;
  test_key.key_state.shift_down = true;
  TkxKeyRequest caps = key_request(kc_process_key, 0, 0, 0, -1);
  // Only shift is off here, so the four flags read 0, 1, 1, 1 on the wire.
  caps.key_state = TkxKeyState{false, true, true, true};
  const Case cases[] = {
      {"test key", test_key, u"TEST_KEY\ts1\t65\t1\t0\t0\t0"},
      {"plain key", key_request(kc_process_key, 0, 0, 0, -1), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0"},
      {"modifiers", caps, u"PROCESS_KEY\ts1\t78\t0\t1\t1\t1"},
      {"epoch only", key_request(kc_process_key, 5, 0, 0, -1), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t5"},
      {"window only", key_request(kc_process_key, 0, 77, 0, -1), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t0\t77"},
      {"character only", key_request(kc_process_key, 0, 0, 0, 0x3001),
       u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t0\t0\t0\t12289"},
      {"character 0", key_request(kc_process_key, 0, 0, 0, 0), u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t0\t0\t0\t0"},
      {"click", key_request(kc_select_candidate, 5, 77, 9, -1), u"SELECT_CANDIDATE\ts1\t32\t0\t0\t0\t0\t5\t77\t9"},
      {"click with character", key_request(kc_select_candidate, 0, 77, 9, 65),
       u"SELECT_CANDIDATE\ts1\t32\t0\t0\t0\t0\t0\t77\t9\t65"},
      {"epoch above 32 bits", key_request(kc_process_key, 4294967296ull, 0, 0, -1),
       u"PROCESS_KEY\ts1\t78\t0\t0\t0\t0\t4294967296"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(key_request_is_sendable(c.request)) << c.name;
    EXPECT_EQ(format_key_request(c.request), c.text) << c.name;
    TkxKeyRequest parsed;
    // ASSERT rather than EXPECT, since the member comparisons below mean nothing after a failed
    // parse.
    ASSERT_EQ(parse_key_request(split_text(c.text, u'\t'), parsed), krp_ok) << c.name;
    EXPECT_EQ(parsed.command, c.request.command) << c.name;
    EXPECT_EQ(parsed.session_id, c.request.session_id) << c.name;
    EXPECT_EQ(parsed.key_code, c.request.key_code) << c.name;
    EXPECT_EQ(parsed.key_state.shift_down, c.request.key_state.shift_down) << c.name;
    EXPECT_EQ(parsed.key_state.ctrl_down, c.request.key_state.ctrl_down) << c.name;
    EXPECT_EQ(parsed.key_state.alt_down, c.request.key_state.alt_down) << c.name;
    EXPECT_EQ(parsed.key_state.caps_lock, c.request.key_state.caps_lock) << c.name;
    // A TEST_KEY line ends at caps lock, so the optional members have nothing on the wire to
    // compare with.
    if (c.request.command == kc_test_key) continue;
    EXPECT_EQ(parsed.input_epoch, c.request.input_epoch) << c.name;
    EXPECT_EQ(parsed.selection_window, c.request.selection_window) << c.name;
    EXPECT_EQ(parsed.selection_token, c.request.selection_token) << c.name;
    EXPECT_EQ(parsed.punctuation_preceding_char, c.request.punctuation_preceding_char) << c.name;
  }
}

// Each row breaks a single rule and satisfies the others, so a check that went missing would let
// its own row through. The two character rows sit just outside the range -1 to 65535.
TEST(IpcKeyRequests, RequestsAClientMustNotSend) {
  const TkxKeyRequest cases[] = {
      key_request(kc_select_candidate, 0, 7, 0, -1),  // click without token
      key_request(kc_select_candidate, 0, 0, 4, -1),  // click without window
      key_request(kc_process_key, 0, 7, 4, -1),       // token without click
      key_request(kc_process_key, 0, 0, 0, -2),       // character below -1
      key_request(kc_process_key, 0, 0, 0, 65536),    // character above 65535
  };
  // The formatted request appears only in the failure message.
  for (const TkxKeyRequest& r : cases) EXPECT_FALSE(key_request_is_sendable(r)) << u8(format_key_request(r));
}

// Pins how lenient the reader is: bad field values fall back to defaults, while too few fields, an
// unknown command or a click without a token are refused. Key code 65614 is 65536 + 78, so its low
// 16 bits give 78.
TEST(IpcKeyRequests, ServerReadingOfOddRequests) {
  struct Case {
    const char* name;
    std::u16string text;
    TkxKeyRequestParse result;
    std::uint16_t key;
    bool shift;
    std::uint32_t token;
    std::int32_t ch;
  };
  const Case cases[] = {
      {"six fields", u"PROCESS_KEY\ts\t78\t0\t0\t0", krp_bad_args, 0, false, 0, -1},
      {"not a key command", u"PING\ts\t78\t0\t0\t0\t0", krp_bad_request, 0, false, 0, -1},
      {"command in lower case", u"process_key\ts\t78\t1\t0\t0\t0", krp_ok, 78, true, 0, -1},
      {"key code keeps its low 16 bits", u"PROCESS_KEY\ts\t65614\t0\t0\t0\t0", krp_ok, 78, false, 0, -1},
      {"unreadable key code is 0", u"PROCESS_KEY\ts\tx\t0\t0\t0\t0", krp_ok, 0, false, 0, -1},
      {"booleans as words", u"PROCESS_KEY\ts\t78\tYes\t0\t0\t0", krp_ok, 78, true, 0, -1},
      {"token of a key is ignored", u"PROCESS_KEY\ts\t78\t0\t0\t0\t0\t1\t2\t3", krp_ok, 78, false, 0, -1},
      {"unreadable character is -1", u"PROCESS_KEY\ts\t78\t0\t0\t0\t0\t0\t0\t0\tz", krp_ok, 78, false, 0, -1},
      {"click without token", u"SELECT_CANDIDATE\ts\t32\t0\t0\t0\t0\t5\t77", krp_bad_click, 0, false, 0, -1},
      {"click with token 0", u"SELECT_CANDIDATE\ts\t32\t0\t0\t0\t0\t5\t77\t0", krp_bad_click, 0, false, 0, -1},
      {"click stands for a plain Space", u"SELECT_CANDIDATE\ts\t65\t1\t1\t0\t0\t5\t77\t9", krp_ok, 32, false, 9, -1},
  };
  for (const Case& c : cases) {
    TkxKeyRequest parsed;
    ASSERT_EQ(parse_key_request(split_text(c.text, u'\t'), parsed), c.result) << c.name;
    // Rows that are refused have placeholder values in the remaining columns, which are not
    // compared.
    if (c.result != krp_ok) continue;
    EXPECT_EQ(parsed.key_code, c.key) << c.name;
    EXPECT_EQ(parsed.key_state.shift_down, c.shift) << c.name;
    // The last row is the one that sends ctrl as 1, and it is a click, so its modifiers must have
    // been cleared.
    EXPECT_FALSE(parsed.key_state.ctrl_down) << c.name;
    EXPECT_EQ(parsed.selection_token, c.token) << c.name;
    EXPECT_EQ(parsed.punctuation_preceding_char, c.ch) << c.name;
  }
}

TEST(IpcKeyReplies, FormatAndParseAgree) {
  TkxKeyReply reply;
  reply.handled = true;
  reply.commit_text = u"你好";
  // The tab is deliberate: unencoded, it would split the display text into two fields and shift
  // everything after it.
  reply.display_text = u"ni'hao\tx";
  reply.input_mode = im_english;
  // The punctuation flag stays false while this one is true, so swapping the two fields would be
  // noticed.
  reply.full_width_mode = true;
  reply.lookup_perf_info = u"t=3";
  const std::u16string text = format_key_reply(kc_process_key, reply);
  EXPECT_EQ(text, u"OK\t1\t" + encode_ipc_text(u"你好") + u"\t" + encode_ipc_text(u"ni'hao\tx") + u"\t1\t1\t0\t" +
                      encode_ipc_text(u"t=3"));
  TkxKeyReply read;
  ASSERT_TRUE(parse_key_reply(text, read));
  EXPECT_TRUE(read.handled);
  EXPECT_EQ(read.commit_text, reply.commit_text);
  EXPECT_EQ(read.display_text, reply.display_text);
  EXPECT_EQ(read.input_mode, im_english);
  EXPECT_TRUE(read.full_width_mode);
  EXPECT_FALSE(read.punctuation_full_width);
  EXPECT_EQ(read.lookup_perf_info, u"t=3");

  // The same filled reply shrinks to status and handled flag for TEST_KEY.
  EXPECT_EQ(format_key_reply(kc_test_key, reply), u"OK\t1");
  // Empty texts still take their places, and the final tab introduces the empty note; no timing
  // field follows.
  EXPECT_EQ(format_key_reply(kc_process_key, TkxKeyReply{}), u"OK\t0\t\t\t0\t0\t0\t");
}

TEST(IpcKeyReplies, TheHostsTimingTravelsAfterTheNoteAndAReplyWithoutOneEndsAtTheNote) {
  TkxKeyReply reply;
  reply.handled = true;
  reply.lookup_perf_info = u"t=3";
  // The timing travels as plain text, unlike the note before it, so the expected line holds it
  // unencoded.
  reply.host_timing = u"run=812 key=640 page=95";
  const std::u16string text = format_key_reply(kc_process_key, reply);
  EXPECT_EQ(text, u"OK\t1\t\t\t0\t0\t0\t" + encode_ipc_text(u"t=3") + u"\trun=812 key=640 page=95");
  TkxKeyReply read;
  ASSERT_TRUE(parse_key_reply(text, read));
  EXPECT_EQ(read.lookup_perf_info, u"t=3");
  EXPECT_EQ(read.host_timing, u"run=812 key=640 page=95");
  // An older host's reply has no timing.
  ASSERT_TRUE(parse_key_reply(u"OK\t1\t\t\t0\t0\t0\t" + encode_ipc_text(u"t=3"), read));
  EXPECT_EQ(read.host_timing, u"");
  // A reply cut to fit drops the timing with the note.
  reply.display_text = std::u16string(4000, u'a');
  ASSERT_TRUE(fit_key_reply(kc_process_key, reply, 1000));
  EXPECT_EQ(reply.host_timing, u"");
  EXPECT_EQ(reply.lookup_perf_info, u"");
}

// Covers both ends of tolerance: replies that may be short or carry an unknown mode, and texts
// that must be refused.
TEST(IpcKeyReplies, ShortOddAndRefusedReplies) {
  TkxKeyReply read;
  // Missing trailing fields keep their defaults; the status word ignores case.
  ASSERT_TRUE(parse_key_reply(u"ok\t1", read));
  EXPECT_TRUE(read.handled);
  EXPECT_TRUE(read.commit_text.empty());
  EXPECT_EQ(read.input_mode, im_chinese);
  // An input mode other than 0 or 1 is Chinese.
  ASSERT_TRUE(parse_key_reply(u"OK\t0\t\t\t7\t0\t0\t", read));
  EXPECT_EQ(read.input_mode, im_chinese);
  // "OK" alone lacks the handled flag, and "OKAY" shows that the whole status word is compared,
  // not its beginning.
  for (std::u16string_view refused : {u"ERROR\tfailed", u"OK", u"", u"OKAY\t1"}) {
    // Filled in beforehand so that the checks below prove the parser resets the record even when
    // it refuses the text.
    read.handled = true;
    read.commit_text = u"x";
    EXPECT_FALSE(parse_key_reply(refused, read)) << u8(std::u16string(refused));
    EXPECT_FALSE(read.handled);
    EXPECT_TRUE(read.commit_text.empty());
  }
}

TEST(IpcKeyReplies, FittingDropsTheNoteThenTheEndOfTheDisplayOnWholeCharacters) {
  TkxKeyReply reply;
  reply.commit_text = u"你好";
  reply.lookup_perf_info = u"t=3";
  // A display of pairs: a cut may never leave half of one.
  for (int i = 0; i < 200; ++i) reply.display_text += u"\U0002000B";
  const std::size_t full = key_reply_bytes(kc_process_key, reply);

  // A limit equal to the size is still a fit, so nothing may be dropped.
  TkxKeyReply same = reply;
  ASSERT_TRUE(fit_key_reply(kc_process_key, same, full));
  EXPECT_EQ(same.lookup_perf_info, u"t=3");  // fits already: untouched
  EXPECT_EQ(same.display_text, reply.display_text);

  // One byte under the full size is met by dropping the note alone; the smaller limits also force
  // cuts in the display text.
  for (std::size_t limit : {full - 1, full / 2, std::size_t{64}}) {
    TkxKeyReply fitted = reply;
    ASSERT_TRUE(fit_key_reply(kc_process_key, fitted, limit)) << limit;
    EXPECT_LE(key_reply_bytes(kc_process_key, fitted), limit) << limit;
    EXPECT_EQ(fitted.commit_text, u"你好");
    EXPECT_EQ(fitted.lookup_perf_info, u"");
    EXPECT_EQ(fitted.display_text.size() % 2, 0u) << limit;
    // What remains must be a prefix of the original, which shows that the cut came from the end.
    EXPECT_EQ(reply.display_text.compare(0, fitted.display_text.size(), fitted.display_text), 0) << limit;
  }
  TkxKeyReply hopeless = reply;
  // With the note and display gone, the separators, flags and encoded commit text still take 21
  // bytes, more than 16.
  EXPECT_FALSE(fit_key_reply(kc_process_key, hopeless, 16));
}

}  // namespace
}  // namespace kx
