#include "frameworks/core/DataError.h"

namespace fw {

DataError::DataError(std::string_view detail) : std::runtime_error(std::string(PREFIX) + std::string(detail)) {}

}  // namespace fw
