#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/analytics/DataManager.h"
#include "platform/session/ShellScreens.h"
#include "platform/session/ShellState.h"

namespace tp::testing {

// Stands in for the shell's popups and screens, and records what the platform asked of
// them. Popups behave as the shell's do: one at a time, a new one replaces the old, and a
// button runs its action and then hides the popup. `finished` and `log` are the current
// context's facts of the shell.
class ShellRecorder {
public:
    struct Popup {
        std::string kind;  // "loading", "error", "ok", "senddata", "expire"
        std::string text;
        platform::ShellScreens::Action ok;
    };

    ShellRecorder() {
        platform::ShellState::current().gameCode = "towerPals";
        platform::ShellScreens::install(std::make_shared<Screens>(*this));
    }
    ~ShellRecorder() { platform::ShellScreens::install(nullptr); }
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
    bool& finished = platform::ShellState::current().sessionHasFinished;
    std::shared_ptr<platform::DataManager>& log = platform::ShellState::current().dataManager;

private:
    class Screens final : public platform::ShellScreens {
    public:
        explicit Screens(ShellRecorder& r) : _r(r) {}
        void showLoading(const std::string& t) override { _r.show({"loading", t, {}}); }
        void showError(const std::string& t) override { _r.show({"error", t, {}}); }
        void showOkOnly(const std::string& t, const Action& ok) override { _r.show({"ok", t, ok}); }
        void showSendData(const std::string& t, const Action& ok) override { _r.show({"senddata", t, ok}); }
        void showExpireTodaySession(const std::string& t) override { _r.show({"expire", t, {}}); }
        void hidePopup() override { _r.current.reset(); }
        void changeScene(int scene) override { _r.scenes.push_back(scene); }
        void nonFrameBrigo() override { ++_r.brigoCentred; }
        void startGCCycle(const Action& after) override {
            ++_r.gcCycles;
            _r.show({"loading", "gc", {}});
            after();
        }
        void nextLevel() override { ++_r.nextLevels; }

    private:
        ShellRecorder& _r;
    };
};

}  // namespace tp::testing
