#pragma once
// Names of the camera instruction types as the log lines of camhub and the viewers write
// them: a lower-case name for every member, a fixed text for any other number (the zero
// member included, so that a failed reply reads as "Unknown ... command").
#include <ostream>

#include "instruction.pb.h"

std::ostream& operator<<(std::ostream& out, InstrControlType type);
std::ostream& operator<<(std::ostream& out, InstrBoolType type);
std::ostream& operator<<(std::ostream& out, InstrNumType type);
std::ostream& operator<<(std::ostream& out, InstrStrType type);
std::ostream& operator<<(std::ostream& out, InstrFlagType type);
