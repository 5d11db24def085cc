// Worker steps that treat the module as raw memory: the module tests and the image read and
// write. (The two erase operations run the erase-and-write procedure with nothing to write.)

#include "device/DeviceClass.h"

#include "platform/DebugLog.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace zlv {

namespace {
// The quick test erases 13 blocks and writes and reads back 100 pages; the full test covers every
// whole block and every page of the module.
constexpr int kQuickTestBlocks = 13;
constexpr int kQuickTestPages = 100;
} // namespace

// --- module test ----------------------------------------------------------------------------

void TDeviceClass::startTest(TDevAction action) {
    // False means the action was not this test or the geometry was unusable, and in the latter
    // case beginAction has already ended the operation.
    if (!beginAction(action, QString())) return;
    const int ps = FDevState.MP_page_size;
    FSetBufferSize(ps);
    workerSleep(1);
    test_stage = tsFirstErase;
    write_log(QStringLiteral(u"Тест - первое стирание"));
    FWork = {};
    if (action == daQuickTest) {
        FWork.blocks_left = kQuickTestBlocks;
        FWork.test_pages = kQuickTestPages;
    } else {
        FWork.blocks_left = FDevState.MP_page_all / kPagesPerBlock;
        FWork.test_pages = FDevState.MP_page_all;
    }
    FWork.blocks_all = FWork.blocks_left;
    FWork.next_block = 0;
    FWork.read_pos = 0;
    // Block 0 is erased here; each later block is erased in stepTest on a pass where the module
    // reports ready.
    if (FEraseBlocks(0, 1)) {
        FWork.next_block = 1;
        --FWork.blocks_left;
        FCurrentState = dwsTEST;
    } else {
        endWith(deEraseError);
    }
}

