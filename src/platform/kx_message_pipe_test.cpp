/*
 * Exercises the message pipes with real sockets, client and server mostly being threads of one
 * test process. A typical test opens the listener first, runs accept() on a server thread, drives
 * a client from the main thread and joins before it looks at what the server recorded. The cases
 * cover message limits, timeouts, closed and refused peers, sharing and stopping a listener, and
 * how names turn into socket files. Results of a server thread are read after the join, or go
 * through atomics or a mutex.
 */
#include "platform/kx_message_pipe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/kx_environment.h"
#include "platform/testing/kx_holding_child.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/kx_os_error.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

// Every test gets its own run-time folder, so parallel test processes never
// meet on a socket.
class MessagePipeTest : public ::testing::Test {
 protected:
  // The filter is global to the process, so one left installed would falsify the credentials in
  // the tests that run next.
  void TearDown() override { set_peer_credential_filter({}); }

  // Reports a failed open with its code but still returns the null pointer, so tests follow it
  // with an ASSERT before they use the listener.
  std::shared_ptr<TkxPipeListener> listen(const std::string& name) {
    std::uint32_t error = 0;
    auto listener = TkxPipeListener::open(name, error);
    EXPECT_TRUE(listener) << "error " << error;
    return listener;
  }

  // Declared first because the two members below are initialised from it, and members are built in
  // declaration order.
  TkxScopedRuntimeDir m_runtime{"kx_pipe_test"};
  TkxMapEnvironment& m_env = m_runtime.env;
  const std::string m_dir = m_runtime.path();
  const std::string m_name = "\\\\.\\pipe\\kx_test_pipe_s0";
};

TEST_F(MessagePipeTest, RequestAndReplyTravelAsWholeMessagesAndThePeerIsKnown) {
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  TkxPeerCredentials seen;
  std::string request_seen;
  std::thread server([&] {
    TkxPipeAcceptResult accepted = listener->accept(3000);
    // An ASSERT inside a lambda returns from the lambda alone; the main thread goes on and sees
    // the failure as a broken round trip.
    ASSERT_EQ(accepted.status, TkxPipeAccept::pa_accepted);
    seen = accepted.connection->peer();
    ASSERT_EQ(accepted.connection->read_message(request_seen, 65536, 2000).status, pio_done);
    ASSERT_EQ(accepted.connection->write_message("OK\tpong", 2000).status, pio_done);
    // Holds the server's end open until the client has read the reply and closed.
    EXPECT_EQ(accepted.connection->wait_for_close(2000).status, pio_done);
  });
  std::uint32_t error = 0;
  auto client = pipe_connect(m_name, error);
  ASSERT_TRUE(client) << error;
  std::string reply;
  const TkxPipeIoResult r = client->transact("PING\tsession", reply, 65536, 2000);
  EXPECT_EQ(r.status, pio_done);
  EXPECT_EQ(reply, "OK\tpong");
  // Must come before the join, because the server thread is waiting for this close.
  client.reset();
  server.join();
  EXPECT_EQ(request_seen, "PING\tsession");
  // Client and server are threads of one process, so the kernel reports this process's own id as
  // the peer.
  EXPECT_EQ(seen.pid, static_cast<std::int32_t>(getpid()));
  EXPECT_EQ(seen.uid, static_cast<std::uint32_t>(geteuid()));
}

TEST_F(MessagePipeTest, MessageLongerThanTheBufferFailsWithMoreData) {
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  struct Case {
    std::size_t size, capacity;
    TkxPipeIoStatus status;
    std::uint32_t error;
  };
  // The limit is inclusive: 65536 bytes fit a capacity of 65536, and one byte more fails. The 33
  // against 32 case shows the same edge with a small buffer, and 1 against 1 the smallest capacity
  // allowed.
  const Case cases[] = {
      {65536, 65536, pio_done, 0},
      {65537, 65536, pio_failed, kx_error_more_data},
      {33, 32, pio_failed, kx_error_more_data},
      {1, 1, pio_done, 0},
  };
  for (const Case& c : cases) {
    // Both directions: the server reading a request, the client reading a reply.
    std::thread server([&] {
      TkxPipeAcceptResult accepted = listener->accept(3000);
      ASSERT_EQ(accepted.status, TkxPipeAccept::pa_accepted);
      std::string message;
      const TkxPipeIoResult r = accepted.connection->read_message(message, c.capacity, 2000);
      EXPECT_EQ(r.status, c.status) << c.size;
      EXPECT_EQ(r.error, c.error) << c.size;
      if (r.status == pio_done) {
        EXPECT_EQ(message.size(), c.size);
      }
      // Sent even when the read above failed, which shows that an oversized message does not end
      // the connection. The reply has the request's size, so the client meets the same limit in
      // the other direction.
      accepted.connection->write_message(std::string(c.size, 'r'), 2000);
      accepted.connection->wait_for_close(2000);
    });
    std::uint32_t error = 0;
    auto client = pipe_connect(m_name, error);
    ASSERT_TRUE(client) << error;
    std::string reply;
    const TkxPipeIoResult r = client->transact(std::string(c.size, 'q'), reply, c.capacity, 2000);
    EXPECT_EQ(r.status, c.status) << c.size;
    EXPECT_EQ(r.error, c.error) << c.size;
    // An oversized reply must leave the string empty, not filled with the part that did fit.
    EXPECT_EQ(reply.size(), c.status == pio_done ? c.size : 0u);
    client.reset();
    server.join();
  }
}

