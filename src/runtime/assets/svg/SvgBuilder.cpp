/*
 * Builds live display objects from the SvgNode prototype by mutual recursion: build makes the
 * object for one node and calls fill for a group, and fill calls build for each child. A group
 * becomes a MovieClip when a direct child is marked as a frame, otherwise a Sprite. The nodes are
 * read and left unchanged, so one tree can be built from repeatedly, with drawings copied and
 * bitmaps passed on by pointer.
 */
#include "runtime/assets/svg/SvgBuilder.h"

#include <algorithm>
#include <vector>

#include "runtime/display/Bitmap.h"
#include "runtime/text/TextField.h"

namespace rt::svg {

namespace {

void applyNode(DisplayObject& o, const SvgNode& n) {
    o.setName(n.name);
    if (!n.matrix.isIdentity()) o.setTransformMatrix(n.matrix);
    o.setAlpha(n.alpha);
    o.setVisible(n.visible);
}

}  // namespace

void Builder::fill(Sprite& parent, const SvgNode& n) {
    if (n.graphics) parent.graphics().copyFrom(*n.graphics);
    auto* clip = dynamic_cast<MovieClip*>(&parent);
    // Frames need a clip to hold them; a plain sprite passed as `parent` gets frame groups as
    // ordinary children.
    bool frames = clip && std::any_of(n.children.begin(), n.children.end(), [](auto& c) { return c.frame; });
    if (!frames) {
        std::vector<DisplayObjectPtr> kids;
        for (auto& c : n.children) kids.push_back(build(c));
        if (clip) {
            // A clip without frame groups still gets its children through a frame, here a single
            // one.
            clip->addFrame(std::move(kids));
        } else {
            for (auto& k : kids) parent.addChild(k);
        }
        return;
    }
    // Elements outside the frame groups are in every frame, in their place.
    std::vector<DisplayObjectPtr> shared(n.children.size());
    for (std::size_t i = 0; i < n.children.size(); ++i)
        if (!n.children[i].frame) shared[i] = build(n.children[i]);
    // One clip frame for each frame group: children bg, A, B, top give the frames [bg, contents of
    // A, top] and [bg, contents of B, top].
    for (std::size_t f = 0; f < n.children.size(); ++f) {
        if (!n.children[f].frame) continue;
        std::vector<DisplayObjectPtr> kids;
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            if (!n.children[i].frame) {
                // The same object goes into successive frames, not a copy, so bg is one child that
                // stays on through them.
                kids.push_back(shared[i]);
            } else if (i == f) {
                // The frame group's contents become the clip's own children, so that
                // getChildByName finds them; the group's transform is folded into each.
                const SvgNode& frame = n.children[i];
                std::vector<DisplayObjectPtr> contents;
                if (frame.graphics) {
                    auto drawing = Shape::create();
                    drawing->graphics().copyFrom(*frame.graphics);
                    contents.push_back(drawing);
                }
                for (auto& c : frame.children) contents.push_back(build(c));
                for (auto& k : contents) {
                    // The child's own matrix comes first and the group's second, as when the child
                    // was nested in the group.
                    if (!frame.matrix.isIdentity()) k->setTransformMatrix(Matrix::product(k->transformMatrix(), frame.matrix));
                    // Alphas multiply as nesting would: a child at 0.5 in a frame group at 0.5
                    // ends at 0.25.
                    k->setAlpha(k->alpha() * frame.alpha);
                    if (!frame.visible) k->setVisible(false);
                    kids.push_back(k);
                }
            }
        }
        clip->addFrame(std::move(kids), n.children[f].label);
    }
}

DisplayObjectPtr Builder::build(const SvgNode& n) {
    switch (n.kind) {
        case SvgNode::Kind::Group: {
            // The same test as in fill, made beforehand because the type of object must be settled
            // before it is filled.
            bool frames = std::any_of(n.children.begin(), n.children.end(), [](auto& c) { return c.frame; });
            SpritePtr s = frames ? MovieClip::create() : Sprite::create();
            fill(*s, n);
            applyNode(*s, n);
            return s;
        }
        case SvgNode::Kind::Shape: {
            auto s = Shape::create();
            s->graphics().copyFrom(*n.graphics);
            applyNode(*s, n);
            return s;
        }
        case SvgNode::Kind::Text: {
            auto t = TextField::create();
            t->setDefaultTextFormat(n.format);
            t->setMultiline(n.multiline);
            t->setWordWrap(n.multiline);
            // Without both sizes there is no box to set, so the field grows with its text from the
            // left.
            if (n.boxWidth > 0 && n.boxHeight > 0)
                t->setSize(n.boxWidth, n.boxHeight);
            else
                t->setAutoSize(TextField::AUTO_SIZE_LEFT);
            t->setText(n.text);
            if (n.input) t->setType(TextField::TYPE_INPUT);
            applyNode(*t, n);
            return t;
        }
        case SvgNode::Kind::Image: {
            auto b = Bitmap::create(n.bitmap, true);
            applyNode(*b, n);
            return b;
        }
    }
    return Sprite::create();
}

}  // namespace rt::svg
