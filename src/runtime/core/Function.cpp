/*
 * Keeps Trace out of the callback templates, whose header only declares this function.
 */
#include "runtime/core/Function.h"

#include "runtime/core/Trace.h"

namespace rt::detail {

void traceSkippedCall() { Trace::write("Function: a callback's object is gone; the call is skipped"); }

}  // namespace rt::detail
