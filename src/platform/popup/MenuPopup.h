#pragma once

#include <cstdint>
#include <memory>

#include "platform/popup/DefaultPopup.h"

namespace platform {

// The pause menu on its own clip: Resume and Quit.
class MenuPopup : public DefaultPopup {
public:
    explicit MenuPopup(std::int32_t flag = 0);
    void release() override;
    // The back action resumes, as the Resume button.
    void onBack() override { resume(); }

    SimpleButton* resumeButton() const { return _resumeBtn.get(); }
    SimpleButton* quitButton() const { return _quitBtn.get(); }

    static void resume();
    static void quit();

private:
    std::unique_ptr<SimpleButton> _resumeBtn;
    std::unique_ptr<SimpleButton> _quitBtn;
};

}  // namespace platform
