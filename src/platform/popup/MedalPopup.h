#pragma once

#include "platform/popup/DefaultPopup.h"
#include "runtime/display/MovieClip.h"

namespace platform {

// The popup of the completed game: the medal over the standard popup.
class MedalPopup : public DefaultPopup {
public:
    explicit MedalPopup(bool showCloseBtn = false);
    void release() override;

    const rt::MovieClipPtr& medal() const { return _medal; }

private:
    rt::MovieClipPtr _medal;
};

}  // namespace platform