void TDeviceClass::stepTest() {
    const int ps = FDevState.MP_page_size;
    // T is the number of bytes each write and read stage covers: a quick test on 264-byte pages
    // gives 26400.
    const int64_t T = int64_t(ps) * FWork.test_pages;
    // Kept at least 1 so the erase progress never divides by zero.
    const int blocks_all = std::max(FWork.blocks_all, 1);

    // Stages are tried in this order, each reading the stage afresh, so a stage entered here
    // runs in the same pass when it comes later in the order.
    TTestStages stage = test_stage.load();
    if (stage == tsFirstErase || stage == tsLastErase) {
        write_log(QStringLiteral(u"Тест - ожидание окончания стирания"));
        FGetDeviceState();
        if (FDevState.MP_ready) {
            if (FWork.blocks_left > 0) {
                // Erase progress spans 0–5 first and 65–70 last: block 6 of 13 gives
                // RoundHalfEven(30, 13) = 2, or 67 in the last erase.
                setProgress(
                    static_cast<int>(RoundHalfEven(int64_t(FWork.next_block) * 5, blocks_all)) +
                    (stage == tsLastErase ? 65 : 0));
                if (!FEraseBlocks(FWork.next_block, 1)) {
                    // A failed step marks the link lost, so the next pass of workerPass ends the
                    // operation with deOperationError.
                    connectionLost();
                    return;
                }
                ++FWork.next_block;
                --FWork.blocks_left;
            } else if (stage == tsFirstErase) {
                setProgress(5);
                FWork.write_pos = 0;
                if (!FSetWriteAddr(0)) {
                    connectionLost();
                    return;
                }
                {
                    std::lock_guard lock(FTestPatternLock);
                    // One zero byte per module byte, under the lock shared with whoever frees the
                    // pattern; the write stage fills it page by page.
                    FTestPattern.assign(static_cast<size_t>(FDevState.MP_size), 0);
                }
                test_stage = tsWrite;
            } else {
                FWork.read_pos = 0;
                if (!FSetReadAddr(0)) {
                    connectionLost();
                    return;
                }
                FWork.read_pos = ps;
                test_stage = tsLastRead;
                setProgress(70);
            }
        }
        workerSleep(1);
    }

    if (test_stage.load() == tsLastRead) {
        write_log(QStringLiteral(u"Тест - Чтение очищенной области"));
        workerSleep(5);
        if (!FReadData(FPageBuf.data(), ps)) {
            write_log(QStringLiteral(u"Тест - ошибка чтения СМП"));
            connectionLost();
            return;
        }
        // Every byte of an erased page must read 0xFF; any other value fails the test.
        if (std::any_of(FPageBuf.begin(), FPageBuf.begin() + ps,
                        [](uint8_t b) { return b != 0xFF; })) {
            write_log(QStringLiteral(u"Тест - ошибка стирания СМП"));
            endWith(deOperationError);
            return;
        }
        FWork.read_pos += ps;
        // Final-read progress spans 70–100.
        setProgress(static_cast<int>(FWork.read_pos * 30 / T + 70));
        if (FWork.read_pos >= T) endOperation(); // the test passed
        workerSleep(1);
        return;
    }

    if (test_stage.load() == tsWrite) {
        write_log(QStringLiteral(u"Тест - Запись"));
        // An error already recorded for this operation is handled as a lost link.
        if (FLastError.load() != deOK) {
            connectionLost();
            return;
        }
        {
            std::lock_guard lock(FTestPatternLock);
            if (int64_t(FTestPattern.size()) < FWork.write_pos + ps) {
                // The completion callback freed the pattern: the operation is over.
                endWith(deOperationError);
                return;
            }
            for (int i = 0; i < ps; ++i) {
                // xorshift64: the pattern only has to be unpredictable for the module, never 0xFF.
                FRandomState ^= FRandomState << 13;
                FRandomState ^= FRandomState >> 7;
                FRandomState ^= FRandomState << 17;
                // The high 32 bits of the state modulo 255 give a value from 0 to 254.
                const auto v = static_cast<uint8_t>((FRandomState >> 32) % 255);
                // Stored at the same offset the read stage later compares against.
                FTestPattern[FWork.write_pos + i] = v;
                FPageBuf[i] = v;
            }
        }
        if (!FWriteData(FPageBuf.data(), ps)) {
            connectionLost();
            return;
        }
        FWork.write_pos += ps;
        // Write progress spans 5–35: with T = 26400, write_pos 13200 gives 13200 × 30 / 26400 + 5
        // = 20.
        setProgress(static_cast<int>(FWork.write_pos * 30 / T + 5));
        // Reached exactly, since T is a whole number of pages; the next stage waits for the module
        // to finish writing.
        if (FWork.write_pos >= T) test_stage = tsWaitWrite;
        workerSleep(5);
        workerSleep(1);
    }

    if (test_stage.load() == tsWaitWrite) {
        write_log(QStringLiteral(u"Тест - Ожидание записи"));
        if (FLastError.load() != deOK) {
            connectionLost();
            return;
        }
        FGetDeviceState();
        workerSleep(5);
        // Polled on each pass until MP_ready; only then does reading restart from address 0.
        if (FDevState.MP_ready) {
            FWork.read_pos = 0;
            if (!FSetReadAddr(0)) {
                connectionLost();
                return;
            }
            test_stage = tsRead;
            workerSleep(5);
        }
    }

    if (test_stage.load() == tsRead) {
        write_log(QStringLiteral(u"Тест - Чтение"));
        workerSleep(5);
        if (!FReadData(FPageBuf.data(), ps)) {
            connectionLost();
            return;
        }
        {
            std::lock_guard lock(FTestPatternLock);
            // Same check as in the write stage: a pattern shorter than this page means the
            // operation is already over.
            if (int64_t(FTestPattern.size()) < FWork.read_pos + ps) {
                endWith(deOperationError);
                return;
            }
            for (int i = 0; i < ps; ++i) {
                const uint8_t expected = FTestPattern[FWork.read_pos + i];
                // The first mismatch logs its byte offset, the byte read and the byte expected,
                // then fails the test.
                if (FPageBuf[i] != expected) {
                    write_log(QStringLiteral(u"Тест - Чтение - ошибка неверные данные"));
                    write_log(QStringLiteral(u"%1:%2/%3")
                                  .arg(FWork.read_pos + i)
                                  .arg(FPageBuf[i])
                                  .arg(expected));
                    endWith(deOperationError);
                    return;
                }
            }
        }
        FWork.read_pos += ps;
        // Read-back progress spans 35–65.
        setProgress(static_cast<int>(FWork.read_pos * 30 / T + 35));
        // After a full match the module is erased again from block 0, and the last stages check
        // that it reads back as 0xFF.
        if (FWork.read_pos >= T) {
            FWork.blocks_left = FWork.blocks_all;
            FWork.next_block = 0;
            if (!FEraseBlocks(0, 1)) {
                connectionLost();
                return;
            }
            FWork.next_block = 1;
            --FWork.blocks_left;
            test_stage = tsLastErase;
        }
        workerSleep(1);
    }
}

// --- image read -----------------------------------------------------------------------------

void TDeviceClass::startReadImage() {
    if (!beginAction(daReadImage, QStringLiteral(u"Старт считывания образа"))) return;
    FWork = {};
    if (!FSetReadAddr(0)) {
        write_log(QStringLiteral(u"Ошибка установки адреса для чтения"));
        endWith(deOperationError);
        return;
    }
    workerSleep(1);
    // The first 1024-byte chunk is read here; each stepReadImage pass stores the chunk in hand and
    // then requests the next.
    if (FReadData(FPageBuf.data(), 1024))
        FCurrentState = dwsREAD_IMAGE;
    else
        endWith(deOperationError);
}

