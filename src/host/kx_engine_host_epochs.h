#pragma once
// The input-epoch topic of TkxEngineHost: late requests are logged when they
// are dropped, and the epoch table is kept small once many clients came and
// went. The table itself is host/kx_input_epoch.h.
//
// Members of TkxEngineHost defined by this topic:
//   trim_input_epochs_locked, report_input_epoch_drop, admit_reset_epoch.
#include "host/kx_engine_host.h"
