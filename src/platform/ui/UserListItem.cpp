/*
 * Builds a pooled list row from two text fields, fills it from a data reader and paints it either
 * as a bare row with a separator or as a filled box with white text. `reset` brings a reused row
 * back to its defaults before `applyData` sets what the new data gives.
 */
#include "platform/ui/UserListItem.h"

#include <string>

#include "frameworks/ui/UIDataReader.h"

namespace platform {

namespace {

void styleText(fw::UITextField& t, double top, double size, double height) {
    t.anchor.top = top;
    t.anchor.right = 0;
    t.anchor.left = 60;
    t.setHeight(height);
    t.setSize(size);
    t.setColor(0x000000);
}

}  // namespace

UserListItem::UserListItem() {
    caption = std::make_shared<fw::UITextField>();
    score = std::make_shared<fw::UITextField>();
    push(caption);
    push(score);
    // Only after both fields exist, because `reset` styles them.
    reset();
}

void UserListItem::reset() {
    fw::UIBoxModel::reset();
    color = DEFAULT_COLOR;
    transparency = DEFAULT_TRANSPARENCY;
    useGradient = false;
    setRadius(0);
    line = true;
    onTapUser = nullptr;
    styleText(*caption, 0, 24, 30);
    styleText(*score, 20, 36, 44);
}

void UserListItem::applyData(fw::UIDataReader& in) {
    fw::UIBoxModel::applyData(in);
    std::string t;
    // A text the reader does not deliver leaves the field as it was.
    if (in.text("captionText", t)) caption->setText(t);
    if (in.text("subtitleText", t)) score->setText(t);
    in.flag("line", line);
    in.handler("onTapUser", onTapUser);
}

void UserListItem::redraw() {
    if (!visible()) return;
    paintBox();
    // The row that shows its filled box is dark grey: black would not read on it.
    const std::uint32_t ink = line ? 0x000000 : 0xFFFFFF;
    if (caption->color() != ink) caption->setColor(ink);
    if (score->color() != ink) score->setColor(ink);
    if (line) {
        auto& g = graphics();
        // Wipes the box just painted, so a row with a line shows only its separator.
        g.clear();
        g.lineStyle(2, 0x000000, 0.2);
        g.moveTo(0, height() - 1);
        g.lineTo(width(), height() - 2);
    }
    redrawChildren();
}

void UserListItem::fingerTap(rt::Point) {
    // A copy, so the handler outlives a reset of this row during the call.
    const auto tapped = onTapUser;
    tapped(index);
}

}  // namespace platform
