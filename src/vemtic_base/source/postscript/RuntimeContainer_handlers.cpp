// The container's handler slots and the forwarders through which the engine reaches them.
#include "vemtic_engine/RuntimeContainer.h"

#include "vemtic_engine/ps_errors.h"

using namespace PostScript;

namespace {
// Answer of the frame and document forwarders below when their slot is empty.
constexpr uint32_t kNobodyTookIt = 4095;

// Stores the handler if it implements the interface Kind and otherwise leaves the slot as it was.
// The slot borrows the pointer, so the handler must outlive its registration.
template <typename Kind>
bool Fill(CallbackHandler* handler, std::atomic<Kind*>& slot) {
  Kind* typed = dynamic_cast<Kind*>(handler);
  if (!typed) return false;
  slot.store(typed);
  return true;
}
}  // namespace

// Registers one object for each interface it implements and replaces whoever held those slots. An
// object with the frame and the log interface fills two slots in one call; one that matches no
// slot is refused with kApiBadArgument.
errorcode_t RuntimeContainer::SetCallbackHandler(CallbackHandler* handler) {
  if (!handler) return kApiBadArgument;
  bool taken = false;
  // The |= form evaluates each Fill, whereas a short-circuiting || would stop at the first
  // interface that matches.
  taken |= Fill(handler, frame_rendered_);
  taken |= Fill(handler, document_rendered_);
  taken |= Fill(handler, log_message_);
  taken |= Fill(handler, interpret_error_);
  taken |= Fill(handler, interpret_pause_);
  taken |= Fill(handler, ran_to_completion_);
  taken |= Fill(handler, variable_);
  taken |= Fill(handler, glodemand_);
  taken |= Fill(handler, database_);
  taken |= Fill(handler, configuration_);
  taken |= Fill(handler, audio_);
  taken |= Fill(handler, callstack_);
  taken |= Fill(handler, variable_access_);
  taken |= Fill(handler, performance_);
  taken |= Fill(handler, sys_param_);
  return taken ? 0 : kApiBadArgument;
}

// Empties one slot, whoever holds it, and returns 0 even if it was empty already. An object
// registered for several interfaces needs one call for each of them. A forwarder that loaded the
// pointer just before can still call the handler, so its owner must not destroy it while the
// engine may be inside such a call.
errorcode_t RuntimeContainer::RemoveCallbackHandler(uint32_t kind) {
  switch (kind) {
    case CallbackHandlerKind::FrameRendered: frame_rendered_.store(nullptr); return 0;
    case CallbackHandlerKind::DocumentRendered: document_rendered_.store(nullptr); return 0;
    case CallbackHandlerKind::LogMessage: log_message_.store(nullptr); return 0;
    case CallbackHandlerKind::InterpretError: interpret_error_.store(nullptr); return 0;
    case CallbackHandlerKind::InterpretPause: interpret_pause_.store(nullptr); return 0;
    case CallbackHandlerKind::InterpretRanToCompletion: ran_to_completion_.store(nullptr); return 0;
    case CallbackHandlerKind::Variable: variable_.store(nullptr); return 0;
    // The default handler from construction is not put back; with no handler, a select returns 0
    // without starting a query.
    case CallbackHandlerKind::Database: database_.store(nullptr); return 0;
    case CallbackHandlerKind::Audio: audio_.store(nullptr); return 0;
    case CallbackHandlerKind::Callstack: callstack_.store(nullptr); return 0;
    case CallbackHandlerKind::VariableAccess: variable_access_.store(nullptr); return 0;
    case CallbackHandlerKind::PerformanceMeasure: performance_.store(nullptr); return 0;
    case CallbackHandlerKind::Configuration: configuration_.store(nullptr); return 0;
    case CallbackHandlerKind::GlodemandRegistered: glodemand_.store(nullptr); return 0;
    case CallbackHandlerKind::SysParam: sys_param_.store(nullptr); return 0;
    default: return kApiBadArgument;
  }
}

// Returns false without a page-flip service and leaves *result untouched, so the caller may read
// it only after true.
bool RuntimeContainer::FlipPage(uint32_t argument, uint32_t* result) {
  if (!services_.page_flip) return false;
  *result = services_.page_flip(*this, argument);
  return true;
}

uint32_t RuntimeContainer::OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) {
  // The slot is loaded once into a local, so the null test and the call use the same pointer even
  // if another thread clears the slot in between. The other forwarders work the same way.
  FrameRenderedCallbackHandler* handler = frame_rendered_.load();
  return handler ? handler->OnRgbFrameRendered(pixels, width, height) : kNobodyTookIt;
}

uint32_t RuntimeContainer::OnLegacyFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height) {
  FrameRenderedCallbackHandler* handler = frame_rendered_.load();
  return handler ? handler->OnLegacyFrameRendered(pixels, width, height) : kNobodyTookIt;
}

uint32_t RuntimeContainer::OnSvgDocumentRendered(const uint8_t* data, uint32_t length) {
  DocumentRenderedCallbackHandler* handler = document_rendered_.load();
  return handler ? handler->OnSvgDocumentRendered(data, length) : kNobodyTookIt;
}

uint32_t RuntimeContainer::OnPdfDocumentRendered(const uint8_t* data, uint32_t length) {
  DocumentRenderedCallbackHandler* handler = document_rendered_.load();
  return handler ? handler->OnPdfDocumentRendered(data, length) : kNobodyTookIt;
}

uint32_t RuntimeContainer::OnPngDocumentRendered(const uint8_t* data, uint32_t length) {
  DocumentRenderedCallbackHandler* handler = document_rendered_.load();
  return handler ? handler->OnPngDocumentRendered(data, length) : kNobodyTookIt;
}

void RuntimeContainer::OnVariableChanged(const char* name, const GenericValue& value) {
  // The two slots are independent: either, both or neither may be filled. The access handler is
  // told first.
  if (VariableAccessCallbackHandler* access = variable_access_.load()) access->OnVariableAccess(name, value);
  if (VariableCallbackHandler* changed = variable_.load()) changed->OnVariableChanged(name, value);
}

void RuntimeContainer::OnGlodemandRegistered(const char* name, const GenericValue& value) {
  if (GlodemandRegisteredCallbackHandler* handler = glodemand_.load()) handler->OnGlodemandRegistered(name, value);
}

void RuntimeContainer::OnInterpretPause() {
  if (InterpretPauseCallbackHandler* handler = interpret_pause_.load()) handler->OnInterpretPause();
}

void RuntimeContainer::OnInterpretRanToCompletion(uint32_t a, uint32_t b) {
  // Both arguments are passed through unchanged; with an empty slot the event is dropped silently.
  if (InterpretRanToCompletionCallbackHandler* handler = ran_to_completion_.load()) {
    handler->OnInterpretRanToCompletion(a, b);
  }
}
