#pragma once
// The parts of the benchmark build's main root for what the machine's root does not run yet, and
// the packages' own benchmark roots (benchmark code).

namespace ctl_bench {

// The operator library in a machine's numbers, inputs moving so that timers run out,
// messages come and go and calibrations write correction values.
void OperatorRootCycle();
void OperatorRootReset();

// The J1939 reader with every receiver on the engine line, and each transmit layout.
void J1939RootCycle();
void J1939RootReset();

// The send rates of the engine's groups the module's root does not send yet (controller/machine).
void MachineRootCycle();
void MachineRootReset();
// The weighing operators (controller/weighing) on the lift plant (the package's own benchmark; the
// module's root runs the weighing module itself).
void WeighingRootCycle();
void WeighingRootReset();
// The weighing module (controller/weighing) in its internal branch on the lift plant (the package's
// own benchmark; the module's root runs the module itself).
void WGHTModuleRootCycle();
void WGHTModuleRootReset();

// Polling of the transmission control unit's diagnostic variables, one step per cycle.
void UdsRootCycle();
void UdsRootReset();
// The travel drive (controller/drive) on its plant (the package's own benchmark; the module's root
// runs the travel drive itself).
void DriveRootCycle();
void DriveRootReset();
// The hydraulic motor, pump and drive range (controller/drive) on the hydrostatic plant (the
// package's own benchmark).
void HydroRootCycle();
void HydroRootReset();
// The cab functions (controller/machine) the module's root does not run yet.
void CabRootCycle();
void CabRootReset();
// The additional circuits and the operator's working-equipment functions (controller/working_equipment;
// the package's own benchmark: the module's root runs them itself).
void AddEquipmentRootCycle();
void AddEquipmentRootReset();
// The valve adjustment's runs on the working-equipment plant (the package's own tests; the module's
// root runs the adjustment itself).
void ValveAdjustRootCycle();
void ValveAdjustRootReset();
// The safety functions (controller/safety): park brake, service brake, basket, current safety (the
// package's own benchmark; the module's root runs them itself).
void SafetyRootCycle();
void SafetyRootReset();
// Both drive analyses, the DEF step, the regeneration records and the code lock (controller/analysis;
// the package's own benchmark: the module's root runs a drive analysis, the regeneration records
// and the code lock itself).
void AnalysisRootCycle();
void AnalysisRootReset();
// The DEF step alone on its retained remainder, the dosing rate moving with `n` (the module's root
// does not run the after-treatment bookkeeping yet).
void DefStepCycle(int n);

}  // namespace ctl_bench
