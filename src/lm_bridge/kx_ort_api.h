/*
 * Gives typed access to the ONNX Runtime function table without the runtime's own header.
 * ort_api() yields a TkxOrtApi, whose methods cast a numbered slot to its signature and call it.
 * Calls that report failure return an OrtStatus, null on success, which ort_check() turns into an
 * exception. What a Create call hands out is owned by the caller until the matching Release call.
 * OrtCustomOp works the other way round: it is a record of callbacks through which the runtime
 * calls into the bridge.
 */
#pragma once
// The bridge's own declarations of the ONNX Runtime C API it uses.
//
// ONNX Runtime hands out one table of function pointers (OrtGetApiBase()->
// GetApi(version)); members are only ever appended, so a member's place in the
// table is fixed for every later version. Only the members the bridge calls
// are typed here, each by its place in the table as the runtime's public
// documentation orders them. The custom-operator record is laid out the same
// way. Every slot used is exercised against the real library by the tests.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kx::lm {

// Opaque runtime objects.
struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtAllocator;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtCustomOpDomain;
struct OrtModelMetadata;
struct OrtKernelInfo;
struct OrtKernelContext;

// Enumeration values used.
inline constexpr int kOrtFail = 1;            // OrtErrorCode ORT_FAIL
// These constants cross the C boundary as plain int in place of the runtime's enums, so the
// compiler cannot catch a wrong value or one passed for the wrong parameter.
inline constexpr int kOrtLoggingWarning = 2;  // OrtLoggingLevel WARNING
inline constexpr int kOrtSequential = 0;      // ExecutionMode
inline constexpr int kOrtEnableAll = 99;      // GraphOptimizationLevel
inline constexpr int kOrtArenaAllocator = 1;  // OrtAllocatorType
inline constexpr int kOrtMemTypeDefault = 0;  // OrtMemType
// Element types must agree with the buffer behind a tensor: float for this one, std::int32_t and
// std::int64_t for the next two.
inline constexpr int kOrtTensorFloat = 1;     // ONNXTensorElementDataType
inline constexpr int kOrtTensorInt32 = 6;
inline constexpr int kOrtTensorInt64 = 7;
inline constexpr int kOrtCharacteristicRequired = 0;  // OrtCustomOpInputOutputCharacteristic

// Passed to GetApi(), which answers null when the loaded runtime is too old to know it. The
// OrtCustomOp layout below follows the same number, so the two have to change together.
inline constexpr std::uint32_t kOrtApiVersion = 20;

// Mirrors a struct the runtime owns: the order and signatures of the two members are binary
// layout, not a matter of taste.
struct OrtApiBase {
  const void* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};
using TkxOrtGetApiBase = const OrtApiBase* (*)();

// A view of the function table with the members the bridge uses.
class TkxOrtApi {
 public:
  // Stores the pointer without reading it, so a view over null can exist as a placeholder, as in
  // ort_api(); calling a member on such a view would dereference null. Copies are cheap and share
  // the one table.
  explicit TkxOrtApi(const void* table) : m_table(static_cast<void* const*>(table)) {}

