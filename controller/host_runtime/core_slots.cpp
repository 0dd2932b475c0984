// The core slots and the functions the module links by name. Each entry logs itself with its
// arguments on the current run-time, answers with a programmed result when the test set one,
// and otherwise does what the controller's run-time does, in memory.
#include <strings.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "ctl_host/host_runtime.h"

namespace ctl_host {
namespace {

using A = Arg;

// Status words of failed run-time services.
constexpr int32_t kNotFound = -1;
// Refused covers arguments a service cannot work with, such as a null pointer, an unknown type or
// a foreign owner. kOutOfRange is kept for values that were understood but lie outside their
// limits.
constexpr int32_t kRefused = -2;
constexpr int32_t kOutOfRange = -3;
// Returned by Handle when no run-time is current. Functions with an unsigned result cast it, so a
// clock read without a run-time gives 4294967196, which is 2^32 - 100.
constexpr int32_t kNoRuntime = -100;

// The observed call: logged with its arguments, answered by a rule or by behaviour(runtime). Kept
// out of the callers, so that the unobserved path carries none of its frame.
template <typename MakeArgs, typename Behaviour>
[[gnu::noinline]] int64_t Observed(HostRuntime& rt, int slot, const char* name, MakeArgs& make_args,
                                   Behaviour& behaviour) {
  // The behaviour is handed over as a closure and not run first, so that a programmed result can
  // take its place. The output pointers of a call are written inside its behaviour, and so stay
  // untouched when a rule answers.
  return rt.Serve(slot, name, make_args(), [&]() -> int64_t { return behaviour(rt); });
}

// Logs the call and runs behaviour(runtime) unless a programmed result answers it. Without a
// recording or a rule the arguments are not even built, so an unobserved cycle allocates nothing.
template <typename MakeArgs, typename Behaviour>
int64_t Handle(int slot, const char* name, MakeArgs make_args, Behaviour behaviour) {
  // The run-time is looked up on every call and not kept, so the same installed functions serve
  // whichever run-time is current at that moment.
  HostRuntime* rt = HostRuntime::Current();
  if (rt == nullptr) return kNoRuntime;
  if (!rt->Wants(slot, name)) return behaviour(*rt);
  return Observed(*rt, slot, name, make_args, behaviour);
}

// Optional outputs go through here, so a caller may pass null for a value it does not need. T is
// deduced from both arguments and they must agree, which is why zeros for unsigned outputs are
// written 0u.
template <typename T>
T Out(T* p, T v) {
  if (p != nullptr) *p = v;
  return v;
}

// Gives the argument lambdas a definite return type. A lambda that returned a bare braced list
// would not compile, because no type can be deduced from it.
std::vector<Arg> Words(std::initializer_list<Arg> args) { return std::vector<Arg>(args); }

// ---- clocks ---------------------------------------------------------------------------------------

uint32_t RealTimeMs() {
  // The milliseconds are cut to 32 bits, so the value wraps to 0 after 2^32 ms, about 49.7 days.
  // Intervals across the wrap come out right only as unsigned differences.
  return static_cast<uint32_t>(Handle(1, "slot 1", [] { return Words({}); },
                                      [](HostRuntime& rt) -> int64_t {
                                        return static_cast<uint32_t>(rt.NowMs());
                                      }));
}

uint32_t ProcessTimeMs() {
  return static_cast<uint32_t>(Handle(4, "slot 4", [] { return Words({}); },
                                      [](HostRuntime& rt) -> int64_t {
                                        // Reads the same simulated clock as slot 1. The two differ
                                        // only when a test programs a result for one of them.
                                        return static_cast<uint32_t>(rt.NowMs());
                                      }));
}

uint64_t Microseconds() {
  return static_cast<uint64_t>(Handle(98, "slot 98", [] { return Words({}); },
                                      [](HostRuntime& rt) -> int64_t {
                                        // The time is taken before BusyRead runs, so whatever that
                                        // call does to the clock can show only in a later read,
                                        // never in the value returned here.
                                        const uint64_t now = rt.NowUs();
                                        rt.BusyRead();
                                        return static_cast<int64_t>(now);
                                      }));
}

int32_t TaskCycleMs() {
  return static_cast<int32_t>(Handle(114, "slot 114", [] { return Words({}); },
                                     [](HostRuntime& rt) -> int64_t { return rt.CurrentPeriod(); }));
}

uint32_t CalendarSeconds(int32_t which) {
  // The selector is logged for the test to see but has no influence on the answer: each value of
  // it gets the same calendar time.
  return static_cast<uint32_t>(Handle(2, "slot 2", [&] { return Words({A::Int(which)}); },
                                      [](HostRuntime& rt) -> int64_t { return rt.CalendarSeconds(); }));
}

// ---- tasks ----------------------------------------------------------------------------------------

int32_t CreateTask(int32_t index, const char* name, int32_t zero, int32_t period,
                   const uint8_t* trigger, int32_t priority) {
  // The argument called zero appears in the log only. It is not passed on to the run-time's
  // CreateTask, so a test that cares about it must look at the recorded call.
  return static_cast<int32_t>(Handle(
      3, "slot 3",
      [&] {
        return Words({A::Int(index), A::Text(name), A::Int(zero), A::Int(period),
                      A::Pointer(trigger), A::Int(priority)});
      },
      [&](HostRuntime& rt) -> int64_t { return rt.CreateTask(index, name, period, trigger, priority); }));
}

int32_t InstallBody(int32_t index, const char* description, ma_task_body_fn body) {
  return static_cast<int32_t>(Handle(
      69, "slot 69",
      [&] {
        return Words({A::Int(index), A::Text(description),
                      A::Pointer(reinterpret_cast<const void*>(body))});
      },
      [&](HostRuntime& rt) -> int64_t { return rt.InstallBody(index, description, body); }));
}

// ---- files ----------------------------------------------------------------------------------------

void* FileOpen(const char* path, const char* mode) {
  // Handle can return only a number, so the pointer leaves the behaviour through this captured
  // variable. It stays null if the behaviour does not run, whether a rule answered or no run-time
  // is current.
  void* handle = nullptr;
  const int64_t r = Handle(5, "slot 5", [&] { return Words({A::Text(path), A::Text(mode)}); },
                           [&](HostRuntime& rt) -> int64_t {
                             handle = rt.Files().Open(path, mode);
                             return handle != nullptr ? 1 : 0;
                           });
  // A programmed answer never hands out a handle: there is no file behind it.
  return r != 0 ? handle : nullptr;
}

int32_t FileClose(void* handle) {
  return static_cast<int32_t>(Handle(6, "slot 6", [&] { return Words({A::Pointer(handle)}); },
                                     [&](HostRuntime& rt) -> int64_t { return rt.Files().Close(handle); }));
}

// ---- messages -------------------------------------------------------------------------------------

int32_t PutMessage(uint32_t code, uint32_t group, uint32_t subgroup, uint32_t priority,
                   uint32_t transition, uint32_t value1, uint32_t value2) {
  return static_cast<int32_t>(Handle(
      8, "slot 8",
      [&] {
        return Words({A::Int(code), A::Int(group), A::Int(subgroup), A::Int(priority),
                      A::Int(transition), A::Int(value1), A::Int(value2)});
      },
      [&](HostRuntime& rt) -> int64_t {
        MessagePut p;
        p.code = code;
        p.group = group;
        p.subgroup = subgroup;
        p.priority = priority;
        p.transition = transition;
        p.value1 = value1;
        p.value2 = value2;
        rt.Messages().Apply(p);
        // The caller gets 0 whatever Apply did with the message, so the effect of a put has to be
        // checked on the message list.
        return 0;
      }));
}

int32_t PutStacked(uint32_t code, uint32_t class1, int32_t a, int32_t b, int32_t c, uint32_t class2,
                   int32_t d, int32_t e) {
  return static_cast<int32_t>(Handle(
      111, "slot 111",
      [&] {
        return Words({A::Int(code), A::Int(class1), A::Int(a), A::Int(b), A::Int(c),
                      A::Int(class2), A::Int(d), A::Int(e)});
      },
      [&](HostRuntime& rt) -> int64_t {
        MessagePut p;
        // This flag tells Apply which form the put has. The group, subgroup, priority and
        // transition fields that PutMessage fills are left at their defaults here.
        p.stacked = true;
        p.code = code;
        p.class1 = class1;
        p.class2 = class2;
        // The five values keep their argument order across the second class word: a, b and c land
        // in places 0 to 2, and d and e in 3 and 4.
        const int32_t values[5] = {a, b, c, d, e};
        std::memcpy(p.stacked_values, values, sizeof values);
        rt.Messages().Apply(p);
        return 0;
      }));
}

uint32_t OwnOwner() {
  // The same constant is accepted by ListState as a known handle, so a caller can pass this result
  // straight on without asking for a line handle first.
  return static_cast<uint32_t>(Handle(116, "slot 116", [] { return Words({}); },
                                      [](HostRuntime&) -> int64_t { return MessageList::kOwnOwner; }));
}

int32_t LineHandle(uint32_t* handle, const char* line) {
  return static_cast<int32_t>(Handle(
      20, "slot 20", [&] { return Words({A::Pointer(handle), A::Text(line)}); },
      [&](HostRuntime& rt) -> int64_t {
        if (line == nullptr) return kNotFound;
        // The line is searched for and not created, so asking for an unknown name changes nothing.
        // The caller's handle is written only on success.
        auto it = rt.Messages().lines.find(line);
        if (it == rt.Messages().lines.end()) return kNotFound;
        Out(handle, it->second);
        return 0;
      }));
}

int32_t ListState(uint32_t handle, int32_t* w1, int32_t* w2, int32_t* w3, int32_t* w4, int32_t* w5) {
  return static_cast<int32_t>(Handle(
      21, "slot 21", [&] { return Words({A::Int(handle)}); },
      [&](HostRuntime& rt) -> int64_t {
        // A handle is known if it is the module's own owner or belongs to one of the lines. The
        // lines are keyed by name, so finding a handle means walking through their values.
        bool known = handle == MessageList::kOwnOwner;
        for (const auto& line : rt.Messages().lines) known = known || line.second == handle;
        if (!known) return kNotFound;
        // All five words are fetched together and then handed out one by one, so a caller may pass
        // null for the ones it does not want.
        int32_t words[5];
        rt.Messages().State(handle, words);
        Out(w1, words[0]);
        Out(w2, words[1]);
        Out(w3, words[2]);
        Out(w4, words[3]);
        Out(w5, words[4]);
        return 0;
      }));
}

int32_t ListEntry(int32_t position, uint32_t* class_word, uint32_t* owner, void* zero1, void* zero2,
                  uint32_t* code, uint32_t* further, void* zero3) {
  return static_cast<int32_t>(Handle(
      22, "slot 22",
      [&] {
        return Words({A::Int(position), A::Pointer(zero1), A::Pointer(zero2), A::Pointer(zero3)});
      },
      [&](HostRuntime& rt) -> int64_t {
        const auto& entries = rt.Messages().entries;
        // Position counts from 0, and past the end the answer is 0 and not an error. A caller can
        // therefore step through the list until it gets 0: with two entries, positions 0 and 1
        // answer 1 and position 2 answers 0. The cast is made only after the negative test, since
        // -1 would turn into a huge index.
        if (position < 0 || static_cast<size_t>(position) >= entries.size()) return 0;
        const MessageEntry& e = entries[position];
        Out(class_word, e.class_word);
        Out(owner, e.owner);
        Out(code, e.code);
        Out(further, e.value1);
        return 1;
      }));
}

int32_t Acknowledge(uint32_t handle, int32_t position) {
  return static_cast<int32_t>(Handle(
      23, "slot 23", [&] { return Words({A::Int(handle), A::Int(position)}); },
      [&](HostRuntime& rt) -> int64_t {
        auto& entries = rt.Messages().entries;
        // The position is an index into the same list ListEntry reads, so it is meaningful only as
        // long as no entry has been added or removed in between.
        if (position < 0 || static_cast<size_t>(position) >= entries.size()) return kNotFound;
        MessageEntry& e = entries[position];
        // An entry can be acknowledged only through the handle of its owner. Another handle is
        // refused and the entry stays as it was.
        if (e.owner != handle) return kRefused;
        // Only this bit is set and the rest of the class word is kept, so acknowledging twice has
        // the same result as once. The entry itself stays in the list, and ListEntry shows the
        // changed word.
        e.class_word |= 0x8;
        return 0;
      }));
}

// ---- correction values ----------------------------------------------------------------------------

bool TypeArea(int32_t type, Area* area) {
  // Type 1 lives in area X and types 7 and 8 in area D. Every other type is turned away here, and
  // the helpers below depend on that: they treat whatever is neither 1 nor 7 as a real.
  if (type == 1) {
    *area = Area::X;
    return true;
  }
  if (type == 7 || type == 8) {
    *area = Area::D;
    return true;
  }
  return false;
}

// Orders two holders of a correction type: negative, 0 or positive.
int CompareCorrection(int32_t type, const lzs_mem_t& a, const lzs_mem_t& b) {
  // The bytes are widened to int before subtracting, so the difference lies between -255 and 255
  // and cannot overflow.
  if (type == 1) return static_cast<int>(ctl_rt::LoadU8(a.bytes)) - ctl_rt::LoadU8(b.bytes);
  if (type == 7) {
    // Whole numbers are compared and not subtracted, because the difference of two 32-bit values
    // may not fit: INT32_MIN minus 1 would overflow.
    const int32_t x = ctl_rt::LoadS32(a.bytes), y = ctl_rt::LoadS32(b.bytes);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const float x = ctl_rt::LoadReal(a.bytes), y = ctl_rt::LoadReal(b.bytes);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void StoreCorrection(IecMemory& m, int32_t type, Area area, int cell, const lzs_mem_t& v) {
  // Corrections are kept in bank 1 only. ConfigureCorrection checks that bank before it gets here,
  // and WriteCorrection has no bank argument at all.
  uint8_t* at = m.Cell(area, 1, cell);
  // Type 1 writes a single byte and leaves the rest of its cell alone. Types 7 and 8 move a 32-bit
  // word unchanged, so a real is copied bit for bit and not converted.
  if (type == 1)
    ctl_rt::StoreU8(at, ctl_rt::LoadU8(v.bytes));
  else
    ctl_rt::StoreU32(at, ctl_rt::LoadU32(v.bytes));
}

int32_t ConfigureCorrection(int32_t type, void* cell_address, const lzs_mem_t* def,
                            const lzs_mem_t* min, const lzs_mem_t* max, uint32_t flags) {
  return static_cast<int32_t>(Handle(
      9, "slot 9",
      [&] {
        return Words({A::Int(type), A::Pointer(cell_address), A::Pointer(def), A::Pointer(min),
                      A::Pointer(max), A::Int(flags)});
      },
      [&](HostRuntime& rt) -> int64_t {
        Area area, found_area;
        int bank = 0, cell = 0;
        // The type is checked first because it also supplies the area that the address has to
        // match. Default and both limits are required, since they are copied further down.
        if (!TypeArea(type, &area) || def == nullptr || min == nullptr || max == nullptr) return kRefused;
        // The caller passes an address, which Locate turns back into area, bank and cell. An
        // address outside the memory, in another bank or in the wrong area for the type is refused
        // before anything is stored.
        if (!rt.Memory().Locate(cell_address, &found_area, &bank, &cell) || bank != 1 ||
            found_area != area) {
          return kRefused;
        }
        CorrectionConfig c;
        c.type = type;
        c.area = area;
        c.cell = cell;
        c.default_value = *def;
        c.minimum = *min;
        c.maximum = *max;
        c.flags = flags;
        // Configuring the same cell again replaces its limits and default. Cell and area together
        // form the key, so cell 100 in X and cell 100 in D are separate corrections.
        rt.CorrectionConfigs()[{cell, area}] = c;
        // A value kept from earlier stays; a cell never written starts at its default.
        if (rt.WrittenCorrections().insert({cell, area}).second) {
          // This runs only when the insert was the first for the cell. A second configuration, or
          // one that follows a WriteCorrection, leaves the stored value alone, even if its default
          // differs.
          StoreCorrection(rt.Memory(), type, area, cell, *def);
        }
        return 0;
      }));
}

int32_t WriteCorrection(uint16_t cell, int32_t type, const lzs_mem_t* value, uint32_t zero) {
  return static_cast<int32_t>(Handle(
      115, "slot 115",
      [&] { return Words({A::Int(cell), A::Int(type), A::Pointer(value), A::Int(zero)}); },
      [&](HostRuntime& rt) -> int64_t {
        Area area;
        if (!TypeArea(type, &area) || value == nullptr || !ctl_rt::ValidCell(cell)) return kRefused;
        auto it = rt.CorrectionConfigs().find({cell, area});
        // The limits apply only to a cell that has been configured. Without a configuration the
        // value is stored unchecked, so a value can be written before the module registers the
        // correction.
        if (it != rt.CorrectionConfigs().end()) {
          const CorrectionConfig& c = it->second;
          // Both limits are inclusive: with a minimum of 0 and a maximum of 10, the value 10 is
          // stored and 11 is answered with kOutOfRange, leaving the cell unchanged.
          if (CompareCorrection(type, *value, c.minimum) < 0 ||
              CompareCorrection(type, *value, c.maximum) > 0) {
            return kOutOfRange;
          }
        }
        StoreCorrection(rt.Memory(), type, area, cell, *value);
        // Marks the cell as written, so that a later ConfigureCorrection keeps this value instead
        // of putting the default over it.
        rt.WrittenCorrections().insert({cell, area});
        return 0;
      }));
}

// ---- variables ------------------------------------------------------------------------------------

int32_t FindVariable(const char* name, void** address, uint32_t* word) {
  return static_cast<int32_t>(Handle(
      10, "slot 10", [&] { return Words({A::Text(name), A::Pointer(address), A::Pointer(word)}); },
      [&](HostRuntime& rt) -> int64_t {
        iec_vars_t v{};
        // Only the run-time's own variables are searched here. The "database." and "immo." names
        // are resolved by CheckVariable, which serves iec_vars_get_data and iec_vars_check but not
        // this slot.
        if (name == nullptr || !rt.Vars().Find(name, &v)) return kNotFound;
        Out(address, v.data);
        Out(word, static_cast<uint32_t>(v.kind));
        return 0;
      }));
}

// ---- CAN ------------------------------------------------------------------------------------------

int32_t CanModuleQuery(uint8_t line, uint16_t node, uint8_t used, int32_t mode, uint32_t* state,
                       uint32_t* error) {
  return static_cast<int32_t>(Handle(
      11, "slot 11",
      [&] { return Words({A::Int(line), A::Int(node), A::Int(used), A::Int(mode)}); },
      [&](HostRuntime& rt) -> int64_t {
        const CanModuleState& s = rt.Can().modules[{line, node}];
        // State and error are handed out whatever the status is, so a test can program a failing
        // status and still have the caller see both words.
        Out(state, s.state);
        Out(error, s.error);
        return s.status;
      }));
}

int32_t CanSend(int32_t line, uint32_t id, const can_message_t* frame) {
  return static_cast<int32_t>(Handle(
      112, "slot 112",
      [&] {
        std::vector<Arg> args = {A::Int(line), A::Int(id)};
        // The length of the logged argument list depends on the frame. A null frame logs only line
        // and identifier, while a real one adds flags, length and every data byte, including those
        // beyond its length.
        if (frame != nullptr) {
          args.push_back(A::Int(frame->flags));
          args.push_back(A::Int(frame->length));
          for (uint8_t b : frame->data) args.push_back(A::Int(b));
        }
        return args;
      },
      [&](HostRuntime& rt) -> int64_t {
        if (frame == nullptr) return kRefused;
        CanFrame f;
        f.id = id;
        f.message = *frame;
        // An invalid line is dropped inside Sent, and the caller still gets 0. Peers on the line
        // answer during this call, so a reply may already be waiting when CanSend returns.
        rt.Can().Sent(line, f, rt.NowUs());
        return 0;
      }));
}

int32_t CanReceive(int32_t line, uint32_t* id, can_message_t* frame, uint32_t* flag) {
  return static_cast<int32_t>(Handle(
      113, "slot 113", [&] { return Words({A::Int(line)}); },
      [&](HostRuntime& rt) -> int64_t {
        // Scheduled frames move into the rings only when someone receives. Delivering first makes
        // a frame due at exactly this moment available to this very call.
        rt.Can().Deliver(rt.NowUs());
        CanFrame f;
        // The null test comes before Take, so a call without a place for the frame does not use
        // one up. When nothing is waiting, the flag is set to 0 and the identifier is left as it
        // was.
        if (frame == nullptr || !rt.Can().Take(line, &f)) {
          Out(flag, 0u);
          return 0;
        }
        Out(id, f.id);
        *frame = f.message;
        Out(flag, 1u);
        return 1;
      }));
}

// ---- registration and small services ---------------------------------------------------------------

std::string TextOr(const char* s) { return s != nullptr ? s : ""; }

int32_t RegisterLibrary(const char* name, const char* version, const char* environment,
                        const char* date, const char* time) {
  return static_cast<int32_t>(Handle(
      18, "slot 18",
      [&] {
        return Words({A::Text(name), A::Text(version), A::Text(environment), A::Text(date),
                      A::Text(time)});
      },
      [&](HostRuntime& rt) -> int64_t {
        // Texts may be null, and building a std::string from null is undefined, so TextOr turns
        // null into an empty text first.
        rt.Register({TextOr(name), TextOr(version), TextOr(environment), TextOr(date), TextOr(time)});
        return 0;
      }));
}

int32_t RegisterApplication(const char* version, const char* environment, const char* date,
                            const char* time) {
  return static_cast<int32_t>(Handle(
      19, "slot 19",
      [&] { return Words({A::Text(version), A::Text(environment), A::Text(date), A::Text(time)}); },
      [&](HostRuntime& rt) -> int64_t {
        // An application has no name argument, so the field that holds a library's name is left
        // empty.
        rt.Register({"", TextOr(version), TextOr(environment), TextOr(date), TextOr(time)});
        return 0;
      }));
}

int32_t Gps(uint32_t* validity, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4) {
  return static_cast<int32_t>(Handle(46, "slot 46", [] { return Words({}); },
                                     [&](HostRuntime& rt) -> int64_t {
                                       const GpsFix& g = rt.Gps();
                                       // The fix is written out regardless of its status, so a
                                       // caller has to look at the return value or the validity
                                       // before using the positions.
                                       Out(validity, g.validity);
                                       Out(p1, g.position[0]);
                                       Out(p2, g.position[1]);
                                       Out(p3, g.position[2]);
                                       Out(p4, g.position[3]);
                                       return g.status;
                                     }));
}

int64_t LookUp(HostRuntime& rt, int32_t table, float* y, uint32_t* aux1, uint32_t* aux2,
               const float* x, int n) {
  float value = 0.0f;
  // Shared by the three look-up slots, with n as the number of inputs: 1 for Lut2D, 2 for Lut3D
  // and 3 for Lut4D. If the evaluation fails, y and both auxiliary words keep their old contents.
  if (!rt.LookupTables().Evaluate(table, x, n, &value)) return kNotFound;
  Out(y, value);
  Out(aux1, 0u);
  Out(aux2, 0u);
  return 0;
}

int32_t Lut2D(int32_t table, float* y, uint32_t* aux1, uint32_t* aux2, float x) {
  return static_cast<int32_t>(Handle(101, "slot 101", [&] { return Words({A::Int(table), A::Real(x)}); },
                                     [&](HostRuntime& rt) -> int64_t {
                                       const float in[1] = {x};
                                       return LookUp(rt, table, y, aux1, aux2, in, 1);
                                     }));
}

int32_t Lut3D(int32_t table, float* y, uint32_t* aux1, uint32_t* aux2, float x1, float x2) {
  return static_cast<int32_t>(Handle(
      102, "slot 102", [&] { return Words({A::Int(table), A::Real(x1), A::Real(x2)}); },
      [&](HostRuntime& rt) -> int64_t {
        const float in[2] = {x1, x2};
        return LookUp(rt, table, y, aux1, aux2, in, 2);
      }));
}

int32_t Lut4D(int32_t table, float* y, uint32_t* aux1, uint32_t* aux2, float x1, float x2, float x3) {
  return static_cast<int32_t>(Handle(
      132, "slot 132",
      [&] { return Words({A::Int(table), A::Real(x1), A::Real(x2), A::Real(x3)}); },
      [&](HostRuntime& rt) -> int64_t {
        const float in[3] = {x1, x2, x3};
        return LookUp(rt, table, y, aux1, aux2, in, 3);
      }));
}

int32_t BindingCall(int32_t value) {
  return static_cast<int32_t>(Handle(109, "slot 109", [&] { return Words({A::Int(value)}); },
                                     [&](HostRuntime& rt) -> int64_t {
                                       rt.SetBindingFlag(value);
                                       return 0;
                                     }));
}

int32_t SetRemoteAccess(uint8_t flag) {
  return static_cast<int32_t>(Handle(118, "slot 118", [&] { return Words({A::Int(flag)}); },
                                     [&](HostRuntime& rt) -> int64_t {
                                       rt.SetRemoteAccess(flag != 0);
                                       return 0;
                                     }));
}

uint32_t GetRemoteAccess() {
  return static_cast<uint32_t>(Handle(119, "slot 119", [] { return Words({}); },
                                      [](HostRuntime& rt) -> int64_t { return rt.RemoteAccess() ? 1 : 0; }));
}

// A started script answers "running" (state 1) for its programmed number of polls, then its
// final state and result; a script number the run-time does not know is refused.
int32_t DatabaseScriptCall(int32_t script, int32_t start, int32_t* state, int32_t* result) {
  return static_cast<int32_t>(Handle(
      124, "slot 124", [&] { return Words({A::Int(script), A::Int(start)}); },
      [&](HostRuntime& rt) -> int64_t {
        auto it = rt.Scripts().find(script);
        if (it == rt.Scripts().end()) return kNotFound;
        DatabaseScript& s = it->second;
        // A start reloads the poll counter, also for a script that is still running or has
        // finished, and then falls through to the answer below. The starting call therefore counts
        // as the first poll. With two running polls, the start and the next call answer 1, and the
        // third call gives the final state.
        if (start != 0) {
          s.started = true;
          s.polls_left = s.polls_running;
        }
        // A script that was never started answers state 0 and result 0, yet the call itself
        // succeeds. Only an unknown script number gives an error.
        if (!s.started) {
          Out(state, 0);
          Out(result, 0);
        } else if (s.polls_left > 0) {
          --s.polls_left;
          Out(state, 1);
          Out(result, 0);
        } else {
          // The counter stays at 0 from here on, so further polls repeat the same final state and
          // result until the script is started again.
          Out(state, s.final_state);
          Out(result, s.result);
        }
        return 0;
      }));
}

int32_t RegisterTexts(ma_message_text_fn fn, uint32_t group, uint32_t subgroup) {
  return static_cast<int32_t>(Handle(
      12, "slot 12",
      [&] { return Words({A::Pointer(reinterpret_cast<const void*>(fn)), A::Int(group), A::Int(subgroup)}); },
      [&](HostRuntime& rt) -> int64_t {
        if (fn == nullptr) return kRefused;
        // There is one callback for each pair of group and subgroup. Registering the same pair
        // again replaces the earlier function.
        rt.Operators().text_callbacks[{group, subgroup}] = fn;
        return 0;
      }));
}

int32_t KeyChangeValue(int32_t which, uint32_t* value) {
  return static_cast<int32_t>(Handle(120, "slot 120", [&] { return Words({A::Int(which)}); },
                                     [&](HostRuntime& rt) -> int64_t {
                                       Out(value, rt.Operators().key_change);
                                       return 0;
                                     }));
}

int32_t SetAdmission(int32_t client, uint32_t level, uint32_t user) {
  return static_cast<int32_t>(Handle(
      121, "slot 121", [&] { return Words({A::Int(client), A::Int(level), A::Int(user)}); },
      [&](HostRuntime& rt) -> int64_t {
        if (client < 0) return kNotFound;
        rt.Operators().granted[client] = {level, user};
        return 0;
      }));
}

int32_t QueryAdmission(int32_t client, uint32_t* level, uint32_t* user) {
  return static_cast<int32_t>(Handle(
      135, "slot 135", [&] { return Words({A::Int(client)}); },
      [&](HostRuntime& rt) -> int64_t {
        Admissions& a = rt.Operators();
        // Client 0 stands for whichever client is the display at the moment. If that one is
        // negative there is no client to ask about, and the next line answers kNotFound.
        const int32_t who = client == 0 ? a.display_client : client;
        if (who < 0) return kNotFound;
        const auto it = a.granted.find(who);
        // A client that has been granted nothing is still a valid question: it has level 1 and
        // user 0.
        Out(level, it != a.granted.end() ? it->second.first : 1u);
        Out(user, it != a.granted.end() ? it->second.second : 0u);
        return 0;
      }));
}

int32_t DisplayClient() {
  return static_cast<int32_t>(Handle(137, "slot 137", [] { return Words({}); },
                                     [](HostRuntime& rt) -> int64_t { return rt.Operators().display_client; }));
}

int32_t ImmobiliserFunctions(ma_core_entry_t lookup, ma_core_entry_t set) {
  return static_cast<int32_t>(Handle(
      133, "slot 133",
      [&] {
        return Words({A::Pointer(reinterpret_cast<const void*>(lookup)),
                      A::Pointer(reinterpret_cast<const void*>(set))});
      },
      [&](HostRuntime& rt) -> int64_t {
        // The first of the two functions is the one ImmobiliserVariable calls, so names starting
        // with "immo." can be found only after this slot has been used.
        rt.SetImmobiliser(lookup, set);
        return 0;
      }));
}

int32_t RegisterSafetyCallback(ma_safety_callback_fn fn) {
  return static_cast<int32_t>(Handle(
      146, "slot 146", [&] { return Words({A::Pointer(reinterpret_cast<const void*>(fn))}); },
      [&](HostRuntime& rt) -> int64_t {
        rt.SetSafetyCallback(fn);
        return 0;
      }));
}

}  // namespace

// Fills the table through which the module reaches the functions above. The constant here decides
// where a function sits, while the number it passes to Handle is what the log and the rules go by.
// Nothing ties the two together, so a new or moved entry needs both changed.
void InstallCoreSlots(ma_appif_core_t* t) {
  using ctl_rt::SetSlot;
  namespace slot = ctl_rt::slot;
  SetSlot<slot::kRealTimeClockMs>(t, RealTimeMs);
  SetSlot<slot::kCalendarSeconds>(t, CalendarSeconds);
  SetSlot<slot::kTaskCreate>(t, CreateTask);
  SetSlot<slot::kProcessTimeMs>(t, ProcessTimeMs);
  SetSlot<slot::kFileOpen>(t, FileOpen);
  SetSlot<slot::kFileClose>(t, FileClose);
  SetSlot<slot::kMessagePut>(t, PutMessage);
  SetSlot<slot::kCorrectionConfigure>(t, ConfigureCorrection);
  SetSlot<slot::kVariableFind>(t, FindVariable);
  SetSlot<slot::kCanModuleState>(t, CanModuleQuery);
  SetSlot<slot::kMessageTextsRegister>(t, RegisterTexts);
  SetSlot<slot::kLibraryRegister>(t, RegisterLibrary);
  SetSlot<slot::kApplicationRegister>(t, RegisterApplication);
  SetSlot<slot::kMessageLineHandle>(t, LineHandle);
  SetSlot<slot::kMessageListState>(t, ListState);
  SetSlot<slot::kMessageListEntry>(t, ListEntry);
  SetSlot<slot::kMessageAcknowledge>(t, Acknowledge);
  SetSlot<slot::kGpsPosition>(t, Gps);
  SetSlot<slot::kTaskBodyInstall>(t, InstallBody);
  SetSlot<slot::kMicroseconds>(t, Microseconds);
  SetSlot<slot::kLookup1>(t, Lut2D);
  SetSlot<slot::kLookup2>(t, Lut3D);
  SetSlot<slot::kBindingStart>(t, BindingCall);
  SetSlot<slot::kMessagePutStacked>(t, PutStacked);
  SetSlot<slot::kCanSend>(t, CanSend);
  SetSlot<slot::kCanReceive>(t, CanReceive);
  SetSlot<slot::kTaskCycleMs>(t, TaskCycleMs);
  SetSlot<slot::kCorrectionWrite>(t, WriteCorrection);
  SetSlot<slot::kOwnMessageOwner>(t, OwnOwner);
  SetSlot<slot::kRemoteAccessSet>(t, SetRemoteAccess);
  SetSlot<slot::kRemoteAccessGet>(t, GetRemoteAccess);
  SetSlot<slot::kImmobiliserKeyChange>(t, KeyChangeValue);
  SetSlot<slot::kDisplayAdmissionSet>(t, SetAdmission);
  SetSlot<slot::kDatabaseScript>(t, DatabaseScriptCall);
  SetSlot<slot::kLookup3>(t, Lut4D);
  SetSlot<slot::kImmobiliserFunctions>(t, ImmobiliserFunctions);
  SetSlot<slot::kDisplayAdmissionQuery>(t, QueryAdmission);
  SetSlot<slot::kDisplayClient>(t, DisplayClient);
  SetSlot<slot::kSafetyCallbackRegister>(t, RegisterSafetyCallback);
}

// ---- text conversions of variables ------------------------------------------------------------------

namespace {

bool ParseInteger(const char* text, int64_t min, int64_t max, int64_t* out) {
  // strtoll reports overflow through errno alone and does not clear it on success, so a value left
  // by an earlier call would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // An end equal to the start means there were no digits, as in an empty text. Leading blanks are
  // skipped by strtoll and trailing ones by the loop below, so " 12 " is accepted and "12a" is
  // not.
  if (end == text || errno != 0) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // The limits are inclusive, and the result is written only when everything fits, so the caller's
  // value survives a refusal.
  if (*end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

int32_t VarToString(const iec_vars_t* var, char* text, uint32_t size) {
  // A size of 0 is refused because there would be no room even for the terminator that snprintf
  // writes.
  if (var == nullptr || var->data == nullptr || text == nullptr || size == 0) return kRefused;
  const void* d = var->data;
  int n = -1;
  switch (var->kind) {
    // Each nonzero byte prints as 1, so a BOOL stored as 255 reads back as "1". IEC_BYTE shows the
    // stored number.
    case IEC_BOOL: n = std::snprintf(text, size, "%u", ctl_rt::LoadU8(d) != 0 ? 1u : 0u); break;
    case IEC_BYTE: n = std::snprintf(text, size, "%u", ctl_rt::LoadU8(d)); break;
    case IEC_SINT: n = std::snprintf(text, size, "%d", ctl_rt::LoadS8(d)); break;
    case IEC_WORD: n = std::snprintf(text, size, "%u", ctl_rt::LoadU16(d)); break;
    case IEC_INT: n = std::snprintf(text, size, "%d", ctl_rt::LoadS16(d)); break;
    case IEC_DINT: n = std::snprintf(text, size, "%" PRId32, ctl_rt::LoadS32(d)); break;
    case IEC_DWORD: case IEC_DATE: case IEC_TIME_OF_DAY: case IEC_DATE_AND_TIME:
      n = std::snprintf(text, size, "%" PRIu32, ctl_rt::LoadU32(d));
      break;
    // Nine significant digits are enough to bring a 32-bit real back to the same value through
    // StringToVar. The price is that 0.1 prints as 0.100000001.
    case IEC_REAL: n = std::snprintf(text, size, "%.9g", static_cast<double>(ctl_rt::LoadReal(d))); break;
    case IEC_STRING: case IEC_WSTRING:
      // The precision limits how far the source is read, so a text that fills its variable without
      // a terminator is not read past its end.
      n = std::snprintf(text, size, "%.*s", static_cast<int>(var->size), static_cast<const char*>(d));
      break;
    default: return kRefused;
  }
  return n >= 0 ? 0 : kRefused;
}

int32_t StringToVar(const char* text, iec_vars_t* var, int32_t length) {
  if (text == nullptr || var == nullptr || var->data == nullptr) return kRefused;
  // A negative length means the whole text. Otherwise at most that many characters are taken, and
  // fewer if the terminator comes earlier. The copy gives the parsers below a terminated string
  // even when the length cuts the text short: "1234" with length 2 is read as 12.
  std::string s = length < 0 ? std::string(text) : std::string(text, strnlen(text, static_cast<size_t>(length)));
  void* d = var->data;
  int64_t v = 0;
  switch (var->kind) {
    case IEC_BOOL:
      // Words are accepted in either case, but blanks are not: "true" sets 1, while "true " is
      // refused and the variable keeps its value.
      if (s == "1" || strcasecmp(s.c_str(), "TRUE") == 0) v = 1;
      else if (s == "0" || strcasecmp(s.c_str(), "FALSE") == 0) v = 0;
      else return kRefused;
      ctl_rt::StoreU8(d, static_cast<uint8_t>(v));
      return 0;
    case IEC_BYTE: if (!ParseInteger(s.c_str(), 0, 255, &v)) return kRefused; ctl_rt::StoreU8(d, static_cast<uint8_t>(v)); return 0;
    // The range is checked as signed and the value is then stored as its bit pattern: -1 becomes
    // the byte 0xFF, which LoadS8 reads back as -1.
    case IEC_SINT: if (!ParseInteger(s.c_str(), -128, 127, &v)) return kRefused; ctl_rt::StoreU8(d, static_cast<uint8_t>(v)); return 0;
    case IEC_WORD: if (!ParseInteger(s.c_str(), 0, 65535, &v)) return kRefused; ctl_rt::StoreU16(d, static_cast<uint16_t>(v)); return 0;
    case IEC_INT: if (!ParseInteger(s.c_str(), -32768, 32767, &v)) return kRefused; ctl_rt::StoreU16(d, static_cast<uint16_t>(v)); return 0;
    case IEC_DINT:
      if (!ParseInteger(s.c_str(), INT32_MIN, INT32_MAX, &v)) return kRefused;
      ctl_rt::StoreU32(d, static_cast<uint32_t>(v));
      return 0;
    case IEC_DWORD: case IEC_DATE: case IEC_TIME_OF_DAY: case IEC_DATE_AND_TIME:
      // The parser works in 64 bits, so the full unsigned range up to 4294967295 passes through it
      // without turning negative. Dates and times are read as plain numbers here, in the form
      // VarToString prints them.
      if (!ParseInteger(s.c_str(), 0, UINT32_MAX, &v)) return kRefused;
      ctl_rt::StoreU32(d, static_cast<uint32_t>(v));
      return 0;
    case IEC_REAL: {
      char* end = nullptr;
      const float f = std::strtof(s.c_str(), &end);
      // The whole text has to be used up. Unlike the integer kinds, a real with a trailing blank
      // is refused.
      if (end == s.c_str() || *end != '\0') return kRefused;
      ctl_rt::StoreReal(d, f);
      return 0;
    }
    case IEC_STRING: case IEC_WSTRING:
      // The terminator needs room as well: a variable of 8 bytes takes at most 7 characters. A
      // longer text is refused whole instead of being cut, so the old text stays.
      if (s.size() + 1 > var->size) return kOutOfRange;
      std::memcpy(d, s.c_str(), s.size() + 1);
      return 0;
    default: return kRefused;
  }
}

// Variables named "database.<table>.<column>.<row>" are the cells of the run-time's database.
// The module asks for such cells in every activation that stores a profile: the name is cut up in
// place, never copied.
bool DatabaseVariable(HostRuntime& rt, const char* name, iec_vars_t* var) {
  constexpr std::string_view kPrefix = "database.";
  const std::string_view full(name);
  if (full.substr(0, kPrefix.size()) != kPrefix) return false;
  const std::string_view rest = full.substr(kPrefix.size());
  // The name is cut from the right, since row and column are its last two parts. In
  // "database.a.b.c.7" the row is 7, the column is "c" and the table is "a.b".
  const size_t last = rest.rfind('.');
  if (last == std::string_view::npos) return false;
  const size_t middle = rest.rfind('.', last - 1);
  // With the only dot at position 0, last - 1 wraps round to the largest index and the second
  // search finds the same dot again. Testing last for 0 turns such a name away before the parts
  // are cut.
  if (middle == std::string_view::npos || last == 0) return false;
  const std::string_view table = rest.substr(0, middle);
  const std::string_view column = rest.substr(middle + 1, last - middle - 1);
  int64_t row = 0;
  // The row runs to the end of the name, so its text ends in the name's terminator.
  if (!ParseInteger(rest.data() + last + 1, 1, INT32_MAX, &row)) return false;
  const int32_t id = rt.Db().TableId(table);
  const int32_t col = rt.Db().FindColumn(id, column);
  if (id < 0 || col < 0) return false;
  iec_size_t kind = IEC_NONE;
  rt.Db().ColumnInfo(id, static_cast<uint32_t>(col), nullptr, &kind);
  // Only text columns can be reached as variables. A numeric column is reported as not found by
  // this route and has to be read with database_get_value.
  if (kind != IEC_STRING && kind != IEC_WSTRING) return false;
  char* text = rt.Db().TextCell(id, static_cast<uint32_t>(col), static_cast<uint32_t>(row));
  if (text == nullptr) return false;
  // The variable points at the cell itself and not at a copy, so iec_vars_string_to_iec on the
  // result writes straight into the database.
  var->data = text;
  var->kind = kind;
  // The size is the capacity of the cell and not the length of its present text, so a longer text
  // can replace a shorter one up to that limit.
  var->size = Database::kTextCapacity;
  var->flags = 0;
  return true;
}

// Variables named "immo.<name>" are the immobiliser's, resolved through its look-up callback
// (slot 133): (name, identifier, out size code, out location, memory, out found 1/2).
bool ImmobiliserVariable(HostRuntime& rt, const char* name, iec_vars_t* var) {
  const char* prefix = "immo.";
  const auto lookup = reinterpret_cast<int32_t (*)(const char*, uint32_t, iec_size_t*, void**, void*, int32_t*)>(
      rt.ImmobiliserFunctions().first);
  // Without a registered look-up function nothing can be resolved, so that is tested before the
  // name. This is the case until ImmobiliserFunctions has been called.
  if (lookup == nullptr || std::strncmp(name, prefix, std::strlen(prefix)) != 0) return false;
  iec_size_t kind = IEC_NONE;
  void* location = nullptr;
  // Preset to "not found", so a callback that leaves this output alone counts as a miss. A hit
  // needs both the value 2 and a location.
  int32_t found = 1;
  lookup(name + std::strlen(prefix), 0, &kind, &location, nullptr, &found);
  if (found != 2 || location == nullptr) return false;
  var->data = location;
  var->kind = kind;
  // The callback gives a kind but no size. A DWORD is taken as 4 bytes and every other kind as 1,
  // so a new kind of another width needs its own case here.
  var->size = kind == IEC_DWORD ? 4 : 1;
  var->flags = 0;
  return true;
}

bool CheckVariable(HostRuntime& rt, const char* name, iec_vars_t* var) {
  if (name == nullptr) return false;
  // The run-time's own variables come first, so one registered under a "database." or "immo." name
  // hides the cell or immobiliser value behind it.
  if (rt.Vars().Find(name, var)) return true;
  return DatabaseVariable(rt, name, var) || ImmobiliserVariable(rt, name, var);
}

// Parses "%d-%d-%d" or "%d:%d:%d" completely.
bool ParseTriple(const char* text, char sep, int* a, int* b, int* c) {
  if (text == nullptr) return false;
  char fmt[16];
  // The doubled percent signs leave a scanf format behind: for '-' it becomes "%d-%d-%d%n". The
  // final %n stores how many characters were read and does not count as a conversion, so a full
  // match still returns 3.
  std::snprintf(fmt, sizeof fmt, "%%d%c%%d%c%%d%%n", sep, sep);
  int consumed = 0;
  if (std::sscanf(text, fmt, a, b, c, &consumed) != 3) return false;
  // Rejects anything after the third number, so "12:30:00x" fails. Signs are accepted by %d:
  // "10:-5:00" parses, and the caller's range check has to catch the -5. The outputs may be partly
  // written on failure.
  return text[consumed] == '\0';
}

}  // namespace
}  // namespace ctl_host

using ctl_host::A;
using ctl_host::Handle;
using ctl_host::HostRuntime;
using ctl_host::Words;

extern "C" {

// The functions linked by name pass 0 as their slot, so a rule or a log entry tells them apart by
// the name alone. Registering a namespace again replaces its look-up function.
int32_t iec_vars_register_namespace(const char* name, iec_vars_lookup_fn lookup, uint32_t zero) {
  return static_cast<int32_t>(Handle(
      0, "iec_vars_register_namespace",
      [&] {
        return Words({A::Text(name), A::Pointer(reinterpret_cast<const void*>(lookup)), A::Int(zero)});
      },
      [&](HostRuntime& rt) -> int64_t {
        if (name == nullptr || *name == '\0' || lookup == nullptr) return ctl_host::kRefused;
        rt.Vars().namespaces[name] = lookup;
        return 0;
      }));
}

int32_t iec_vars_get_data(const char* name, void** data, uint32_t* word) {
  return static_cast<int32_t>(Handle(
      0, "iec_vars_get_data", [&] { return Words({A::Text(name)}); },
      [&](HostRuntime& rt) -> int64_t {
        iec_vars_t v{};
        // The look-up fills a local variable, so the caller's outputs are written only once the
        // name has been found.
        if (!ctl_host::CheckVariable(rt, name, &v)) return ctl_host::kNotFound;
        ctl_host::Out(data, v.data);
        ctl_host::Out(word, static_cast<uint32_t>(v.kind));
        return 0;
      }));
}

int32_t iec_vars_check(const char* name, iec_vars_t* var) {
  return static_cast<int32_t>(Handle(0, "iec_vars_check", [&] { return Words({A::Text(name)}); },
                                     [&](HostRuntime& rt) -> int64_t {
                                       iec_vars_t v{};
                                       if (!ctl_host::CheckVariable(rt, name, &v)) return ctl_host::kNotFound;
                                       if (var != nullptr) *var = v;
                                       return 0;
                                     }));
}

int32_t iec_vars_string_to_iec(const char* text, iec_vars_t* var, int32_t length, uint32_t flags) {
  return static_cast<int32_t>(Handle(
      0, "iec_vars_string_to_iec",
      [&] {
        // The log shows the address of the variable's data and not that of the descriptor, so a
        // test can compare it with the variable it expects to be written.
        return Words({A::Text(text), A::Pointer(var != nullptr ? var->data : nullptr), A::Int(length),
                      A::Int(flags)});
      },
      [&](HostRuntime&) -> int64_t { return ctl_host::StringToVar(text, var, length); }));
}

int32_t iec_vars_to_string(const iec_vars_t* var, char* text, uint32_t size) {
  return static_cast<int32_t>(Handle(
      0, "iec_vars_to_string",
      [&] { return Words({A::Pointer(var != nullptr ? var->data : nullptr), A::Int(size)}); },
      [&](HostRuntime&) -> int64_t { return ctl_host::VarToString(var, text, size); }));
}

int32_t database_get_table_id(const char* name) {
  return static_cast<int32_t>(Handle(0, "database_get_table_id", [&] { return Words({A::Text(name)}); },
                                     [&](HostRuntime& rt) -> int64_t {
                                       // An unknown table also comes back as a negative number, so
                                       // callers test the identifier for being below 0.
                                       return name != nullptr ? rt.Db().TableId(name) : ctl_host::kNotFound;
                                     }));
}

int32_t database_get_table_info(const char* name, uint32_t* columns, uint32_t* rows,
                                uint32_t* reserved1, uint32_t* reserved2) {
  return static_cast<int32_t>(Handle(
      0, "database_get_table_info", [&] { return Words({A::Text(name)}); },
      [&](HostRuntime& rt) -> int64_t {
        if (name == nullptr || !rt.Db().Info(name, columns, rows)) return ctl_host::kNotFound;
        ctl_host::Out(reserved1, 0u);
        ctl_host::Out(reserved2, 0u);
        return 0;
      }));
}

int32_t database_get_column_info(int32_t table, uint32_t column, const char** name,
                                 iec_size_t* kind, uint32_t* reserved1, uint32_t* reserved2) {
  return static_cast<int32_t>(Handle(
      0, "database_get_column_info", [&] { return Words({A::Int(table), A::Int(column)}); },
      [&](HostRuntime& rt) -> int64_t {
        if (!rt.Db().ColumnInfo(table, column, name, kind)) return ctl_host::kNotFound;
        ctl_host::Out(reserved1, 0u);
        ctl_host::Out(reserved2, 0u);
        return 0;
      }));
}

const lzs_mem_t* database_get_value(int32_t table, uint32_t column, uint32_t row) {
  // Starts as null and is set only inside the behaviour. A programmed result therefore cannot
  // supply a value: the caller gets null, just as it does when no run-time is current or the cell
  // is not found.
  const lzs_mem_t* value = nullptr;
  Handle(0, "database_get_value", [&] { return Words({A::Int(table), A::Int(column), A::Int(row)}); },
         [&](HostRuntime& rt) -> int64_t {
           value = rt.Db().Value(table, column, row);
           return value != nullptr ? 1 : 0;
         });
  return value;
}

int32_t database_set_value(int32_t table, uint32_t column, uint32_t row, lzs_mem_t value, int32_t flags) {
  return static_cast<int32_t>(Handle(
      0, "database_set_value",
      [&] {
        std::vector<ctl_host::Arg> args = {A::Int(table), A::Int(column), A::Int(row)};
        // The value is logged as its raw 32-bit word, so a real shows up as its bit pattern: 1.0
        // is logged as 1065353216. The flags are logged too, but are not passed to Store.
        args.push_back(A::Int(ctl_rt::LoadU32(value.bytes)));
        args.push_back(A::Int(flags));
        return args;
      },
      [&](HostRuntime& rt) -> int64_t { return rt.Db().Store(table, column, row, value); }));
}

int32_t filetools_dirx(const char* pattern, const char* options, uint32_t* count, uint32_t zero,
                       uint32_t* word, void* user, filetools_file_fn per_file) {
  return static_cast<int32_t>(Handle(
      0, "filetools_dirx", [&] { return Words({A::Text(pattern), A::Text(options), A::Int(zero)}); },
      [&](HostRuntime& rt) -> int64_t {
        // Both outputs are cleared before the pattern is looked at, so a refused call leaves 0 and
        // not an old count. The second word stays 0 on success as well.
        ctl_host::Out(count, 0u);
        ctl_host::Out(word, 0u);
        const auto files = rt.Files().List(pattern);
        if (!files) return ctl_host::kRefused;
        uint32_t n = 0;
        for (const std::string& f : *files) {
          ++n;
          // A nonzero answer from the callback ends the walk. The file it was called for is
          // already counted: stopping at the second of five files gives a count of 2. Without a
          // callback the files are only counted.
          if (per_file != nullptr && per_file(user, f.c_str()) != 0) break;
        }
        ctl_host::Out(count, n);
        return 0;
      }));
}

int32_t filetools_remove(const char* path) {
  return static_cast<int32_t>(Handle(0, "filetools_remove", [&] { return Words({A::Text(path)}); },
                                     [&](HostRuntime& rt) -> int64_t {
                                       // The module's path is translated to a host path first, and
                                       // one that cannot be mapped is refused without touching the
                                       // disk.
                                       const auto mapped = rt.Files().Map(path);
                                       if (!mapped) return ctl_host::kRefused;
                                       // Each failure of the host's remove is reported as not
                                       // found, whatever its cause was.
                                       return std::remove(mapped->c_str()) == 0 ? 0 : ctl_host::kNotFound;
                                     }));
}

int32_t filetools_rename(const char* from, const char* to) {
  return static_cast<int32_t>(Handle(
      0, "filetools_rename", [&] { return Words({A::Text(from), A::Text(to)}); },
      [&](HostRuntime& rt) -> int64_t {
        const auto a = rt.Files().Map(from);
        const auto b = rt.Files().Map(to);
        // Both names have to map before anything is renamed, so a bad target leaves the source
        // file where it is.
        if (!a || !b) return ctl_host::kRefused;
        return std::rename(a->c_str(), b->c_str()) == 0 ? 0 : ctl_host::kNotFound;
      }));
}

int32_t usertime_set_date(const char* date_text) {
  return static_cast<int32_t>(Handle(
      0, "usertime_set_date", [&] { return Words({A::Text(date_text)}); },
      [&](HostRuntime& rt) -> int64_t {
        int y, m, d;
        if (!ctl_host::ParseTriple(date_text, '-', &y, &m, &d)) return ctl_host::kRefused;
        // A rough check of each part by itself. The upper year keeps the result inside 32 bits of
        // seconds, which last until 2106. Days that are missing from a short month are caught
        // further down.
        if (y < 1970 || y > 2098 || m < 1 || m > 12 || d < 1 || d > 31) return ctl_host::kOutOfRange;
        const time_t now = static_cast<time_t>(rt.CalendarSeconds());
        struct tm t {};
        // The current calendar time is split up in UTC, matching timegm below, so that setting the
        // date keeps the time of day.
        gmtime_r(&now, &t);
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = d;
        // timegm rewrites its argument into a real date, and comparing that with the request
        // exposes days that do not exist: 2023-02-30 turns into 2 March, so the day 2 no longer
        // equals 30. The copy keeps the requested fields apart from the corrected ones.
        struct tm check = t;
        const time_t set = timegm(&check);
        if (check.tm_mday != d || check.tm_mon != m - 1) return ctl_host::kOutOfRange;  // 31 April
        rt.SetCalendarSeconds(static_cast<uint32_t>(set));
        return 0;
      }));
}

int32_t usertime_set_time(const char* time_text) {
  return static_cast<int32_t>(Handle(
      0, "usertime_set_time", [&] { return Words({A::Text(time_text)}); },
      [&](HostRuntime& rt) -> int64_t {
        int h, m, s;
        if (!ctl_host::ParseTriple(time_text, ':', &h, &m, &s)) return ctl_host::kRefused;
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return ctl_host::kOutOfRange;
        const time_t now = static_cast<time_t>(rt.CalendarSeconds());
        struct tm t {};
        // The counterpart of usertime_set_date: the date comes from the current calendar time and
        // only hour, minute and second are replaced. Seconds stop at 59, so a leap second is
        // refused.
        gmtime_r(&now, &t);
        t.tm_hour = h;
        t.tm_min = m;
        t.tm_sec = s;
        rt.SetCalendarSeconds(static_cast<uint32_t>(timegm(&t)));
        return 0;
      }));
}

// Waiting moves the simulated clock; nothing sleeps.
int32_t taskDelay(int32_t ticks) {
  return static_cast<int32_t>(Handle(0, "taskDelay", [&] { return Words({A::Int(ticks)}); },
                                     [&](HostRuntime& rt) -> int64_t {
                                       // Zero or negative ticks return at once without moving the
                                       // clock. The test also keeps a negative number from
                                       // becoming a huge one in the unsigned cast.
                                       if (ticks > 0) {
                                         // Converts ticks to milliseconds, multiplying first so
                                         // that little is lost: at 60 ticks a second, 3 ticks give
                                         // 3000 / 60 = 50, and a single tick gives 16 with the
                                         // fraction dropped. The 64-bit cast keeps the product
                                         // from overflowing for long waits.
                                         rt.Wait(static_cast<uint64_t>(ticks) * 1000 /
                                                 static_cast<uint64_t>(rt.ClockRate()));
                                       }
                                       return 0;
                                     }));
}

int32_t sysClkRateGet(void) {
  return static_cast<int32_t>(Handle(0, "sysClkRateGet", [] { return Words({}); },
                                     [](HostRuntime& rt) -> int64_t { return rt.ClockRate(); }));
}

}  // extern "C"
