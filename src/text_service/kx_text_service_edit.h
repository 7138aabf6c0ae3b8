#pragma once
// The document side: composition, commit and surrounding-text requests,
// context tracking and the framework's sinks, the caret report, the
// compartments and the mode-hint requests.
// This topic file defines members of TkxTextService (kx_text_service.h); it
// declares nothing of its own.
#include "text_service/kx_text_service.h"
