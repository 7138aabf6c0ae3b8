// virelune_ime_profile_reg: the registration and recovery console.
#include "profile_reg/kx_console_context.h"

int main(int argc, char** argv) { return kx::run_profile_reg_program(argc, argv); }
