// virelune_ime_host: the engine host program.
#include "host/kx_engine_host_app.h"

int main(int argc, char** argv) { return kx::run_engine_host_program(argc, argv); }
