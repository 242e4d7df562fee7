#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/analytics/DataManager.h"
#include "platform/session/ShellHooks.h"

namespace tp::testing {

// Stands in for the shell's popups, screens and facade fields, and records what the
// platform asked of them. Popups behave as the shell's do: one at a time, a new one
// replaces the old, and a button runs its action and then hides the popup.
class ShellRecorder {
public:
    struct Popup {
        std::string kind;  // "loading", "error", "ok", "senddata", "expire"
        std::string text;
        platform::ShellHooks::Action ok;
    };

    ShellRecorder() {
        using H = platform::ShellHooks;
        H::reset();
        H::showLoading = [this](const std::string& t) { show({"loading", t, {}}); };
        H::showError = [this](const std::string& t) { show({"error", t, {}}); };
        H::showOkOnly = [this](const std::string& t, const H::Action& ok) { show({"ok", t, ok}); };
        H::showSendData = [this](const std::string& t, const H::Action& ok) { show({"senddata", t, ok}); };
        H::showExpireTodaySession = [this](const std::string& t) { show({"expire", t, {}}); };
        H::hidePopup = [this] { current.reset(); };
        H::changeScene = [this](int scene) { scenes.push_back(scene); };
        H::nonFrameBrigo = [this] { ++brigoCentred; };
        H::startGCCycle = [this](const H::Action& after) {
            ++gcCycles;
            show({"loading", "gc", {}});
            after();
        };
        H::nextLevel = [this] { ++nextLevels; };
        H::sessionHasFinished = [this] { return finished; };
        H::setSessionHasFinished = [this](bool f) { finished = f; };
        H::gameCode = [] { return std::string("towerPals"); };
        H::dataManager = [this] { return log; };
    }
    ~ShellRecorder() { platform::ShellHooks::reset(); }
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    void show(Popup p) {
        current = p;
        shown.push_back(std::move(p));
    }
    // A press on the current popup's OK button.
    void pressOk() {
        if (!current) return;
        const auto ok = current->ok;
        ok();
        current.reset();
    }
    // Forgets what was recorded.
    void clear() {
        current.reset();
        shown.clear();
        scenes.clear();
        brigoCentred = gcCycles = nextLevels = 0;
        finished = false;
    }
    std::string currentKind() const { return current ? current->kind : "none"; }
    std::vector<std::string> kinds() const {
        std::vector<std::string> k;
        for (const auto& p : shown) k.push_back(p.kind);
        return k;
    }

    std::optional<Popup> current;
    std::vector<Popup> shown;
    std::vector<int> scenes;
    int brigoCentred = 0;
    int gcCycles = 0;
    int nextLevels = 0;
    bool finished = false;
    std::shared_ptr<platform::DataManager> log;
};

}  // namespace tp::test
