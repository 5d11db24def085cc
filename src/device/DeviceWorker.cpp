#include "device/DeviceClass.h"

#include <chrono>
#include <thread>

namespace zlv {

void TDeviceClass::Execute() {
    while (!Terminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace zlv
