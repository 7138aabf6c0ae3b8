// Cost of one pipe request as a client pays it (open, one message each way,
// close) against a server thread on the same machine, and of the text field
// codec on a surrounding-text sized field.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "common/kx_ipc_common.h"
#include "platform/kx_message_pipe.h"
#include "platform/testing/kx_test_environment.h"

namespace {

void BM_PipeRoundTrip(benchmark::State& state) {
  const kx::TkxScopedRuntimeDir runtime("kx_pipe_bench");
  const std::string name = "\\\\.\\pipe\\kx_bench_s0";
  std::uint32_t error = 0;
  auto listener = kx::TkxPipeListener::open(name, error);
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop) {
      kx::TkxPipeAcceptResult accepted = listener->accept(100);
      if (accepted.status != kx::TkxPipeAccept::pa_accepted) continue;
      std::string request;
      if (accepted.connection->read_message(request, 65536, 1000).status != kx::pio_done) continue;
      accepted.connection->write_message("OK\t1\t\t\t0\t0\t1\t", 1000);
      accepted.connection->wait_for_close(1000);
    }
  });
  const std::size_t reply_size = static_cast<std::size_t>(state.range(0));
  const std::string request = "PROCESS_KEY\tsession\t78\t0\t0\t0\t0\t12\t0\t0\t-1" + std::string(reply_size, ' ');
  for (auto _ : state) {
    auto client = kx::pipe_connect(name, error);
    std::string reply;
    benchmark::DoNotOptimize(client->transact(request, reply, 65536, 3000));
  }
  stop = true;
  listener->stop();
  server.join();
  listener.reset();
}
BENCHMARK(BM_PipeRoundTrip)->Arg(0)->Arg(8192)->UseRealTime();

void BM_IpcTextCodec(benchmark::State& state) {
  const std::u16string text(1024, u'雾');
  for (auto _ : state) {
    const std::u16string field = kx::encode_ipc_text(text);
    benchmark::DoNotOptimize(kx::decode_ipc_text(field));
  }
}
BENCHMARK(BM_IpcTextCodec);

}  // namespace
