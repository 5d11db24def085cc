#pragma once
// The completion callbacks of the window-free command units. A device reports an operation's end
// on a thread of its wait registration; the unit's handler must run on the owner's thread and
// only while the unit still lives there, so the callback hands the call over through the owner's
// post function (or runs it in place without one) and checks the unit's liveness token there.

#include "device/DeviceClass.h"

#include <functional>
#include <memory>

namespace zlv {

using TPostFunction = std::function<void(std::function<void()>)>;

// alive: the unit's token, holding the unit's address until its destructor clears it.
template <class Unit>
TNotifyResult PostedCompletion(TPostFunction post, std::weak_ptr<Unit*> alive,
                               std::function<void(Unit&, TDeviceError)> handler) {
    return [post = std::move(post), alive = std::move(alive),
            handler = std::move(handler)](TDeviceClass*, TDeviceError res) {
        auto call = [alive, handler, res] {
            const auto self = alive.lock();
            if (self && *self) handler(**self, res);
        };
        if (post)
            post(std::move(call));
        else
            call();
    };
}

} // namespace zlv
