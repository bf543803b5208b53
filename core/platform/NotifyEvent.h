#pragma once
// Components report to their users through plain callbacks; the sender is
// passed as the common base of every component.

#include <functional>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
