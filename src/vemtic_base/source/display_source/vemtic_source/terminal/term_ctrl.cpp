// The terminal controller: takes the master's control sequences out of the stream (capture,
// cancel, terminal and page commands, port switching, stream draining), owns the terminals
// and hands every other byte to the current one; keys pass its hot keys first.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "display_source/monitor_services.h"
#include "graphic/graph_font.h"
#include "graphic/graph_screen.h"
#include "graphic/lcd.h"
#include "message_component/msg_put.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/terminals.h"

namespace {

// The value after ESC is 2 because both_states copies it into the current terminal, whose own
// escape stage uses 2 for the same moment, as VT52term::handle_escape shows. States 3 and 4 belong
// to the controller's ESC % ! sequence and are not copied.
enum : int32_t { kEscNone = 0, kEscAfterEsc = 2, kEscPercent = 3, kEscCommand = 4 };

// The bytes the controller acts on even outside its sequences: EOT, CAN, SUB and ESC.
inline bool IsControllerByte(uint8_t byte) { return byte == 4 || byte == 24 || byte == 26 || byte == 27; }

}  // namespace

// Keeps the given streams twice: the init_ members hold the original wiring, which port switching
// and the end of a dump go back to, while the term_, second_ and aux_in_ members change with
// terminal and port.
TermCtrl::TermCtrl(std::istream* primary_in, std::ostream* primary_out, std::istream* secondary_in,
                   std::ostream* secondary_out, std::istream* aux_in, const MonitorImageRecord* image,
                   RuntimeContainer* surface, TermCtrlTerminalFactory terminals)
    : init_primary_in_(primary_in),
      init_primary_out_(primary_out),
      init_second_in_(secondary_in),
      init_second_out_(secondary_out),
      init_aux_in_(aux_in),
      terminals_(std::move(terminals)) {
  surface_ = surface;
  init_state();
  term_in_ = primary_in;
  term_out_ = primary_out;
  second_in_ = secondary_in;
  second_out_ = secondary_out;
  aux_in_ = aux_in;
  input_ = primary_in;
  output_ = primary_out;
  image_ = image;
  // Needs the streams and image_ set above, because the terminal built here takes them in its
  // constructor.
  select_terminal(1);
  load_dump_key();
  load_brightness_keys();
  load_volume_keys();
}

// Clears current_ first, since it may point at one of the terminals freed below. A PS online
// terminal is known only through current_, so it is not freed here.
TermCtrl::~TermCtrl() {
  current_ = nullptr;
  ansi_.reset();
  sco_.reset();
  vt52_.reset();
  tek_.reset();
  dnld_.reset();
  dump_.reset();
  wnx_.reset();
}

// Gives null when the controller object itself can't be allocated. With an output stream alone,
// port switching has no effect, because switch_port wants all four streams.
std::unique_ptr<TerminalControl> make_terminal_controller(std::ostream* output, const MonitorImageRecord* image,
                                                          RuntimeContainer* surface,
                                                          const TermCtrlTerminalFactory& terminals) {
  return std::unique_ptr<TerminalControl>(
      new (std::nothrow) TermCtrl(nullptr, output, nullptr, nullptr, nullptr, image, surface, terminals));
}

// A request of the current terminal wins; the controller's own is seen only while the terminal
// reports 0.
uint32_t TermCtrl::get_request() const {
  if (current_) {
    if (const uint32_t r = current_->get_request()) return r;
  }
  return static_cast<uint32_t>(request_);
}

void TermCtrl::clear_request() {
  for (base_terminal* t : {static_cast<base_terminal*>(ansi_.get()), static_cast<base_terminal*>(sco_.get()),
                           static_cast<base_terminal*>(vt52_.get()), tek_.get(), dnld_.get(), dump_.get()}) {
    if (t) t->clear_request();
  }
  request_ = 0;
}

errorcode_t TermCtrl::update() { return current_ ? current_->update() : 0; }

// Moves controller and terminal together, for sequences the controller keeps. Where a byte belongs
// to the terminal, handle_escape clears only its own state. Example: ESC sets both to 2, then 'A'
// clears the controller's and is passed on, and a VT52 terminal still in state 2 reads it as
// cursor up.
void TermCtrl::both_states(int32_t state) {
  escape_state_ = state;
  if (current_) current_->set_escape_state(state);
}

