#pragma once
// Whether the console client talks to a person: a terminal on standard input
// gets a prompt and a banner, piped input is read to its end.
namespace kx {

bool stdin_is_terminal();

}  // namespace kx
