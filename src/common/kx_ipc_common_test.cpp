/*
 * Pins down the exact names, encodings and fallback values that separate processes must agree on.
 * Names are compared with literal text plus the current session suffix, and the registered message
 * ids are compared with those a forked child reports through a pipe. The codec tests run tables of
 * input and expected output, covering line breaks, incomplete groups, invalid UTF-8 and numbers at
 * the edges of their ranges. Changing an expected string here means changing what the programs say
 * to each other.
 */
#include "common/kx_ipc_common.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "common/kx_text.h"
#include "platform/kx_process.h"

namespace kx {
namespace {

TEST(IpcNames, EverySessionNameCarriesTheSuffix) {
  EXPECT_EQ(session_name_suffix_for(0), u"_s0");
  // The largest 32-bit id must print as an unsigned number, not as -1.
  EXPECT_EQ(session_name_suffix_for(4294967295u), u"_s4294967295");
  const std::u16string s = session_name_suffix();
  EXPECT_EQ(s, session_name_suffix_for(current_session_id()));
  EXPECT_EQ(engine_pipe_name(), u"\\\\.\\pipe\\virelune_ime_engine_v2" + s);
  // The one pipe name that must stay free of the session suffix.
  EXPECT_EQ(engine_pipe_bare_name(), u"\\\\.\\pipe\\virelune_ime_engine_v2");
  EXPECT_EQ(engine_pipe_user_name(), u"\\\\.\\pipe\\virelune_ime_engine_v2" + s + u"_user");
  EXPECT_EQ(engine_pipe_admin_name(), u"\\\\.\\pipe\\virelune_ime_engine_v2" + s + u"_admin");
  EXPECT_EQ(engine_host_mutex_name(), u"Local\\virelune_ime_engine_host_v2" + s);
  EXPECT_EQ(engine_active_event_name(), u"Local\\virelune_ime_engine_active_v1" + s);
  EXPECT_EQ(engine_inactive_event_name(), u"Local\\virelune_ime_engine_inactive_v1" + s);
  EXPECT_EQ(tray_host_mutex_name(), u"Local\\virelune_ime_tray_host_v1" + s);
}

TEST(IpcNames, RegisteredMessagesAgreeAcrossProcesses) {
  const std::uint32_t click = candidate_click_message();
  const std::uint32_t menu = show_tray_menu_message();
  EXPECT_NE(click, menu);
  // Registered window messages lie between 0xC000 and 0xFFFF.
  EXPECT_GE(click, 0xC000u);
  EXPECT_LE(click, 0xFFFFu);
  EXPECT_EQ(candidate_click_message(), click);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child only reports its ids; the comparison is left to the parent, whose test result is
    // the one that counts.
    const std::uint32_t ids[2] = {candidate_click_message(), show_tray_menu_message()};
    (void)!::write(fds[1], ids, sizeof ids);
    // _exit skips exit handlers and the flushing of inherited stdio buffers, so the child neither
    // repeats the parent's pending output nor goes on to run further tests.
    _exit(0);
  }
  std::uint32_t ids[2] = {};
  // The read blocks until the child has written. Two ids are 8 bytes, which a pipe takes in one
  // piece, so a single read gets both.
  EXPECT_EQ(::read(fds[0], ids, sizeof ids), static_cast<ssize_t>(sizeof ids));
  ::waitpid(child, nullptr, 0);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(ids[0], click);
  EXPECT_EQ(ids[1], menu);
}

TEST(IpcCodec, EncodesBase64WithALineBreakAfterEvery76Characters) {
  std::u16string line;
  // "aaa" encodes to "YWFh", so 19 repeats stand for 57 bytes and give exactly 76 characters.
  for (int i = 0; i < 19; ++i) line += u"YWFh";
  struct Case {
    std::u16string text;
    std::u16string encoded;
  };
  const Case cases[] = {
      {u"", u""},
      {u"a", u"YQ=="},
      {u"ab", u"YWI="},
      {u"中", u"5Lit"},
      // 57 bytes fill one line exactly, and the break still follows.
      {std::u16string(57, u'a'), line + u"\r\n"},
      {std::u16string(58, u'a'), line + u"\r\nYQ=="},
      {std::u16string(114, u'a'), line + u"\r\n" + line + u"\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_ipc_text(c.text), c.encoded) << c.text.size();

  // 20 Chinese characters are 60 bytes: 76 characters, CR LF and 4 more.
  const std::u16string chinese = u"雾笺输入法雾笺输入法雾笺输入法雾笺输入法";
  const std::u16string encoded = encode_ipc_text(chinese);
  ASSERT_EQ(encoded.size(), 82u);
  EXPECT_EQ(encoded.substr(76, 2), u"\r\n");
  // Fields of a request are separated by TAB, so an encoded field must not contain one.
  EXPECT_EQ(encoded.find(u'\t'), std::u16string::npos);
  EXPECT_EQ(decode_ipc_text(encoded), chinese);
}

TEST(IpcCodec, RoundTripKeepsEveryText) {
  // The set includes a real TAB and line break, a character outside the basic plane, and text made
  // of Base64's own signs. The 200 repeated characters are 600 bytes, or 800 Base64 characters, so
  // that field runs over ten line breaks.
  const std::u16string texts[] = {
      u"x", u"tab\there\r\nand lines", u"\U00020000 surrogate", std::u16string(200, u'字'), u"=+/", u" "};
  for (const std::u16string& t : texts) {
    const std::u16string field = encode_ipc_text(t);
    EXPECT_EQ(field.find(u'\t'), std::u16string::npos);
    EXPECT_EQ(decode_ipc_text(field), t) << u8(t);
  }
}

TEST(IpcCodec, DecodingSkipsForeignCharactersAndKeepsWholeBytes) {
  struct Case {
    std::u16string field;
    std::u16string text;
  };
  // In "/w==" the two characters stand for 63 and 48, which gives the byte 0xFF. That byte never
  // occurs in UTF-8, so it is read as U+FFFD.
  const Case cases[] = {
      {u"", u""},
      {u"5L\r\nit", u"中"},
      {u" 5 L i t ", u"中"},
      {u"YQ", u"a"},           // no padding
      {u"Zm9vYg", u"foob"},    // final group of two characters
      {u"Zm9vYmE", u"fooba"},  // final group of three
      {u"Zm9vY", u"foo"},      // a lone character holds no whole byte
      {u"/w==", u"\uFFFD"},    // invalid UTF-8
      {u"====", u""},
      {u"Y=Q=", u"a"},  // padding in the middle is skipped like any stray byte
  };
  for (const Case& c : cases) EXPECT_EQ(decode_ipc_text(c.field), c.text) << u8(c.field);
}

TEST(IpcCodec, BooleansReadOnlyTheirTrueWords) {
  EXPECT_EQ(ipc_bool_text(true), u"1");
  EXPECT_EQ(ipc_bool_text(false), u"0");
  struct Case {
    std::u16string text;
    bool value;
  };
  // The refused rows show that the match is exact: blanks are not trimmed, "01" is not taken as
  // the number 1, and shortened or similar words do not count.
  const Case cases[] = {{u"1", true},      {u"true", true}, {u"TRUE", true}, {u"True", true}, {u"yes", true},
                        {u"yEs", true},    {u"0", false},   {u"no", false},  {u"", false},    {u" 1", false},
                        {u"true ", false}, {u"on", false},  {u"2", false},   {u"01", false},  {u"y", false}};
  for (const Case& c : cases) EXPECT_EQ(parse_ipc_bool(c.text), c.value) << u8(c.text);
}

TEST(IpcCodec, NumberFieldsFallBackToTheirDefaults) {
  EXPECT_EQ(parse_ipc_int(u"42", 7), 42);
  EXPECT_EQ(parse_ipc_int(u"-5", 7), -5);
  EXPECT_EQ(parse_ipc_int(u"x", 7), 7);
  EXPECT_EQ(parse_ipc_int(u"", 7), 7);
  // One above the largest signed 32-bit value, so the default comes back, not a wrapped negative
  // number.
  EXPECT_EQ(parse_ipc_int(u"2147483648", 7), 7);

  struct Epoch {
    std::u16string text;
    std::uint64_t value;
  };
  // The two long rows sit on either side of the signed 64-bit limit: 2^63 - 1 is kept and 2^63
  // gives 0. "$10" is hexadecimal, hence 16.
  const Epoch epochs[] = {{u"7", 7},
                          {u" 12 ", 12},  // trimmed
                          {u"-3", 0},
                          {u"abc", 0},
                          {u"", 0},
                          {u"9223372036854775807", 9223372036854775807ull},
                          {u"9223372036854775808", 0},
                          {u"$10", 16}};
  for (const Epoch& e : epochs) EXPECT_EQ(parse_ipc_epoch(e.text), e.value) << u8(e.text);

  struct Window {
    std::u16string text;
    std::uint64_t value;
  };
  // A window value may use all 64 bits, so 2^64 - 1 is kept and 2^64 gives 0. Unlike the epoch
  // field, " 5" with its leading blank is refused.
  const Window windows[] = {{u"0", 0},
                            {u"123456", 123456},
                            {u"18446744073709551615", 18446744073709551615ull},
                            {u"18446744073709551616", 0},
                            {u"-1", 0},
                            {u"w", 0},
                            {u" 5", 0}};
  for (const Window& w : windows) EXPECT_EQ(parse_ipc_window(w.text), w.value) << u8(w.text);

  struct Token {
    std::u16string text;
    std::uint32_t value;
  };
  // 0 is the answer for a bad token as well as for the text "0", so both kinds of row expect the
  // same value.
  const Token tokens[] = {
      {u"1", 1}, {u"4294967295", 4294967295u}, {u"4294967296", 0}, {u"-1", 0}, {u"0", 0}, {u"abc", 0}, {u"", 0}};
  for (const Token& t : tokens) EXPECT_EQ(parse_ipc_token(t.text), t.value) << u8(t.text);
}

TEST(IpcWire, ModeHintReasonsHaveOneNameEach) {
  EXPECT_EQ(mode_hint_reason_name(mhr_toggle), u"toggle");
  EXPECT_EQ(mode_hint_reason_name(mhr_activate), u"activate");
  EXPECT_EQ(mode_hint_reason_name(mhr_focus), u"focus");
  // The enumeration has a fixed underlying type, so casting 9 to it is well defined; the value has
  // no case of its own and falls to the default name.
  EXPECT_EQ(mode_hint_reason_name(static_cast<TkxModeHintReason>(9)), u"focus");
  struct Case {
    std::u16string text;
    bool ok;
    TkxModeHintReason reason;
  };
  const Case cases[] = {{u"toggle", true, mhr_toggle}, {u"ACTIVATE", true, mhr_activate},
                        {u"Focus", true, mhr_focus},   {u"blur", false, mhr_focus},
                        {u"", false, mhr_focus},       {u"toggle ", false, mhr_focus}};
  for (const Case& c : cases) {
    TkxModeHintReason reason = mhr_focus;
    EXPECT_EQ(parse_mode_hint_reason(c.text, reason), c.ok) << u8(c.text);
    // The reason is compared only after a successful parse, because a refused text does not set
    // it.
    if (c.ok) {
      EXPECT_EQ(reason, c.reason) << u8(c.text);
    }
  }
}

}  // namespace
}  // namespace kx