  OrtStatus* CreateStatus(int code, const char* message) const {
    return slot<OrtStatus* (*)(int, const char*)>(0)(code, message);
  }
  int GetErrorCode(const OrtStatus* s) const { return slot<int (*)(const OrtStatus*)>(1)(s); }
  // The text lives inside the status and dies with it, so copy it before ReleaseStatus(), as
  // ort_check() does.
  const char* GetErrorMessage(const OrtStatus* s) const { return slot<const char* (*)(const OrtStatus*)>(2)(s); }
  OrtStatus* CreateEnv(int level, const char* log_id, OrtEnv** out) const {
    return slot<OrtStatus* (*)(int, const char*, OrtEnv**)>(3)(level, log_id, out);
  }
  // The path is a narrow string, which matches the runtime's path type on POSIX systems.
  OrtStatus* CreateSession(const OrtEnv* env, const char* path, const OrtSessionOptions* options,
                           OrtSession** out) const {
    return slot<OrtStatus* (*)(const OrtEnv*, const char*, const OrtSessionOptions*, OrtSession**)>(7)(env, path,
                                                                                                       options, out);
  }
  // Names and values are parallel arrays: inputs[i] feeds input_names[i]. An entry of outputs that
  // is null on entry is allocated by the runtime and then owned by the caller; a non-null entry is
  // a value the runtime writes into. The outputs array must therefore be initialized before the
  // call.
  OrtStatus* Run(OrtSession* session, const OrtRunOptions* run_options, const char* const* input_names,
                 const OrtValue* const* inputs, std::size_t input_count, const char* const* output_names,
                 std::size_t output_count, OrtValue** outputs) const {
    return slot<OrtStatus* (*)(OrtSession*, const OrtRunOptions*, const char* const*, const OrtValue* const*,
                               std::size_t, const char* const*, std::size_t, OrtValue**)>(9)(
        session, run_options, input_names, inputs, input_count, output_names, output_count, outputs);
  }
  OrtStatus* CreateSessionOptions(OrtSessionOptions** out) const {
    return slot<OrtStatus* (*)(OrtSessionOptions**)>(10)(out);
  }
  OrtStatus* SetSessionExecutionMode(OrtSessionOptions* o, int mode) const {
    return slot<OrtStatus* (*)(OrtSessionOptions*, int)>(13)(o, mode);
  }
  OrtStatus* DisableCpuMemArena(OrtSessionOptions* o) const { return slot<OrtStatus* (*)(OrtSessionOptions*)>(19)(o); }
  OrtStatus* SetSessionGraphOptimizationLevel(OrtSessionOptions* o, int level) const {
    return slot<OrtStatus* (*)(OrtSessionOptions*, int)>(23)(o, level);
  }
  // Threads used inside one operator; 1 keeps that work on the calling thread and 0 leaves the
  // choice to the runtime.
  OrtStatus* SetIntraOpNumThreads(OrtSessionOptions* o, int n) const {
    return slot<OrtStatus* (*)(OrtSessionOptions*, int)>(24)(o, n);
  }
  // Threads used to run separate graph nodes side by side, which has an effect in parallel
  // execution mode but not under kOrtSequential.
  OrtStatus* SetInterOpNumThreads(OrtSessionOptions* o, int n) const {
    return slot<OrtStatus* (*)(OrtSessionOptions*, int)>(25)(o, n);
  }
  OrtStatus* CreateCustomOpDomain(const char* domain, OrtCustomOpDomain** out) const {
    return slot<OrtStatus* (*)(const char*, OrtCustomOpDomain**)>(26)(domain, out);
  }
  // The domain keeps the pointer rather than a copy, so the OrtCustomOp record must outlive every
  // session that uses the domain. The parameter is const void*, so the compiler does not check
  // that an OrtCustomOp is passed.
  OrtStatus* CustomOpDomain_Add(OrtCustomOpDomain* domain, const void* op) const {
    return slot<OrtStatus* (*)(OrtCustomOpDomain*, const void*)>(27)(domain, op);
  }
  // Must come before CreateSession() with these options, since the model's operators are resolved
  // while the session is built. The domain has to stay alive until the sessions using it are
  // released.
  OrtStatus* AddCustomOpDomain(OrtSessionOptions* o, OrtCustomOpDomain* domain) const {
    return slot<OrtStatus* (*)(OrtSessionOptions*, OrtCustomOpDomain*)>(28)(o, domain);
  }
  OrtStatus* SessionGetInputCount(const OrtSession* s, std::size_t* out) const {
    return slot<OrtStatus* (*)(const OrtSession*, std::size_t*)>(30)(s, out);
  }
  OrtStatus* SessionGetOutputCount(const OrtSession* s, std::size_t* out) const {
    return slot<OrtStatus* (*)(const OrtSession*, std::size_t*)>(31)(s, out);
  }
  // The type info is a new object for the caller to give to ReleaseTypeInfo(); i runs from 0 to
  // one less than SessionGetInputCount() reports.
  OrtStatus* SessionGetInputTypeInfo(const OrtSession* s, std::size_t i, OrtTypeInfo** out) const {
    return slot<OrtStatus* (*)(const OrtSession*, std::size_t, OrtTypeInfo**)>(33)(s, i, out);
  }
  OrtStatus* SessionGetOutputTypeInfo(const OrtSession* s, std::size_t i, OrtTypeInfo** out) const {
    return slot<OrtStatus* (*)(const OrtSession*, std::size_t, OrtTypeInfo**)>(34)(s, i, out);
  }
  // The name is allocated with the allocator passed in, so it must go back through AllocatorFree()
  // with that same allocator, not through free() or delete.
  OrtStatus* SessionGetInputName(const OrtSession* s, std::size_t i, OrtAllocator* a, char** out) const {
    return slot<OrtStatus* (*)(const OrtSession*, std::size_t, OrtAllocator*, char**)>(36)(s, i, a, out);
  }
  OrtStatus* SessionGetOutputName(const OrtSession* s, std::size_t i, OrtAllocator* a, char** out) const {
    return slot<OrtStatus* (*)(const OrtSession*, std::size_t, OrtAllocator*, char**)>(37)(s, i, a, out);
  }
  OrtStatus* CreateRunOptions(OrtRunOptions** out) const { return slot<OrtStatus* (*)(OrtRunOptions**)>(39)(out); }
  // Asks runs started with these options to stop early and return an error status. It may be
  // called from another thread while Run() is working, and the flag stays set for later runs with
  // the same options.
  OrtStatus* RunOptionsSetTerminate(OrtRunOptions* r) const { return slot<OrtStatus* (*)(OrtRunOptions*)>(46)(r); }
  // Wraps the caller's buffer without copying, so data must outlive the value, and ReleaseValue()
  // does not free it. The size is in bytes, not elements: a float tensor of shape {2, 3} needs 2 *
  // 3 * 4 = 24.
  OrtStatus* CreateTensorWithDataAsOrtValue(const OrtMemoryInfo* info, void* data, std::size_t bytes,
                                            const std::int64_t* shape, std::size_t rank, int type,
                                            OrtValue** out) const {
    return slot<OrtStatus* (*)(const OrtMemoryInfo*, void*, std::size_t, const std::int64_t*, std::size_t, int,
                               OrtValue**)>(49)(info, data, bytes, shape, rank, type, out);
  }
  // The pointer leads into the tensor's own storage and is valid while the value lives; it is not
  // freed separately.
  OrtStatus* GetTensorMutableData(OrtValue* v, void** out) const {
    return slot<OrtStatus* (*)(OrtValue*, void**)>(51)(v, out);
  }
  // The result is a view into the type info: do not release it, and do not use it after
  // ReleaseTypeInfo(). It is set to null when the type is not a tensor.
  OrtStatus* CastTypeInfoToTensorInfo(const OrtTypeInfo* t, const OrtTensorTypeAndShapeInfo** out) const {
    return slot<OrtStatus* (*)(const OrtTypeInfo*, const OrtTensorTypeAndShapeInfo**)>(55)(t, out);
  }
  OrtStatus* GetDimensionsCount(const OrtTensorTypeAndShapeInfo* i, std::size_t* out) const {
    return slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t*)>(61)(i, out);
  }
  // The caller provides room for n entries, with n taken from GetDimensionsCount(). For a model's
  // declared inputs and outputs, a dimension without a fixed size is reported as -1, so check
  // before multiplying.
  OrtStatus* GetDimensions(const OrtTensorTypeAndShapeInfo* i, std::int64_t* dims, std::size_t n) const {
    return slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::int64_t*, std::size_t)>(62)(i, dims, n);
  }
  // Unlike the view from CastTypeInfoToTensorInfo(), this is a new object that needs
  // ReleaseTensorTypeAndShapeInfo().
  OrtStatus* GetTensorTypeAndShape(const OrtValue* v, OrtTensorTypeAndShapeInfo** out) const {
    return slot<OrtStatus* (*)(const OrtValue*, OrtTensorTypeAndShapeInfo**)>(65)(v, out);
  }
  OrtStatus* CreateCpuMemoryInfo(int type, int mem_type, OrtMemoryInfo** out) const {
    return slot<OrtStatus* (*)(int, int, OrtMemoryInfo**)>(69)(type, mem_type, out);
  }
  OrtStatus* AllocatorFree(OrtAllocator* a, void* p) const {
    return slot<OrtStatus* (*)(OrtAllocator*, void*)>(76)(a, p);
  }
  // Hands out the runtime's shared default allocator, which the caller does not own and must not
  // release.
  OrtStatus* GetAllocatorWithDefaultOptions(OrtAllocator** out) const {
    return slot<OrtStatus* (*)(OrtAllocator**)>(78)(out);
  }
  OrtStatus* KernelInfoGetAttribute_int64(const OrtKernelInfo* info, const char* name, std::int64_t* out) const {
    return slot<OrtStatus* (*)(const OrtKernelInfo*, const char*, std::int64_t*)>(86)(info, name, out);
  }
  // The input stays owned by the runtime and is valid during the compute call; it must not be
  // passed to ReleaseValue().
  OrtStatus* KernelContext_GetInput(const OrtKernelContext* c, std::size_t i, const OrtValue** out) const {
    return slot<OrtStatus* (*)(const OrtKernelContext*, std::size_t, const OrtValue**)>(90)(c, i, out);
  }
  // The shape is given here because this call allocates the output; the kernel then fills it
  // through GetTensorMutableData(). The value stays the runtime's.
  OrtStatus* KernelContext_GetOutput(OrtKernelContext* c, std::size_t i, const std::int64_t* dims, std::size_t n,
                                     OrtValue** out) const {
    return slot<OrtStatus* (*)(OrtKernelContext*, std::size_t, const std::int64_t*, std::size_t, OrtValue**)>(91)(
        c, i, dims, n, out);
  }
  // The Release members return nothing, so they need no ort_check() and can be used in cleanup
  // code.
  void ReleaseStatus(OrtStatus* p) const { slot<void (*)(OrtStatus*)>(93)(p); }
  void ReleaseMemoryInfo(OrtMemoryInfo* p) const { slot<void (*)(OrtMemoryInfo*)>(94)(p); }
  void ReleaseSession(OrtSession* p) const { slot<void (*)(OrtSession*)>(95)(p); }
  void ReleaseValue(OrtValue* p) const { slot<void (*)(OrtValue*)>(96)(p); }
  void ReleaseRunOptions(OrtRunOptions* p) const { slot<void (*)(OrtRunOptions*)>(97)(p); }
  void ReleaseTypeInfo(OrtTypeInfo* p) const { slot<void (*)(OrtTypeInfo*)>(98)(p); }
  void ReleaseTensorTypeAndShapeInfo(OrtTensorTypeAndShapeInfo* p) const {
    slot<void (*)(OrtTensorTypeAndShapeInfo*)>(99)(p);
  }
  void ReleaseSessionOptions(OrtSessionOptions* p) const { slot<void (*)(OrtSessionOptions*)>(100)(p); }
  void ReleaseCustomOpDomain(OrtCustomOpDomain* p) const { slot<void (*)(OrtCustomOpDomain*)>(101)(p); }
  OrtStatus* SessionGetModelMetadata(const OrtSession* s, OrtModelMetadata** out) const {
    return slot<OrtStatus* (*)(const OrtSession*, OrtModelMetadata**)>(111)(s, out);
  }
  // A key absent from the model gives a null *out with a successful status, so test the pointer as
  // well. A text that was found is freed with AllocatorFree().
  OrtStatus* ModelMetadataLookupCustomMetadataMap(const OrtModelMetadata* m, OrtAllocator* a, const char* key,
                                                  char** out) const {
    return slot<OrtStatus* (*)(const OrtModelMetadata*, OrtAllocator*, const char*, char**)>(116)(m, a, key, out);
  }
  void ReleaseModelMetadata(OrtModelMetadata* p) const { slot<void (*)(OrtModelMetadata*)>(118)(p); }
  // Both key and value are strings, even for settings that are numbers or switches.
  OrtStatus* AddSessionConfigEntry(OrtSessionOptions* o, const char* key, const char* value) const {
    return slot<OrtStatus* (*)(OrtSessionOptions*, const char*, const char*)>(130)(o, key, value);
  }
  const char* GetBuildInfoString() const { return slot<const char* (*)()>(254)(); }
  // Calls fn(user, i) for each i from 0 to total - 1 on the session's thread pool and returns once
  // they are done. Calls may overlap and come in any order, so fn must not write shared data
  // without synchronization. With batches 0 the runtime picks the split.
  OrtStatus* KernelContext_ParallelFor(const OrtKernelContext* c, void (*fn)(void*, std::size_t), std::size_t total,
                                       std::size_t batches, void* user) const {
    return slot<OrtStatus* (*)(const OrtKernelContext*, void (*)(void*, std::size_t), std::size_t, std::size_t, void*)>(
        274)(c, fn, total, batches, user);
  }

 private:
  // F must be the exact signature of the member at that index: the cast is unchecked, and a wrong
  // index or type compiles and then calls the wrong function. On a 64-bit system index 9 reads the
  // pointer at byte 72.
  template <class F>
  F slot(std::size_t index) const {
    return reinterpret_cast<F>(m_table[index]);
  }
  // Borrowed from the runtime; it stays valid because the library is not unloaded.
  void* const* m_table;
};

