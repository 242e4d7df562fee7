#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "frameworks/ui/UITextFieldManager.h"
#include "runtime/display/DisplayObjectContainer.h"
#include "runtime/text/TextField.h"

namespace platform::scenetext {

// A text of the strings catalogue.
std::string text(std::string_view group, std::string_view id);
// The field named `name` in the screen clip, or the first field inside a child of that
// name; null with a trace line when there is none.
rt::TextFieldPtr field(const rt::DisplayObjectContainer& clip, std::string_view name, std::string_view who);
// A text manager on that field showing `value`; null when the field is missing.
std::unique_ptr<fw::UITextFieldManager> label(const rt::DisplayObjectContainer& clip, std::string_view name,
                                              std::string_view who, std::string_view value, bool bold = false,
                                              std::string_view align = fw::UITextFieldManager::ALIGN_LEFT);

}  // namespace platform::scenetext
