#pragma once
// The lightweight sentence beam's the segment score terms: member functions of
// TkxLightSentenceContext, declared with the class in the beam's shared
// context header, defined in kx_spans_light_adjustments.cpp.
#include "engine/spans/kx_spans_light_context.h"
