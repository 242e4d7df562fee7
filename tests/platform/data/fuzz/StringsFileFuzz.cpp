// libFuzzer target: any bytes as the strings file, looked up by the groups and ids it holds
// and by ones it does not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "platform/data/LevelDataManager.h"
#include "runtime/core/Trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rt::Trace::setQuiet(true);
    static const std::string path = "/tmp/tp-fuzz-strings-" + std::to_string(::getpid()) + ".xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    platform::LevelDataManager strings(path);
    pugi::xml_document doc;
    doc.load_buffer(data, size);
    int looked = 0;
    for (pugi::xml_node group : doc.document_element().children()) {
        (void)strings.getStrings(group.name());
        for (pugi::xml_node s : group.children())
            if (++looked < 64) (void)strings.getString(group.name(), s.attribute("id").value());
    }
    (void)strings.getString("nothing", "here");
    (void)strings.getStrings("");
    return 0;
}
