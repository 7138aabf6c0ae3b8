#pragma once
// The lightweight sentence beam's exact sub-span resolution, function characters and chunk acceptance: member functions of
// TkxLightSentenceContext, declared with the class in the beam's shared
// context header, defined in kx_spans_light_chunks.cpp.
#include "engine/spans/kx_spans_light_context.h"
