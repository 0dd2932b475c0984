/*
 * Checks which engines a container can build, first with the full table and then with none or a
 * partial one. Each test makes its own container without a back-end, gives it makers where needed,
 * and judges the result of CreateEngine by its type code, its class or merely by not being null.
 */
#include "ps_engines/ps_engine_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "ps_legacy/PS_Legacy.h"
#include "ps_recording/ps_clipping.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_test/temp_root.h"

namespace {

// Members are built in order and destroyed in reverse, so the temporary root is there before the
// container and outlives it.
struct Container {
  vemtic::test::TempRoot root;
  RuntimeContainer container{320, 240, PostScript::RenderingEngineType::WithoutBackend, 0};
};

using E = PostScript::RenderingEngineType;

// What a code builds with the table; 0: nothing.
uint32_t TypeOf(const std::unique_ptr<PS>& engine) { return engine ? engine->getType() : 0; }

TEST(EngineTable, EveryBackEndsEngineComesFromTheTable) {
  Container c;
  c.container.SetEngineMakers(ps_engine_table());
  struct Case {
    uint32_t code;
    uint32_t type;
  };
  // The requested code and the answered type can differ: KorvaldeFb is code 1, but its engine
  // answers 11, and WithoutBackend is 300 but answers 333.
  const Case cases[] = {{E::KorvaldeFb, PS_TYPE_LEGACY},
                        {E::CairoFb, PS_TYPE_CAIRO_FB},
                        {E::CairoRecording, PS_TYPE_CAIRO_RECORDING},
                        {E::WithoutBackend, PS_TYPE_WITHOUT_BACKEND}};
  for (const Case& k : cases) {
    EXPECT_EQ(TypeOf(c.container.CreateEngine(k.code, 1, nullptr, 320, 240)), k.type) << k.code;
  }
  // The clipping engine is recognised by its class instead of a type code.
  std::unique_ptr<PS> clipped = c.container.CreateEngine(E::CairoFbClipped, 1, nullptr, 320, 240);
  EXPECT_NE(dynamic_cast<PostScript::PS_Clipping*>(clipped.get()), nullptr);
  EXPECT_NE(c.container.CreateEngine(E::KorvaldeCanvas, 1, nullptr, 320, 240), nullptr);
}

// A container nobody gave the table builds only the engine without back-end, however many
// back-ends the program links; a table given later serves the next engine switch.
TEST(EngineTable, AContainerBuildsWithTheMakersItWasGiven) {
  Container c;
  EXPECT_EQ(c.container.CreateEngine(E::CairoFb, 1, nullptr, 320, 240), nullptr);
  EXPECT_EQ(c.container.CreateEngine(E::KorvaldeFb, 1, nullptr, 320, 240), nullptr);
  EXPECT_EQ(TypeOf(c.container.CreateEngine(E::WithoutBackend, 1, nullptr, 320, 240)), PS_TYPE_WITHOUT_BACKEND);

  // Only one maker is set, so the legacy engine can now be built while CairoFb still yields null.
  PSEngineMakers legacy_only;
  legacy_only.legacy_page = ps_legacy_make_page;
  c.container.SetEngineMakers(legacy_only);
  EXPECT_EQ(TypeOf(c.container.CreateEngine(E::KorvaldeFb, 1, nullptr, 320, 240)), PS_TYPE_LEGACY);
  EXPECT_EQ(c.container.CreateEngine(E::CairoFb, 1, nullptr, 320, 240), nullptr);
}

}  // namespace