// Runs the stages in a fixed order: capture copy, dump block, control bytes, the controller's
// sequences, then the terminal. Returns 0 for a byte used up here, otherwise the terminal's
// result, or 1 when there is no terminal.
errorcode_t TermCtrl::put_char(uint8_t byte) {
  // Most bytes are text outside any sequence of the controller's: straight to the terminal.
  if (escape_state_ == kEscNone && !capture_ && !dump_active_ && !IsControllerByte(byte)) {
    return current_ ? current_->put_char(byte) : 1;
  }
  // Capture copies the byte before it is interpreted, so the EOT that ends a capture reaches the
  // second output too, and captured text still appears on the terminal.
  if (capture_ && second_out_) {
    second_out_->put(static_cast<char>(byte));
    second_out_->flush();
  }
  if (dump_active_) return 0;
  switch (byte) {
    case 4:
      capture_ = 0;
      return 0;
    // CAN and SUB abort a sequence in both state machines; clearing one alone would let the other
    // take the next text byte as a command.
    case 24:
    case 26:
      both_states(kEscNone);
      return 0;
    case 27:
      both_states(kEscAfterEsc);
      return 0;
    default:
      break;
  }
  const errorcode_t rc = TermCtrl::handle_escape(byte);
  // A result of 1 means the byte is not the controller's and goes on to the terminal.
  if (rc != 1) return rc;
  return current_ ? current_->put_char(byte) : 1;
}

// Checks the state again after each step, because a single byte can start a sequence or change the
// terminal. Example: in "AB", ESC, "%!3CD" the run AB goes out as a block, the next four bytes go
// singly through put_char, and CD goes as a block to the VT52 terminal just selected.
void TermCtrl::put_block(const uint8_t* data, uint32_t size) {
  uint32_t k = 0;
  while (k < size) {
    // A run of bytes that put_char would pass straight on goes to the terminal at once.
    if (escape_state_ == kEscNone && !capture_ && !dump_active_ && current_) {
      const uint32_t n = term_run_before(data + k, size - k, IsControllerByte);
      if (n > 0) {
        current_->put_block(data + k, n);
        k += n;
        continue;
      }
    }
    TermCtrl::put_char(data[k++]);
  }
}

// Discards waiting input until the stream reports its end; with keep_first the first byte is put
// back for the next reader. The second clear() is needed because reaching the end sets the fail
// state, in which putback would not work.
void TermCtrl::drain(std::istream* stream, bool keep_first) {
  if (!stream) return;
  stream->clear();
  const int first = keep_first ? stream->get() : std::char_traits<char>::eof();
  while (stream->get() != std::char_traits<char>::eof()) {
  }
  stream->clear();
  if (keep_first && first != std::char_traits<char>::eof()) stream->putback(static_cast<char>(first));
}

// Returns 1 when the byte is for the terminal and 0 when it is used up. Sequences of the
// controller's own end in both_states, so that the terminal also forgets the ESC.
errorcode_t TermCtrl::handle_escape(uint8_t byte) {
  switch (escape_state_) {
    case kEscNone:
      return 1;
    case kEscAfterEsc:
      switch (byte) {
        case '%':
          escape_state_ = kEscPercent;
          return 0;
        case 'U':
          both_states(kEscNone);
          // Drops stale input of the second port except its first byte, unless the setting forbids
          // it, before that port becomes the auxiliary input.
          if (settings_->word[kSetNoDrain] == 0 && second_in_) drain(second_in_, true);
          aux_in_ = second_in_;
          return 0;
        case 'V':
          both_states(kEscNone);
          drain(aux_in_, false);
          aux_in_ = init_aux_in_;
          return 0;
        case 'W':
          both_states(kEscNone);
          capture_ = 1;
          return 0;
        case 'X':
          both_states(kEscNone);
          switch_port(2);
          return 0;
        case 'Y':
          // ESC Y is cursor addressing on a VT52 terminal, so there it is passed on instead of
          // switching the port. The terminal is still in state 2 and goes on to collect the two
          // position bytes.
          if (vt52_ && current_ == vt52_.get()) {
            escape_state_ = kEscNone;
            return 1;
          }
          both_states(kEscNone);
          switch_port(1);
          return 0;
        default:
          escape_state_ = kEscNone;
          return 1;
      }
    case kEscPercent:
      escape_state_ = byte == '!' ? kEscCommand : kEscNone;
      return 0;
    case kEscCommand:
      handle_command(byte);
      return 0;
    default:
      escape_state_ = kEscNone;
      return 1;
  }
}

