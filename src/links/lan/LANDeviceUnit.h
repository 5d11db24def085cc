#pragma once
// The device object for a memory module reached through a networked Тальвек controller: its
// removable module (СМП) or its built-in module (ВМП), over the LAN packet protocol.

#include "device/DeviceClass.h"
#include "links/lan/LanExchange.h"
#include "links/lan/LanPacket.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace zlv {

// Which module of the controller the link addresses; the values travel on the wire.
enum TDevSubtype : uint8_t { dstSMP = 1, dstWMP = 2 };

// The UDP port every controller answers on.
constexpr uint16_t kLanPort = 30000;

class TLANDeviceClass : public TDeviceClass {
public:
    // Whether creation probes the controller. An owner that looks at the device off its own
    // thread (the window's status tick) skips it: a silent controller would hold the creator for
    // its whole reply time.
    enum class TCreationProbe { Probe, Skip };

    // Probes ip:port once (open, then close) unless told to skip: DeviceState().connected tells
    // whether it answered. Create with MakeDevice<TLANDeviceClass>(ip, port).
    TLANDeviceClass(const std::string& IP, uint16_t Port,
                    TCreationProbe probe = TCreationProbe::Probe);
    ~TLANDeviceClass() override;

    void SetDevSubtype(TDevSubtype value) { FDevSubtype = value; }
    // The next FOpenDevice uses the new address and port.
    void SetIP_Port(const std::string& IP, uint16_t Port);

    const std::string& IP() const { return FIP; }
    uint16_t Port() const { return FPort; }

    // The flash address (page << page bits | offset) of a byte address, as bytes 3-6 of the
    // set-read-address block; exposed for tests.
    static std::array<uint8_t, 4> FlashReadAddress(int addr, int page_size, int page_bits);

protected:
    void FGetDeviceState() override;                        // 1
    bool FOpenDevice() override;                            // 2
    void FCloseDevice() override;                           // 3
    uint32_t FGetFullVersion() override;                    // 4
    bool FTakeDevice(int timeout) override;                 // 5
    void FReleaseDevice() override;                         // 6
    bool FSetReadAddr(int addr) override;                   // 7
    bool FReadData(uint8_t* buf, int size) override;        // 8
    bool FSetWriteAddr(int addr) override;                  // 9
    bool FWriteData(const uint8_t* buf, int size) override; // 10
    bool FStopReadWrite() override;                         // 11
    bool FEraseBlocks(int first, int count) override;       // 12
    bool FSetBufferSize(int size) override;                 // 13
    void FAbortIO() override;                               // 14
    bool FSetBootMode() override;                           // 15
    bool FStartUpdate() override;                           // 16
    TDeviceState FGetDevState() override;                   // 17

private:
    // One request by its resend rule, waiting at least as long as a busy module needs when the
    // last request may have left it busy; makes_busy: this one may (an erase, a page write).
    bool request(TLanRequest q, bool makes_busy = false);
    bool command(uint8_t cmd, const uint8_t* data, uint32_t length, uint8_t* reply,
                 uint32_t reply_length, int timeout, bool makes_busy = false);
    bool moduleOp(const TComand& block, int timeout, uint8_t* reply = nullptr,
                  uint32_t reply_length = 0, bool makes_busy = false);
    bool sendReadAddr(int addr);
    bool sendWriteAddr(int addr);

    std::string FIP;
    uint16_t FPort;
    uint8_t FDevSubtype = 0; // no subtype until SetDevSubtype
    // Where the next byte of the running read comes from, so that a read whose reply was lost
    // can be asked for again from the same place. -1: no read running. Atomic because closing
    // may come from the window's thread while a worker that ran past its time limit still reads.
    std::atomic<int64_t> FReadPos{-1};
    // Where the next page of the running write goes, so that a page whose acknowledge was lost
    // is written again at its own address. -1: no write running.
    std::atomic<int64_t> FWritePos{-1};
    // The round trip of this controller, for the waits of every request.
    TLanPacing FPacing;
    bool FMayBeBusy = false;
};

} // namespace zlv
