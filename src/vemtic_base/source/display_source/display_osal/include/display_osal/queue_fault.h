#ifndef DISPLAY_OSAL_QUEUE_FAULT_H
#define DISPLAY_OSAL_QUEUE_FAULT_H
// Why a POSIX queue could not be made, in words the person at the console can act on: the
// queue, the kernel's reason, the limit concerned with its current value and how to raise it.
// Every program that needs a queue at start says this and ends with a non-zero status instead
// of running on without it.
#include <string>

namespace osal {

// The text for an mq_open of `queue` with `depth` messages of `size` bytes that failed with
// `error` (an errno value).
std::string QueueFaultText(const std::string& queue, long depth, long size, int error);

// The text of the last msgQCreate of the calling thread that failed; empty when the last one
// succeeded (or none ran yet).
std::string LastQueueFault();

// A fault that ends the program at start: one error record in the log and one line on
// standard error ("<program>: <text>"). The caller then ends with a non-zero status.
void ReportStartFault(const char* program, const std::string& text);

}  // namespace osal

#endif
