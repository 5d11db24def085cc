#pragma once
// The LAN link with its operations opened up for the tests that drive them one by one.

#include "links/lan/LANDeviceUnit.h"

namespace zlv::test {

class TestLink : public TLANDeviceClass {
public:
    using TLANDeviceClass::FEraseBlocks;
    using TLANDeviceClass::FGetFullVersion;
    using TLANDeviceClass::FReadData;
    using TLANDeviceClass::FSetBufferSize;
    using TLANDeviceClass::FSetReadAddr;
    using TLANDeviceClass::FSetWriteAddr;
    using TLANDeviceClass::FStopReadWrite;
    using TLANDeviceClass::FWriteData;
    using TLANDeviceClass::TLANDeviceClass;
};

} // namespace zlv::test
