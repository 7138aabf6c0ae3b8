#pragma once
// Test support of the console client: the stand-in engine host of the pipe's
// tests and a tiny scripted input method to serve as its handler.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "platform/kx_message_pipe.h"
#include "ipc/testing/kx_fake_pipe_host.h"

namespace kx::testing_console {

using pipe_testing::answer;
using pipe_testing::FakeHost;
using pipe_testing::FakeResponse;

// A PROCESS_KEY reply with its seven fields.
inline std::string key_reply(bool handled, std::u16string_view commit, std::u16string_view display, int mode = 0,
                             bool full_width = false, bool punctuation = false, std::u16string_view perf = {}) {
  return "OK\t" + std::string(handled ? "1" : "0") + "\t" + u8(encode_ipc_text(commit)) + "\t" +
         u8(encode_ipc_text(display)) + "\t" + std::to_string(mode) + "\t" + (full_width ? "1" : "0") + "\t" +
         (punctuation ? "1" : "0") + "\t" + u8(encode_ipc_text(perf));
}

// A small input method: letters gather into a reading shown as its word (or
// as the letters while no word fits); Space commits the word, Enter the
// letters, Backspace takes a letter off. With nothing typed, Space, Enter
// and every other key are left to the application, as a real engine leaves
// them.
class ScriptedInputMethod {
 public:
  FakeResponse operator()(const std::string& request) {
    const std::vector<std::u16string> f = split_text(u16(request), u'\t');
    const std::u16string command = f[0];
    if (command == u"PROCESS_KEY" && f.size() >= 7) {
      const int key = parse_int_def(f[2], 0);
      const bool shift = f[3] == u"1";
      if (key >= VK_A && key <= VK_Z && !shift) {
        m_reading += static_cast<char16_t>(u'a' + (key - VK_A));
        return {FakeResponse::reply, key_reply(true, u"", shown())};
      }
      if (!m_reading.empty() && key == VK_SPACE) {
        const std::u16string word = shown();
        m_reading.clear();
        return {FakeResponse::reply, key_reply(true, word, u"")};
      }
      if (!m_reading.empty() && key == VK_RETURN) {
        const std::u16string letters = m_reading;
        m_reading.clear();
        return {FakeResponse::reply, key_reply(true, letters, u"")};
      }
      if (!m_reading.empty() && key == VK_BACK) {
        m_reading.pop_back();
        return {FakeResponse::reply, key_reply(true, u"", shown())};
      }
      return {FakeResponse::reply, key_reply(false, u"", u"")};
    }
    if (command == u"RESET" || command == u"RESET_KEEP_DOCUMENT") m_reading.clear();
    return {FakeResponse::reply, "OK"};
  }

 private:
  std::u16string shown() const {
    static const std::map<std::u16string, std::u16string> words = {
        {u"ni", u"你"}, {u"nihao", u"你好"}, {u"shijie", u"世界"}};
    auto it = words.find(m_reading);
    return it == words.end() ? m_reading : it->second;
  }

  std::u16string m_reading;
};

// The handler form of a ScriptedInputMethod (copied into the host).
inline FakeHost::Handler scripted_input_method() {
  auto ime = std::make_shared<ScriptedInputMethod>();
  return [ime](const std::string& request) { return (*ime)(request); };
}

}  // namespace kx::testing_console
