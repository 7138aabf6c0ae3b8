#pragma once
// Keys: the test and the real key down, the host round trip, the decimal
// context, session upkeep, shortcut detection and the shortcut actions.
// This topic file defines members of TkxTextService (kx_text_service.h); it
// declares nothing of its own.
#include "text_service/kx_text_service.h"
