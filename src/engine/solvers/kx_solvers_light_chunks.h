#pragma once
// The lightweight sentence beam's exact sub-span resolution, function characters and chunk acceptance: member functions of
// TkxLightSentenceContext, declared with the class in the beam's shared
// context header, defined in kx_solvers_light_chunks.cpp.
#include "engine/solvers/kx_solvers_light_context.h"