// The one-request server hands each whole message to its handler with the
// connection to answer on, drops one over its capacity unanswered, and once
// destroyed serves the name no more.
TEST_F(MessagePipeTest, TheMessageServerHandsEachWholeMessageOnAndAnswersThroughItsHandler) {
  std::vector<std::string> handed;
  std::mutex handed_lock;
  // The capacity of 8 is what the cases below are built around: "12345678" just fits and
  // "123456789" is one byte over.
  auto server = std::make_unique<TkxPipeMessageServer>(m_name, 8, 10000,
                                                       [&](TkxPipeConnection& connection, const std::string& message) {
                                                         {
                                                           // The handler runs on the server's thread while the
                                                           // vector belongs to the test's.
                                                           std::lock_guard<std::mutex> hold(handed_lock);
                                                           handed.push_back(message);
                                                         }
                                                         connection.write_message("OK\t" + message, 2000);
                                                       });
  ASSERT_TRUE(server->listening()) << server->error();
  struct Case {
    std::string request;
    TkxPipeIoStatus status;
    std::string reply;
  };
  const Case cases[] = {
      {"PING", pio_done, "OK\tPING"},
      {"", pio_done, "OK\t"},
      {"12345678", pio_done, "OK\t12345678"},
      // Over the capacity: dropped, the client finds the pipe closed.
      {"123456789", pio_failed, ""},
      {"AGAIN", pio_done, "OK\tAGAIN"},
  };
  for (const Case& c : cases) {
    std::uint32_t error = 0;
    // A new connection for each request, because the server reads one message from a connection
    // and then drops it. The last case shows that an oversized request does not stop the loop for
    // later clients.
    auto client = pipe_connect(m_name, error);
    ASSERT_TRUE(client) << error;
    std::string reply;
    EXPECT_EQ(client->transact(c.request, reply, 64, 10000).status, c.status) << c.request;
    EXPECT_EQ(reply, c.reply) << c.request;
  }
  // Joins the server thread, so no handler call can follow and the list below is final.
  server.reset();
  {
    std::lock_guard<std::mutex> hold(handed_lock);
    EXPECT_EQ(handed, (std::vector<std::string>{"PING", "", "12345678", "AGAIN"}));
  }
  std::uint32_t error = 0;
  // The server held the last reference to its listener, so the socket file went with it and the
  // name reads as absent, not as refused or busy.
  EXPECT_FALSE(pipe_connect(m_name, error));
  EXPECT_EQ(error, kx_error_file_not_found);
}

TEST_F(MessagePipeTest, SilentPeersTimeOut) {
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  std::atomic<bool> client_done{false};
  std::atomic<bool> silence_seen{false};
  std::thread server([&] {
    TkxPipeAcceptResult accepted = listener->accept(3000);
    // Set on this path too, since the ASSERT below leaves the lambda and the main thread would
    // otherwise wait for a flag that nobody sets.
    if (accepted.status != TkxPipeAccept::pa_accepted) silence_seen = true;
    ASSERT_EQ(accepted.status, TkxPipeAccept::pa_accepted);
    std::string message;
    // A client that sends nothing.
    const TkxPipeIoResult read = accepted.connection->read_message(message, 65536, 100);
    EXPECT_EQ(read.status, pio_timed_out);
    EXPECT_EQ(read.error, kx_error_timeout);
    // A client that does not close.
    EXPECT_EQ(accepted.connection->wait_for_close(100).status, pio_timed_out);
    // Set after both timeouts, so the client cannot speak while either of them is being measured.
    silence_seen = true;
    // Never replies to the client's request.
    EXPECT_EQ(accepted.connection->read_message(message, 65536, 2000).status, pio_done);
    // Keeps the connection open until the client has given up. Returning earlier would close it,
    // and the client would see a broken pipe in place of a timeout.
    testing::wait_until([&] { return client_done.load(); });
  });
  std::uint32_t error = 0;
  auto client = pipe_connect(m_name, error);
  ASSERT_TRUE(client) << error;
  // The client stays silent until the server has timed out on it twice; a
  // fixed sleep here raced the server's waits on a loaded machine.
  testing::wait_until([&] { return silence_seen.load(); });
  std::string reply;
  // The write succeeds at once, so the 150 ms run out in the wait for the reply.
  const TkxPipeIoResult r = client->transact("hello", reply, 65536, 150);
  EXPECT_EQ(r.status, pio_timed_out);
  EXPECT_EQ(r.error, kx_error_timeout);
  client_done = true;
  server.join();
}

