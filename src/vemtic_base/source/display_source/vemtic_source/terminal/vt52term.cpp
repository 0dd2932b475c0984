// The VT52 terminal: the ANSI text engine with VT52 single-letter commands, some followed by
// argument bytes offset by 32. Bytes take the ANSI terminal's stages (control character,
// escape, drawing); only the escape stage is its own.
#include "syscheck/sysstate.h"
#include "vemtic_source/terminals.h"

namespace {
constexpr int32_t kEscArguments = 10;

// How many argument bytes a command letter takes (0: not an argument command).
int32_t argument_count(uint8_t command) {
  switch (command) {
    case 'Y': return 2;
    case 'h':
    case 'l':
    case 'm':
    case 'z': return 1;
    case 't':
    case 'v': return 4;
    default: return 0;
  }
}
}  // namespace

VT52term::VT52term(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
                   RuntimeContainer* surface)
    : ansiterm(input, output, image, controller, surface) {
  set_name("VT52 Terminal");
}

errorcode_t VT52term::handle_escape(uint8_t byte) {
  switch (escape_state_) {
    case 2:
      return handle_escape_char(byte);
    case kEscArguments:
      if (argument_count_ < 20) arguments_[argument_count_++] = byte;
      if (argument_count_ >= argument_count(command_)) {
        run_command();
        argument_count_ = 0;
        command_ = 0;
        escape_state_ = 0;
      }
      return 0;
    case 0:
      return 1;
    default:
      escape_state_ = 0;
      return 1;
  }
}

void VT52term::run_command() {
  const int32_t* a = arguments_;
  switch (command_) {
    case 'Y': cursor_goto(a[1] - 31, a[0] - 31); break;
    case 'h': set_mode_number(a[0] - 32); break;
    case 'l': reset_mode_number(a[0] - 32); break;
    case 'm': apply_attribute(a[0] - 32); break;
    case 't': set_flash_timing(a[0] - 32, a[1] - 32, a[2] - 32, a[3] - 32); break;
    case 'v': set_attribute_colour(a[0] - 32, a[1] - 32, a[2] - 32, a[3] - 32); break;
    case 'z': show_pictogram(a[0] - 32); break;
    default: break;
  }
}

errorcode_t VT52term::handle_escape_char(uint8_t byte) {
  escape_state_ = 0;
  if (argument_count(byte) > 0) {
    command_ = byte;
    argument_count_ = 0;
    escape_state_ = kEscArguments;
    return 0;
  }
  switch (byte) {
    case '7': save_cursor(); break;
    case '8': restore_cursor(); break;
    case 'A': cursor_up(1, false); break;
    case 'B': cursor_down(1, false); break;
    case 'C': cursor_right(1, false); break;
    case 'D': cursor_left(1); break;
    case 'E':
      erase_display(2);
      // A change the state table refuses keeps the state; the text page is erased already.
      (void)sysstate_set(SYSSTATE_CLEAR_SCREEN);
      cursor_goto(1, 1);
      break;
    case 'F':
      attributes_->active_set == 0 ? (attributes_->g0 = '0') : (attributes_->g1 = '0');
      apply_font(*attributes_, 1);
      break;
    case 'G':
      attributes_->active_set == 0 ? (attributes_->g0 = 'B') : (attributes_->g1 = 'B');
      apply_font(*attributes_, 1);
      break;
    case 'H': cursor_goto(1, 1); break;
    case 'I': cursor_up(1, true); break;
    case 'J': erase_display(0); break;
    case 'K': erase_line(0); break;
    case 'Z':
      // The identify answer goes without the answer suffix.
      write_answer("\x1b/Z", 3);
      start_input_timer();
      break;
    case 'c': request_ = kTermRequestFinished; break;
    case 'p':
      attributes_->inverse = 1;
      apply_font(*attributes_, 1);
      break;
    case 'q':
      attributes_->inverse = 0;
      apply_font(*attributes_, 1);
      break;
    case 'r': partial_line_down(); break;
    case 's': partial_line_up(); break;
    default: return 1;
  }
  return 0;
}
