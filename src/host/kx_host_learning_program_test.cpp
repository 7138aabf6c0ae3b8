// Learning as a user meets it: the real host program on a small base
// dictionary, keys typed over its socket the way the text service sends
// them, a candidate picked with its number key, and the page of the same
// letters typed again, in the same application, in another one and after
// the host was started again on the same profile.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "host/testing/kx_host_program_profile.h"
#include "platform/kx_child_process.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

class HostLearningProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_program = testing::host_program_path();
    if (m_program.empty() || !file_exists(m_program)) GTEST_SKIP() << "host program not built";
    m_profile.emplace("kx_host_learning");
    // Homophone words whose heavier reading is not the one the user means.
    m_dictionary.write_base({{{u"shidian", u"试点", 765},
                              {u"shidian", u"十点", 603},
                              {u"shidian", u"视点", 512},
                              {u"jiaoshi", u"教师", 800},
                              {u"jiaoshi", u"教室", 700},
                              {u"jiaoshi", u"礁石", 400},
                              {u"shi", u"是", 900},
                              {u"shi", u"十", 500},
                              {u"dian", u"点", 800},
                              {u"jiao", u"叫", 800},
                              {u"jiao", u"教", 700}}});
    ASSERT_TRUE(m_profile->install_base_dictionary(m_dictionary.base_path()));
  }

  void TearDown() override {
    if (m_host && m_host->running()) stop_host();
    m_profile.reset();
  }

  bool start_host() {
    m_host = m_profile->start(m_program);
    return m_host && testing::wait_host_serving(*m_host, engine_pipe_name());
  }

  void stop_host() {
    ASSERT_TRUE(m_host->request_stop());
    int code = -1;
    EXPECT_TRUE(m_host->wait_for_exit(testing::kx_host_wait_ms, code)) << "host did not stop";
    EXPECT_EQ(code, 0) << m_profile->output();
  }

  std::vector<std::u16string> request(const std::u16string& text) {
    return split_text(u16(testing::host_request(text, engine_pipe_name(), testing::kx_host_wait_ms)), u'\t');
  }

  // One key as the text service sends it; the text it commits.
  std::u16string key(const std::u16string& app, int virtual_key) {
    const std::vector<std::u16string> reply =
        request(u"PROCESS_KEY\t" + app + u"\t" + u16(std::to_string(virtual_key)) + u"\t0\t0\t0\t0\t1");
    EXPECT_GE(reply.size(), 3u) << u8(join_text(reply, u"|"));
    EXPECT_EQ(reply.empty() ? u"" : reply[0], u"OK");
    return reply.size() >= 3 ? decode_ipc_text(reply[2]) : u"";
  }

  void type(const std::u16string& app, const std::u16string& letters) {
    for (char16_t c : letters) EXPECT_EQ(key(app, 'A' + (c - u'a')), u"") << u8(letters);
  }

  // The shown rows of the application's page, "1. 试点" and so on.
  std::vector<std::u16string> page(const std::u16string& app) {
    const std::vector<std::u16string> reply = request(u"GET_CANDIDATE_PAGE\t" + app);
    if (reply.size() < 7 || reply[0] != u"OK") return {u"<" + join_text(reply, u"|") + u">"};
    std::vector<std::u16string> rows;
    for (std::size_t i = 7; i < reply.size(); ++i) rows.push_back(decode_ipc_text(reply[i]));
    return rows;
  }

  std::u16string first_row(const std::u16string& app) {
    const std::vector<std::u16string> rows = page(app);
    return rows.empty() ? u"" : rows.front();
  }

  // Types the letters, picks the candidate with its number key and answers
  // the committed text.
  std::u16string pick(const std::u16string& app, const std::u16string& letters, int number) {
    type(app, letters);
    return key(app, '0' + number);
  }

  // Types the letters and answers the first row of the page they bring,
  // then clears the composition with Escape.
  std::u16string first_after_typing(const std::u16string& app, const std::u16string& letters) {
    type(app, letters);
    const std::u16string first = first_row(app);
    key(app, 27);
    return first;
  }

  std::string m_program;
  TkxFixtureDictionary m_dictionary;
  std::optional<testing::TkxHostProgramProfile> m_profile;
  std::unique_ptr<TkxChildProcess> m_host;
};

TEST_F(HostLearningProgramTest, AWordPickedOnceComesFirstTheNextTime) {
  ASSERT_TRUE(start_host()) << m_profile->output();
  struct Word {
    std::u16string letters;
    std::u16string heavier, picked;
    int number;
  };
  const Word words[] = {{u"shidian", u"试点", u"十点", 2}, {u"jiaoshi", u"教师", u"教室", 2}};
  for (const Word& w : words) {
    ASSERT_EQ(first_after_typing(u"app1", w.letters), u"1. " + w.heavier) << u8(join_text(page(u"app1"), u"|"));
    ASSERT_EQ(pick(u"app1", w.letters, w.number), w.picked);
    // The same application, and another one.
    EXPECT_EQ(first_after_typing(u"app1", w.letters), u"1. " + w.picked) << u8(w.letters);
    EXPECT_EQ(first_after_typing(u"app2", w.letters), u"1. " + w.picked) << u8(w.letters);
  }
  // What was learned outlives the host.
  stop_host();
  ASSERT_TRUE(start_host()) << m_profile->output();
  for (const Word& w : words) EXPECT_EQ(first_after_typing(u"app3", w.letters), u"1. " + w.picked) << u8(w.letters);
  // The last pick wins: the heavier word picked back is first again.
  ASSERT_EQ(pick(u"app3", u"shidian", 2), u"试点");
  EXPECT_EQ(first_after_typing(u"app3", u"shidian"), u"1. 试点");
}

}  // namespace
}  // namespace kx
