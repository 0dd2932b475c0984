#pragma once
// Fixtures for the engine tests: a container without graphics, and an engine that records the
// colour it was given and can pretend to draw through the legacy palette.
#include <memory>
#include <vector>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_engines.h"

// Keeps the state of PS_Without_Backend and records the colour calls.
class ColourProbe : public PS_Without_Backend {
 public:
  explicit ColourProbe(RuntimeContainer& container, bool legacy = false)
      : PS_Without_Backend(container), legacy_(legacy) {}
  void setflash(uint32_t on) override { PS::setflash(on); }
  bool_t isLegacyGraphic() override { return legacy_ ? 1 : 0; }
  void setrgbcolor(double r, double g, double b) override {
    PS_Without_Backend::setrgbcolor(r, g, b);
    rgb_calls.push_back({r, g, b});
  }
  std::vector<std::vector<double>> rgb_calls;
  std::vector<int32_t> graphic_colours;

 protected:
  void setLegacyGraphicColor(int32_t index) override { graphic_colours.push_back(index); }

 private:
  bool legacy_;
};

// A container with the engine without back-end as its active engine.
struct ContainerFixture {
  ContainerFixture() : container(640, 480, PostScript::RenderingEngineType::WithoutBackend, 0) {
    container.SetActiveBackend(&engine);
  }
  explicit ContainerFixture(const RuntimeContainerServices& services)
      : container(640, 480, PostScript::RenderingEngineType::WithoutBackend, 0, services) {
    container.SetActiveBackend(&engine);
  }
  ~ContainerFixture() { container.SetActiveBackend(nullptr); }
  RuntimeContainer container;
  PS_Without_Backend engine{container};
};

// A byte-code table with variables; Add returns the index.
struct VariableTable {
  int Add(const char* name, uint32_t scope = PSVAR_SCOPE_GLOBAL) {
    int index = -1;
    table.GetVars()->Add(name, &index);
    table.GetVars()->SetScope(index, scope, false);
    return index;
  }
  CPSTab table{1024};
};