// The custom-operator record, in the runtime's member order (version 20).
struct OrtCustomOp {
  // Tells the runtime which members the record has, so it does not read past the end of an older
  // layout. The members after it are found by position and must not be reordered or dropped.
  std::uint32_t version;
  void* (*CreateKernel)(const OrtCustomOp*, const void* api, const OrtKernelInfo*);
  const char* (*GetName)(const OrtCustomOp*);
  // A null answer places the operator on the CPU provider.
  const char* (*GetExecutionProviderType)(const OrtCustomOp*);
  int (*GetInputType)(const OrtCustomOp*, std::size_t);
  std::size_t (*GetInputTypeCount)(const OrtCustomOp*);
  int (*GetOutputType)(const OrtCustomOp*, std::size_t);
  std::size_t (*GetOutputTypeCount)(const OrtCustomOp*);
  // The kernel pointer is what the create callback returned, and KernelDestroy gets the same one
  // when the session is torn down. This form has no way to return a status.
  void (*KernelCompute)(void* kernel, OrtKernelContext*);
  void (*KernelDestroy)(void* kernel);
  // Answers for the input at the given index, with values such as kOrtCharacteristicRequired.
  int (*GetInputCharacteristic)(const OrtCustomOp*, std::size_t);
  int (*GetOutputCharacteristic)(const OrtCustomOp*, std::size_t);
  int (*GetInputMemoryType)(const OrtCustomOp*, std::size_t);
  int (*GetVariadicInputMinArity)(const OrtCustomOp*);
  int (*GetVariadicInputHomogeneity)(const OrtCustomOp*);
  int (*GetVariadicOutputMinArity)(const OrtCustomOp*);
  int (*GetVariadicOutputHomogeneity)(const OrtCustomOp*);
  // When set, used instead of CreateKernel; failure is reported by the returned status and the
  // kernel comes back through the last parameter. A callback must not let a C++ exception escape
  // into the runtime.
  OrtStatus* (*CreateKernelV2)(const OrtCustomOp*, const void* api, const OrtKernelInfo*, void** kernel);
  // The status-returning counterpart of KernelCompute; null means success, and a non-null status
  // makes the run fail.
  OrtStatus* (*KernelComputeV2)(void* kernel, OrtKernelContext*);
  OrtStatus* (*InferOutputShapeFn)(const OrtCustomOp*, void* shape_context);
  int (*GetStartVersion)(const OrtCustomOp*);
  int (*GetEndVersion)(const OrtCustomOp*);
  OrtStatus* (*GetMayInplace)(int** inputs, int** outputs);
  void (*ReleaseMayInplace)(int* inputs, int* outputs);
  OrtStatus* (*GetAliasMap)(int** inputs, int** outputs);
  void (*ReleaseAliasMap)(int* inputs, int* outputs);
};

// A failure inside the bridge; carries the message reported to the caller
// (empty for a failure without one).
class TkxLmError : public std::runtime_error {
 public:
  explicit TkxLmError(const std::string& message) : std::runtime_error(message) {}
};

// Loads ONNX Runtime (once per process) and answers its API table of version
// 20; throws TkxLmError when the library, its entry point or that version is
// missing. The library is looked for beside the module holding the bridge,
// then by its plain name (which finds a copy the host already loaded).
const TkxOrtApi& ort_api();

// The file of the ONNX Runtime library ort_api() loaded (empty before it did,
// or when the system cannot tell).
std::string ort_library_path();

// Throws TkxLmError with the runtime's message when status is not empty,
// releasing the status first.
void ort_check(OrtStatus* status);

}  // namespace kx::lm