errorcode_t TermCtrl::handle_command(uint8_t command) {
  RuntimeContainer* c = container();
  // Without a runtime the command is swallowed and the controller keeps waiting for one.
  if (!c) return 0;
  auto* gc = graphics();
  switch (command) {
    // The command digit is not the mode number: '0' selects mode 3, '3' mode 2 and '7' mode 9.
    case '0': select_terminal(3); break;
    case '1': select_terminal(1); break;
    case '3': select_terminal(2); break;
    case '4': select_terminal(4); break;
    case '5': select_terminal(5); break;
    case '6': select_terminal(7); break;
    case '7': select_terminal(9); break;
    case '8':
      // A change the state table refuses keeps the state; PS online is selected anyway.
      (void)sysstate_set(SYSSTATE_DATA_WAITING);
      select_terminal(10);
      break;
    case '9': select_terminal(12); break;
    case 'P': break;
    case 'R':
      request_ = kTermRequestFinished;
      start_input_timer();
      break;
    case 0x60:
    case 'a':
    case 'b':
    case 'c':
      // Page codes run from 0x60 to 'c' for pages 0 to 3; 'b', for example, gives 'b' - 'a' + 1 =
      // 2.
      if (gc) gc->SelectPage(command == 0x60 ? 0 : command - 'a' + 1);
      break;
    case 'p':
    case 'q':
    case 'r':
    case 's':
      if (gc) gc->ShowPage(static_cast<uint32_t>(command - 'p'));
      break;
    default:
      escape_state_ = kEscNone;
      return 0;
  }
  both_states(kEscNone);
  return 0;
}

// Builds a terminal on first use with the streams and image valid at that moment, and returns the
// same object later. The member keeps ownership, so callers must not delete the pointer. Modes 3
// and 4 come from the factory and can be null.
base_terminal* TermCtrl::make_character_terminal(int32_t mode) {
  switch (mode) {
    case 1:
      if (!ansi_) ansi_ = std::make_unique<ansiterm>(term_in_, term_out_, image_, this);
      return ansi_.get();
    case 2:
      if (!vt52_) vt52_ = std::make_unique<VT52term>(term_in_, term_out_, image_, this);
      return vt52_.get();
    case 9:
      if (!sco_) sco_ = std::make_unique<real_ansiterm>(term_in_, term_out_, image_, this);
      return sco_.get();
    case 12:
      if (!wnx_) wnx_ = std::make_unique<wnx_term>(term_in_, term_out_, image_, this);
      return wnx_.get();
    case 3:
    case 4: {
      std::unique_ptr<base_terminal>& slot = mode == 3 ? tek_ : dnld_;
      if (!slot && terminals_.make) slot.reset(terminals_.make(mode, term_in_, term_out_, image_, this));
      return slot.get();
    }
    default:
      return nullptr;
  }
}

// Clears current_ before the object goes, so that no later call reaches a freed terminal.
template <typename Terminal>
void TermCtrl::destroy(std::unique_ptr<Terminal>& terminal) {
  if (current_ == terminal.get()) current_ = nullptr;
  terminal.reset();
}

// Leaves the current terminal, undoes what the old mode changed, picks the new terminal and enters
// it. Asking for the active mode does nothing, so the screen isn't redrawn. Mode 8 means the
// previous mode: after 1 and then 6, it selects 1 again and records 6 as the previous one.
errorcode_t TermCtrl::select_terminal(int32_t mode) {
  if (mode == mode_) return 0;
  if (current_) current_->leave();
  const int32_t leaving = mode_;
  // A dump swaps the input streams when it starts, so they are put back before another terminal is
  // chosen or built with them.
  if (leaving == 6 && dump_) {
    dump_active_ = 0;
    term_in_ = init_primary_in_;
    aux_in_ = init_aux_in_;
  }
  // The mode 4 terminal is freed on leaving, so each selection starts with a new one; the
  // character terminals stay and keep their state.
  if (leaving == 4 && dnld_) destroy(dnld_);
  if (mode == 8) {
    mode = previous_mode_;
    previous_mode_ = 0;
  }
  // False keeps mode_ and previous_mode_ as they were, for a dump that doesn't start; the terminal
  // left above is then entered again.
  bool bookkeeping = true;
  switch (mode) {
    case 1:
    case 2:
    case 9:
    case 12:
      current_ = make_character_terminal(mode);
      break;
    case 3:
    case 4:
      if (base_terminal* t = make_character_terminal(mode)) {
        current_ = t;
        if (Cursor* c = mode == 4 ? text_cursor() : nullptr) c->Hide();
      } else {
        msg_put_info(kTermNoTerminal, kTermMessagePriority, 0, 0, 0);
        if (!current_) return kTermNoTerminal;
      }
      break;
    case 6: {
      if (!dump_ && terminals_.make) dump_.reset(terminals_.make(6, aux_in_, second_out_, image_, this));
      if (!dump_) {
        msg_put_info(kTermNoTerminal, kTermMessagePriority, 0, 0, 0);
        if (!current_) return kTermNoTerminal;
        bookkeeping = false;
      } else if (dump_->get_request() == kTermRequestPrevious) {
        bookkeeping = false;
      } else {
        current_ = dump_.get();
        dump_active_ = 1;
        // The dump is built with aux_in_ further up, so that member may only be cleared after
        // this. Leaving mode 6 restores both streams.
        term_in_ = init_aux_in_;
        aux_in_ = nullptr;
      }
      break;
    }
    case 10: {
      // The factory's terminal goes into no owning member; the controller uses the pointer but
      // does not delete it.
      base_terminal* online = terminals_.ps_online ? terminals_.ps_online(term_in_, term_out_, image_, this) : nullptr;
      if (online) {
        current_ = online;
      } else {
        msg_put_info(kTermNoTerminal, kTermMessagePriority, 0, 0, 0);
        if (!current_) return kTermNoTerminal;
      }
      break;
    }
    default:
      break;
  }
  if (current_) {
    // An error from enter() returns before the mode numbers are stored, so selecting the same mode
    // again makes a new attempt instead of stopping at the first test.
    const errorcode_t rc = current_->enter();
    current_->update();
    if (rc != 0) return rc;
  }
  if (bookkeeping) {
    previous_mode_ = leaving;
    mode_ = mode;
  }
  return 0;
}

