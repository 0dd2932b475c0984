// Where the main root finds its machine inputs and puts its outputs in the raw input/output image.
// The image is the run-time's; the assignment is the machine's wiring and lives in this one table
// (the README lists it too). Words are 32 bits in the controller's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ctl_rt/cell_access.h"
#include "ctl_rt/runtime_interface.h"
#include "operators/kcg_types.h"

namespace ctl_root {

// Reads and writes of the image at an offset of this table.
inline kcg_real RawReal(size_t offset) { return ctl_rt::LoadReal(lzs_io_buffer + offset); }
inline kcg_int RawInt(size_t offset) { return ctl_rt::LoadS32(lzs_io_buffer + offset); }
inline kcg_bool RawBool(size_t offset) { return ctl_rt::LoadU8(lzs_io_buffer + offset) != 0 ? kcg_true : kcg_false; }
inline void PutReal(size_t offset, kcg_real v) { ctl_rt::StoreReal(lzs_io_buffer + offset, v); }
inline void PutInt(size_t offset, kcg_int v) { ctl_rt::StoreU32(lzs_io_buffer + offset, static_cast<uint32_t>(v)); }
inline void PutBool(size_t offset, kcg_bool v) { ctl_rt::StoreU8(lzs_io_buffer + offset, v ? 1 : 0); }

enum class RawKind : uint8_t { kBool, kInt, kReal };
enum class RawDir : uint8_t { kIn, kOut };

struct RawSignal {
  const char* name;
  size_t offset;
  RawKind kind;
  RawDir dir;
};

// Inputs.
constexpr size_t kRawSafetyKeys = 0x0100;      // four keys of the safety layer, one word each
constexpr size_t kRawLiftSensors = 0x0200;     // lift-arm angle sensors 1 and 2, µA (two reals)
constexpr size_t kRawLiftJoystick = 0x0208;    // lift request, percent -100 .. 100
constexpr size_t kRawBucketJoystick = 0x020C;  // bucket request, percent -100 .. 100
constexpr size_t kRawLiftPiston = 0x0210;      // lift cylinder piston-side pressure, bar
constexpr size_t kRawLiftRod = 0x0214;         // lift cylinder rod-side pressure, bar
constexpr size_t kRawTilt1 = 0x0218;           // tilt cylinder pressure 1, bar
constexpr size_t kRawTilt2 = 0x021C;           // tilt cylinder pressure 2, bar
constexpr size_t kRawTeleLength = 0x0220;      // telescope length
constexpr size_t kRawEngineSpeed = 0x0224;     // rpm
constexpr size_t kRawTravelSpeed = 0x0228;     // km/h, signed
constexpr size_t kRawSupplyVoltage = 0x022C;   // V
constexpr size_t kRawEhEnable = 0x0230;        // electro-hydraulic working equipment enabled (byte)
constexpr size_t kRawAngleSensorFaults = 0x0234;  // bytes: lift sensor 1, 2, bucket sensor 1, 2 faulty
constexpr size_t kRawCompPiston = 0x0238;     // compensation cylinder piston-side pressure, bar
constexpr size_t kRawCompRod = 0x023C;        // compensation cylinder rod-side pressure, bar
constexpr size_t kRawDigitalInputs = 0x0240;   // DE01 .. DE22, one byte each
constexpr size_t kRawAnalogInputs = 0x0260;    // eleven analog values (reals)
constexpr size_t kRawBasket = 0x0280;          // bytes: selector A, selector B, selector enabled, toggle,
                                               // stop, block
constexpr size_t kRawFuelLevel = 0x0288;       // fuel level sensor value
constexpr size_t kRawGreaseLevel = 0x0290;     // grease level switch (byte)
constexpr size_t kRawGreaseKey = 0x0291;       // grease key (byte)
constexpr size_t kRawGreaseTact = 0x0294;      // pump tact counter (word)
constexpr size_t kRawDisplayKey = 0x0298;      // soft-key code the display reports (word)
constexpr size_t kRawDrivePressure = 0x029C;   // drive pressure, bar
constexpr size_t kRawParkBrake = 0x02A0;       // bytes: park brake closed, check arming, brake release
constexpr size_t kRawTravelDirection = 0x02A4; // -1 backward, 0 neutral, 1 forward (word)
constexpr size_t kRawImmobiliser = 0x02A8;     // bytes: permit, second permit, remove all keys
constexpr size_t kRawFromKeyDevice = 0x1400;   // two words: index and byte from the key device
constexpr size_t kRawTemperatures = 0x02B0;    // reals, degrees C: charge air, hydraulic oil, coolant, outside
constexpr size_t kRawFanReversalKey = 0x02C0;  // byte
constexpr size_t kRawWeighingKeys = 0x02C4;   // bytes: equipment 2 selected, sum button, sum reset button
constexpr size_t kRawKeyboardKey = 0x02C8;    // keyboard key code (word)
constexpr size_t kRawDisplayValue = 0x02CC;   // the display editor's entered value (word)
constexpr size_t kRawBucketSensors = 0x02D0;  // bucket angle sensors 1 and 2, µA (two reals)
constexpr size_t kRawBucketAdjustRequest = 0x02D8;  // byte: the bucket sensors' adjustment requested
constexpr size_t kRawWeKeys = 0x02E0;  // 17 bytes: the working equipment's keys and switches (kWeKey...)
constexpr size_t kRawAuxAxes = 0x0300;        // auxiliary joystick axes 1 and 2, percent (two reals)
constexpr size_t kRawAuxAxisStates = 0x0308;  // their joystick states, 0 sound (two words)
constexpr size_t kRawAuxKeys = 0x0310;        // bytes: switch-over button, telescope indicator switch,
                                              // load-moment control deactivation key, bucket-return key
constexpr size_t kRawBuzzerAcknowledge = 0x0314;  // byte: the driver acknowledges the buzzer's alarm
constexpr size_t kRawServiceBrakeOption = 0x0315; // byte: the electrically actuated service brake is fitted
constexpr size_t kRawBrakeRequest = 0x0318;       // service brake request, percent (real)
constexpr size_t kRawPersonDetected = 0x0316;     // byte: the person-detection system sees someone behind
constexpr size_t kRawMainAxisStates = 0x0340;  // the lift and bucket joystick axes' states, 0 sound (two words)
constexpr size_t kRawLmsPresent = 0x0348;      // byte: the load-moment system is connected
constexpr size_t kRawLmsSecondValue = 0x034C;  // the second load-moment source's status value (word)
constexpr size_t kRawFixKeys = 0x0350;         // bytes: joystick fixing shift, fixing cancel
constexpr size_t kRawEquipChange = 0x0354;     // bytes: equipment change inputs 1, 2, key (5), 6
constexpr size_t kRawWeOutputStates = 0x0360;  // output states (six words): lift up, lift down, bucket up,
                                               // bucket down, telescope, bypass valve; 0 and 103 good
constexpr size_t kRawAltJoystick = 0x0380;     // the alternative joystick over CAN: axis X, axis Y (raw
                                               // reals -1000 .. 1000), status byte (word); at +12 the
                                               // mini-joystick's four signals (reals); at +28 bytes:
                                               // button 1, button 2, joystick available; at +32 its
                                               // variant code (word)
// The travel drive, the engine and the park brake.
constexpr size_t kRawDrivePedals = 0x0500;       // accelerator and inch pedal, percent (two reals)
constexpr size_t kRawDriveHighPressure = 0x0508; // drive high pressure, bar
constexpr size_t kRawMotorSpeed = 0x050C;        // hydraulic motor speed, rpm
constexpr size_t kRawHandInch = 0x0510;          // hand-inch lever, percent
constexpr size_t kRawSpeedRequest = 0x0514;      // maximum travel speed the driver set, km/h
constexpr size_t kRawDriveKeys = 0x0518;  // bytes: gear switch A, B, range button, rimpull button, speed limit
                                          // on, seat belt closed, hand-inch lever fault, first-gear request
constexpr size_t kRawEngineHighPressure = 0x051C;  // the engine's high-pressure signal, bar
constexpr size_t kRawParkBrakeKeys = 0x0520;  // bytes: park brake lock selected, standstill request
// Outputs.
constexpr size_t kRawPumpCurrents = 0x0600;   // pump forward and reverse currents, mA (two reals)
constexpr size_t kRawMotorCurrent = 0x0608;   // hydraulic motor current, mA
constexpr size_t kRawClutchCurrent = 0x060C;  // clutch current, mA
constexpr size_t kRawDriveOutputs = 0x0610;   // bytes: bypass valve, second-gear valve, beacon, park brake close
constexpr size_t kRawDriveDisplay = 0x0614;   // words: displayed gear, drive range, park brake state
constexpr size_t kRawEngineLamps = 0x0620;    // bytes: charge, oil pressure low, over-speed warning, over-speed,
                                              // fuel over-temperature, air filter restricted, high-pressure
                                              // error, engine idling
constexpr size_t kRawLiftUpCurrent = 0x0400;   // mA
constexpr size_t kRawLiftDownCurrent = 0x0404;
constexpr size_t kRawBucketUpCurrent = 0x0408;
constexpr size_t kRawBucketDownCurrent = 0x040C;
constexpr size_t kRawTankPreloadCurrent = 0x0410;
constexpr size_t kRawRideControl = 0x0414;     // byte
constexpr size_t kRawGreasePump = 0x0418;      // byte
constexpr size_t kRawGreaseLamps = 0x0419;     // three bytes: mode lamps 1 to 3
constexpr size_t kRawParkBrakeHold = 0x041C;   // byte: keep the park brake closed for its check
constexpr size_t kRawDisplayModule = 0x3000;   // the CAN display module's process image
constexpr size_t kRawToKeyDevice = 0x1410;     // two words: index and byte for the key device
constexpr size_t kRawImmobiliserState = 0x0420; // bytes: permit, key accepted
constexpr size_t kRawFanCurrent = 0x0424;      // fan valve current, mA
constexpr size_t kRawFanReversingValve = 0x0428; // byte

constexpr size_t kRawBuzzer = 0x0454;            // byte: the cab buzzer
constexpr size_t kRawBackwardLock = 0x0464;      // bytes: backward travel locked, backing light
constexpr size_t kRawBrakeValves = 0x0458;       // byte: brake valves enabled; reals at +4, +8: valve 1, 2 currents
constexpr size_t kRawTeleCurrents = 0x0434;      // telescope extend and retract currents (two reals)
constexpr size_t kRawCircuitCurrents = 0x043C;   // circuits 3, 4, 5, sides a and b (six reals)
constexpr size_t kRawWeSwitched = 0x042C;  // bytes: output G, output E, lift-off, ride control selected, lock lamp
constexpr size_t kRawEquipChangeOut = 0x0490;  // bytes: equipment change outputs 1 to 4, 6, hold; word at +8: output 5
constexpr size_t kRawBypassValve = 0x049C;     // byte: the telescopic machine's lift-down bypass valve
constexpr size_t kRawWeOutputFault = 0x049D;   // byte: a valve output of the working equipment is at fault

// The cab functions' inputs and outputs.
constexpr size_t kRawThrottle = 0x0A00;          // throttle pedal, percent (real)
constexpr size_t kRawCabSwitches = 0x0A04;       // bytes: door open, seat belt fastened, settings edit
                                                 // mode of the display, dimmable lights on
constexpr size_t kRawDriverKey = 0x0A08;         // number of the driver key presented, 0 none (word)
constexpr size_t kRawProfileReevaluate = 0x0A0C; // byte: leave the active driver key
constexpr size_t kRawProfileDelete = 0x0A10;     // position 1 .. 10 of the profile to delete (word)
constexpr size_t kRawLedCurveInput = 0x0A14;     // second coordinate of the dimming curves (real)
constexpr size_t kRawUnivCurrents = 0x0A18;      // universal module: 16 current inputs, µA (reals)
constexpr size_t kRawUnivResistances = 0x0A58;   // two resistance inputs (reals)
constexpr size_t kRawUnivCounters = 0x0A60;      // two pulse counters (words)
constexpr size_t kRawClimateMode = 0x0A68;       // mode the climate unit reports (word)
constexpr size_t kRawClimateFanSpeed = 0x0A6C;   // actual fan speed, percent (real)
constexpr size_t kRawClimateFlaps = 0x0A70;      // flap feedbacks 1 .. 3, then the toggle-4 flap (4 reals)
constexpr size_t kRawClimateStatus = 0x0A80;     // bytes: module fault, toggle-4 status 1, compressor
                                                 // running, availability 2, A/C force, auxiliary heater
                                                 // running, toggle-4 status 2, display-control switch key
constexpr size_t kRawClimateKeys = 0x0A88;       // 11 bytes: the climate keyboard's keys (kClimateKey...)
constexpr size_t kRawClimateAuxTemp = 0x0A94;    // temperature the auxiliary-heat protection watches (real)
constexpr size_t kRawEngineStop = 0x0B00;        // bytes: engine stop command, engine start request
constexpr size_t kRawSeatBeltWarning = 0x0B02;   // byte
constexpr size_t kRawMachineRelease = 0x0B03;    // byte: immobiliser and code lock both release
constexpr size_t kRawLedDuty = 0x0B04;           // five reals: light groups 1 .. 4, front, 0.01 %
constexpr size_t kRawClimateCommand = 0x0B18;    // word: the mode commanded to the climate unit
constexpr size_t kRawClimateSetValues = 0x0B1C;  // reals: temperature, fan speed, flaps 1 .. 3, toggle 4
constexpr size_t kRawClimateFans = 0x0B34;       // bytes: condenser fan, dust-filter fan
constexpr size_t kRawClimateLeds = 0x0B38;       // 11 words: flap, mode, temperature and fan LEDs

// The climate keyboard's keys in the order of their bytes.
enum ClimateKey {
  kClimateKeyTempUp, kClimateKeyTempDown, kClimateKeyFanUp, kClimateKeyFanDown, kClimateKeyDefrost,
  kClimateKeyToggle4, kClimateKeyAc, kClimateKeyAuto, kClimateKeyDist1, kClimateKeyDist3, kClimateKeyDist2,
  kClimateKeyCount
};

// The bytes of the working equipment's key block.
enum WeKey {
  kWeKeyEnable, kWeKeyLock, kWeKeyRideControl, kWeKeyE, kWeKeyG, kWeKeyLiftOff, kWeKeyCarry, kWeKeySpecial,
  kWeKeyLockHold, kWeKeyLockL35, kWeLevelE, kWeLevelG, kWeLevelLiftOff, kWeCarryRelease, kWeKeyMonitored,
  kWeReleaseG, kWeReleaseLiftOff, kWeKeyCount
};

// Every real word the root writes: the valve currents (lift, bucket, tank preload, fan, service
// brake valves, telescope, circuits 3 to 5, the drive's pump, motor and clutch), the light duty
// cycles and the climate set values.
constexpr size_t kRawRealOutputs[] = {
    kRawPumpCurrents,         kRawPumpCurrents + 4,     kRawMotorCurrent,         kRawClutchCurrent,
    kRawLiftUpCurrent,        kRawLiftDownCurrent,      kRawBucketUpCurrent,      kRawBucketDownCurrent,
    kRawTankPreloadCurrent,   kRawFanCurrent,           kRawBrakeValves + 4,      kRawBrakeValves + 8,
    kRawTeleCurrents,         kRawTeleCurrents + 4,     kRawCircuitCurrents,      kRawCircuitCurrents + 4,
    kRawCircuitCurrents + 8,  kRawCircuitCurrents + 12, kRawCircuitCurrents + 16, kRawCircuitCurrents + 20,
    kRawLedDuty,              kRawLedDuty + 4,          kRawLedDuty + 8,          kRawLedDuty + 12,
    kRawLedDuty + 16,         kRawClimateSetValues,     kRawClimateSetValues + 4, kRawClimateSetValues + 8,
    kRawClimateSetValues + 12, kRawClimateSetValues + 16, kRawClimateSetValues + 20};

constexpr RawSignal kRawSignals[] = {
    {"safety keys (4 words)", kRawSafetyKeys, RawKind::kInt, RawDir::kIn},
    {"lift-arm angle sensors 1, 2 (2 reals, µA)", kRawLiftSensors, RawKind::kReal, RawDir::kIn},
    {"lift joystick", kRawLiftJoystick, RawKind::kReal, RawDir::kIn},
    {"bucket joystick", kRawBucketJoystick, RawKind::kReal, RawDir::kIn},
    {"lift piston pressure", kRawLiftPiston, RawKind::kReal, RawDir::kIn},
    {"lift rod pressure", kRawLiftRod, RawKind::kReal, RawDir::kIn},
    {"tilt pressure 1", kRawTilt1, RawKind::kReal, RawDir::kIn},
    {"tilt pressure 2", kRawTilt2, RawKind::kReal, RawDir::kIn},
    {"telescope length", kRawTeleLength, RawKind::kReal, RawDir::kIn},
    {"engine speed", kRawEngineSpeed, RawKind::kReal, RawDir::kIn},
    {"travel speed", kRawTravelSpeed, RawKind::kReal, RawDir::kIn},
    {"supply voltage", kRawSupplyVoltage, RawKind::kReal, RawDir::kIn},
    {"EH enable", kRawEhEnable, RawKind::kBool, RawDir::kIn},
    {"lift sensor 1, 2, bucket sensor 1, 2 faulty (4 bytes)", kRawAngleSensorFaults, RawKind::kBool, RawDir::kIn},
    {"compensation piston pressure", kRawCompPiston, RawKind::kReal, RawDir::kIn},
    {"compensation rod pressure", kRawCompRod, RawKind::kReal, RawDir::kIn},
    {"DE01 .. DE22 (22 bytes)", kRawDigitalInputs, RawKind::kBool, RawDir::kIn},
    {"analog inputs (11 reals)", kRawAnalogInputs, RawKind::kReal, RawDir::kIn},
    {"basket selector A, B, enabled, toggle, stop, block (6 bytes)", kRawBasket, RawKind::kBool, RawDir::kIn},
    {"fuel level", kRawFuelLevel, RawKind::kReal, RawDir::kIn},
    {"grease level switch", kRawGreaseLevel, RawKind::kBool, RawDir::kIn},
    {"grease key", kRawGreaseKey, RawKind::kBool, RawDir::kIn},
    {"grease pump tact counter", kRawGreaseTact, RawKind::kInt, RawDir::kIn},
    {"display soft key", kRawDisplayKey, RawKind::kInt, RawDir::kIn},
    {"drive pressure", kRawDrivePressure, RawKind::kReal, RawDir::kIn},
    {"park brake closed, check arming, brake release (3 bytes)", kRawParkBrake, RawKind::kBool, RawDir::kIn},
    {"travel direction", kRawTravelDirection, RawKind::kInt, RawDir::kIn},
    {"immobiliser permit, second permit, remove all (3 bytes)", kRawImmobiliser, RawKind::kBool, RawDir::kIn},
    {"index and byte from the key device (2 words)", kRawFromKeyDevice, RawKind::kInt, RawDir::kIn},
    {"charge air, hydraulic oil, coolant, outside temperature (4 reals)", kRawTemperatures, RawKind::kReal, RawDir::kIn},
    {"fan reversal key", kRawFanReversalKey, RawKind::kBool, RawDir::kIn},
    {"weighing equipment 2 selected, sum button, sum reset button (3 bytes)", kRawWeighingKeys, RawKind::kBool,
     RawDir::kIn},
    {"keyboard key code", kRawKeyboardKey, RawKind::kInt, RawDir::kIn},
    {"display entered value", kRawDisplayValue, RawKind::kInt, RawDir::kIn},
    {"bucket angle sensors 1, 2 (2 reals, µA)", kRawBucketSensors, RawKind::kReal, RawDir::kIn},
    {"bucket sensors' adjustment request", kRawBucketAdjustRequest, RawKind::kBool, RawDir::kIn},
    {"working-equipment keys and switches (17 bytes)", kRawWeKeys, RawKind::kBool, RawDir::kIn},
    {"auxiliary joystick axes 1, 2 (2 reals)", kRawAuxAxes, RawKind::kReal, RawDir::kIn},
    {"auxiliary axes' joystick states (2 words)", kRawAuxAxisStates, RawKind::kInt, RawDir::kIn},
    {"switch-over button, telescope indicator, load-moment deactivation key, bucket-return key (4 bytes)",
     kRawAuxKeys, RawKind::kBool, RawDir::kIn},
    {"buzzer acknowledge key", kRawBuzzerAcknowledge, RawKind::kBool, RawDir::kIn},
    {"service brake option fitted", kRawServiceBrakeOption, RawKind::kBool, RawDir::kIn},
    {"service brake request", kRawBrakeRequest, RawKind::kReal, RawDir::kIn},
    {"person detected behind", kRawPersonDetected, RawKind::kBool, RawDir::kIn},
    {"lift and bucket joystick axes' states (2 words)", kRawMainAxisStates, RawKind::kInt, RawDir::kIn},
    {"load-moment system connected", kRawLmsPresent, RawKind::kBool, RawDir::kIn},
    {"second load-moment source's status value", kRawLmsSecondValue, RawKind::kInt, RawDir::kIn},
    {"joystick fixing shift, fixing cancel (2 bytes)", kRawFixKeys, RawKind::kBool, RawDir::kIn},
    {"equipment change inputs 1, 2, key, 6 (4 bytes)", kRawEquipChange, RawKind::kBool, RawDir::kIn},
    {"output states lift up, lift down, bucket up, bucket down, telescope, bypass valve (6 words)",
     kRawWeOutputStates, RawKind::kInt, RawDir::kIn},
    {"accelerator and inch pedal, percent (2 reals)", kRawDrivePedals, RawKind::kReal, RawDir::kIn},
    {"drive high pressure", kRawDriveHighPressure, RawKind::kReal, RawDir::kIn},
    {"hydraulic motor speed", kRawMotorSpeed, RawKind::kReal, RawDir::kIn},
    {"hand-inch lever", kRawHandInch, RawKind::kReal, RawDir::kIn},
    {"maximum travel speed request", kRawSpeedRequest, RawKind::kReal, RawDir::kIn},
    {"gear switch A, B, range button, rimpull button, speed limit on, seat belt closed, hand-inch fault, "
     "first-gear request (8 bytes)",
     kRawDriveKeys, RawKind::kBool, RawDir::kIn},
    {"engine high-pressure signal", kRawEngineHighPressure, RawKind::kReal, RawDir::kIn},
    {"park brake lock selected, standstill request (2 bytes)", kRawParkBrakeKeys, RawKind::kBool, RawDir::kIn},
    {"pump forward, reverse current (2 reals)", kRawPumpCurrents, RawKind::kReal, RawDir::kOut},
    {"hydraulic motor current", kRawMotorCurrent, RawKind::kReal, RawDir::kOut},
    {"clutch current", kRawClutchCurrent, RawKind::kReal, RawDir::kOut},
    {"bypass valve, second-gear valve, beacon, park brake close (4 bytes)", kRawDriveOutputs, RawKind::kBool,
     RawDir::kOut},
    {"displayed gear, drive range, park brake state (3 words)", kRawDriveDisplay, RawKind::kInt, RawDir::kOut},
    {"alternative joystick: axes X, Y (2 reals), status byte (word), mini-joystick signals (4 reals), "
     "button 1, button 2, available (3 bytes at +28), variant code (word at +32)",
     kRawAltJoystick, RawKind::kReal, RawDir::kIn},
    {"engine lamps: charge, oil pressure low, over-speed warning, over-speed, fuel over-temperature, air filter "
     "restricted, high-pressure error, idling (8 bytes)",
     kRawEngineLamps, RawKind::kBool, RawDir::kOut},
    {"lift up current", kRawLiftUpCurrent, RawKind::kReal, RawDir::kOut},
    {"lift down current", kRawLiftDownCurrent, RawKind::kReal, RawDir::kOut},
    {"bucket up current", kRawBucketUpCurrent, RawKind::kReal, RawDir::kOut},
    {"bucket down current", kRawBucketDownCurrent, RawKind::kReal, RawDir::kOut},
    {"tank preload current", kRawTankPreloadCurrent, RawKind::kReal, RawDir::kOut},
    {"ride-control valve", kRawRideControl, RawKind::kBool, RawDir::kOut},
    {"grease pump", kRawGreasePump, RawKind::kBool, RawDir::kOut},
    {"grease mode lamps 1 to 3 (3 bytes)", kRawGreaseLamps, RawKind::kBool, RawDir::kOut},
    {"park brake held for its check", kRawParkBrakeHold, RawKind::kBool, RawDir::kOut},
    {"CAN display module's process image", kRawDisplayModule, RawKind::kBool, RawDir::kOut},
    {"index and byte for the key device (2 words)", kRawToKeyDevice, RawKind::kInt, RawDir::kOut},
    {"immobiliser permit, key accepted (2 bytes)", kRawImmobiliserState, RawKind::kBool, RawDir::kOut},
    {"fan valve current", kRawFanCurrent, RawKind::kReal, RawDir::kOut},
    {"fan reversing valve", kRawFanReversingValve, RawKind::kBool, RawDir::kOut},
    {"cab buzzer", kRawBuzzer, RawKind::kBool, RawDir::kOut},
    {"backward travel locked, backing light (2 bytes)", kRawBackwardLock, RawKind::kBool, RawDir::kOut},
    {"brake valves enabled (byte), valve 1 and 2 currents (reals at +4, +8)", kRawBrakeValves, RawKind::kReal,
     RawDir::kOut},
    {"telescope extend, retract current (2 reals)", kRawTeleCurrents, RawKind::kReal, RawDir::kOut},
    {"circuit 3, 4, 5 currents a, b (6 reals)", kRawCircuitCurrents, RawKind::kReal, RawDir::kOut},
    {"output G, output E, lift-off, ride control selected, lock lamp (5 bytes)", kRawWeSwitched, RawKind::kBool,
     RawDir::kOut},
    {"throttle pedal (percent)", kRawThrottle, RawKind::kReal, RawDir::kIn},
    {"door open, seat belt fastened, display settings edit mode, dimmable lights on (4 bytes)", kRawCabSwitches,
     RawKind::kBool, RawDir::kIn},
    {"driver key presented", kRawDriverKey, RawKind::kInt, RawDir::kIn},
    {"leave the active driver key", kRawProfileReevaluate, RawKind::kBool, RawDir::kIn},
    {"driver profile to delete (position 1 .. 10)", kRawProfileDelete, RawKind::kInt, RawDir::kIn},
    {"LED dimming curve input", kRawLedCurveInput, RawKind::kReal, RawDir::kIn},
    {"universal module current inputs (16 reals, µA)", kRawUnivCurrents, RawKind::kReal, RawDir::kIn},
    {"universal module resistance inputs (2 reals)", kRawUnivResistances, RawKind::kReal, RawDir::kIn},
    {"universal module pulse counters (2 words)", kRawUnivCounters, RawKind::kInt, RawDir::kIn},
    {"climate unit mode", kRawClimateMode, RawKind::kInt, RawDir::kIn},
    {"climate unit fan speed", kRawClimateFanSpeed, RawKind::kReal, RawDir::kIn},
    {"climate flap feedbacks 1 .. 3, toggle-4 flap (4 reals)", kRawClimateFlaps, RawKind::kReal, RawDir::kIn},
    {"climate module fault, toggle-4 status 1, compressor, availability 2, A/C force, auxiliary heater, toggle-4 "
     "status 2, display-control switch key (8 bytes)",
     kRawClimateStatus, RawKind::kBool, RawDir::kIn},
    {"climate keyboard keys (11 bytes)", kRawClimateKeys, RawKind::kBool, RawDir::kIn},
    {"auxiliary-heat protection temperature", kRawClimateAuxTemp, RawKind::kReal, RawDir::kIn},
    {"engine stop command, engine start request (2 bytes)", kRawEngineStop, RawKind::kBool, RawDir::kOut},
    {"seat-belt warning", kRawSeatBeltWarning, RawKind::kBool, RawDir::kOut},
    {"machine released (immobiliser and code lock)", kRawMachineRelease, RawKind::kBool, RawDir::kOut},
    {"LED duty cycles groups 1 .. 4, front (5 reals, 0.01 %)", kRawLedDuty, RawKind::kReal, RawDir::kOut},
    {"climate mode commanded", kRawClimateCommand, RawKind::kInt, RawDir::kOut},
    {"climate set values: temperature, fan speed, flaps 1 .. 3, toggle 4 (6 reals)", kRawClimateSetValues,
     RawKind::kReal, RawDir::kOut},
    {"condenser fan, dust-filter fan (2 bytes)", kRawClimateFans, RawKind::kBool, RawDir::kOut},
    {"climate keyboard LEDs: flaps, modes, temperature, fan (11 words)", kRawClimateLeds, RawKind::kInt,
     RawDir::kOut},
    {"equipment change outputs 1 to 4, 6, hold (6 bytes); output 5 (word at +8)", kRawEquipChangeOut,
     RawKind::kBool, RawDir::kOut},
    {"lift-down bypass valve", kRawBypassValve, RawKind::kBool, RawDir::kOut},
    {"working-equipment output fault", kRawWeOutputFault, RawKind::kBool, RawDir::kOut},
};

}  // namespace ctl_root
