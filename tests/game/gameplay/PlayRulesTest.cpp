/*
 * Plays whole rounds of the level rules without a level scene: the fixture builds the tower world,
 * the cage and the scrolling, connects them to one set of rules, and moves them on frame by frame
 * on a virtual clock. Tests pick icons, drop floating bubbles and wait for a condition with
 * until(). Outcomes arrive through the rules' callbacks, which fill the fixture's vectors, through
 * the trace lines of the sounds, and through the captured audio. Level settings must be changed
 * before build() or normal(), because the managers are made from them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "frameworks/core/Context.h"
#include "frameworks/core/Dispatcher.h"
#include "game/animals/AnimalManager.h"
#include "game/data/LevelData.h"
#include "game/data/LevelDataManager.h"
#include "game/gameplay/CageManager.h"
#include "game/gameplay/NormalGamePlay.h"
#include "game/gameplay/ScrollManager.h"
#include "game/gameplay/StackingManager.h"
#include "game/gameplay/TutorialGamePlay.h"
#include "game/objects/Bonus.h"
#include "game/objects/Star.h"
#include "game/ui/PopupHelper.h"
#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "platform/brigo/Brigo.h"
#include "platform/data/UserData.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/session/SessionManager.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Random.h"
#include "runtime/sound/WavWriter.h"
#include "testing/DataDirScope.h"
#include "testing/PlaybackFixture.h"
#include "testing/TempDir.h"

using game::Animal;
using game::AnimalPtr;
using game::LevelData;
using game::NormalGamePlay;
using game::SubLevelData;
using platform::DataBaseManager;

namespace {

// Given to each manager as the display size; the stage in SetUp() has the same size.
constexpr double W = 1024, H = 768;

// Passing moves up one sub-level and failing moves down one. With the defaults a sub-level is
// passed after three right rounds and failed after two wrong ones; tests that must stay on one
// sub-level pass large counts such as 50.
SubLevelData sub(double overlap, std::vector<std::int32_t> set, int passSingle = 3, int fail = 2, int number = 1) {
    SubLevelData s;
    s.overlap = overlap;
    s.animalSet = std::move(set);
    s.passCountSingle = passSingle;
    s.failCount = fail;
    s.passSubLevelUp = 1;
    s.failSubLevelDown = 1;
    s.subLevel = number;
    return s;
}

// The tower world of a level scene, driven by hand on a virtual clock, with a player's
// store; the rules under test get the world's events as in play.
class PlayRules : public tp::testing::PlaybackTest {
protected:
    // The order matters: the user is made current and the store knows the code before
    // checkSession() starts the day's play. Traces are cleared afterwards, so starts() sees just
    // this test's sounds. The layers are added from back to front, with the popups' layer on top.
    // The random seed is fixed, so the animals presented are the same on each run.
    void SetUp() override {
        PlaybackTest::SetUp();
        data = std::make_unique<tp::testing::DataDirScope>();
        DataBaseManager::init("rulestest");
        user = std::make_shared<platform::UserData>();
        user->setCode("AB123456");
        platform::UserManager::instance().currentUser = user;
        DataBaseManager::setUserCode(user->code());
        platform::SessionManager::instance().checkSession(user);  // the day's play begins
        traces.clear();
        stage = rt::Stage::create(1024, 768);
        background = rt::Assets::clip("BackGround");
        stackLayer = rt::Sprite::create();
        cageLayer = rt::Sprite::create();
        ui = rt::Sprite::create();
        for (const auto& l : {rt::DisplayObjectPtr(background), rt::DisplayObjectPtr(stackLayer),
                              rt::DisplayObjectPtr(cageLayer), rt::DisplayObjectPtr(ui)})
            stage->addChild(l);
        game::PopupHelper::instance().init(ui);
        // A level of the file, with its tower settings; the tests set its rounds.
        game::LevelDataManager::init();
        // A copy of the file's level 3, so the changes below stay in this fixture. Four animals
        // are in the cage but the sub-level presents just three: the duck is never heard, which
        // gives the tests a pick that is certain to be wrong.
        level = *game::LevelDataManager::getLevelData(3);
        level.level = 3;
        level.audioType = "soundOnly";
        level.animalsVisible = true;
        level.doubleBubble = false;
        level.playDuration = 2000;
        level.sublevelCount = 1;
        level.animals = {Animal::ANIMAL_COW, Animal::ANIMAL_PIG, Animal::ANIMAL_DOG, Animal::ANIMAL_DUCK};
        level.sublevels = {sub(0.5, {Animal::ANIMAL_COW, Animal::ANIMAL_PIG, Animal::ANIMAL_DOG})};
        rt::Random::global().seed(3);
        scores.clear();
        doubles.clear();
        labels.clear();
        ended.clear();
        verdicts.clear();
    }
    // The rules hold plain pointers to the cage, the tower world and the scrolling, and the cage
    // holds one to the tower world, so the rules go first. Each pointer is checked because a test
    // may have reset its rules or never built anything. Tests also call this and SetUp() in pairs
    // inside loops, and some have released the rules already, so a second release must do no harm.
    void TearDown() override {
        if (rules) rules->release();
        if (guided) {
            // The guide's screens go; the round's own state stays with the test's context.
            fw::Context::current().release<platform::SceneManager::State>();
            rt::Assets::setSoundsDirectory("");
            guided = false;
        }
        rules.reset();
        if (cage) cage->release();
        if (stacking) stacking->release();
        if (scroll) scroll->release();
        cage.reset();
        stacking.reset();
        scroll.reset();
        animals.release();
        game::PopupHelper::instance().reset();
        game::SoundScheduler::instance().stopAll();
        platform::UserManager::instance().currentUser = nullptr;
        game::LevelDataManager::numLevelsSkipped = 0;
        DataBaseManager::close();
        platform::UserManager::releaseInstance();
        data.reset();
        PlaybackTest::TearDown();
    }
    // The animals come first, since the tower world is made with them; the cage then takes a
    // pointer to the tower world. Icons are laid out before the level starts. When scrolling moves
    // the tower's layer, the callback tells the tower world by how much.
    void build() {
        animals.initAnimals(&level);
        stacking = std::make_unique<game::StackingManager>(stackLayer, animals, level, fw::Engine::dispatcher(), W, H);
        cage = std::make_unique<game::CageManager>(cageLayer, stacking.get(), W, H);
        scroll = std::make_unique<game::ScrollManager>(stackLayer, background, W, H);
        scroll->onMoveStackLayer = [this](double dy) { stacking->stackLayerMoved(dy); };
        cage->updateAnimal(animals, level);
        stacking->startNewLevel(level);
    }
    // The reference returned is to the object that `rules` owns, and it ends with rules.reset() or
    // TearDown(). Tests change the level before calling this and call startLevel() after it.
    NormalGamePlay& normal() {
        build();
        auto n = std::make_unique<NormalGamePlay>(cage.get(), stacking.get(), scroll.get());
        NormalGamePlay& ref = *n;
        connect(ref);
        ref.onRoundEnded = [this](bool l, bool r) { verdicts.push_back({l, r}); };
        rules = std::move(n);
        return ref;
    }
    // Takes the base class, so that the plain, the normal and the tutorial rules all report into
    // the same vectors. The round verdicts are left to normal(), as onRoundEnded is set on
    // NormalGamePlay there.
    void connect(game::GamePlay& g) {
        g.onUpdateScore = [this](std::int32_t p) { scores.push_back(p); };
        g.onFloatingScore = [this](const std::string& t, double, double, bool) { labels.push_back(t); };
        g.onUpdateDouble = [this](std::int32_t c) { doubles.push_back(c); };
        g.endLevelCallBack = [this](double score, const std::string& d) {
            ended.push_back(score);
            EXPECT_EQ(d, "");
        };
    }
    // One frame of the level scene: the tower world, then the rules.
    void frame(std::int64_t ms = 33) {
        // The clock goes first, then the tower world, then the rules, so that the rules see a
        // landing or a fall in the frame in which it happened. The managers take seconds, the
        // clock milliseconds.
        step(ms);
        stacking->update(ms / 1000.0);
        if (rules) rules->update(ms / 1000.0);
    }
    // The condition is tested before each frame and once more at the end, so a condition that
    // already holds costs no frame, and one that acts, such as dropping bubbles, must bear an
    // extra call. The default limit of 3000 frames of 33 ms is 99 s of virtual time.
    bool until(const std::function<bool()>& done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) frame();
        return done();
    }
    // An unchecked cast: valid just after normal(), not in the tests that put plain or tutorial
    // rules into `rules`.
    NormalGamePlay& normalRules() { return static_cast<NormalGamePlay&>(*rules); }
    // Gives nullptr when the animal has no icon in the cage.
    AnimalPtr icon(std::int32_t code) {
        for (auto& a : cage->placedIcons())
            if (a->code == code) return a;
        return nullptr;
    }
    // Once popping is on, each floating bubble is dropped over the tower's top, so that
    // right ones land.
    void dropFloatingOnTower() {
        // Called on every frame by the waiting loops, so it must do nothing while popping is off.
        if (!stacking->clickEnable()) return;
        for (auto& b : stacking->bubbleList())
            if (b->state() == Animal::STATE_FLOAT) {
                b->skin->setX(stacking->getTowerTopX());
                b->clickCallBack(b);
            }
    }
    // Once the cage opens: picks what was presented (or animals that were not), pops the
    // bubbles, and waits for the round's end.
    void playRound(bool right) {
        // Verdict and round counts are read before anything is picked, so the waits below look for
        // a change and not for a total. A failing ASSERT leaves just this helper; the calling test
        // goes on with its next line.
        auto& r = normalRules();
        const auto before = verdicts.size();
        const auto started = r.roundsStarted();
        ASSERT_TRUE(until([&] { return cage->enable(); })) << "the cage opens after the sounds";
        std::vector<std::int32_t> picks = presented();
        if (!right) {
            // Wrong picks are animals that were not heard, as many as were heard if the level has
            // that many. With two of four presented, the other two are taken.
            const auto heard = picks;
            picks.clear();
            for (auto code : level.animals)
                if (std::find(heard.begin(), heard.end(), code) == heard.end() && picks.size() < heard.size())
                    picks.push_back(code);
        }
        for (auto code : picks) r.onAnimalSelected(icon(code));
        ASSERT_TRUE(until(
            [&] {
                // Bubbles rise at different times, so each frame drops whichever float by then.
                // The longer limit of 6000 frames leaves time for the sounds and for the falls.
                dropFloatingOnTower();
                return verdicts.size() > before;
            },
            6000))
            << "the round ends; in play: " << stacking->getBubbleCount() << " bubbles, "
            << stacking->getCollectableCount() << " bonus objects";
        // After the feedback and a record's display: the next round, or the level's end.
        ASSERT_TRUE(until([&] { return r.roundsStarted() > started || game::PopupHelper::instance().showing(); }));
    }
    // The left ear's animals come first, then the right's. In a single presentation index 0 is
    // therefore the left one and index 1 the right one, which tests use to spoil one ear's answer.
    std::vector<std::int32_t> presented() {
        auto v = normalRules().correctAnswerLeft();
        for (auto c : normalRules().correctAnswerRight()) v.push_back(c);
        return v;
    }
    // The last of the level's animals that is not among `heard` (-1 when all are).
    std::int32_t notAmong(const std::vector<std::int32_t>& heard) const {
        // Later matches replace earlier ones. With the fixture's animals that gives the duck,
        // which the sub-level never presents.
        std::int32_t other = -1;
        for (auto code : level.animals)
            if (std::find(heard.begin(), heard.end(), code) == heard.end()) other = code;
        return other;
    }
    // The mixer frames at which the animal sounds started, per side.
    std::vector<std::uint64_t> starts(char side) const {
        // Reads the start frames from the trace lines, in the order they were written, for the
        // whole time since SetUp(). Differences between entries are exact in mixer frames, with no
        // rounding to the 33 ms steps of the test.
        static const std::regex re(R"(SoundObject::begin side=([LR]) symbol=\S+ frame=(\d+))");
        std::vector<std::uint64_t> out;
        for (auto& t : traces) {
            std::smatch m;
            if (std::regex_search(t, m, re) && m[1].str()[0] == side) out.push_back(std::stoull(m[2]));
        }
        return out;
    }

    // The guide on screen, speaking recordings of known length: `ms` for each symbol.
    void withGuide(const std::vector<std::pair<std::string, double>>& speech) {
        // Each recording is a constant level of the wanted length, so when the guide stops
        // speaking depends on the test's own numbers. The files are written before the sounds
        // directory is pointed at them. `guided` tells TearDown() to put the directory back and to
        // drop the scene manager's state.
        for (auto& [symbol, ms] : speech) {
            const std::vector<float> samples(static_cast<std::size_t>(tp::testing::F(ms)), 0.25f);
            ASSERT_TRUE(rt::WavWriter::save(sounds.path() + "/" + symbol + ".wav", samples.data(), samples.size(), 1));
        }
        rt::Assets::setSoundsDirectory(sounds.path());
        platform::SceneManager::init(stage);
        guided = true;
    }
    // Frames of `ms` for `seconds`; the number of times the guide began to speak.
    int speechesWithin(double seconds, std::int64_t ms = 100) {
        // Counts changes from silent to talking, seen once a frame. Speech already under way at
        // the call is not counted, and a line or a pause shorter than `ms` could be missed, so
        // recordings are much longer than the 100 ms step.
        int began = 0;
        bool was = platform::SceneManager::brigo()->talking();
        for (double t = 0; t < seconds * 1000; t += static_cast<double>(ms)) {
            frame(ms);
            const bool now = platform::SceneManager::brigo()->talking();
            if (now && !was) ++began;
            was = now;
        }
        return began;
    }

    tp::testing::TempDir sounds;
    // Set by withGuide(); TearDown() then has the guide's screens to remove.
    bool guided = false;
    std::unique_ptr<tp::testing::DataDirScope> data;
    std::shared_ptr<platform::UserData> user;
    rt::StagePtr stage;
    rt::MovieClipPtr background;
    rt::SpritePtr stackLayer, cageLayer, ui;
    LevelData level;
    game::AnimalManager animals;
    std::unique_ptr<game::StackingManager> stacking;
    std::unique_ptr<game::CageManager> cage;
    std::unique_ptr<game::ScrollManager> scroll;
    std::unique_ptr<game::GamePlay> rules;
    std::vector<std::int32_t> scores, doubles;
    std::vector<std::string> labels;
    std::vector<double> ended;
    // One pair per finished round: whether the left ear's and the right ear's answers were right.
    std::vector<std::pair<bool, bool>> verdicts;
};

}  // namespace

TEST_F(PlayRules, EarsOverlapByTheSubLevelsShareAndTheLeadingEarAlternates) {
    struct Case {
        double overlap;
        std::string code;
        // The lag is (1 - overlap) * duration: 0.5 of 2000 ms gives 1000, full overlap 0, none
        // 2000. The user code that begins with 1 is expected to lag the full 2000 ms although its
        // sub-level asks for half.
        double lagMs;
        std::int32_t duration = 2000;
    };
    // 0.8 of 2000 and 3000 ms: the lag's floating point falls just short of 400 and 600 ms.
    for (const Case& c :
         {Case{0.5, "AB123456", 1000}, Case{1, "AB123456", 0}, Case{0, "AB123456", 2000}, Case{0.5, "1B123456", 2000},
          Case{0.8, "AB123456", 400}, Case{80 * 0.01, "AB123456", 600, 3000}}) {
        SCOPED_TRACE(std::to_string(c.overlap) + " " + c.code);
        // Each case gets a new world, since a second level in the same one would start with the
        // other ear leading and with old traces. TearDown() comes first because the framework has
        // already called SetUp().
        TearDown();
        SetUp();
        // Set after SetUp(), which makes a new user with the default code.
        user->setCode(c.code);
        level.sublevels[0].overlap = c.overlap;
        level.playDuration = c.duration;
        auto& r = normal();
        r.startLevel(level);
        EXPECT_NEAR(r.delayBeforeOverlap(), c.lagMs / 1000, 1e-12);
        // Half a second past the noise's length, so that even without overlap, where the right ear
        // starts after 2000 ms, both starts have been traced.
        run(c.duration + 500);
        const auto l = starts('L'), rr = starts('R');
        ASSERT_EQ(l.size(), 1u);
        ASSERT_EQ(rr.size(), 1u);
        // Compared as signed numbers: with unsigned frames a right ear that led would wrap to a
        // huge lag instead of showing as negative.
        EXPECT_EQ(static_cast<std::int64_t>(rr[0]) - static_cast<std::int64_t>(l[0]), tp::testing::F(c.lagMs))
            << "left leads the first round";
        EXPECT_EQ(r.currentSide(), 1) << "right leads the next";
    }
}

TEST_F(PlayRules, TheCageOpensOnlyOnceBothEarsSoundsAreHeard) {
    // The scheduler places each start some way ahead of what is mixed: a cage opened when the
    // trailing start is merely due would take a pick (which stops the round's sounds) before
    // that sound had a sample out.
    for (double overlap : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(overlap);
        TearDown();
        SetUp();
        level.sublevels[0].overlap = overlap;
        auto& r = normal();
        r.startLevel(level);
        ASSERT_TRUE(until([&] { return cage->enable(); }, 500));
        const auto l = starts('L'), rr = starts('R');
        ASSERT_EQ(l.size(), 1u);
        ASSERT_EQ(rr.size(), 1u);
        // The mixer's clock is how far the sound has really been produced. It must be past the
        // start frame, because at that very frame no sample of the noise is out yet.
        const std::uint64_t mixed = mixer->clock();
        EXPECT_GT(mixed, l[0]) << "the leading ear has been heard";
        EXPECT_GT(mixed, rr[0]) << "the trailing ear has been heard";
        // The upper bound catches the opposite mistake, a cage that stays shut: at most 150 ms
        // after the trailing noise began.
        EXPECT_LE(mixed, rr[0] + static_cast<std::uint64_t>(tp::testing::F(150)))
            << "nor held back much longer than it once was early";
        const auto runsR = tp::testing::runsOf(audio->right());
        ASSERT_FALSE(runsR.empty()) << "the trailing noise is in what was mixed";
        EXPECT_EQ(runsR[0].start, static_cast<std::int64_t>(rr[0]));
        // The noises are still playing when the cage opens, so they are stopped before the next
        // case takes the world down.
        game::SoundScheduler::instance().stopAll();
    }
}

TEST_F(PlayRules, PresentationLabelsFollowTheSoundKinds) {
    level.sublevels = {sub(0.5, {Animal::ANIMAL_COW})};
    struct Case {
        std::string type, left, right;
    };
    for (const Case& c : {Case{"soundOnly", "L3_2000ms__Cow*", "L3_2000ms__Cow*"},
                          Case{"voiceOnly", "L3_2000ms_voice_Cow*", "L3_2000ms_voice_Cow*"},
                          Case{"nonsense", "L3_2000ms__Cow*", "L3_2000ms__Cow*"}}) {
        SCOPED_TRACE(c.type);
        TearDown();
        SetUp();
        // Set again, because SetUp() puts the three-animal set back. With a single animal in the
        // set both ears must be given the same one, which makes the labels predictable.
        level.sublevels = {sub(0.5, {Animal::ANIMAL_COW})};
        // A type the rules do not know behaves as soundOnly does: the label has nothing between
        // the duration and the animal.
        level.audioType = c.type;
        auto& r = normal();
        r.startLevel(level);
        EXPECT_EQ(r.lastLabel(true), c.left);
        EXPECT_EQ(r.lastLabel(false), c.right) << "a set of one animal gives it to both ears";
        run(3000);
    }
    // "both": one ear hears the noise, the other the name.
    TearDown();
    SetUp();
    level.audioType = "both";
    // One skipped level turns level 3 into L2 in the label.
    game::LevelDataManager::numLevelsSkipped = 1;
    auto& r = normal();
    r.startLevel(level);
    const std::string l = r.lastLabel(true), rr = r.lastLabel(false);
    EXPECT_TRUE(l.starts_with("L2_2000ms_mixed_")) << l << " counts only played levels";
    // The shared beginning \"L2_2000ms_mixed_\" has 16 characters; the next five are where a name
    // carries the word \"voice\", so the first 21 must differ between the ears.
    EXPECT_NE(l.substr(0, 21), rr.substr(0, 21)) << l << " " << rr;
    run(4000);
}

TEST_F(PlayRules, PicksAreJudgedScoredAndAWrongPickMarksTheRest) {
    auto& r = normal();
    r.startLevel(level);
    ASSERT_TRUE(until([&] { return cage->enable(); }));
    const auto heard = presented();
    const std::int32_t other = notAmong(heard);
    // The wrong animal goes first on purpose: the pick after it is correct and still must not pay,
    // as one mistake spoils the turn.
    r.onAnimalSelected(icon(other));
    EXPECT_TRUE(r.wrongThisTurn());
    r.onAnimalSelected(icon(heard[0]));
    EXPECT_TRUE(scores.empty()) << "a wrong pick and a correct one after it pay nothing";
    EXPECT_EQ(r.userAnswerString(), game::AnimalManager::getName(other) + "_" + game::AnimalManager::getName(heard[0]));
    // The mark is on the correct pick's bubble as well, which is why neither of the two lands.
    for (auto& b : stacking->bubbleList()) EXPECT_TRUE(b->wrongAnswer);
    ASSERT_TRUE(until([&] { return !verdicts.empty(); }, 6000)) << "the bubbles fall out and the round ends";
    EXPECT_EQ(r.incorrectCount(), 1);
    EXPECT_EQ(r.stackCount(), 0);

    // A right round: 100 per pick, 100 per landing.
    scores.clear();
    playRound(true);
    EXPECT_EQ(verdicts.back(), std::make_pair(true, true));
    EXPECT_EQ(r.correctCountSingle(), 1);
    EXPECT_EQ(r.stackCount(), 2);
    // Two picks and two landings at 100 each. The vector was cleared after the wrong round, so
    // nothing of that round could be counted here.
    EXPECT_EQ(scores, (std::vector<std::int32_t>{100, 100, 100, 100}));
}

TEST_F(PlayRules, SubLevelsPassAfterTheirCountAndStepDownAfterFails) {
    level.sublevelCount = 2;
    // Both sub-levels pass after three right rounds and fail after two wrong ones, and differ in
    // their number alone.
    level.sublevels = {sub(0.5, {Animal::ANIMAL_COW, Animal::ANIMAL_PIG}, 3, 2, 1),
                       sub(0.5, {Animal::ANIMAL_COW, Animal::ANIMAL_PIG}, 3, 2, 2)};
    auto& r = normal();
    r.startLevel(level);
    auto wrong = [&] { playRound(false); };
    auto right = [&] { playRound(true); };
    right();
    wrong();
    right();
    // At this point the counts stand at two right and one wrong. The wrong round has not cleared
    // the right ones, so the next right round is the third.
    EXPECT_EQ(r.currentSubLevel(), 1) << "two right, one wrong: not yet";

    right();
    EXPECT_EQ(r.currentSubLevel(), 2) << "three right rounds, not in a row, pass it";
    EXPECT_EQ(r.incorrectCount(), 0) << "a pass restarts the wrong count";
    wrong();
    wrong();
    EXPECT_EQ(r.currentSubLevel(), 1) << "two wrong rounds step down";
    // Stepping down starts the right count again, so sub-level 1 needs three new right rounds and
    // sub-level 2 three more. The last of them ends the level, and playRound() then returns on the
    // popup and not on a new round.
    EXPECT_EQ(r.correctCountSingle(), 0);
    for (int i = 0; i < 3; ++i) right();
    for (int i = 0; i < 3; ++i) right();
    ASSERT_TRUE(until([&] { return game::PopupHelper::instance().showing(); }));
    EXPECT_EQ(normalRules().qLeft(), 12) << "4 + 2 + 3 + 3 rounds";
}

TEST_F(PlayRules, SixRightPicksAtFullOverlapSpellDoubleAndAWrongRoundEndsIt) {
    level.doubleBubble = true;
    // The pass and fail counts of 50 keep the sub-level where it is, so that just the overlap and
    // the run of right picks matter.
    level.sublevels = {sub(1, {Animal::ANIMAL_COW, Animal::ANIMAL_PIG, Animal::ANIMAL_DOG}, 50, 50)};
    auto& r = normal();
    r.startLevel(level);
    // Three rounds of two picks make the six letters. The last value is reported twice, once as
    // the sixth letter lights and once more after it, hence seven entries.
    for (int i = 0; i < 3; ++i) playRound(true);
    EXPECT_EQ(doubles, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 6})) << "the letters light one by one";
    EXPECT_TRUE(r.doubleBubbleMode());
    EXPECT_EQ(r.numberOfPresentations(), 2);
    // Two presentations with an animal in each ear: four answers are expected, two per ear.
    EXPECT_EQ(cage->answerCount(), 4);
    ASSERT_TRUE(until([&] { return cage->enable(); }));
    EXPECT_EQ(r.correctAnswerLeft().size(), 2u);
    for (int i = 0; i < 30; ++i) frame();
    const auto l = starts('L');
    // Three single rounds gave the left ear one start each, and the double round two more. The
    // last two entries are therefore the pair to compare.
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(static_cast<std::int64_t>(l[l.size() - 1] - l[l.size() - 2]), tp::testing::F(2500))
        << "at full overlap the second presentation starts 2.5 s after the first";
    playRound(false);
    EXPECT_FALSE(r.doubleBubbleMode());
    EXPECT_EQ(r.incorrectCount(), 0) << "a wrong round in double mode is no fail";
    EXPECT_EQ(cage->answerCount(), 2);
}

TEST_F(PlayRules, TheLevelEndTakesTheTowerDownForRisingPoints) {
    struct Case {
        int members;
        std::vector<std::int32_t> points;
    };
    for (const Case& c : {Case{0, {}}, Case{3, {100, 200, 300}}}) {
        SCOPED_TRACE(c.members);
        TearDown();
        SetUp();
        build();
        // The base rules are enough here: the taking down of the tower is theirs, and no round has
        // to be played.
        rules = std::make_unique<game::GamePlay>(cage.get(), stacking.get(), scroll.get());
        connect(*rules);
        for (int i = 0; i < c.members; ++i) {
            // Bubbles are made without a pick, dropped straight above the top one at a time, and
            // awaited, so the tower has exactly the wanted height before the level ends.
            auto b = stacking->addBubbleAnimal(icon(Animal::ANIMAL_COW), static_cast<int>(stacking->getTowerTopX()),
                                               true, false, level, false);
            frame();
            stacking->setClickEnable(true);
            b->skin->setX(stacking->getTowerTopX());
            b->clickCallBack(b);
            ASSERT_TRUE(until([&] { return stacking->towerList().size() == static_cast<std::size_t>(i + 1); }));
        }
        rules->endLevel();
        ASSERT_TRUE(game::PopupHelper::instance().showing());
        frame();
        auto& popups = game::PopupHelper::instance();
        // The topmost popup is the last child of the layer. The tower is taken down after it is
        // hidden, so the frames are counted from here.
        std::static_pointer_cast<game::PopupBase>(popups.layer()->children().back())->hide();
        int frames = 0;
        while (ended.empty() && frames < 200) {
            frame(100);
            ++frames;
        }
        ASSERT_EQ(ended, (std::vector<double>{0}));
        // The k-th member pays 100 * k: three members give 100, 200, 300. An empty tower pays
        // nothing and still reaches the hand-back.
        EXPECT_EQ(scores, c.points);
        std::vector<std::string> expected;
        for (int k = 1; k <= c.members; ++k) expected.push_back("100 x " + std::to_string(k));
        EXPECT_EQ(labels, expected);
        // Frames are 100 ms, so 0.2 s per member is two frames: three members take 2 * 3 + 3 = 9
        // and an empty tower 3.
        EXPECT_EQ(frames, 2 * c.members + 3) << "one member every 0.2 s, then the hand-back";
    }
}

// 1000 pixels read as 12.0 m, which is 0.012 m a pixel. 99 pixels would be 1.188 m and show as
// 1.1, so the figure is cut off after one decimal and not rounded.
TEST_F(PlayRules, RecordsShowInMetres) {
    for (auto [px, text] : std::vector<std::pair<double, std::string>>{{1000, "12.0m"}, {0, "0.0m"}, {99, "1.1m"}})
        EXPECT_EQ(NormalGamePlay::metresText(px), text) << px;
}

TEST_F(PlayRules, TheTutorialEndsOnItsFourthLandingAndPaysOnlyForTheUnstacking) {
    level.level = 0;
    level.animals = {0, 1, 2, 3};
    build();
    auto t = std::make_unique<game::TutorialGamePlay>(cage.get(), stacking.get(), scroll.get(), &animals);
    auto& tut = *t;
    connect(tut);
    rules = std::move(t);
    tut.startLevel(level);
    EXPECT_FALSE(cage->enable());
    // The tutorial starts with one floating bubble for each of the four animals and with the cage
    // shut, so tapping bubbles is all there is to do.
    EXPECT_EQ(stacking->getFloatBubbleCount(), 4);
    // One bubble at a time, the first one off to the side: it lands all the same (the
    // tower is empty), later ones only over the tower's top.
    int tapped = 0;
    ASSERT_TRUE(until(
        [&] {
            // While any bubble is not floating the next tap waits, so that a fall is finished
            // before the tower's top is read for another one.
            bool falling = false;
            for (auto& b : stacking->bubbleList()) falling = falling || b->state() != Animal::STATE_FLOAT;
            if (!falling)
                for (auto& b : stacking->bubbleList()) {
                    // Taps count from 0, so the third, sixth and ninth are moved over the tower.
                    // The others fall from where they float and may miss, which makes the tutorial
                    // bring bubbles back.
                    if (tapped % 3 == 2) b->skin->setX(stacking->getTowerTopX());
                    b->clickCallBack(b);
                    ++tapped;
                    // One tap per frame; leaving the loop also avoids walking on through a list
                    // that the callback may have changed.
                    break;
                }
            return game::PopupHelper::instance().showing();
        },
        20000));
    EXPECT_EQ(tut.landedCount(), 4);
    EXPECT_EQ(stacking->towerList().size(), 4u);
    EXPECT_EQ(stacking->getFloatBubbleCount(), static_cast<std::int32_t>(stacking->bubbleList().size()))
        << "missed bubbles came back and float";
    EXPECT_TRUE(scores.empty()) << "no points before the unstacking";
    std::static_pointer_cast<game::PopupBase>(game::PopupHelper::instance().layer()->children().back())->hide();
    ASSERT_TRUE(until([&] { return !ended.empty(); }));
    int total = 0;
    for (auto s : scores) total += s;
    // Four members are taken down for 100 + 200 + 300 + 400.
    EXPECT_EQ(total, 1000);
}

TEST_F(PlayRules, TwentyMinutesIntoTheDayTheNextRoundEndStopsPlay) {
    auto& r = normal();
    r.startLevel(level);
    playRound(true);
    EXPECT_FALSE(platform::Platform::sessionHasFinished);
    // Read after playRound(), so the round now under way is already in the count and any later one
    // would raise it.
    const auto started = r.roundsStarted();
    // 20 minutes and a second after the day began, while a round is under way.
    rt::Clock::advance(platform::SessionManager::MAX_PLAY_SESSION + 1000);
    ASSERT_TRUE(until([&] { return cage->enable(); }));
    for (auto code : presented()) r.onAnimalSelected(icon(code));
    ASSERT_TRUE(until(
        [&] {
            // The time limit has passed, but the picks above are still taken and their bubbles are
            // played out; the flag is expected at the round's end.
            dropFloatingOnTower();
            return bool(platform::Platform::sessionHasFinished);
        },
        6000))
        << "the round in progress is finished, then the day ends";
    // About two seconds, time enough for a next round to have started.
    for (int i = 0; i < 60; ++i) frame(33);
    EXPECT_EQ(r.roundsStarted(), started) << "no new round";
    // The flag is static and outlives the fixture, so it is put back for the tests that follow.
    platform::Platform::sessionHasFinished = false;
    rules->release();  // released rules take no one back to the player list
    for (int i = 0; i < 200; ++i) frame(33);
}

TEST_F(PlayRules, TheReminderRepeatsEveryFiftySecondsUntilTheSecondPick) {
    // One second of speech is ten steps of speechesWithin(), so each reminder is seen to begin and
    // to end.
    withGuide({{"SndClickBothAnimals", 1000}});
    // The once-only hint at the first floating bubbles was given long ago.
    platform::DataBaseManager::save("TUTORIAL", "FLOAT", rt::Value(true));
    auto& r = normal();
    r.startLevel(level);
    ASSERT_TRUE(until([&] { return cage->enable(); }));
    const auto heard = presented();
    ASSERT_EQ(heard.size(), 2u);
    // The round began about 3 s ago; its reminder is due at 50, 100, 150 s.
    EXPECT_EQ(speechesWithin(45), 0) << "no reminder before 50 s";
    // The wait before this reached about 48 s of the round, and this one goes to 58, past the
    // first reminder at 50.
    EXPECT_EQ(speechesWithin(10), 1) << "silence for 50 s, no pick: the reminder";
    r.onAnimalSelected(icon(heard[0]));
    // From about 58 s to 158 s, which takes in the reminders at 100 and 150.
    EXPECT_EQ(speechesWithin(100), 2) << "one pick: still every 50 s";
    r.onAnimalSelected(icon(heard[1]));
    // Long enough for three more reminders if the second pick had not ended them.
    EXPECT_EQ(speechesWithin(150), 0) << "after the second pick it stays silent";
    ASSERT_TRUE(until(
        [&] {
            dropFloatingOnTower();
            return !verdicts.empty();
        },
        6000));
}

TEST_F(PlayRules, AStarReachedAsTheRoundEndsHoldsTheNextRoundUntilItsPraiseIsSpoken) {
    // The guide still busy with the hint at the first floating bubbles, or not.
    for (bool hintGiven : {true, false}) {
        SCOPED_TRACE(hintGiven ? "hint given before" : "hint just spoken");
        TearDown();
        SetUp();
        std::vector<std::pair<std::string, double>> praise;
        // All five recordings get the same length, so the test does not depend on which praise is
        // chosen.
        for (int i = 1; i <= 5; ++i) praise.emplace_back("SndBonus" + std::to_string(i), 6000);
        withGuide(praise);
        if (hintGiven) platform::DataBaseManager::save("TUTORIAL", "FLOAT", rt::Value(true));
        auto& r = normal();
        // The star is reached just as the round's last bubble lands.
        r.onRoundEnded = [this](bool l, bool rr) {
            verdicts.push_back({l, rr});
            if (verdicts.size() == 1) stacking->hitStarCallBack(nullptr);
        };
        r.startLevel(level);
        const auto started = r.roundsStarted();
        ASSERT_TRUE(until([&] { return cage->enable(); }));
        for (auto code : presented()) r.onAnimalSelected(icon(code));
        ASSERT_TRUE(until(
            [&] {
                dropFloatingOnTower();
                return !verdicts.empty();
            },
            6000));
        EXPECT_EQ(r.starCount(), 1);
        EXPECT_NE(std::find(scores.begin(), scores.end(), 1000), scores.end());
        EXPECT_NE(std::find(labels.begin(), labels.end(), "1,000"), labels.end());
        const auto& guide = platform::SceneManager::brigo();
        ASSERT_TRUE(guide->talking()) << "the praise plays";
        std::int64_t held = 0;
        // The 10 s limit ends the loop if the guide never falls silent. Each frame is first
        // checked for a new round, then played.
        while (guide->talking() && held < 10000) {
            EXPECT_EQ(r.roundsStarted(), started) << "no round while the praise plays, at " << held << " ms";
            frame(100);
            held += 100;
        }
        // The speech lasts 6000 ms and is sampled every 100 ms, so one step less is allowed for.
        EXPECT_GE(held, 5900) << "the whole praise was spoken";
        EXPECT_TRUE(until([&] { return r.roundsStarted() > started; }, 3)) << "the round starts as the praise ends";
        ASSERT_TRUE(until([&] { return cage->enable(); }));
        // A second round is played to its end, to show that the held start left the rules able to
        // go on.
        for (auto code : presented()) r.onAnimalSelected(icon(code));
        ASSERT_TRUE(until(
            [&] {
                dropFloatingOnTower();
                return verdicts.size() > 1;
            },
            6000));
    }
}

TEST_F(PlayRules, ARoundWhoseLastBonusObjectMissesTheTowerStillEnds) {
    // The star is reached by the round's last landing; its bonus object either lands on
    // the top or, the top having moved from under it, falls out without a word from the
    // tower world.
    for (bool misses : {true, false}) {
        SCOPED_TRACE(misses ? "the bonus object misses" : "the bonus object lands");
        TearDown();
        SetUp();
        auto& r = normal();
        r.startLevel(level);
        ASSERT_TRUE(until([&] { return cage->enable(); }));
        for (auto code : presented()) r.onAnimalSelected(icon(code));
        ASSERT_TRUE(until([&] { return stacking->clickEnable(); })) << "both bubbles float";
        auto drop = [&](const AnimalPtr& b) {
            b->skin->setX(stacking->getTowerTopX());
            b->clickCallBack(b);
        };
        drop(stacking->bubbleList()[0]);
        ASSERT_TRUE(until([&] { return stacking->towerList().size() == 1; }));
        ASSERT_FALSE(stacking->skyObjectList().empty());
        // Puts a star ten pixels above the tower's top, in the way of the second bubble, so that
        // the round's last landing also reaches it.
        stacking->skyObjectList().back()->skin->setPosition(stacking->getTowerTopX(), stacking->getTowerTopY() - 10);
        // Index 0 again: the bubble that landed has moved to the tower's list, so this is the
        // other one.
        drop(stacking->bubbleList()[0]);
        ASSERT_TRUE(until([&] { return stacking->towerList().size() == 2; }));
        EXPECT_EQ(r.starCount(), 1);
        ASSERT_EQ(stacking->getCollectableCount(), 1);
        EXPECT_TRUE(verdicts.empty()) << "a bonus object in play holds the round";
        const auto started = r.roundsStarted();
        // 400 pixels to the side, the object is no longer over the tower and falls past it.
        if (misses) stacking->collectableList()[0]->skin->setX(stacking->getTowerTopX() + 400);

        ASSERT_TRUE(until([&] { return stacking->getCollectableCount() == 0; }));
        // A bonus object that lands becomes a third member; one that misses leaves the two
        // bubbles.
        EXPECT_EQ(stacking->towerList().size(), misses ? 2u : 3u);
        frame();
        ASSERT_EQ(verdicts.size(), 1u) << "the round ended, once";
        EXPECT_EQ(verdicts[0], std::make_pair(true, true));
        ASSERT_TRUE(until([&] { return r.roundsStarted() > started; })) << "and the next one begins";
        for (int i = 0; i < 30; ++i) frame();
        // About a second into the new round, when a late report of the old bonus object would have
        // given a second verdict.
        EXPECT_EQ(verdicts.size(), 1u) << "the new round is not ended by the old one's bonus object";
        playRound(true);
        EXPECT_EQ(verdicts.size(), 2u);
    }
}

TEST_F(PlayRules, EverySoundOfADoublePresentationPausesAndStopsWithTheRules) {
    level.doubleBubble = true;
    level.sublevels = {sub(1, {Animal::ANIMAL_COW, Animal::ANIMAL_PIG, Animal::ANIMAL_DOG}, 50, 50)};
    auto& r = normal();
    r.startLevel(level);
    for (int i = 0; i < 3; ++i) playRound(true);
    ASSERT_TRUE(r.doubleBubbleMode());
    const auto before = starts('L').size() + starts('R').size();
    // Two more starts than before are the first sound of each ear. Those of the second
    // presentation are still to come, so both playing and waiting sounds are there to be paused.
    ASSERT_TRUE(until([&] { return starts('L').size() + starts('R').size() >= before + 2; }));
    frame();

    // The first sound of each ear plays while the second waits.
    r.pauseSounds();
    // Forgets what was heard before the pause, so that any run found afterwards was mixed during
    // it.
    audio->clearCapture();
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_TRUE(tp::testing::runsOf(audio->left()).empty()) << "the paused game is silent on the left";
    EXPECT_TRUE(tp::testing::runsOf(audio->right()).empty()) << "and on the right";
    r.resumeSounds();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(tp::testing::runsOf(audio->left()).empty()) << "and sounds again once resumed";

    rules->release();
    EXPECT_EQ(game::SoundScheduler::instance().liveCount(), 0u) << "no sound of the released rules goes on";
    rules.reset();
    // The rules are destroyed by now. Time goes on without them, so that a timer or a sound
    // callback still pointing at them would be run into here.
    for (int i = 0; i < 200; ++i) step(33);

    // A round picked at once is over, and waits, while its trailing noise still plays: that
    // sound, too, stops with the rules, and the round is never logged.
    TearDown();
    SetUp();
    level.playDuration = 5000;
    level.sublevels = {sub(0.5, {Animal::ANIMAL_COW, Animal::ANIMAL_PIG, Animal::ANIMAL_DOG}, 50, 50)};
    // A record no score here can beat, so no record display comes between the rounds.
    DataBaseManager::save("SCORE", "RECORD", rt::Value(1e9));
    auto& quick = normal();
    quick.startLevel(level);
    ASSERT_TRUE(until([&] { return cage->enable(); }));
    frame();
    for (auto code : presented()) quick.onAnimalSelected(icon(code));
    ASSERT_TRUE(until([&] {
        dropFloatingOnTower();
        return quick.roundOver();
    }));
    EXPECT_TRUE(verdicts.empty()) << "the round waits for its trailing noise";
    // The leading noise ends 5 s into the round and the trailing one at 7.5 s. One live sound
    // means the round was answered between the two.
    ASSERT_EQ(game::SoundScheduler::instance().liveCount(), 1u) << "the trailing noise plays on";
    rules->release();
    EXPECT_EQ(game::SoundScheduler::instance().liveCount(), 0u);
    rules.reset();
    for (int i = 0; i < 200; ++i) step(33);
    // No verdict may come later either: the wait for the trailing noise was dropped together with
    // the rules.
    EXPECT_TRUE(verdicts.empty());
}

TEST_F(PlayRules, AnAnsweredRoundWaitsForItsTrailingNoiseAndEachRoundsCageOpensWithItsOwn) {
    // 5-second noises at half overlap: the cage opens with the trailing ear, 2.5 s into a
    // round; picked at once, a round is over while its trailing noise still plays, and it
    // ends (and the next begins) only once that noise has.
    level.playDuration = 5000;
    level.sublevels = {sub(0.5, {Animal::ANIMAL_COW, Animal::ANIMAL_PIG, Animal::ANIMAL_DOG}, 50, 50)};
    // No new record, so that each round starts as the last one ends.
    DataBaseManager::save("SCORE", "RECORD", rt::Value(1e9));
    auto& r = normal();
    r.startLevel(level);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const auto started = r.roundsStarted();
        ASSERT_TRUE(until([&] { return cage->enable(); }));
        // Each round adds one start per ear, so after the second round's cage opens there are
        // four. An odd count would mean a cage that opened before its trailing noise.
        EXPECT_EQ(starts('L').size() + starts('R').size(), 2u * static_cast<unsigned>(round))
            << "the cage opens with the trailing ear";
        frame();
        EXPECT_EQ(r.roundsStarted(), started);
        const auto before = verdicts.size();
        for (auto code : presented()) r.onAnimalSelected(icon(code));
        int ends = 0;
        ASSERT_TRUE(until(
            [&] {
                dropFloatingOnTower();
                // Counted from zero on every call, as the condition runs each frame over all the
                // traces. The value left is that of the frame in which the verdict came.
                ends = 0;
                const std::string whole = " played=" + std::to_string(tp::testing::F(5000));
                // Matching the full length at the end of the line leaves out any noise that was
                // stopped early.
                for (auto& t : traces)
                    ends += t.find("SoundObject::end side=") != std::string::npos && t.ends_with(whole) ? 1 : 0;
                return verdicts.size() > before;
            },
            6000));
        EXPECT_EQ(verdicts.back(), std::make_pair(true, true));
        EXPECT_EQ(ends, 2 * round) << "both noises of the round had ended, each played whole";
        // Waiting for the next start keeps the loop in step: `started` is read anew at the top for
        // a round already under way.
        ASSERT_TRUE(until([&] { return r.roundsStarted() > started; }));
    }
    frame();
    EXPECT_EQ(starts('L').size() + starts('R').size(), 7u) << "two sounds a round, and the fourth round's first";
    game::SoundScheduler::instance().stopAll();
}

TEST_F(PlayRules, AWrongRoundAtTheHighestTiersEndsWhateverTheLastBubblesFloatLine) {
    // Tier 15: the first pick is wrong and its bubble has crossed the check line and falls when
    // the second pick rises. That bubble either keeps the float line drawn for it, or floats at
    // 409, below the check line, as the tier table once allowed: unchecked, it would float for
    // ever with popping off, the cage having taken both picks.
    for (bool lowLine : {false, true}) {
        SCOPED_TRACE(lowLine ? "float line 409" : "float line as drawn");
        TearDown();
        SetUp();
        level.level = 44;
        platform::DataBaseManager::save("TUTORIAL", "FLOAT", rt::Value(true));
        auto& r = normal();
        r.startLevel(level);
        ASSERT_TRUE(until([&] { return cage->enable(); }));
        const auto heard = presented();
        const std::int32_t other = notAmong(heard);
        r.onAnimalSelected(icon(other));
        // Waits until the wrong bubble is already falling, so that the second pick rises alone,
        // after the check that caught the first.
        ASSERT_TRUE(until([&] { return stacking->bubbleList()[0]->state() == Animal::STATE_FALLDOWN; }))
            << "the wrong bubble is checked";
        r.onAnimalSelected(icon(heard[0]));
        ASSERT_EQ(stacking->getBubbleCount(), 2);
        // A pointer of the test's own, so the bubble's state can still be read after it has left
        // the list.
        const AnimalPtr last = stacking->bubbleList()[1];
        // Higher on the display means a smaller y, so the line drawn is less than the check line,
        // and 409 is greater.
        EXPECT_LT(last->floatLine, stacking->CHECK_ANSWER_LINE) << "drawn above the check line";
        if (lowLine) last->floatLine = 409;
        ASSERT_TRUE(until(
            [&] {
                // Taps the bubble if it floats; with the wrong pick the round must end whether or
                // not this ever happens.
                if (last->state() == Animal::STATE_FLOAT) last->clickCallBack(last);
                return !verdicts.empty();
            },
            3000))
            << "the round ends; in play: " << stacking->getBubbleCount() << " bubbles, floating "
            << stacking->getFloatBubbleCount() << ", popping " << stacking->clickEnable();
        EXPECT_EQ(r.incorrectCount(), 1);
        EXPECT_EQ(r.stackCount(), 0) << "the wrong round's bubbles fall past the tower";
        EXPECT_NE(last->state(), Animal::STATE_FLOAT);
    }
}

TEST_F(PlayRules, EachEarsLogEntrySaysWhatItHeardAndOnlyAWrongPickCutsTheRoundsSounds) {
    // 5-second noises at half overlap, answered as soon as the trailing (right) noise has
    // begun: right picks leave both noises to play to their end and the round is logged
    // after them; a wrong pick stops both, faded, and the log says the pick cut them. A
    // wrong pick once both have ended cuts nothing.
    enum class Picks { Right, WrongEarly, WrongLate };
    for (const Picks how : {Picks::Right, Picks::WrongEarly, Picks::WrongLate}) {
        const bool wrongPick = how != Picks::Right, cut = how == Picks::WrongEarly;
        SCOPED_TRACE(how == Picks::Right ? "right picks" : cut ? "a wrong pick" : "a wrong pick after the sounds");
        TearDown();
        SetUp();
        // A new log per case, so that exactly one entry per ear is expected below. A game is
        // started for each side, because each ear has its own list of events.
        platform::Platform::dataManager = std::make_shared<platform::DataManager>();
        auto& log = *platform::Platform::dataManager;
        log.startSession(user->code());
        log.startGame("towerPals", "L");
        log.startGame("towerPals", "R");
        level.playDuration = 5000;
        DataBaseManager::save("SCORE", "RECORD", rt::Value(1e9));
        auto& r = normal();
        r.startLevel(level);
        // Waits for the right ear's trace as well as for the cage, so that an early wrong pick has
        // two noises to cut.
        ASSERT_TRUE(until([&] { return cage->enable() && !starts('R').empty(); }));
        frame();
        auto endsSoFar = [&] {
            int n = 0;
            for (auto& t : traces) n += t.find("SoundObject::end side=") != std::string::npos ? 1 : 0;
            return n;
        };
        // Both noises end by themselves first; the wrong pick that follows has nothing left to
        // stop and must not be logged as a cut.
        if (how == Picks::WrongLate) {
            ASSERT_TRUE(until([&] { return endsSoFar() >= 2; }, 8000));
        }
        std::vector<std::int32_t> picks = presented();
        // Replaces the left ear's animal and keeps the right's. The loop overwrites picks[0] at
        // each animal not among the picks, so the last one stays: the duck, which the sub-level
        // never presents. Reordering the level's animals could let the correct one back in.
        if (wrongPick)
            for (auto code : level.animals)
                if (std::find(picks.begin(), picks.end(), code) == picks.end()) picks[0] = code;
        for (auto code : picks) r.onAnimalSelected(icon(code));
        ASSERT_TRUE(until(
            [&] {
                dropFloatingOnTower();
                // Checked on every frame, so a verdict that came even one frame before the second
                // noise's end would fail here.
                EXPECT_TRUE(verdicts.empty() || endsSoFar() >= 2) << "logged only once both noises have ended";
                return !verdicts.empty();
            },
            6000));
        EXPECT_EQ(verdicts[0], std::make_pair(!wrongPick, true)) << "the left ear's animal was the one not picked";
        // Goes on into the second round, as its first noise is needed further down to check the
        // gap between rounds.
        ASSERT_TRUE(until([&] { return r.roundsStarted() > 1; }));
        for (int i = 0; i < 10; ++i) frame();
        const auto& left = log.session()->activeGame("L")->events;
        const auto& right = log.session()->activeGame("R")->events;
        ASSERT_EQ(left.size(), 1u);
        ASSERT_EQ(right.size(), 1u);
        const platform::Heard& l = left[0].heard;
        const platform::Heard& rr = right[0].heard;

        // What the recording shows: one stretch per ear, whole or cut short by a fade.
        const auto runsL = tp::testing::runsOf(audio->left()), runsR = tp::testing::runsOf(audio->right());
        ASSERT_GE(runsL.size(), 1u);
        ASSERT_GE(runsR.size(), 1u);
        EXPECT_EQ(runsL[0].start, static_cast<std::int64_t>(starts('L')[0]));
        EXPECT_EQ(runsR[0].start, static_cast<std::int64_t>(starts('R')[0]));
        if (cut) {
            // The left noise had about 2.5 s behind it when the pick came, the right one just a
            // few frames. Both bounds leave room for the fade.
            EXPECT_LT(runsL[0].length, tp::testing::F(3000)) << "stopped by the wrong pick";
            EXPECT_LT(runsR[0].length, tp::testing::F(500));
        } else {
            EXPECT_EQ(runsL[0].length, tp::testing::F(5000));
            EXPECT_EQ(runsR[0].length, tp::testing::F(5000)) << "the answered round's trailing noise plays out";
        }
        // The mixer runs at 44100 frames a second: 220500 frames are 5000 ms.
        auto ms = [](std::int64_t frames) { return static_cast<double>(frames) * 1000 / 44100; };
        // These values are optional in the log, and all of them are read below, so their presence
        // is asserted first.
        ASSERT_TRUE(l.playedMs && rr.playedMs && l.onsetTime && rr.onsetTime && l.led && rr.led && l.centredOverlapMs);
        EXPECT_NEAR(*l.playedMs, ms(runsL[0].length), 0.001);
        EXPECT_NEAR(*rr.playedMs, ms(runsR[0].length), 0.001);
        EXPECT_EQ(l.soundMs, 5000.0) << "the whole noise, whatever was cut of it";
        EXPECT_EQ(rr.soundMs, 5000.0);
        EXPECT_EQ(l.cutByPick, cut);
        EXPECT_EQ(rr.cutByPick, cut);
        // Both onsets are compared as a difference, since the log's times and the recording's
        // frames count from different starting points. Half overlap of 5000 ms makes it 2500.
        EXPECT_NEAR(*rr.onsetTime - *l.onsetTime, ms(runsR[0].start - runsL[0].start), 0.002);
        EXPECT_NEAR(*rr.onsetTime - *l.onsetTime, 2500, 0.002);
        EXPECT_TRUE(*l.led);
        EXPECT_FALSE(*rr.led);
        EXPECT_GE(*l.onsetTime, static_cast<double>(left[0].presentTime.ms));

        // One line per sound ended, where the recording shows its end.
        static const std::regex endLine(R"(SoundObject::end side=([LR]) symbol=\S+ frame=(\d+) played=(\d+))");
        std::vector<std::string> lines;
        for (auto& t : traces) {
            std::smatch m;
            if (!std::regex_search(t, m, endLine)) continue;
            const auto& run = m[1] == "L" ? runsL[0] : runsR[0];
            if (static_cast<std::int64_t>(std::stoll(m[2])) > run.start + run.length) continue;  // a later round's
            // The frame in the trace is the first one after the sound: its start plus its length,
            // as found in the recording.
            EXPECT_EQ(std::stoll(m[2]), run.start + run.length) << t;
            EXPECT_EQ(std::stoll(m[3]), run.length) << t;
            lines.push_back(m[1]);
        }
        EXPECT_EQ(lines.size(), 2u);

        // The next round (led by the right ear) begins only once both noises have ended, and
        // no sample of either ear is two animals at once.
        ASSERT_GE(runsR.size(), 2u);
        EXPECT_GT(runsR[1].start, runsR[0].start + runsR[0].length);
        EXPECT_GT(runsR[1].start, runsL[0].start + runsL[0].length);
        // An ASSERT and not an EXPECT, so that one overlap is reported once and not for thousands
        // of samples.
        for (const auto* side : {&audio->left(), &audio->right()})
            for (float v : *side) ASSERT_LE(v, 0.5f);
        // The rules go before the log they write to. Both are made anew in the next case.
        rules->release();
        rules.reset();
        platform::Platform::dataManager.reset();
    }
}

TEST_F(PlayRules, TheGuideNeverSpeaksOverAPresentation) {
    // Lines asked for while the round's noises play wait for their end; a star's praise
    // goes first, the hint it displaces is not said.
    std::vector<std::pair<std::string, double>> speech{{"SndClickAllAnimals", 1000}};
    // The praise is shorter than the 4 s watched afterwards, so a hint following it would be
    // noticed.
    for (int i = 1; i <= 5; ++i) speech.emplace_back("SndBonus" + std::to_string(i), 1500);
    withGuide(speech);
    platform::DataBaseManager::save("TUTORIAL", "FLOAT", rt::Value(true));
    level.playDuration = 5000;
    auto& r = normal();
    r.startLevel(level);
    ASSERT_TRUE(until([&] { return cage->enable(); })) << "2.5 s in; the right ear plays until 7.5 s";
    const auto& guide = platform::SceneManager::brigo();
    auto endsSoFar = [&] {
        int n = 0;
        for (auto& t : traces) n += t.find("SoundObject::end side=") != std::string::npos ? 1 : 0;
        return n;
    };
    // The hint is asked for first and the praise after it, both while the noises play. What is
    // spoken afterwards shows that the star goes first, not the earlier request.
    r.onBubblePop(nullptr, true);  // a bubble tapped too early: the hint
    frame();
    stacking->hitStarCallBack(nullptr);
    int framesHeld = 0;
    // Ends with the second noise; the limit of 400 frames is about 13 s.
    while (endsSoFar() < 2 && framesHeld < 400) {
        EXPECT_FALSE(guide->busy()) << "while a presentation plays, at frame " << framesHeld;
        frame();
        ++framesHeld;
    }
    // 100 frames are 3.3 s. A smaller number would mean that the noises ended early and the
    // silence above proved little.
    EXPECT_GT(framesHeld, 100) << "about five seconds of the right ear's noise";
    ASSERT_TRUE(until([&] { return guide->busy(); }, 5)) << "then the praise, at once";
    // The praise is already being spoken, so it is not counted; any other line beginning within 4
    // s would be.
    EXPECT_EQ(speechesWithin(4), 0) << "and nothing after it: the hint gave way";
    for (auto code : presented()) r.onAnimalSelected(icon(code));
    ASSERT_TRUE(until([&] {
        dropFloatingOnTower();
        return !verdicts.empty();
    }));
}

TEST_F(PlayRules, ARoundWaitsForTheGuideToFinishSpeaking) {
    // The hint at the first floating bubbles is long; the round is over before it is.
    withGuide({{"SndClickBubblesToStack", 8000}});
    DataBaseManager::save("SCORE", "RECORD", rt::Value(1e9));
    auto& r = normal();
    r.startLevel(level);
    ASSERT_TRUE(until([&] { return cage->enable(); }));
    for (auto code : presented()) r.onAnimalSelected(icon(code));
    const auto& guide = platform::SceneManager::brigo();
    // Bubbles are not dropped during this wait. Otherwise the round could be over before the hint
    // had begun.
    ASSERT_TRUE(until([&] { return guide->busy(); })) << "the hint, once the bubbles float and the noises are over";
    ASSERT_TRUE(until([&] {
        dropFloatingOnTower();
        return !verdicts.empty();
    }));
    ASSERT_TRUE(guide->busy()) << "still speaking as the round ends";
    const auto started = r.roundsStarted();
    // The guide is looked at before each frame, so the round count is checked just while it
    // speaks.
    while (guide->busy()) {
        EXPECT_EQ(r.roundsStarted(), started) << "no round while the guide speaks";
        frame(100);
    }
    // Three frames are allowed, about 0.1 s: the start was held back by the speech alone, not put
    // off by a new delay.
    EXPECT_TRUE(until([&] { return r.roundsStarted() > started; }, 3)) << "the round starts once it has finished";
    ASSERT_TRUE(until([&] { return cage->enable(); }));
    // The second round is answered and finished as well, so that the wait has left nothing
    // blocked.
    for (auto code : presented()) r.onAnimalSelected(icon(code));
    ASSERT_TRUE(until([&] {
        dropFloatingOnTower();
        return verdicts.size() > 1;
    }));
}
