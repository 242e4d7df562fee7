// libFuzzer target for the clip reader: any bytes are read as a clip file, and whatever
// comes of it is instantiated, shown frame by frame and drawn. Built by hand:
//   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DTP_BUILD_BENCH=OFF \
//         -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
//   cmake --build build/fuzz --target runtime
//   clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -Isrc $(pkg-config --cflags cairo pangocairo) \
//         tests/runtime/fuzz/SvgFuzz.cpp \
//         build/fuzz/libruntime.a $(pkg-config --libs cairo pangocairo pangofc fontconfig sdl2 sndfile libcurl sqlite3
//         pugixml) \ -lpthread -o build/fuzz/svg_fuzz
//   build/fuzz/svg_fuzz tests/runtime/assets/fixtures/clips
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/assets/SvgSymbol.h"
#include "runtime/core/Trace.h"
#include "runtime/display/BitmapData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rt::Trace::setQuiet(true);
    std::string error;
    auto sym =
        rt::SvgSymbol::parse(std::string_view(reinterpret_cast<const char*>(data), size), "Fuzz", nullptr, error);
    if (!sym) return 0;
    auto clip = sym->instantiate();
    rt::BitmapData bd(32, 32, true, 0);
    for (int f = 1; f <= clip->totalFrames() && f <= 8; ++f) {
        clip->gotoAndStop(f);
        bd.draw(*clip, rt::Matrix::translation(16, 16));
    }
    return 0;
}
