#pragma once
// The selection engine of the designer tools. The display never builds one: it only has a type
// and a name so that a runtime can recognise it, and every operation of its own stops the
// program. Its constructor is protected, so that only a deriving class could ever make one.
#include "ps_recording.h"

namespace PostScript {

class PS_Selection : public PS_Recording {
 public:
  ~PS_Selection() override;

  uint32_t getType() override { return PS_TYPE_SELECTION; }
  const char* getName() override { return "PS_Selection"; }
  void erasepage() override;
  errorcode_t copypage() override;
  void show_image(const char* image_file) override;
  virtual void clearscreen();

 protected:
  PS_Selection(PsBackendHost& container, std::unique_ptr<PS> renderer)
      : PS_Recording(container, std::move(renderer)) {}
};

}  // namespace PostScript
