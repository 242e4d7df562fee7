/*
 * Builds the caption band once and restores its look in reset(), so that a pooled header does not
 * keep the styling of its last use; row data is then applied on top.
 */
#include "platform/ui/UserListHeader.h"

#include <string>

#include "frameworks/ui/UIDataReader.h"

namespace platform {

UserListHeader::UserListHeader() {
    // The caption must exist before reset(), which styles it.
    caption = std::make_shared<fw::UITextField>();
    push(caption);
    reset();
}

void UserListHeader::reset() {
    fw::UIBoxModel::reset();
    transparency = 1;
    useGradient = true;
    gradientColor1 = GRADIENT_TOP;
    gradientColor2 = GRADIENT_BOTTOM;
    setRadius(8);
    caption->anchor.top = 3;
    caption->anchor.right = 0;
    caption->anchor.left = 10;
    caption->setHeight(30);
    caption->setSize(24);
    caption->setColor(0xFFFFFF);
    caption->setBold(true);
    caption->setAlign(fw::UITextField::ALIGN_CENTER);
}

void UserListHeader::applyData(fw::UIDataReader& in) {
    fw::UIBoxModel::applyData(in);
    std::string t;
    // Without this key the caption keeps its text.
    if (in.text("captionText", t)) caption->setText(t);
    // Row keys of the list that a header has no use for.
    for (const char* key : {"subtitleText", "line", "onTapUser"}) in.markKnown(key);
}

}  // namespace platform