TEST_F(MessagePipeTest, ClosedPeerEndsTheWaitAndBreaksTheRoundTrip) {
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  std::thread server([&] {
    TkxPipeAcceptResult accepted = listener->accept(3000);
    ASSERT_EQ(accepted.status, TkxPipeAccept::pa_accepted);
    std::string message;
    // The request has to be read before the close: on Linux, closing a Unix socket with unread
    // data resets the peer, which is a different error from a plain hang-up.
    ASSERT_EQ(accepted.connection->read_message(message, 65536, 2000).status, pio_done);
    // Closes without replying.
  });
  std::uint32_t error = 0;
  auto client = pipe_connect(m_name, error);
  ASSERT_TRUE(client);
  std::string reply;
  const TkxPipeIoResult r = client->transact("hello", reply, 65536, 2000);
  EXPECT_EQ(r.status, pio_failed);
  EXPECT_EQ(r.error, kx_error_broken_pipe);
  server.join();

  std::thread waiter([&] {
    TkxPipeAcceptResult accepted = listener->accept(3000);
    ASSERT_EQ(accepted.status, TkxPipeAccept::pa_accepted);
    EXPECT_EQ(accepted.connection->wait_for_close(3000).status, pio_done);
  });
  auto second = pipe_connect(m_name, error);
  ASSERT_TRUE(second);
  // Gives the waiter time to be inside wait_for_close() when the client goes. The result is the
  // same if it gets there later, since a close that already happened ends the wait too.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  second.reset();
  waiter.join();
}

TEST_F(MessagePipeTest, EmptyMessageIsReadAsSuchAndNotAsAClosedPeer) {
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  std::uint32_t error = 0;
  // Connecting succeeds before anyone accepts, because the listening socket queues the client.
  // That is why this test needs no second thread.
  auto client = pipe_connect(m_name, error);
  ASSERT_TRUE(client);
  TkxPipeAcceptResult accepted = listener->accept(3000);
  ASSERT_EQ(accepted.status, TkxPipeAccept::pa_accepted);
  ASSERT_EQ(client->write_message("", 1000).status, pio_done);
  // Starts with text in it to show that reading an empty message clears the string.
  std::string message = "stale";
  // The client must still be open here, as read_message() tells an empty message from a close by
  // whether a hang-up is reported along with the zero bytes.
  const TkxPipeIoResult empty = accepted.connection->read_message(message, 65536, 2000);
  EXPECT_EQ(empty.status, pio_done);
  EXPECT_EQ(empty.bytes, 0u);
  EXPECT_TRUE(message.empty());
  client.reset();
  const TkxPipeIoResult closed = accepted.connection->read_message(message, 65536, 2000);
  EXPECT_EQ(closed.status, pio_failed);
  EXPECT_EQ(closed.error, kx_error_broken_pipe);
}

