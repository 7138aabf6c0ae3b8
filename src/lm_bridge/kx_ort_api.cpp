/*
 * Finds the ONNX Runtime library, takes its function table and turns failed runtime calls into
 * exceptions. The first ort_api() call loads the library and fills function-local statics that
 * later calls answer from; ort_check() reads its status through the same table. ort_api() holds
 * its own lock while load_api_base() takes the path lock, so code holding the path lock must not
 * call ort_api().
 */
#include "lm_bridge/kx_ort_api.h"

#include <mutex>

#include "platform/kx_dynamic_library.h"

namespace kx::lm {

namespace {
std::mutex g_library_path_lock;
std::string g_library_path;

constexpr const char* kOrtLibraryName = "libonnxruntime.so.1";

// Keeps the trailing slash so a file name can be appended: "/a/b.so" gives "/a/". A path without a
// slash gives an empty string, which makes load_api_base() skip the folder attempt.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const OrtApiBase* load_api_base() {
  // Beside the module that holds this code, else by name.
  static const char anchor = 0;
  TkxLibraryHandle library = nullptr;
  const std::string folder = folder_of(library_path_of_address(&anchor));
  if (!folder.empty()) library = load_dynamic_library(folder + kOrtLibraryName);
  if (library == nullptr) library = load_dynamic_library(kOrtLibraryName);
  if (library == nullptr) throw TkxLmError("ONNX Runtime library unavailable");
  auto get_base = reinterpret_cast<TkxOrtGetApiBase>(find_library_symbol(library, "OrtGetApiBase"));
  if (get_base == nullptr) throw TkxLmError("ONNX Runtime library without OrtGetApiBase");
  {
    std::lock_guard<std::mutex> hold(g_library_path_lock);
    g_library_path = library_path_of_address(reinterpret_cast<const void*>(get_base));
  }
  const OrtApiBase* base = get_base();
  if (base == nullptr) throw TkxLmError("ONNX Runtime library without an API base");
  return base;  // the library stays loaded for the life of the process
}
}  // namespace

const TkxOrtApi& ort_api() {
  static std::mutex lock;
  static const OrtApiBase* base = nullptr;
  static const void* table = nullptr;
  static TkxOrtApi api(nullptr);
  std::lock_guard<std::mutex> hold(lock);
  // A throw leaves the static null, so the next call tries again; a base already found is kept
  // even if the table step fails.
  if (base == nullptr) base = load_api_base();
  if (table == nullptr) {
    table = base->GetApi(kOrtApiVersion);
    if (table == nullptr) throw TkxLmError("ONNX Runtime offers no API of version 20");
    api = TkxOrtApi(table);
  }
  return api;
}

std::string ort_library_path() {
  std::lock_guard<std::mutex> hold(g_library_path_lock);
  return g_library_path;
}

void ort_check(OrtStatus* status) {
  if (status == nullptr) return;
  const TkxOrtApi& api = ort_api();
  const char* text = api.GetErrorMessage(status);
  std::string message = text != nullptr ? text : "";
  // The message text belongs to the status, so it had to be copied before this release.
  api.ReleaseStatus(status);
  if (message.empty()) message = "unknown ONNX Runtime error";
  throw TkxLmError(message);
}

}  // namespace kx::lm
