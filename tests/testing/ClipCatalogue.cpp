/*
 * Builds the table of clip symbols on first use and answers lookups by name. build() gives each
 * animal skin the same set of parts and then adds the other symbols one by one; symbols() keeps
 * the result for the rest of the run, and find() returns pointers into it. The names are views of
 * string literals, so they stay valid without being copied.
 */
#include "testing/ClipCatalogue.h"

#include <algorithm>

namespace tp::testing {

namespace {

// The looks every animal skin carries; the code shows one at a time, the bubble on top.
std::vector<ClipPart> animalParts() {
    // The values are path, frames, labels and pose, in that order. The entries marked true are the
    // looks that replace one another; the hit area and the bubble are not part of that set, so
    // they carry the path alone.
    return {{"clip_hit"},
            {"clip_normal", 0, {}, true},
            {"clip_float", 0, {}, true},
            {"clip_drop", 0, {}, true},
            {"clip_stack", 0, {}, true},
            {"clip_select", 0, {}, true},
            {"clip_bubble"},
            {"clip_bubble/clip_outer"}};
}

// A button: frame 1 up, frame 2 held down, with or without a caption field.
ClipPart button(std::string_view path) { return {path, 2}; }

std::vector<ClipSymbol> build() {
    std::vector<ClipSymbol> all;
    // The skins go in first and in their own order, so entries 0 to 27 of the table line up with
    // animalSkins().
    for (std::string_view skin : ClipCatalogue::animalSkins()) all.push_back({skin, 0, {}, animalParts()});

    // Poses are exclusive among siblings, so hat, eyes and beak each show one of their own at the
    // same time: 3 for the hat, 7 for the eyes and 7 for the beak. The two children of clip_body
    // are not poses.
    all.push_back({"BrigoClip",
                   2,
                   {},
                   {{"clip_body"},
                    {"clip_body/clip_fly1"},
                    {"clip_body/clip_fly2"},
                    {"clip_hat/clip_normal", 0, {}, true},
                    {"clip_hat/clip_jiggle1", 0, {}, true},
                    {"clip_hat/clip_jiggle2", 0, {}, true},
                    {"clip_eyes/clip_normal", 0, {}, true},
                    {"clip_eyes/clip_normalBlink1", 0, {}, true},
                    {"clip_eyes/clip_normalBlink2", 0, {}, true},
                    {"clip_eyes/clip_angry", 0, {}, true},
                    {"clip_eyes/clip_angryBlink1", 0, {}, true},
                    {"clip_eyes/clip_angryBlink2", 0, {}, true},
                    {"clip_eyes/clip_closed", 0, {}, true},
                    {"clip_beak/clip_normal", 0, {}, true},
                    {"clip_beak/clip_talk1", 0, {}, true},
                    {"clip_beak/clip_talk2", 0, {}, true},
                    {"clip_beak/clip_talk3", 0, {}, true},
                    {"clip_beak/clip_talk4", 0, {}, true},
                    {"clip_beak/clip_yell1", 0, {}, true},
                    {"clip_beak/clip_yell2", 0, {}, true}}});
    // A name alone asks only that the symbol exists; no frames, labels or children are required.
    all.push_back({"BrigoScreenClip"});
    all.push_back({"BrigoGreetingClip"});
    all.push_back({"PreloaderClip", 0, {}, {{"clip_loading_message"}, {"clip_loaderBar"}}});
    all.push_back({"PlatformScreenClip",
                   0,
                   {},
                   {{"clip_description"},
                    {"clip_description/clip_title"},
                    {"clip_description/clip_brigo"},
                    {"txt_game_title"},
                    {"clip_description/clip_body"},
                    {"txt_headphones_required"}}});
    all.push_back({"screenBackground"});
    all.push_back({"screenBackgroundPortrait"});
    // A caption lies inside its button and has a path of its own, so it is required separately
    // from the button's two frames.
    all.push_back({"screenSelectUser",
                   0,
                   {},
                   {{"clip_title_lbl"}, button("clip_addPlayer"), {"clip_addPlayer/txt_caption"}, {"clip_close"}}});
    all.push_back({"screenEnterCode",
                   0,
                   {},
                   {{"clip_title"},
                    {"txt_code"},
                    {"clip_remember", 2},
                    {"txt_remember_me"},
                    button("clip_play"),
                    {"clip_play/txt_caption"},
                    {"txt_desc_title"},
                    {"txt_desc_body"},
                    button("clip_close"),
                    {"clip_close/txt_caption"}}});
    all.push_back({"screenHeadphones",
                   0,
                   {},
                   {{"txt_title"},
                    {"txt_message"},
                    {"clip_earLeft"},
                    {"clip_earRight"},
                    button("clip_close"),
                    {"clip_close/txt_caption"},
                    button("clip_continueButton"),
                    {"clip_continueButton/txt_caption"}}});
    all.push_back({"popupBig",
                   0,
                   {},
                   {{"txt_title"},
                    {"txt_message"},
                    button("clip_leftButton"),
                    {"clip_leftButton/txt_caption"},
                    button("clip_rightButton"),
                    {"clip_rightButton/txt_caption"},
                    {"clip_close"}}});
    all.push_back(
        {"popupIngameMenu",
         0,
         {},
         {button("clip_continue"), {"clip_continue/txt_caption"}, button("clip_exit"), {"clip_exit/txt_caption"}}});
    all.push_back({"Medal"});

    all.push_back({"BackGround"});
    all.push_back({"BonusObject", 4});
    all.push_back({"StarRes"});
    all.push_back({"StarParticle"});
    all.push_back({"Spark"});
    all.push_back({"ArrowClip", 0, {}, {{"clip_arrow"}}});
    all.push_back({"ButtonContinueClip", 2});
    all.push_back({"ScoreClip", 0, {}, {{"txt_score"}}});
    // Here the clip itself must have a frame label, "en", besides its one frame and its text
    // child.
    all.push_back({"RecordLine", 1, {"en"}, {{"txt_height"}}});
    all.push_back({"LevelOverPanelClip", 2, {}, {{"clip_panel_txt", 1}}});
    all.push_back({"TitleScreen", 2, {}, {{"clip_panel_txt", 1}}});
    all.push_back({"ProgressClip", 0, {}, {{"clip_bar"}, {"clip_double"}, {"clip_hourglass", 4}}});
    // Six children that differ only in name, each with two frames; the "en" label belongs to
    // DoubleClip, not to them.
    std::vector<ClipPart> letters;
    for (std::string_view letter : {"clip0", "clip1", "clip2", "clip3", "clip4", "clip5"})
        letters.push_back({letter, 2});
    all.push_back({"DoubleClip", 1, {"en"}, letters});
    return all;
}

}  // namespace

// The position is the animal's code, so Bee is 0, Cat is 3 and Goose is 27. Moving or inserting a
// name shifts the codes of those after it.
const std::vector<std::string_view>& ClipCatalogue::animalSkins() {
    static const std::vector<std::string_view> skins = {
        "Bee",        "Bobcat", "Meow",        "Cat",          "Chick",          "Monkey",     "Cow",
        "Cricket",    "Craw",   "Dog",         "AnimalDonkey", "AnimalElephant", "AnimalFrog", "HorseRun",
        "AnimalOwl",  "Pig",    "AnimalSnake", "Seagull",      "Seal",           "Wolf",       "Tiger",
        "AnimalBird", "Duck",   "Eagle",       "AnimalHorse",  "AnimalSheep",    "Hen",        "Goose"};
    return skins;
}

const std::vector<ClipSymbol>& ClipCatalogue::symbols() {
    // Built by the first call and const from then on, so references and pointers to its entries
    // stay valid until the program ends.
    static const std::vector<ClipSymbol> all = build();
    return all;
}

// Goes through the table from the start and compares names exactly, letter case included. The
// pointer refers to the shared table and must not be deleted.
const ClipSymbol* ClipCatalogue::find(std::string_view symbol) {
    const auto& all = symbols();
    auto it = std::find_if(all.begin(), all.end(), [&](const ClipSymbol& s) { return s.symbol == symbol; });
    return it == all.end() ? nullptr : &*it;
}

}  // namespace tp::testing
