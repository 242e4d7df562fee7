/*
 * Fills the text fields of screen clips from the strings catalogue. A screen fetches a string with
 * text() and passes it to label(), which finds the field through field() and wraps it in a
 * manager. A missing field is traced and comes back as null, so callers test the result before
 * using it.
 */
#include "platform/scenes/SceneText.h"

#include "platform/data/LevelDataManager.h"
#include "runtime/core/Trace.h"

namespace platform::scenetext {

std::string text(std::string_view group, std::string_view id) {
    return LevelDataManager::sharedManager().getString(group, id);
}

namespace {

// Searches depth first in child order: a field nested in the first child is found before one lying
// directly in the box as second child.
rt::TextFieldPtr firstField(const rt::DisplayObjectContainer& box) {
    for (const auto& c : box.children()) {
        if (auto tf = std::dynamic_pointer_cast<rt::TextField>(c)) return tf;
        if (const auto* inner = c->asContainer())
            if (auto tf = firstField(*inner)) return tf;
    }
    return nullptr;
}

}  // namespace

rt::TextFieldPtr field(const rt::DisplayObjectContainer& clip, std::string_view name, std::string_view who) {
    auto child = clip.getChildByName(name);
    if (auto tf = std::dynamic_pointer_cast<rt::TextField>(child)) return tf;
    // The name may belong to a box around the field. A missing child and a box without a field
    // both end at the trace.
    if (child && child->asContainer())
        if (auto tf = firstField(*child->asContainer())) return tf;
    rt::Trace::write(std::string(who) + ": the screen has no text field " + std::string(name));
    return nullptr;
}

std::unique_ptr<fw::UITextFieldManager> label(const rt::DisplayObjectContainer& clip, std::string_view name,
                                              std::string_view who, std::string_view value, bool bold,
                                              std::string_view align) {
    auto tf = field(clip, name, who);
    if (!tf) return nullptr;
    auto manager = std::make_unique<fw::UITextFieldManager>(tf, bold, align);
    manager->setText(value);
    return manager;
}

}  // namespace platform::scenetext
