#pragma once
// The handlers a host registered through one handle. They stay until the handle goes: the
// engine may still call a replaced handler while it finishes a frame.
#include <memory>
#include <utility>
#include <vector>

#include "vemtic_engine/ps_callbacks.h"

class HandlerKeeper {
 public:
  PostScript::CallbackHandler* Adopt(std::unique_ptr<PostScript::CallbackHandler> handler) {
    handlers_.push_back(std::move(handler));
    return handlers_.back().get();
  }

 private:
  std::vector<std::unique_ptr<PostScript::CallbackHandler>> handlers_;
};
