// Cost per frame of a scrolling list of 10,000 rows of two kinds flung end to end at 30
// frames per second: the list's own step (moving the rows, laying out and drawing the rows
// that scroll in, recycling those that leave), not the renderer. Also counts the elements
// made after the first screenful, which the row pools should keep at zero.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/ui/UIBoxModel.h"
#include "frameworks/ui/UIDataReader.h"
#include "frameworks/ui/UIKind.h"
#include "frameworks/ui/UIList.h"
#include "frameworks/ui/UIManager.h"
#include "frameworks/ui/UIPool.h"
#include "frameworks/ui/UITextField.h"
#include "runtime/core/Clock.h"
#include "runtime/display/Stage.h"

namespace {

constexpr double NaN = fw::UIStyleRect::UNSET;

std::shared_ptr<fw::UITextField> label(double size, bool bold) {
    auto t = std::make_shared<fw::UITextField>();
    t->setSize(size);
    t->setBold(bold);
    return t;
}

// The two row kinds of a player list: a graded heading and a player with name and code.
class HeadRow : public fw::UIPooled<HeadRow, fw::UIBoxModel> {
public:
    static constexpr double DEFAULT_HEIGHT = 40;
    HeadRow() : caption(label(24, true)) {
        push(caption);
        reset();
    }
    void reset() override {
        fw::UIBoxModel::reset();
        useGradient = true;
        gradientColor1 = 0x558F91;
        gradientColor2 = 0x497C7D;
        setRadius(8);
        caption->anchor.update(3, 0, NaN, 10);
        caption->setBold(true);
        caption->setSize(24);
    }
    std::shared_ptr<fw::UITextField> caption;

protected:
    void applyData(fw::UIDataReader& in) override {
        fw::UIBoxModel::applyData(in);
        if (const auto* v = in.get("captionText"))
            if (const auto* s = v->as<std::string>()) caption->setText(*s);
    }
};

class PlayerRow : public fw::UIPooled<PlayerRow, fw::UIBoxModel> {
public:
    static constexpr double DEFAULT_HEIGHT = 70;
    PlayerRow() : name(label(24, false)), code(label(36, false)) {
        push(name);
        push(code);
        reset();
    }
    void reset() override {
        fw::UIBoxModel::reset();
        name->anchor.update(0, 0, NaN, 60);
        name->setColor(0);
        name->setSize(24);
        code->anchor.update(20, 0, NaN, 60);
        code->setColor(0);
        code->setSize(36);
    }
    std::shared_ptr<fw::UITextField> name, code;

protected:
    void applyData(fw::UIDataReader& in) override {
        fw::UIBoxModel::applyData(in);
        if (const auto* v = in.get("captionText"))
            if (const auto* s = v->as<std::string>()) name->setText(*s);
        if (const auto* v = in.get("subtitleText"))
            if (const auto* s = v->as<std::string>()) code->setText(*s);
    }
};

// range(0): 0 = the list's step only; 1 = also every visible row laid out and drawn again
// each frame (what a list that redrew all its rows would pay). range(1): the speed of each
// flick in units per second; a new flick starts whenever the last one has died down.
void BM_ListFling(benchmark::State& state) {
    const bool redrawAll = state.range(0) == 1;
    const double kFlingSpeed = static_cast<double>(state.range(1));
    constexpr int kRows = 10000;
    rt::Clock::useVirtual(0);
    auto stage = rt::Stage::create(1024, 768);
    fw::Dispatcher dispatcher;
    auto menu = std::make_shared<fw::UIManager>(stage.get(), &dispatcher, true);

    const fw::UIKind& head = fw::UIKind::registerKind<HeadRow>("BenchHeadRow");
    const fw::UIKind& player = fw::UIKind::registerKind<PlayerRow>("BenchPlayerRow");
    auto list = fw::UIList::create();
    list->anchor.update(120, NaN, NaN, 40);
    list->setWidth(350);
    list->setHeight(500);
    list->itemSpacing = 4;
    list->setDefaultItemData({{"class", head}, {"anchorLeft", 0}, {"anchorRight", 0}, {"transparency", 1}});
    std::vector<fw::UIData> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        if (i % 8 == 0)
            rows.push_back({{"captionText", "Group " + std::to_string(i / 8)}, {"height", 40}});
        else
            rows.push_back({{"class", player},
                            {"captionText", "Player " + std::to_string(i)},
                            {"subtitleText", "AB12CD34"},
                            {"index", i}});
    }
    list->setItemData(std::move(rows));
    menu->push(list);
    menu->redraw();
    const auto afterFirstScreen = fw::UIElement::createdCount();

    double direction = -1;
    long long frames = 0, passes = 0;
    std::uint64_t afterFirstPass = 0;
    auto frame = [&] {
        if (!list->scrolling()) {
            const bool atEnd = direction < 0 ? list->contentBottom() <= list->height() : list->contentTop() >= 0;
            if (atEnd) {
                direction = -direction;
                if (++passes == 1) afterFirstPass = fw::UIElement::createdCount();
            }
            list->fingerDown({});
            list->fingerMove({}, 0, direction * kFlingSpeed / 30, 1.0 / 30);
            list->fingerUp({});
        }
        rt::Clock::advance(fw::Dispatcher::toMs(1.0 / 30) + (frames % 3 == 2 ? 1 : 0));
        dispatcher.step();
        if (redrawAll)
            for (const auto& item : list->itemBox()->children()) item->redraw();
        ++frames;
    };
    for (auto _ : state) frame();

    state.counters["created_after_first_screen"] =
        static_cast<double>(fw::UIElement::createdCount() - afterFirstScreen);
    state.counters["created_after_first_pass"] =
        passes > 0 ? static_cast<double>(fw::UIElement::createdCount() - afterFirstPass) : -1;
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["rows_shown"] = static_cast<double>(list->itemBox()->childCount());
    menu->release();
    rt::Clock::useReal();
}

}  // namespace

// At 6,000 units per second a pass over the 10,000 rows takes about 18,000 frames; at
// 60,000 (2,000 units in the first frame, past every visible row) about 2,000.
BENCHMARK(BM_ListFling)
    ->Args({0, 6000})
    ->Args({1, 6000})
    ->Args({0, 60000})
    ->Iterations(40000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
