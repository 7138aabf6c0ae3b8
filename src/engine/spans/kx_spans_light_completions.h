#pragma once
// The lightweight sentence beam's the span and word-merge repairs and the sentence completion passes: member functions of
// TkxLightSentenceContext, declared with the class in the beam's shared
// context header, defined in kx_spans_light_completions.cpp.
#include "engine/spans/kx_spans_light_context.h"
