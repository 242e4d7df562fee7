/*
 * Installs FreshContext for fw::Context while static objects are being initialised.
 */
#include "frameworks/core/Context.h"
#include "testing/FreshContext.h"

namespace {

[[maybe_unused]] const bool installed = tp::testing::FreshContext<fw::Context>::install();

}  // namespace