void TDeviceClass::stepReadImage() {
    write_log(QStringLiteral(u"Фрагмент образа считан"));
    const int64_t size = FDevState.MP_size;
    // The last chunk is cut to the bytes left when the module size is not a multiple of 1024.
    const int64_t n = std::min<int64_t>(size - FWork.read_pos, 1024);
    // Without a stream the chunk is dropped, but progress and position still advance.
    if (QIODevice* stream = FImageStream.load()) {
        if (stream->write(reinterpret_cast<const char*>(FPageBuf.data()), n) != n) {
            // A short image file must not be reported as a whole one.
            endWith(deOperationError);
            return;
        }
    }
    FWork.bytes_done += n;
    setProgress(static_cast<int>(FWork.bytes_done * 100 / size));
    // Advances by a whole chunk, so after a short last chunk read_pos passes size and the loop
    // ends.
    FWork.read_pos += 1024;
    write_log(QString::number(FWork.read_pos));
    if (FWork.read_pos < size) {
        if (!FReadData(FPageBuf.data(), 1024)) {
            write_log(QStringLiteral(u"Ошибка чтения"));
            // The worker loop then ends the operation through its lost-link branch.
            connectionLost();
        }
        return;
    }
    write_log(QStringLiteral(u"Образ считан"));
    endOperation();
    workerSleep(1);
}

// --- image write ----------------------------------------------------------------------------

int TDeviceClass::readImageChunk() {
    // Up to one page from the stream; what a short last read leaves of the page stays erased.
    const int ps = FDevState.MP_page_size;
    std::fill(FPageBuf.begin(), FPageBuf.begin() + ps, 0xFF);
    QIODevice* stream = FImageStream.load();
    if (!stream) return 0;
    int got = 0;
    while (got < ps) {
        const qint64 r = stream->read(reinterpret_cast<char*>(FPageBuf.data()) + got, ps - got);
        // An error after some bytes returns what was read; an error before any returns −1; a
        // missing stream or one at its end returns 0.
        if (r < 0) return got > 0 ? got : -1;
        if (r == 0) break;
        got += static_cast<int>(r);
    }
    return got;
}

void TDeviceClass::startBurnImage() {
    if (!beginAction(daBurnImage, QStringLiteral(u"Старт записи образа"))) return;
    FSetBufferSize(FDevState.MP_page_size);
    workerSleep(1);
    FWork = {};
    // Image write progress runs 0–50 while erasing blocks and 50–100 while writing pages.
    FWork.blocks_all = FDevState.MP_page_all / kPagesPerBlock;
    // Block 0 is erased here, the remaining ones one per pass in stepEraseImage.
    if (!FEraseBlocks(0, 1)) {
        endWith(deEraseError);
        return;
    }
    FWork.next_block = 1;
    FCurrentState = dwsERASE_IMAGE;
    workerSleep(1);
}

bool TDeviceClass::writeImagePage() {
    if (!FWriteData(FPageBuf.data(), FDevState.MP_page_size)) {
        write_log(QStringLiteral(u"Ошибка записи"));
        connectionLost();
        return false;
    }
    return true;
}

void TDeviceClass::stepEraseImage() {
    if (FWork.next_block < FWork.blocks_all) {
        if (!FEraseBlocks(FWork.next_block, 1)) {
            write_log(QStringLiteral(u"Ошибка стирания"));
            connectionLost();
            return;
        }
        ++FWork.next_block;
        // Example: block 65 of 130 done gives 65 × 50 / 130 = 25.
        setProgress(FWork.next_block * 50 / FWork.blocks_all);
        return;
    }
    const int got = readImageChunk();
    if (got < 0) {
        // The image file could not be read: the module would be left with a partial image.
        endWith(deOperationError);
        return;
    }
    // An empty image ends right after the erase, without an error.
    if (got == 0) {
        write_log(QStringLiteral(u"Конец"));
        endOperation();
        return;
    }
    // write_pos is still 0 here: the address is set once, and later pages in stepBurnImage are
    // written without setting it again.
    if (!FSetWriteAddr(static_cast<int>(FWork.write_pos))) {
        write_log(QStringLiteral(u"Ошибка установки адреса"));
        connectionLost();
        return;
    }
    write_log(QStringLiteral(u"Установка адреса для записи"));
    workerSleep(1);
    if (!writeImagePage()) return;
    write_log(QStringLiteral(u"Запись одной страницы"));
    // Cleared so that workerPass's error check does not end the write stage on an error left from
    // earlier.
    FLastError = deOK;
    FCurrentState = dwsBURN_IMAGE;
}

void TDeviceClass::stepBurnImage() {
    write_log(QStringLiteral(u"Ожидание окончания записи"));
    const int ps = FDevState.MP_page_size;
    const int64_t size = FDevState.MP_size;
    // Counts at most the bytes left in the module, so a module size that is not a multiple of the
    // page still reaches 100.
    FWork.bytes_done += std::min<int64_t>(size - FWork.write_pos, ps);
    setProgress(static_cast<int>(FWork.bytes_done * 50 / size + 50));
    FWork.write_pos += ps;
    if (FWork.write_pos < size) {
        write_log(QStringLiteral(u"Запись нового куска"));
        const int got = readImageChunk();
        if (got < 0) {
            endWith(deOperationError);
            return;
        }
        if (got == 0) {
            // The image ended before the module did; the rest of the module stays erased and the
            // operation ends without error.
            endOperation();
            workerSleep(5);
        } else {
            // On failure writeImagePage has already marked the link lost, which the next pass
            // turns into an error.
            writeImagePage();
        }
    } else {
        // The module is full; any stream data beyond its size is not written.
        endOperation();
        workerSleep(2);
    }
    workerSleep(1);
}

} // namespace zlv