TEST_F(MessagePipeTest, OneWaitCoversTheListenerAndEveryOpenConnection) {
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  std::uint32_t error = 0;
  // Clients are accepted in the order they connected, so the first accept below returns the quiet
  // one and index 0 stands for it.
  auto quiet_client = pipe_connect(m_name, error);
  auto talking_client = pipe_connect(m_name, error);
  ASSERT_TRUE(quiet_client && talking_client);
  TkxPipeAcceptResult quiet = listener->accept(3000);
  TkxPipeAcceptResult talking = listener->accept(3000);
  ASSERT_EQ(quiet.status, TkxPipeAccept::pa_accepted);
  ASSERT_EQ(talking.status, TkxPipeAccept::pa_accepted);
  const std::vector<TkxPipeConnection*> open = {quiet.connection.get(), talking.connection.get()};

  // A timeout of 0 makes this a pure look: both clients are connected and taken, so nothing is
  // pending.
  TkxPipeActivity activity = wait_for_pipe_activity(*listener, open, 0);
  EXPECT_FALSE(activity.client_waiting);
  EXPECT_EQ(activity.ready, (std::vector<bool>{false, false}));

  ASSERT_EQ(talking_client->write_message("PING", 1000).status, pio_done);
  // The message is not read afterwards, so this connection would stay ready in later waits as
  // well. The next check therefore looks at the quiet connection's flag alone.
  activity = wait_for_pipe_activity(*listener, open, 2000);
  EXPECT_EQ(activity.ready, (std::vector<bool>{false, true}));

  // Connected but not accepted, which is what client_waiting reports.
  auto third = pipe_connect(m_name, error);
  ASSERT_TRUE(third);
  quiet_client.reset();  // a hang-up is activity too
  activity = wait_for_pipe_activity(*listener, open, 2000);
  EXPECT_TRUE(activity.client_waiting);
  EXPECT_TRUE(activity.ready[0]);

  listener->stop();
  // The listener is already stopped, so the call returns before it polls, in spite of its 2000 ms.
  EXPECT_TRUE(wait_for_pipe_activity(*listener, open, 2000).stopped);
}

TEST_F(MessagePipeTest, PeerOfAnotherUserIsRefused) {
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  // The tests cannot switch users, so the filter moves the uid by one. The pid is copied as it is,
  // and the checks below rely on that.
  set_peer_credential_filter([](const TkxPeerCredentials& real) {
    TkxPeerCredentials other = real;
    other.uid = real.uid + 1;
    return other;
  });
  TkxPipeAcceptResult refused;
  std::thread server([&] { refused = listener->accept(3000); });
  std::uint32_t error = 0;
  auto client = pipe_connect(m_name, error);
  // The kernel completes the connect before the server looks at the credentials, so the refusal
  // shows up in the round trip and not here.
  ASSERT_TRUE(client) << error;
  std::string reply;
  const TkxPipeIoResult r = client->transact("CLEAR_USER_DICTIONARY\tx", reply, 65536, 2000);
  server.join();
  EXPECT_EQ(refused.status, TkxPipeAccept::pa_refused);
  // A refused client is closed inside accept(), so the caller gets its credentials but no
  // connection.
  EXPECT_FALSE(refused.connection);
  EXPECT_EQ(refused.peer.uid, static_cast<std::uint32_t>(geteuid()) + 1);
  EXPECT_EQ(refused.peer.pid, static_cast<std::int32_t>(getpid()));
  // The error code is left open, because it depends on timing: the server may close before the
  // request is sent or while the client waits for the reply.
  EXPECT_EQ(r.status, pio_failed);
  EXPECT_TRUE(reply.empty());
  EXPECT_FALSE(peer_is_same_user(refused.peer));
}

TEST_F(MessagePipeTest, SeveralThreadsServeOneNameAndEveryClientOnce) {
  constexpr int kThreads = 4;
  constexpr int kClients = 24;
  std::atomic<int> served{0};
  std::vector<std::thread> servers;
  std::vector<std::shared_ptr<TkxPipeListener>> opened(kThreads);
  for (int t = 0; t < kThreads; ++t) opened[t] = listen(m_name);
  // Opening the same name again in one process returns the same object, not merely an equal one.
  // Otherwise the later opens would fail as busy.
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(opened[t].get(), opened[0].get());
  for (int t = 0; t < kThreads; ++t) {
    servers.emplace_back([&, t] {
      // The bound of 24 * 4 = 96 rounds ends the thread even if some clients never arrive, so a
      // failure shows in the counts below and not as a hang.
      for (int i = 0; i < kClients * 4 && served < kClients; ++i) {
        // A short wait, so that an idle thread soon looks at the served count again and leaves
        // once all clients are done.
        TkxPipeAcceptResult accepted = opened[t]->accept(100);
        if (accepted.status != TkxPipeAccept::pa_accepted) continue;
        std::string message;
        if (accepted.connection->read_message(message, 65536, 2000).status != pio_done) continue;
        accepted.connection->write_message("re:" + message, 2000);
        accepted.connection->wait_for_close(2000);
        // Counted after the client has closed, so the other threads do not stop accepting on
        // account of a client that is still being served.
        ++served;
      }
    });
  }
  std::vector<std::thread> clients;
  std::atomic<int> good{0};
  for (int c = 0; c < kClients; ++c) {
    // c is captured by value, as the loop variable changes while the threads run.
    clients.emplace_back([&, c] {
      std::uint32_t error = 0;
      auto client = pipe_connect(m_name, error);
      if (!client) return;
      std::string reply;
      // The number comes back in the reply, so an answer that reached the wrong client would not
      // be counted as good.
      if (client->transact("c" + std::to_string(c), reply, 65536, 5000).status == pio_done &&
          reply == "re:c" + std::to_string(c))
        ++good;
    });
  }
  for (auto& c : clients) c.join();
  for (auto& s : servers) s.join();
  EXPECT_EQ(good.load(), kClients);
  // Together with the good count this shows that no client was dropped and none was served twice.
  EXPECT_EQ(served.load(), kClients);
}

