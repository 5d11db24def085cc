#pragma once
// A link over the flash-module model in memory: the worker's whole path without sockets. It
// forms module addresses as the real links do, records the calls the worker makes, and fails or
// slows down on demand.

#include "device/DeviceClass.h"
#include "emulator/FlashModule.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace zlv::test {

class TFakeLink : public TDeviceClass {
public:
    explicit TFakeLink(uint8_t status = TFlashModule::kStatusBrelk, const TGUID& guid = TGUID{})
        : TDeviceClass(dtProg, guid), module_(status) {}
    ~TFakeLink() override { BeforeDestruction(); }

    TFlashModule& Module() { return module_; }

    // Whether the device answers FOpenDevice, and whether a module is seated.
    void SetAnswers(bool v) { answers_ = v; }
    void SetModuleSeated(bool v) { seated_ = v; }
    // FTakeDevice reports someone else holding the device.
    void SetHeldElsewhere(bool v) { held_ = v; }
    // Every data call (addresses, reads, writes, erases, buffer size, state) from the n-th on
    // (counted from 1 after this call) fails; 0 turns failing off.
    void FailFromCall(int n) {
        calls_ = 0;
        fail_from_ = n;
    }
    // Each data call takes this long, as a slow link would.
    void SetLatency(std::chrono::microseconds t) { latency_us_ = t.count(); }

    // What the worker asked for.
    std::vector<int> ErasedBlocks() const {
        std::lock_guard lock(log_lock_);
        return erased_;
    }
    std::vector<int> ReadSizes() const {
        std::lock_guard lock(log_lock_);
        return reads_;
    }
    std::vector<int> WriteAddresses() const {
        std::lock_guard lock(log_lock_);
        return write_addrs_;
    }
    int StateQueries() const { return state_queries_; }
    int Opens() const { return opens_; }
    int Closes() const { return closes_; }
    // Closes made while the worker was still inside an operation or had one accepted and not
    // yet taken up: never safe.
    int ClosesWhileBusy() const { return closes_while_busy_; }
    void ClearLog() {
        std::lock_guard lock(log_lock_);
        erased_.clear();
        reads_.clear();
        write_addrs_.clear();
    }

protected:
    void FGetDeviceState() override {
        if (!FDevState.connected) return;
        ++state_queries_;
        if (!dataCall() || !seated_) {
            FDevState.MP_connected = false;
            FDevState.MP_ready = false;
            return;
        }
        FDevState.MP_connected = module_.Present();
        if (FDevState.MP_connected) ApplyModuleStatusByte(FDevState, module_.StatusByte());
    }
    bool FOpenDevice() override {
        ++opens_;
        return answers_.load();
    }
    void FCloseDevice() override {
        ++closes_;
        if (!WorkerIdle()) ++closes_while_busy_;
        module_.StopReadWrite();
    }
    uint32_t FGetFullVersion() override { return 0x01020300; }
    bool FTakeDevice(int) override { return !held_; }
    void FReleaseDevice() override {}
    bool FSetReadAddr(int addr) override {
        if (!dataCall()) return false;
        // The real links' flash address: page shifted by the page bits, or the offset.
        const int ps = FDevState.MP_page_size;
        const auto page = static_cast<uint16_t>(addr / ps);
        const auto offset = static_cast<uint16_t>(addr % ps);
        const uint32_t flash = ((uint32_t(page) << FDevState.MP_page_bits) | offset) & 0xFFFFFF;
        return module_.SetReadAddress(flash);
    }
    bool FReadData(uint8_t* buf, int size) override {
        {
            std::lock_guard lock(log_lock_);
            reads_.push_back(size);
        }
        return dataCall() && module_.Read(buf, size);
    }
    bool FSetWriteAddr(int addr) override {
        {
            std::lock_guard lock(log_lock_);
            write_addrs_.push_back(addr);
        }
        return dataCall() && module_.SetWriteAddress(static_cast<uint32_t>(addr));
    }
    bool FWriteData(const uint8_t* buf, int size) override {
        return dataCall() && module_.WritePage(buf, size);
    }
    bool FStopReadWrite() override {
        module_.StopReadWrite();
        return true;
    }
    bool FEraseBlocks(int first, int count) override {
        {
            std::lock_guard lock(log_lock_);
            for (int b = first; b < first + count; ++b)
                erased_.push_back(b);
        }
        return dataCall() && module_.EraseBlocks(first, count);
    }
    bool FSetBufferSize(int size) override { return dataCall() && size == FDevState.MP_page_size; }
    void FAbortIO() override {}
    bool FSetBootMode() override { return false; }
    bool FStartUpdate() override { return false; }
    TDeviceState FGetDevState() override {
        FGetDeviceState();
        return FDevState;
    }

private:
    bool dataCall() {
        if (const int64_t us = latency_us_.load())
            std::this_thread::sleep_for(std::chrono::microseconds(us));
        const int n = ++calls_;
        const int from = fail_from_.load();
        return from == 0 || n < from;
    }

    TFlashModule module_;
    std::atomic<bool> answers_{true};
    std::atomic<bool> seated_{true};
    std::atomic<bool> held_{false};
    std::atomic<int> calls_{0};
    std::atomic<int> fail_from_{0};
    std::atomic<int64_t> latency_us_{0};
    std::atomic<int> state_queries_{0};
    std::atomic<int> opens_{0};
    std::atomic<int> closes_{0};
    std::atomic<int> closes_while_busy_{0};
    mutable std::mutex log_lock_;
    std::vector<int> erased_;
    std::vector<int> reads_;
    std::vector<int> write_addrs_;
};

} // namespace zlv::test