// Offers the key to the hot keys, then to the terminal, and last to the master. Returns 0 when one
// of the first two consumed it.
errorcode_t TermCtrl::keyboard_input(uint8_t key) {
  if (hot_key(key) == TermPass::kConsumed) return 0;
  if (current_ && current_->handle_key(key) == TermPass::kConsumed) return 0;
  if (settings_->word[kSetKeysToMaster] == 1) {
    if (term_out_) {
      term_out_->put(static_cast<char>(key));
      term_out_->flush();
    }
    // Local echo takes the same path as received data, so an echoed ESC starts a sequence here
    // too.
    if (settings_->word[kSetEcho] == 1) put_char(key);
  }
  // The key went past every stage (to the master when the settings send keys there).
  return 1;
}

TermPass TermCtrl::hot_key(uint8_t key) {
  // dump_key_ is 0 when none is configured, so key 0 must be turned away before the comparison.
  if (key == 0) return TermPass::kNext;
  // The dump key is a toggle. On the second press the way back must come before destroy, because
  // select_terminal restores the streams only while dump_ still exists.
  if (key == dump_key_) {
    if (dump_) {
      // A dump that is still the current terminal hands the screen back first.
      if (current_ == dump_.get()) select_terminal(8);
      destroy(dump_);
      dump_active_ = 0;
      return TermPass::kConsumed;
    }
    select_terminal(6);
    return TermPass::kConsumed;
  }
  return brightness_volume_key(key);
}

TermPass TermCtrl::brightness_volume_key(uint8_t key) {
  RuntimeContainer* c = container();
  if (!c) return TermPass::kNext;
  const MonitorParameters parameters(c);
  const bool up = key == bright_up_[0] || key == bright_up_[1];
  const bool down = key == bright_down_[0] || key == bright_down_[1];
  if (up || down) {
    uint8_t tuple[8] = {};
    uint16_t length = 0;
    // Without a complete 6-byte tuple nothing is changed, but the key still counts as consumed.
    if (parameters.TupleRead(0, 128, tuple, 6, &length) != 0 || length != 6) return TermPass::kConsumed;
    const int32_t level = tuple[0];
    int32_t next = level;
    bool toggle = false;
    if (up) {
      // Up goes 20, 40, 70, 100 and wraps to 20; the wrap also switches the colour map. A value
      // off the steps, such as 50, goes to 20 without a switch.
      if (level == 20) next = 40;
      else if (level == 40) next = 70;
      else if (level == 70) next = 100;
      else if (level < 100) next = 20;
      else { next = 20; toggle = true; }
    } else {
      // Down is the mirror: 100, 70, 40, 20, then 100 with a colour map switch. From 50 it goes to
      // 100 without one.
      if (level == 70) next = 40;
      else if (level == 100) next = 70;
      else if (level == 40) next = 20;
      else if (level > 20) next = 100;
      else { next = 100; toggle = true; }
    }
    if (toggle) {
      // Bit 0 of the second byte remembers which colour map is in use; the other bits are kept.
      const bool alternate = (tuple[1] & 1) == 0;
      graph_apply_color_map(alternate ? 1 : 0, vemtic::engine::LegacyScreen(*c));
      tuple[1] = static_cast<uint8_t>(alternate ? (tuple[1] | 1) : (tuple[1] & ~1));
    }
    tuple[0] = static_cast<uint8_t>(next);
    lcd_set_brightness(next);
    parameters.TupleWrite(0, 128, tuple, 6);
    return TermPass::kConsumed;
  }
  const bool vol_down = key == volume_down_[0] || key == volume_down_[1];
  const bool vol_up = key == volume_up_[0] || key == volume_up_[1];
  if (!vol_down && !vol_up) return TermPass::kNext;
  uint8_t tuple[8] = {};
  uint16_t length = 0;
  if (parameters.TupleRead(0, 136, tuple, 8, &length) != 0 || length != 8) tuple[0] = 0;
  // If the buffer is still zero after a failed read, the volume starts at 0 and the limit lifts it
  // to 35. Otherwise 37 goes down to 35, not 32, and 98 goes up to 100.
  int32_t volume = tuple[1];
  // Steps of 5 inside 35..100: a step that would leave the range stops at its end.
  volume = std::clamp(vol_down ? volume - 5 : volume + 5, 35, 100);
  tuple[1] = static_cast<uint8_t>(volume);
  tuple[2] = tuple[1];
  parameters.TupleWrite(0, 136, tuple, 8);
  return TermPass::kConsumed;
}

