/*
 * Wraps the usb_dll driver into the short programmer sessions the updater's window needs. Each
 * query opens the link with InitUSB, sends a one-byte command block, reads a 64-byte reply where
 * one is expected, and closes through CloseProgrammer. CloseProgrammer picks its close by
 * OldProgrammer, which only ProbeProgrammer sets. The image transfer is the exception:
 * StartImageTransfer leaves the link open, WriteImageBlock sends one record per call, and
 * CloseProgrammer or AbortImageTransfer ends it.
 */
#include "updater/SMPUnit.h"

#include "updater/USBlib.h"

#include <QThread>

#include <array>

namespace zlv {

bool OldProgrammer = false;

namespace {

constexpr uint8_t kComIdentify = 1;
constexpr uint8_t kComBootLoader = 21;
constexpr uint8_t kComFullVersion = 100;
constexpr uint8_t kOldProgrammerMark = 0xB1;
constexpr uint32_t kReplySize = 64;

bool sendCommand(uint8_t id) {
    TComand c;
    c.com_id = id;
    const auto bytes = usbdll::ComandBytes(c);
    uint32_t done = 0;
    // True only when the driver took the whole command block.
    return WriteUSBComand(bytes.data(), usbdll::kComandSize, done) && done == usbdll::kComandSize;
}

// The 64-byte reply to the command just sent; false when fewer bytes came.
bool readReply(std::array<uint8_t, kReplySize>& reply) {
    uint32_t done = 0;
    ReadUSBData(reply.data(), kReplySize, done);
    return done == kReplySize;
}

} // namespace

bool ProbeProgrammer() {
    if (!InitUSB()) return false;
    sendCommand(kComIdentify);
    std::array<uint8_t, kReplySize> reply{};
    const bool whole = readReply(reply);
    // A short reply leaves OldProgrammer as the previous probe set it.
    if (whole) OldProgrammer = reply[1] == kOldProgrammerMark;
    CloseProgrammer();
    return whole;
}

uint32_t ReadFullVersion() {
    if (!InitUSB()) return 0;
    sendCommand(kComFullVersion);
    std::array<uint8_t, kReplySize> reply{};
    uint32_t v = 0;
    // Little-endian: reply bytes 01 02 03 AB give 0xAB030201.
    if (readReply(reply))
        v = uint32_t(reply[0]) | uint32_t(reply[1]) << 8 | uint32_t(reply[2]) << 16 |
            uint32_t(reply[3]) << 24;
    CloseProgrammer();
    return v;
}

void EnterBootLoader() {
    if (!InitUSB()) return;
    sendCommand(kComBootLoader);
    CloseProgrammer();
}

bool StartImageTransfer() {
    if (!InitUSB()) return false;
    QThread::msleep(50); // the loader needs a moment after the programmer is opened
    // On success the link stays open for WriteImageBlock; only a refused start closes it here.
    if (sendCommand(kComBootLoader)) return true;
    CloseProgrammer();
    return false;
}

bool WriteImageBlock(const uint8_t* buf, uint32_t len) {
    uint32_t count = 0;
    WriteUSBData(buf, len, count);
    return count == len;
}

void CloseProgrammer() {
    if (OldProgrammer)
        CloseUSB_WoFlash();
    else
        CloseUSB();
}

void AbortImageTransfer() {
    AbortIO();
    CloseProgrammer();
}

} // namespace zlv
