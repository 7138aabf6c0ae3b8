/*
 * Maps errno values to the fixed error numbers of the header, and an exception object to the name
 * of its class for log lines. The two functions share no state, and each falls back to its raw
 * input, the flagged errno or the mangled name.
 */
#include "platform/kx_os_error.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <typeinfo>

namespace kx {

std::uint32_t os_error_from_errno(int err) {
  switch (err) {
    case 0: return kx_error_success;
    case ENOENT:
    case ECONNREFUSED:  // a socket file nobody listens on: the pipe is gone
      return kx_error_file_not_found;
    case ENOTDIR: return kx_error_path_not_found;
    case EACCES:
    case EPERM: return kx_error_access_denied;
    case EINVAL: return kx_error_invalid_parameter;
    case EPIPE:
    case ECONNRESET: return kx_error_broken_pipe;
    case EEXIST:
    case EADDRINUSE: return kx_error_already_exists;
    case ENOEXEC: return kx_error_bad_exe_format;
    case ENAMETOOLONG: return kx_error_filename_too_long;
    case EAGAIN: return kx_error_pipe_busy;  // a full listen backlog
    case ENOTCONN: return kx_error_pipe_not_connected;
    case EMSGSIZE: return kx_error_more_data;
    case ETIMEDOUT: return kx_error_timeout;
    // ENOSPC, 28 on Linux, becomes 0x2000001C, which none of the named codes equals.
    default: return kx_error_errno_flag | static_cast<std::uint32_t>(err);
  }
}

std::string exception_class_name(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // The text is copied before free releases the buffer __cxa_demangle allocated; free accepts the
  // null of a failure.
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  std::free(demangled);
  return name;
}

}  // namespace kx
