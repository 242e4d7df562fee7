#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/assets/Assets.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "sound-pack/Audio.h"
#include "sound-pack/Pack.h"
#include "testing/TempDir.h"

using namespace soundpack;
using tp::testing::TempDir;

// The game finds a built pack's sounds through its asset registry by symbol, the pack
// before the repository's own sounds, and a sound the pack lacks as a trace and silence.
TEST(SoundPackAssets, TheRuntimeFindsEveryBuiltSoundBySymbol) {
    TempDir pack, assets;
    const std::vector<std::string> built = {"animalSound13_05s", "animalSound0_1s", "animalVoice9_short", "SndPop"};
    PackOptions o;
    o.outDir = pack.path();
    o.only = built;
    o.synthOnly = true;
    o.textsFile = TP_SOUNDPACK_TEXTS;
    o.threads = 2;
    PackResult result = buildPack(o);
    ASSERT_TRUE(result.ok);

    // A stale sound of the same name in the asset folder must not win over the pack.
    std::filesystem::create_directories(assets.path() + "/sounds");
    writeWav(assets.path() + "/sounds/SndPop.wav", Audio{PACK_RATE, std::vector<float>(100, 0.2f)});

    std::vector<std::string> traces;
    rt::Trace::Sink sink = [&traces](const std::string& line) { traces.push_back(line); };
    rt::Trace::addSink(sink);
    rt::Assets::setDirectory(assets.path());
    rt::Assets::setSoundsDirectory(pack.path());

    for (const ManifestEntry& e : result.entries) {
        rt::Sound sound = rt::Assets::sound(e.symbol);
        EXPECT_EQ(sound.frames(), e.samples) << e.symbol;
        EXPECT_TRUE(rt::Assets::hasSound(e.symbol)) << e.symbol;
    }
    EXPECT_EQ(rt::Assets::sound("animalSound13_05s").length(), 500.0);

    rt::Sound missing = rt::Assets::sound("SndThud");
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(missing.length(), 0.0);
    bool traced = false;
    for (const std::string& t : traces) traced = traced || t.find("SndThud") != std::string::npos;
    EXPECT_TRUE(traced);

    rt::Trace::removeSink(sink);
    rt::Assets::setSoundsDirectory(rt::Settings::current().soundsDir);
    rt::Assets::setDirectory(rt::Settings::current().assetsDir);
}
