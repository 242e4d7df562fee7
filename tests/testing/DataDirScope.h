#pragma once

#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "testing/TempDir.h"

namespace tp::testing {

// While alive, local storage goes to a fresh directory of its own and the trace keeps off
// standard error; the settings in force before come back afterwards.
class DataDirScope {
public:
    DataDirScope() : _saved(rt::Settings::current()) {
        rt::Trace::setQuiet(true);
        rt::Settings s = _saved;
        s.dataDir = _dir.path();
        rt::Settings::setCurrent(s);
    }
    ~DataDirScope() {
        rt::Settings::setCurrent(_saved);
        rt::Trace::setQuiet(false);
    }
    DataDirScope(const DataDirScope&) = delete;
    DataDirScope& operator=(const DataDirScope&) = delete;

    const std::string& path() const { return _dir.path(); }

private:
    TempDir _dir;
    rt::Settings _saved;
};

}  // namespace tp::testing