// The key is the third byte of the tuple, hence the length test. A failed or short read leaves 0,
// which switches the dump key off.
void TermCtrl::load_dump_key() {
  uint8_t tuple[8] = {};
  uint16_t length = 0;
  dump_key_ = 0;
  if (MonitorParameters(container()).TupleRead(0, 132, tuple, sizeof tuple, &length) == 0 && length >= 3) {
    dump_key_ = tuple[2];
  }
}

// The letters overlap between the two keyboard types: 'l' is brightness up on one and volume down
// on the other. Both loaders must therefore use the same type test.
void TermCtrl::load_brightness_keys() {
  const bool pextal = monitor_is_pextal_type() != 0;
  bright_up_[0] = pextal ? 'l' : 'a';
  bright_up_[1] = pextal ? 'L' : 'A';
  bright_down_[0] = pextal ? 'm' : 'e';
  bright_down_[1] = pextal ? 'M' : 'E';
}

void TermCtrl::load_volume_keys() {
  const bool pextal = monitor_is_pextal_type() != 0;
  volume_down_[0] = pextal ? 's' : 'l';
  volume_down_[1] = pextal ? 'S' : 'L';
  volume_up_[0] = pextal ? 'e' : 'f';
  volume_up_[1] = pextal ? 'E' : 'F';
}

// Stores the image as well, so terminals built later start with the same one.
errorcode_t TermCtrl::set_option_all(const MonitorImageRecord* image) {
  image_ = image;
  for (base_terminal* t : {static_cast<base_terminal*>(ansi_.get()), static_cast<base_terminal*>(sco_.get()),
                           static_cast<base_terminal*>(vt52_.get()), static_cast<base_terminal*>(wnx_.get()),
                           tek_.get(), dnld_.get(), dump_.get()}) {
    if (t) t->set_option(image);
  }
  return 0;
}

// Port 2 is the primary pair and any other number the secondary, while active_port_ counts them as
// 0 and 1. Nothing changes unless all four original streams exist.
errorcode_t TermCtrl::switch_port(int32_t port) {
  if (!init_primary_in_ || !init_primary_out_ || !init_second_in_ || !init_second_out_) return 0;
  const bool primary = port == 2;
  std::istream* in = primary ? init_primary_in_ : init_second_in_;
  term_out_ = primary ? init_primary_out_ : init_second_out_;
  if (dump_active_) {
    aux_in_ = in;
    term_in_ = init_aux_in_;
  } else {
    term_in_ = in;
    aux_in_ = init_aux_in_;
  }
  // The second pair becomes the port not in use, so capture writes to the opposite side from the
  // terminal.
  second_in_ = primary ? init_second_in_ : init_primary_in_;
  second_out_ = primary ? init_second_out_ : init_primary_out_;
  active_port_ = primary ? 0 : 1;
  for (base_terminal* t : {static_cast<base_terminal*>(ansi_.get()), static_cast<base_terminal*>(sco_.get()),
                           static_cast<base_terminal*>(vt52_.get()), tek_.get(), dnld_.get()}) {
    if (t) t->set_streams(term_in_, term_out_);
  }
  return 0;
}

// A closed port finishes the session only while it is the active one.
void TermCtrl::primary_closed(int32_t flag) {
  if (flag == 1 && active_port_ == 0) request_ = kTermRequestFinished;
}

void TermCtrl::secondary_closed(int32_t flag) {
  if (flag == 1 && active_port_ == 1) request_ = kTermRequestFinished;
}
