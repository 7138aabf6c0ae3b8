// The pipeline of the test programs below the roads (the kit's): they make
// engines through the same fixtures, but none of their tests runs a lookup or
// assembles a page, so a call that would is a fault of the test.
#include "engine/kit/testing/kx_testing_pipeline.h"

#include <gtest/gtest.h>

namespace kx::testing {
namespace {

class TkxNoLookupPipeline final : public IkxCandidatePipeline {
 public:
  void build_candidates(TkxEngineState&) override {
    ADD_FAILURE() << "this test program links no roads: it runs no lookup";
  }
  TkxCandidateList assemble_page(TkxEngineState&, std::int32_t) override {
    ADD_FAILURE() << "this test program links no roads: it assembles no page";
    return {};
  }
};

}  // namespace

std::shared_ptr<IkxCandidatePipeline> testing_candidate_pipeline() { return std::make_shared<TkxNoLookupPipeline>(); }

}  // namespace kx::testing
