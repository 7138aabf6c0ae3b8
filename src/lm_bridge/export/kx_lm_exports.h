#pragma once
// The C interface of the bridge library virelune_pinyin_transformer_ort, which
// the engine loads at run time by these names. Text is UTF-16 and
// zero-terminated; every call that can fail writes its message into
// error_text (capacity units, terminated) and answers a negative count or a
// null handle. A handle is used by one thread at a time.
#include <cstdint>

extern "C" {

void* kx_lm_create(const char16_t* model_dir, int threads, char16_t* error_text, int capacity);
void kx_lm_destroy(void* handle);
// Stops the handle's call in progress at once, as its deadline would: that
// call answers -1 with the runtime's message. Nothing when no call is in
// progress. The one function any thread may call while another uses the
// handle.
void kx_lm_stop(void* handle);
int kx_lm_score(void* handle, const char16_t* context, const char16_t* const* texts, int count, int min_count,
                int max_nodes, float* out_logp, int timeout_ms, char16_t* error_text, int capacity);
int kx_lm_score_next(void* handle, const char16_t* context, const char16_t* const* texts, int count, int min_count,
                     int max_nodes, float* out_logp, const std::int32_t* next_indices, int next_count, int top_k,
                     std::uint32_t* out_next_code_points, float* out_next_logp, int timeout_ms, char16_t* error_text,
                     int capacity);
int kx_lm_score_next_query(void* handle, const char16_t* context, const char16_t* const* texts, int count,
                           int min_count, int max_nodes, float* out_logp, const std::int32_t* next_indices,
                           int next_count, int query_count, const std::uint32_t* query_code_points,
                           float* out_query_logp, int timeout_ms, char16_t* error_text, int capacity);
int kx_lm_continue(void* handle, const char16_t* context, const char16_t* prefix, int max_chars, char16_t* out_text,
                   int out_capacity, float* out_logp, int timeout_ms, char16_t* error_text, int capacity);
int kx_lm_correct(void* handle, const char16_t* context, const char16_t* draft,
                  const std::uint32_t* allowed_code_points, const std::int32_t* allowed_offsets, int width,
                  char16_t* out_text, int out_capacity, float* out_gain, int timeout_ms, char16_t* error_text,
                  int capacity);
int kx_lm_correct_with(void* handle, const char16_t* context, const char16_t* draft,
                       const std::uint32_t* allowed_code_points, const std::int32_t* allowed_offsets, int width,
                       const char16_t* const* candidates, int candidate_count, int keep, float floor,
                       float* candidate_gains, char16_t* out_text, int out_capacity, float* out_gain, int timeout_ms,
                       char16_t* error_text, int capacity);

}  // extern "C"
