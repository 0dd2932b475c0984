#pragma once
// What the layers above the engine ask of a container's interpreter: whether there is one,
// the operand stack and the call stack as texts, and the erase-page count. The interpreter
// itself stays inside the engine; without one each call answers as for an empty project.
#include <cstdint>
#include <string>
#include <vector>

class RuntimeContainer;

namespace vemtic::engine {

// Whether the container has an interpreter (a project may run).
bool HasInterpreter(const RuntimeContainer& container);

// How often the project erased its page so far (0 without an interpreter).
int32_t ErasePageCount(const RuntimeContainer& container);

// Ends a frame's wait of the container's interpreter at once, as input does (nothing without an
// interpreter).
void WakeInterpreter(RuntimeContainer& container);

// The name of the operator the project ran last (empty without an interpreter).
std::string LastOperatorName(const RuntimeContainer& container);

// The project's call stack, outermost first: the table position of each call and its frame.
std::vector<std::pair<int32_t, int32_t>> CallStack(const RuntimeContainer& container);

// The operand stack as texts, top of stack first, each cut to size - 1 characters.
std::vector<std::string> StackTexts(const RuntimeContainer& container, uint32_t size);

}  // namespace vemtic::engine
