#pragma once
// Typed-run memory of the store (kx_store_typed_runs.cpp): the process-wide
// memory of the user database, loaded from dict_user_typed_gram on first use
// and mirrored back row by row as it learns.

namespace kx {

class TkxTypedMemory;

// Held as TkxSqliteStore::m_typed_runs.
struct TkxTypedRunsState {
  TkxTypedMemory* m_typed_memory = nullptr;  // not owned (process-wide registry)
};

struct TkxSqliteStore;
// Writes the rows the memory changed since they were last written, and the
// cut the memory made of itself, inside the caller's batch.
void write_changed_typed_grams(TkxSqliteStore& s);

}  // namespace kx
