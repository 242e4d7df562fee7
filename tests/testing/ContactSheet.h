#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "runtime/display/BitmapData.h"
#include "runtime/display/Sprite.h"
#include "runtime/text/TextField.h"

namespace tp::testing {

// Pictures laid out in a grid of equal tiles, each with its caption under it, written as
// one PNG at a chosen scale.
class ContactSheet {
public:
    ContactSheet(int columns, double tileWidth, double tileHeight, double scale = 1)
        : _columns(columns), _tileW(tileWidth), _tileH(tileHeight), _scale(scale) {}

    // Adds `object` fitted into the next tile (never enlarged beyond `maxScale`).
    void add(const rt::DisplayObjectPtr& object, const std::string& caption, double maxScale = 1) {
        const double captionH = 22;
        int col = _count % _columns, row = _count / _columns;
        ++_count;
        double x0 = col * _tileW, y0 = row * _tileH;
        auto holder = rt::Sprite::create();
        holder->addChild(object);
        rt::Rectangle b = object->getBounds(holder.get());
        double fit = maxScale;
        if (b.width > 0) fit = std::min(fit, (_tileW - 12) / b.width);
        if (b.height > 0) fit = std::min(fit, (_tileH - captionH - 12) / b.height);
        holder->setScaleX(fit);
        holder->setScaleY(fit);
        holder->setX(x0 + _tileW / 2 - (b.x + b.width / 2) * fit);
        holder->setY(y0 + (_tileH - captionH) / 2 - (b.y + b.height / 2) * fit);
        // A picture that paints nothing in its tile (an empty or lost clip) fails the sheet.
        EXPECT_TRUE(paintsIn(*holder, x0, y0, _tileW, _tileH - captionH)) << caption;
        _page->addChild(holder);

        auto label = rt::TextField::create();
        rt::TextFormat f;
        f.font = "_CalibriBold";
        f.size = 14;
        f.color = 0x5A3A22;
        f.align = rt::TextFormat::ALIGN_CENTER;
        label->setDefaultTextFormat(f);
        label->setWidth(_tileW - 4);
        label->setHeight(captionH);
        label->setText(caption);
        label->setX(x0 + 2);
        label->setY(y0 + _tileH - captionH);
        _page->addChild(label);
    }

    // Writes the sheet over a background colour; false when the file could not be written.
    bool save(const std::string& path, std::uint32_t background) const {
        int rows = (_count + _columns - 1) / _columns;
        int w = static_cast<int>(_columns * _tileW * _scale), h = static_cast<int>(std::max(1, rows) * _tileH * _scale);
        auto root = rt::Sprite::create();
        root->graphics().beginFill(background);
        root->graphics().drawRect(0, 0, _columns * _tileW, std::max(1, rows) * _tileH);
        root->graphics().endFill();
        // Tile borders, so that each picture's room is seen.
        root->graphics().lineStyle(1, 0xD8CFC0);
        for (int r = 0; r <= rows; ++r) {
            root->graphics().moveTo(0, r * _tileH);
            root->graphics().lineTo(_columns * _tileW, r * _tileH);
        }
        for (int c = 0; c <= _columns; ++c) {
            root->graphics().moveTo(c * _tileW, 0);
            root->graphics().lineTo(c * _tileW, rows * _tileH);
        }
        root->addChild(_page);
        root->setScaleX(_scale);
        root->setScaleY(_scale);
        auto frame = rt::Sprite::create();
        frame->addChild(root);
        rt::BitmapData bd(w, h, false, background);
        bd.draw(*frame);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        bool ok = bd.savePng(path);
        frame->removeChild(root);
        root->removeChild(_page);
        return ok;
    }

    int count() const { return _count; }

private:
    static bool paintsIn(rt::DisplayObject& object, double x0, double y0, double w, double h) {
        rt::BitmapData tile(static_cast<int>(w), static_cast<int>(h), true, 0);
        rt::Matrix place = object.transformMatrix();  // where the holder sits, moved to the tile's corner
        place.translate(-x0, -y0);
        tile.draw(object, place);
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x)
                if (tile.getPixel32(x, y) >> 24) return true;
        return false;
    }

    int _columns;
    double _tileW, _tileH, _scale;
    int _count = 0;
    rt::SpritePtr _page = rt::Sprite::create();
};

}  // namespace tp::testing