TEST_F(MessagePipeTest, StopWakesAWaitingAccept) {
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  TkxPipeAccept status = TkxPipeAccept::pa_failed;
  std::thread server([&] { status = listener->accept(10000).status; });
  // Lets the accept reach its poll, so that the stop has a waiting thread to wake. Should the stop
  // come first, the status is still pa_stopped.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  listener->stop();
  server.join();
  EXPECT_EQ(status, TkxPipeAccept::pa_stopped);
  // A second accept is stopped at once too, since a stop lasts for the life of the listener.
  EXPECT_EQ(listener->accept(10000).status, TkxPipeAccept::pa_stopped);
}

TEST_F(MessagePipeTest, AcceptWithoutClientTimesOut) {
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  EXPECT_EQ(listener->accept(30).status, TkxPipeAccept::pa_timed_out);
}

TEST_F(MessagePipeTest, AbsentPipeAndStaleSocketReadAsNotFound) {
  std::uint32_t error = 0;
  EXPECT_FALSE(pipe_connect(m_name, error));
  EXPECT_EQ(error, kx_error_file_not_found);
  // The 220 ms are not spent: an absent name is reported immediately.
  EXPECT_EQ(pipe_wait(m_name, 220), kx_error_file_not_found);

  // A server that died leaves its socket file behind.
  const std::string path = pipe_socket_path(m_name);
  // Built by hand without the listener class, because a listener would remove its file on the way
  // out. Closing a bound Unix socket leaves the file in place.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  // pipe_wait() just checks that a socket file is there, so it accepts the stale one; the connect
  // that follows finds nobody behind it.
  EXPECT_EQ(pipe_wait(m_name, 220), 0u);
  EXPECT_FALSE(pipe_connect(m_name, error));
  EXPECT_EQ(error, kx_error_file_not_found);

  // A new server takes the name over.
  auto listener = listen(m_name);
  ASSERT_TRUE(listener);
  auto client = pipe_connect(m_name, error);
  EXPECT_TRUE(client) << error;
  client.reset();
  // Drops the last reference, which removes the socket file, so the name is absent again on the
  // next line.
  listener.reset();
  EXPECT_EQ(pipe_wait(m_name, 220), kx_error_file_not_found);
}

TEST_F(MessagePipeTest, NameServedByAnotherProcessIsBusy) {
  // The holder has to be outside this process: here the registry would hand out the existing
  // listener, and the file lock would not be put to the test.
  TkxHoldingChild holder([this](const TkxHoldingChild::THeld& held) {
    std::uint32_t error = 0;
    auto listener = TkxPipeListener::open(m_name, error);
    held(static_cast<bool>(listener));
    listener.reset();
  });
  ASSERT_TRUE(holder.took());
  std::uint32_t error = 0;
  EXPECT_FALSE(TkxPipeListener::open(m_name, error));
  EXPECT_EQ(error, kx_error_pipe_busy);
  holder.release();
  // The lock file is still on disk, but just a held lock counts, so the name can be taken again at
  // once.
  EXPECT_TRUE(TkxPipeListener::open(m_name, error)) << error;
}

TEST_F(MessagePipeTest, SocketPathFoldsCaseAndThePipePrefix) {
  const std::string a = pipe_socket_path("\\\\.\\pipe\\Virelune_IME_engine_v2_s3");
  // Differs from the name above in the case of the prefix as well as of the name, and both must
  // lead to one file.
  const std::string b = pipe_socket_path("\\\\.\\PIPE\\virelune_ime_ENGINE_v2_s3");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, m_dir + "/virelune/virelune_ime_engine_v2_s3.sock");
  EXPECT_NE(pipe_socket_path("\\\\.\\pipe\\virelune_ime_engine_v2_s3_user"), a);
  // The slash becomes %2f and the space %20, so a name cannot reach into another folder.
  EXPECT_EQ(pipe_socket_path("a/b c"), m_dir + "/virelune/a%2fb%20c.sock");
  // 120 characters are already more than the 108 bytes of a Linux socket address, whatever the
  // length of the run-time folder's path.
  EXPECT_THROW(pipe_socket_path(std::string(120, 'x')), std::runtime_error);
}

}  // namespace
}  // namespace kx
