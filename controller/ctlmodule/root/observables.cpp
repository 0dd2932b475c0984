// The main root's part of the observables table (numbers 1 to 1,602): every number with its type
// and the context's field, as observables.tab has them. A number no field takes reads a spare of
// its type.
#include "observables.h"

#include <cstddef>
#include <type_traits>
#include <utility>

#include "main_root.h"

namespace ctl_root {
namespace {

using Context = outC_QTXIntegration_Toplevel;

constexpr RootObservable kTable[] = {
#define CTL_ROOT_OBSERVABLE(number, type, field) {number, offsetof(Context, field), type},
#include "ctl_root/observables.inc"
#undef CTL_ROOT_OBSERVABLE
};
static_assert(sizeof kTable / sizeof kTable[0] == OBS_MAIN_ROOT_FIELDS, "every number of the main root's share");

// Each field is of the type its line says (an int observable may be an enumeration as wide as an
// int), so that a reader of the table reads the field as what it is.
template <typename Field>
constexpr uint32_t TypeOf() {
  using T = std::remove_cv_t<std::remove_reference_t<Field>>;
  if (std::is_same_v<T, kcg_bool>) return OBS_TYPE_BOOL;
  if (std::is_same_v<T, kcg_real>) return OBS_TYPE_REAL;
  if (std::is_same_v<T, kcg_int> || (std::is_enum_v<T> && sizeof(T) == sizeof(kcg_int))) return OBS_TYPE_INT;
  return 0;
}
constexpr uint32_t kFieldTypes[] = {
#define CTL_ROOT_OBSERVABLE(number, type, field) TypeOf<decltype(std::declval<Context&>().field)>(),
#include "ctl_root/observables.inc"
#undef CTL_ROOT_OBSERVABLE
};
constexpr bool FieldsFitTheirTypes() {
  for (size_t i = 0; i < sizeof kTable / sizeof kTable[0]; ++i)
    if (kFieldTypes[i] != kTable[i].type) return false;
  return true;
}
static_assert(FieldsFitTheirTypes(), "a field of observables.tab is not of its line's type");

}  // namespace

std::vector<RootObservable> RootObservableTable() {
  std::vector<RootObservable> table(OBS_MAIN_ROOT_FIELDS + 1);  // by number; entry 0 unused
  for (const RootObservable& f : kTable) table[f.number] = f;
  return table;
}

}  // namespace ctl_root

extern "C" void ctl_main_root_observables(observable_slot_t fields[OBS_MAIN_ROOT_FIELDS], const void** context,
                                          size_t* context_size) {
  const auto base = reinterpret_cast<uintptr_t>(&Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel);
  const std::vector<ctl_root::RootObservable> table = ctl_root::RootObservableTable();
  for (uint32_t n = 1; n <= OBS_MAIN_ROOT_FIELDS; ++n) fields[n - 1] = {base + table[n].offset, table[n].type};
  *context = &Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;
  *context_size = sizeof Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;
}
