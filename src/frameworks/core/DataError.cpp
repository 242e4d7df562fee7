/*
 * Builds the exception's message by joining the fixed prefix and the given detail.
 */
#include "frameworks/core/DataError.h"
#include "frameworks/utils/ClassUtil.h"

namespace fw {

TP_REGISTER_CLASS(fw::DataError);

DataError::DataError(std::string_view detail) : std::runtime_error(std::string(PREFIX) + std::string(detail)) {}

}  // namespace fw
