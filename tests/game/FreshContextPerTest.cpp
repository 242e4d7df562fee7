/*
 * Calls install() for ShellContext during start-up, through a constant's initialiser.
 */
#include "platform/ShellContext.h"
#include "testing/FreshContext.h"

namespace {

[[maybe_unused]] const bool installed = tp::testing::FreshContext<platform::ShellContext>::install();

}  // namespace
