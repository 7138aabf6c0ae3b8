#pragma once
// Test support of the pipe's clients: a stand-in engine host on the real
// socket layer, one server thread answering every request from a handler and
// recording what it was sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_text.h"
#include "platform/kx_message_pipe.h"

namespace kx::pipe_testing {

// What the fake host does with one request: answer it, close the connection
// without a reply, or keep it open without a reply.
struct FakeResponse {
  enum Kind { reply, close, hang } kind = reply;
  std::string bytes;
};

class FakeHost {
 public:
  using Handler = std::function<FakeResponse(const std::string&)>;
  FakeHost(const std::u16string& pipe_name, Handler handler) : m_handler(std::move(handler)) {
    std::uint32_t error = 0;
    m_listener = TkxPipeListener::open(u8(pipe_name), error);
    EXPECT_TRUE(m_listener) << error;
    if (m_listener) m_thread = std::thread([this] { serve(); });
  }
  ~FakeHost() {
    m_stop = true;
    if (m_listener) m_listener->stop();
    if (m_thread.joinable()) m_thread.join();
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  int connections() const { return m_connections.load(); }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
  }
  // Requests other than PING, the clients' liveness probe.
  std::vector<std::string> work_requests() {
    std::vector<std::string> out;
    for (std::string& r : requests())
      if (r != "PING") out.push_back(std::move(r));
    return out;
  }
  void set_handler(Handler handler) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_handler = std::move(handler);
  }

 private:
  void serve() {
    // Bounded, so a test that goes wrong cannot hang the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!m_stop && std::chrono::steady_clock::now() < end) {
      TkxPipeAcceptResult accepted = m_listener->accept(100);
      if (accepted.status == TkxPipeAccept::pa_stopped) return;
      if (accepted.status != TkxPipeAccept::pa_accepted) continue;
      ++m_connections;
      std::string request;
      if (accepted.connection->read_message(request, 65536, 1000).status != pio_done) continue;
      Handler handler;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
        handler = m_handler;
      }
      const FakeResponse response = handler(request);
      if (response.kind == FakeResponse::close) continue;
      if (response.kind == FakeResponse::reply) accepted.connection->write_message(response.bytes, 1000);
      accepted.connection->wait_for_close(1000);
    }
  }

  Handler m_handler;
  std::shared_ptr<TkxPipeListener> m_listener;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::mutex m_lock;
  std::vector<std::string> m_requests;
};

inline FakeHost::Handler answer(std::string bytes) {
  return [bytes](const std::string&) { return FakeResponse{FakeResponse::reply, bytes}; };
}

}  // namespace kx::pipe_testing
