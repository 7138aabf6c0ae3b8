/*
 * Runs child programs in two ways. run_process starts one and either leaves it detached or waits
 * for its end, while run_process_capture alternates between reading the child's pipe and checking
 * for its exit, so that a full pipe cannot block the child. In a capture the text gathers in a
 * local buffer and reaches the caller only on success, and every early return ends a child that is
 * still running.
 */
#include "profile_reg/kx_console_process.h"

#include "platform/kx_child_process.h"
#include "platform/kx_clock.h"
#include "platform/kx_process_spawn.h"

namespace kx {

bool run_process(const std::string& program_path, const std::vector<std::string>& arguments, bool wait,
                 const std::string& working_dir, std::uint32_t& exit_code) {
  exit_code = kx_exit_code_none;
  if (!wait) {
    const TkxSpawnResult spawned = spawn_detached_program(program_path, arguments, working_dir);
    if (!spawned.started) return false;
    // Zero only says that the program started; its real exit code is not collected.
    exit_code = 0;
    return true;
  }
  TkxChildProcessOptions options;
  options.arguments = arguments;
  options.working_dir = working_dir;
  std::uint32_t error = 0;
  auto child = TkxChildProcess::start(program_path, options, error);
  if (!child) return false;
  int code = 0;
  // 60000 bounds a single wait, not the run: the loop repeats until the child has ended.
  while (!child->wait_for_exit(60000, code)) {
  }
  exit_code = static_cast<std::uint32_t>(code);
  return true;
}

bool run_process_capture(const std::string& program_path, const std::vector<std::string>& arguments,
                         std::uint32_t& exit_code, std::string& output) {
  exit_code = kx_exit_code_none;
  output.clear();
  TkxChildProcessOptions options;
  options.arguments = arguments;
  options.capture_output = true;
  std::uint32_t error = 0;
  std::unique_ptr<TkxChildProcess> child = TkxChildProcess::start(program_path, options, error);
  if (!child) return false;
  // On every way out a child that still runs is killed (the destructor also
  // collects it).
  struct TkxEndChild {
    // end_child is declared after child, so it is destroyed first, while the object it refers to
    // still exists.
    TkxChildProcess& child;
    ~TkxEndChild() {
      int ignored = 0;
      if (child.running()) {
        child.kill();
        child.wait_for_exit(1000, ignored);
      }
    }
  } end_child{*child};

  IkxClock& clock = current_clock();
  const std::uint64_t start = clock.now_ms();
  std::string buffer;
  bool pipe_open = true;
  for (;;) {
    TkxOutputRead read = pipe_open ? child->read_output(buffer, 4096, 0) : TkxOutputRead::or_end;
    if (read == TkxOutputRead::or_failed) return false;
    // The child may close its output and keep running, so the loop goes on and only waits for the
    // exit.
    if (read == TkxOutputRead::or_end) pipe_open = false;
    if (read == TkxOutputRead::or_data) {
      // Exactly 8388608 bytes are still accepted; one more ends the capture.
      if (buffer.size() > kx_capture_limit_bytes) {
        exit_code = kx_capture_too_large;
        return false;
      }
    } else {
      int code = 0;
      // This short wait also paces the loop while there is nothing to read.
      if (child->wait_for_exit(10, code)) {
        // What the child wrote before it ended may still sit in the pipe.
        while (pipe_open) {
          read = child->read_output(buffer, 4096, 0);
          if (read == TkxOutputRead::or_failed) return false;
          // An open but empty pipe stops the draining too, so another process that still holds it
          // cannot stall the return.
          if (read != TkxOutputRead::or_data) break;
          if (buffer.size() > kx_capture_limit_bytes) {
            exit_code = kx_capture_too_large;
            return false;
          }
        }
        exit_code = static_cast<std::uint32_t>(code);
        output = std::move(buffer);
        return true;
      }
    }
    // Also reached after a read that brought data, so a child that writes steadily meets the limit
    // as well.
    if (clock.now_ms() - start >= kx_capture_limit_ms) {
      exit_code = kx_capture_timed_out;
      return false;
    }
  }
}

}  // namespace kx
