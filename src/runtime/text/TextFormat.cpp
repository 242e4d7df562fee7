/*
 * Combines formats field by field: one visitor pairs the like fields of two formats, and merging
 * or intersecting is just the lambda it is given.
 */
#include "runtime/text/TextFormat.h"

namespace rt {

namespace {

template <class F>
void forEachField(TextFormat& a, const TextFormat& b, F&& f) {
    f(a.font, b.font);
    f(a.size, b.size);
    f(a.color, b.color);
    f(a.bold, b.bold);
    f(a.align, b.align);
    f(a.leading, b.leading);
}

}  // namespace

TextFormat TextFormat::defaults() {
    TextFormat f;
    f.font = "_sans";
    f.size = 12;
    f.color = 0x000000;
    f.bold = false;
    f.align = ALIGN_LEFT;
    f.leading = 0;
    return f;
}

void TextFormat::merge(const TextFormat& over) {
    forEachField(*this, over, [](auto& mine, const auto& theirs) {
        if (theirs) mine = theirs;
    });
}

// Unset counts as a value, so a field set on one side only ends up unset; once cleared it stays
// cleared through further calls.
void TextFormat::intersect(const TextFormat& other) {
    forEachField(*this, other, [](auto& mine, const auto& theirs) {
        if (mine != theirs) mine.reset();
    });
}

TextFormat TextFormat::completedBy(const TextFormat& base) const {
    TextFormat f = base;
    f.merge(*this);
    return f;
}

}  // namespace rt
