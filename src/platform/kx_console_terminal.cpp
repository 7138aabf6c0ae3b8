/*
 * Asks isatty about standard input; a pipe or regular file gives false.
 */
#include "platform/kx_console_terminal.h"

#include <unistd.h>

namespace kx {

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace kx
