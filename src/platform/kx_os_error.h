#pragma once
// Error codes reported across the system's process boundaries. The pipe
// client, the host and their logs speak in one fixed set of numbers (the
// values the protocol's callers compare against), so OS errors are mapped to
// them here.
#include <cstdint>
#include <exception>
#include <string>

namespace kx {

inline constexpr std::uint32_t kx_error_success = 0;
inline constexpr std::uint32_t kx_error_file_not_found = 2;  // pipe or file absent
inline constexpr std::uint32_t kx_error_path_not_found = 3;
inline constexpr std::uint32_t kx_error_access_denied = 5;
inline constexpr std::uint32_t kx_error_invalid_data = 13;
inline constexpr std::uint32_t kx_error_gen_failure = 31;
inline constexpr std::uint32_t kx_error_invalid_parameter = 87;
inline constexpr std::uint32_t kx_error_broken_pipe = 109;
inline constexpr std::uint32_t kx_error_sem_timeout = 121;
inline constexpr std::uint32_t kx_error_already_exists = 183;
inline constexpr std::uint32_t kx_error_bad_exe_format = 193;
inline constexpr std::uint32_t kx_error_filename_too_long = 206;
inline constexpr std::uint32_t kx_error_pipe_busy = 231;
inline constexpr std::uint32_t kx_error_no_data = 232;
inline constexpr std::uint32_t kx_error_pipe_not_connected = 233;
inline constexpr std::uint32_t kx_error_more_data = 234;  // message longer than the buffer
inline constexpr std::uint32_t kx_error_operation_aborted = 995;
inline constexpr std::uint32_t kx_error_io_pending = 997;
inline constexpr std::uint32_t kx_error_retry = 1237;
inline constexpr std::uint32_t kx_error_timeout = 1460;

// Codes without a counterpart keep the errno value with the application bit
// (1 << 29) set, so a log line still tells what failed.
inline constexpr std::uint32_t kx_error_errno_flag = 0x20000000u;

std::uint32_t os_error_from_errno(int err);

// The class of the exception as the source names it ("std::runtime_error"),
// for log lines; the compiler's mangled name where it cannot be read back.
std::string exception_class_name(const std::exception& error);

}  // namespace kx
