/*
 * Answers questions about the level by looking things up afresh in the current scene, the popup
 * helper and the sound singletons; nothing is kept between calls. The helpers at the top give null
 * when there is no level scene or it lacks the part asked for, and the queries turn that into
 * nullopt, false, zero or an empty list. Apart from listenForRoundEnds(), which sets a callback on
 * the rules, the queries only read.
 */
#include "game/LevelView.h"

#include <memory>

#include "game/animals/Animal.h"
#include "game/gameplay/CageManager.h"
#include "game/gameplay/NormalGamePlay.h"
#include "game/gameplay/StackingManager.h"
#include "game/scenes/GamePlayScene.h"
#include "game/scenes/SceneManager.h"
#include "game/sounds/SoundScheduler.h"
#include "game/ui/LevelOverPopup.h"
#include "game/ui/PopupHelper.h"
#include "platform/GameServices.h"
#include "runtime/sound/Mixer.h"

namespace game {

namespace {

// Null when no scene is up or the current one is of another type.
std::shared_ptr<GamePlayScene> level() {
    return std::dynamic_pointer_cast<GamePlayScene>(SceneManager::currentScene());
}

// Null also when the scene plays by another class of rules, which is how playsRounds() tells them
// apart. The raw pointer keeps nothing alive, so use it at once and do not store it.
NormalGamePlay* rules() {
    auto scene = level();
    return dynamic_cast<NormalGamePlay*>(scene ? scene->gamePlay() : nullptr);
}

CageManager* cage() {
    auto scene = level();
    return scene ? scene->cageManager() : nullptr;
}

StackingManager* stacking() {
    auto scene = level();
    return scene ? scene->stackingManager() : nullptr;
}

// Drawn: it and every container up to the stage visible.
bool shown(const rt::DisplayObject& obj) {
    for (const rt::DisplayObject* o = &obj; o; o = o->parent())
        if (!o->visible()) return false;
    // An object off the stage can have every visible flag set, so the stage is tested too.
    return obj.stage() != nullptr;
}

// Does not look at visibility; callers that need a drawn object go through boxIfShown().
LevelView::Spot boxOf(const rt::DisplayObject* obj) {
    if (!obj) return std::nullopt;
    return obj->getBounds(nullptr);
}

LevelView::Spot boxIfShown(const rt::DisplayObject* obj) { return obj && shown(*obj) ? boxOf(obj) : std::nullopt; }

rt::DisplayObjectPtr frontPanel() {
    auto& popups = PopupHelper::instance();
    if (!popups.showing() || !popups.layer() || popups.layer()->numChildren() == 0) return nullptr;
    // Children are drawn in list order, so the last one is in front.
    return popups.layer()->children().back();
}

}  // namespace

bool LevelView::inLevel() { return level() != nullptr; }

bool LevelView::panelShown() { return PopupHelper::instance().showing(); }

LevelView::Spot LevelView::panel() { return boxOf(frontPanel().get()); }

bool LevelView::levelOverShown() { return std::dynamic_pointer_cast<LevelOverPopup>(frontPanel()) != nullptr; }

std::int64_t LevelView::levelOverHintMs() { return static_cast<std::int64_t>(LevelOverPopup::HINT_SECONDS * 1000); }

// The button is tested by its own flag, then the clip with all its containers; the box returned is
// the clip's.
LevelView::Spot LevelView::titlePanel() {
    auto scene = level();
    if (!scene || !scene->titleButton() || !scene->titleButton()->visible()) return std::nullopt;
    return boxIfShown(scene->titleClip().get());
}

bool LevelView::hasCage() { return cage() != nullptr; }

bool LevelView::introducing() { return cage() && cage()->introductionMode(); }

LevelView::Spot LevelView::continueButton() { return cage() ? boxIfShown(cage()->continueClip().get()) : std::nullopt; }

bool LevelView::playsRounds() { return rules() != nullptr; }

// Needs round rules, an enabled cage and answers still to give: with 2 asked for, it turns false
// at the second.
bool LevelView::picking() {
    auto* c = cage();
    return rules() && c && c->enable() && c->answersGiven() < c->answerCount();
}

std::vector<std::int32_t> LevelView::presented() {
    auto* r = rules();
    if (!r) return {};
    // A copy, so that the right ear's codes are appended here and not to the rules' own list.
    std::vector<std::int32_t> codes = r->correctAnswerLeft();
    codes.insert(codes.end(), r->correctAnswerRight().begin(), r->correctAnswerRight().end());
    return codes;
}

std::vector<LevelView::Icon> LevelView::icons() {
    std::vector<Icon> out;
    if (auto* c = cage())
        for (const auto& icon : c->placedIcons())
            if (!icon->selected) out.push_back({icon->code, boxOf(icon->skin.get())});
    return out;
}

LevelView::Spot LevelView::bubble() {
    auto* s = stacking();
    if (!s || !s->clickEnable()) return std::nullopt;
    // The first match in list order wins; a bubble in another state, without a skin or hidden is
    // passed over.
    for (const auto& b : s->bubbleList())
        if (b->state() == Animal::STATE_FLOAT && b->skin && shown(*b->skin)) return boxOf(b->skin.get());
    return std::nullopt;
}

std::size_t LevelView::towerHeight() { return stacking() ? stacking()->towerList().size() : 0; }

std::int32_t LevelView::floatingBubbles() { return stacking() ? stacking()->getFloatBubbleCount() : 0; }

void LevelView::listenForRoundEnds(const rt::Function<void(bool left, bool right)>& heard) {
    // New rules may come at the address of the last ones: the unset callback tells them apart.
    auto* r = rules();
    // Set only when empty, so a call every frame costs one test, and a callback already there is
    // kept, whoever set it.
    if (r && !r->onRoundEnded) r->onRoundEnded = heard;
}

// Parts are added only for what exists, so a gap in the text tells that the rules, the cage or the
// stacking manager was not there.
std::string LevelView::describe() {
    std::string d = std::string("level popup ") + (PopupHelper::instance().showing() ? "shown" : "none") + ", " +
                    std::to_string(SoundScheduler::instance().liveCount()) + " sounds scheduled, " +
                    std::to_string(rt::Mixer::current().activeCount()) + " playing";
    auto scene = level();
    if (!scene) return d + ", no level scene";
    auto* r = rules();
    auto* c = cage();
    auto* s = stacking();
    if (r)
        d += ", round " + std::string(r->roundOver() ? "over" : "on") + " with " + std::to_string(r->selectedCount()) +
             " picks";
    if (c) {
        std::size_t placed = 0, selected = 0;
        for (const auto& icon : c->placedIcons()) {
            ++placed;
            selected += icon->selected ? 1 : 0;
        }
        // With 2 of 3 answers given and 2 of 6 icons picked this reads "answers 2/3 icons 2/6".
        d += ", cage " + std::string(c->enable() ? "on" : "off") + (c->visible() ? " shown" : " hidden") + " answers " +
             std::to_string(c->answersGiven()) + "/" + std::to_string(c->answerCount()) + " icons " +
             std::to_string(selected) + "/" + std::to_string(placed) + (c->introductionMode() ? " introducing" : "");
    }
    if (s)
        d += ", bubbles " + std::to_string(s->getFloatBubbleCount()) + " floating of " +
             std::to_string(s->getBubbleCount()) + ", " + std::to_string(s->getCollectableCount()) +
             " bonuses, popping " + (s->clickEnable() ? "on" : "off");
    return d;
}

}  // namespace game
