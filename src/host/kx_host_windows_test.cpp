/*
 * Runs the host together with real drawn windows, once over the text backend and once over Qt's
 * offscreen platform. Typed letters create the session, a caret report places its window, and the
 * tests then read the page or click on it. The engine's selection, the window and the pipe reply
 * have to agree on the same two candidates.
 */
#include "host/kx_host_windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "candidate_window/kx_candidate_window.h"
#include "host/kx_pipe_server.h"
#include "host/testing/kx_host_service_fixture.h"
#include "host/testing/kx_host_test_helpers.h"
#include "platform/qt/kx_qt_drawing.h"

namespace kx {
namespace {

using testing::TkxHostServiceFixture;

using testing::scored_row;

class HostWindows : public ::testing::Test {
 protected:
  // Both "n" and "ni" answer with the same two rows, so there is a page to show from the first
  // letter on.
  HostWindows() {
    m_fx.fill_provider = [](testing::TkxRecordingProvider& provider) {
      const TkxCandidateList ni = {scored_row(u"你", 900), scored_row(u"泥", 800)};
      provider.m_lookup[u"n"] = ni;
      provider.m_lookup[u"ni"] = ni;
      provider.m_exact[u"ni"] = ni;
    };
  }
  // Members are destroyed in reverse order, which would take the display and its backend before
  // the host whose windows draw on it. The helper enforces the opposite order.
  ~HostWindows() override { testing::release_host_then_display(m_fx, m_display); }
  // Types the letters; the first one makes the session, which then reports
  // its caret as a text service does, so the window is placed and shown.
  void type(std::u16string_view letters) {
    // A failed ASSERT in here leaves only this helper, not the calling test.
    bool first = true;
    for (char16_t c : letters) {
      ASSERT_TRUE(m_fx.process_letter(u"client", c));
      if (first) m_fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casCursor, 0, 0, false);
      first = false;
      // Runs the work queued by this letter before the next one is typed.
      m_fx.loop.process_pending();
    }
  }
  // Null while the session or its window does not exist yet, so callers check the result first.
  TkxCandidateWindow* window() {
    TkxHostSession* session = m_fx.session(u"client");
    if (!session || !session->m_candidate_window) return nullptr;
    return drawn_candidate_window(*session->m_candidate_window);
  }

  TkxHostServiceFixture m_fx;
  std::unique_ptr<TkxHostDisplay> m_display;
};

TEST_F(HostWindows, TheTextBackendPublishesTheShownPage) {
  m_display = testing::attach_text_display(m_fx);
  EXPECT_FALSE(m_display->draws_on_screen());
  TkxShownCandidatePage page;
  EXPECT_FALSE(m_fx.host->get_candidate_page(u"client", page));  // no session yet
  type(u"ni");
  ASSERT_TRUE(m_fx.host->get_candidate_page(u"client", page));
  EXPECT_TRUE(page.visible);
  EXPECT_EQ(page.rows, (std::vector<std::u16string>{u"1. 你", u"2. 泥"}));
  EXPECT_EQ(page.selected_row, 0);
  EXPECT_EQ(page.preedit_text, u"ni");

  // The pipe command carries it to a terminal client.
  auto target = make_engine_host_command_target(*m_fx.host);
  // The expected reply passes its text through the same encoder, so this fixes the order of the
  // fields rather than the encoding itself.
  const std::u16string reply = handle_pipe_request(*target, u"GET_CANDIDATE_PAGE\tclient");
  EXPECT_EQ(reply, u"OK\t1\t0\t0\t2\t" + encode_ipc_text(u"ni") + u"\t\t" + encode_ipc_text(u"1. 你") + u"\t" +
                       encode_ipc_text(u"2. 泥") + u"\t1");
  EXPECT_EQ(handle_pipe_request(*target, u"GET_CANDIDATE_PAGE\tnobody"), u"ERROR\tfailed");
}

TEST_F(HostWindows, AClickOnARowOfTheQtWindowMovesTheEnginesSelection) {
  // The windows draw offscreen: no display is opened. The host reads the
  // fixture's environment, Qt the process's.
  m_fx.runtime.env.values["QT_QPA_PLATFORM"] = "offscreen";
  const char* before = std::getenv("QT_QPA_PLATFORM");
  // Copied into a string because setenv may invalidate the pointer from getenv. The optional keeps
  // an unset variable apart from an empty one.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  m_display = std::make_unique<TkxHostDisplay>(&m_fx.loop, TkxHostDisplay::hdb_auto);
  // The platform is chosen in the constructor above, so the variable can be restored at once.
  // Doing it before the first ASSERT keeps a failure from leaking the setting into other tests.
  if (saved)
    setenv("QT_QPA_PLATFORM", saved->c_str(), 1);
  else
    unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(m_display->draws_on_screen());
  m_display->attach(*m_fx.host);

  type(u"ni");
  qt_process_events();
  TkxCandidateWindow* shown = window();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->visible());
  ASSERT_EQ(shown->m_candidate_lines.size(), 2u);
  IkxPopupWindow* popup = shown->popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->screen_rect(), shown->screen_rect());
  EXPECT_EQ(shown->screen_rect().left, 300);  // at the caret

  // The rows lie side by side: the second row's offset is added to x, with 3 more to land inside
  // it, while y is the middle of the line.
  const TkxPoint second{shown->m_list_rect.left + shown->m_list_padding + shown->m_candidate_offsets[1] + 3,
                        shown->m_list_rect.top + shown->m_list_item_height / 2};
  ASSERT_TRUE(qt_send_mouse_event(*popup, {mb_left, ma_press, second}));
  ASSERT_TRUE(qt_send_mouse_event(*popup, {mb_left, ma_release, second}));
  EXPECT_EQ(shown->m_selected_index, 1);
  {
    // The block ends the engine lock before the key is processed below. The lock is declared
    // before the session pointer, so the pointer is released first.
    std::unique_lock<std::recursive_mutex> engine_lock;
    const TkxHostSessionPtr session = m_fx.host->lock_session_engine(u"client", engine_lock);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->m_engine->get_selected_index(), 1);
  }
  // Space now commits the prepared row.
  TkxKeyRequest space;
  // The top candidate is 你, so a commit of 泥 shows that the click reached the engine and did not
  // merely move the highlight.
  space.session_id = u"client";
  space.key_code = VK_SPACE;
  TkxKeyReply reply;
  ASSERT_TRUE(m_fx.host->process_key(space, reply));
  EXPECT_EQ(reply.commit_text, u"泥");
}

}  // namespace
}  // namespace kx
