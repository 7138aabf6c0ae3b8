#include "platform/kx_install_folders.h"

namespace kx {

// Packages install below /usr (the distribution's and /usr/local) and /opt
// (third-party bundles); neither is writable by a normal user.
std::vector<std::string> system_program_dirs() { return {"/usr", "/opt"}; }

}  // namespace kx
