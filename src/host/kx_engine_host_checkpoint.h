#pragma once
// The user-dictionary checkpoint topic of TkxEngineHost: once the user has
// stopped typing for a while, the write-ahead log of the user dictionary is
// folded back into the database on a connection of the host's own.
//
// Members of TkxEngineHost defined by this topic:
//   checkpoint_user_dictionary.
#include "host/kx_engine_host.h"
