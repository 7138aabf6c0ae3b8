#pragma once
// The candidate pipeline an engine is given when it is made: it fills the
// candidate list for the composition and assembles the visible page of that
// list. The engine's core knows the lookup only through this interface, so
// the lookup's passes and roads may call the core but never the other way
// round; kx_roads_pipeline.h gives the pipeline the programs use.
#include <cstdint>

#include "common/kx_types.h"

namespace kx {

struct TkxEngineState;

class IkxCandidatePipeline {
 public:
  virtual ~IkxCandidatePipeline() = default;
  // One lookup of the current composition: m_candidates and everything the
  // lookup leaves for the page.
  virtual void build_candidates(TkxEngineState& e) = 0;
  // The current page of the candidate list, assembled and stored in the
  // visible cache (an empty page is not stored).
  virtual TkxCandidateList assemble_page(TkxEngineState& e, std::int32_t page_size) = 0;
};

}  // namespace kx
