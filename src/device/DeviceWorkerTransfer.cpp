// Worker steps that move the catalog and the programs: catalog read, program read, erase and
// catalog write (also the two erase operations), program write.

#include "device/CatalogSlot.h"
#include "device/DeviceClass.h"

#include "platform/DebugLog.h"

#include <algorithm>
#include <cstring>

namespace zlv {

namespace {

// First module page of catalog slot s.
int64_t slotPage(int s, int more_cat_num) {
    // Slots below 100 map straight to page s, and later slots continue from more_cat_num: s = 5
    // gives page 5, and s = 103 with more_cat_num 2000 gives page 2003.
    return s < 100 ? s : int64_t(more_cat_num) + s - 100;
}

// Fills one page of ps bytes with the program bytes from offset on: the program's own bytes as far
// as its buffer and prog_size reach, the erased value after them, so the last page never reads
// memory beyond the buffer.
void fillProgramPage(const TDevCatalogEntry& e, int64_t offset, int ps, uint8_t* page) {
    // A missing buffer counts as zero bytes, so the page comes out all 0xFF and the memcpy is
    // skipped.
    const int64_t avail = std::min<int64_t>(e.p_buffer ? e.p_buffer->size() : 0, e.prog_size);
    // Example: prog_size 1000, ps 256 and offset 768 give n = 232 program bytes and 24 fill bytes;
    // an offset at or beyond avail gives n = 0.
    const int64_t n = std::clamp<int64_t>(avail - offset, 0, ps);
    if (n > 0) std::memcpy(page, e.p_buffer->constData() + offset, static_cast<size_t>(n));
    std::memset(page + n, 0xFF, static_cast<size_t>(ps - n));
}

} // namespace

// --- catalog read ---------------------------------------------------------------------------

void TDeviceClass::startReadCatalog() {
    if (!beginAction(daGetCat, QStringLiteral(u"Старт считывания каталога"))) return;
    FDevCatalogClear();
    // During a catalog read, FWork.bytes_done holds the index of the slot whose bytes are in
    // FPageBuf, starting at slot 0.
    FWork = {};
    if (FDevMaxProgNum <= 0) {
        // A catalog without slots: nothing to read (and no slot count to divide progress by).
        endOperation();
        return;
    }
    // Address 0 is slot 0's page, because slotPage(0, …) gives 0.
    if (!FSetReadAddr(0)) {
        write_log(QStringLiteral(u"Ошибка установки адреса для чтения"));
        endWith(deOperationError);
        return;
    }
    workerSleep(1);
    if (FReadData(FPageBuf.data(), kCatalogSlotReadBytes)) {
        // From here on, stepReadCatalog handles each completed read: it decodes the slot and
        // requests the next one.
        FCurrentState = dwsGET_CAT;
    } else {
        endWith(deOperationError);
        write_log(QStringLiteral(u"Ошибка чтения вхождения"));
    }
    workerSleep(1);
}

// Handles the slot just read: adds it to FDevCatalog when it is in use, then either finishes after
// the last slot or addresses and reads the next one, one slot per call.
void TDeviceClass::stepReadCatalog() {
    const int s = static_cast<int>(FWork.bytes_done);
    write_log(QStringLiteral(u"Вхождение в каталог %1 вычитано").arg(s));
    // A slot whose first byte is 0xFF is skipped, so FDevCatalog gets only the used slots, in slot
    // order.
    if (FPageBuf[0] != 0xFF) {
        write_log(QStringLiteral(u"Вхождение в каталог используется"));
        TDevCatalogEntry ce;
        // A slot that does not decode to an entry ends the read with an error, and the entries
        // read so far stay in FDevCatalog.
        if (DecodeCatalogSlot(FPageBuf.data(), s, FDevState, FDevMaxProgNum, ce) !=
            TSlotDecode::sdEntry) {
            workerSleep(1);
            endWith(deOperationError);
            return;
        }
        FDevCatalog.push_back(std::move(ce));
    }
    const int next = s + 1;
    FWork.bytes_done = next;
    // Example: with 200 slots, next = 50 gives 25 percent.
    setProgress(next * 100 / FDevMaxProgNum);
    if (next >= FDevMaxProgNum) {
        write_log(QStringLiteral(u"Весь каталог вычитан"));
        endOperation();
        workerSleep(1);
        return;
    }
    write_log(QStringLiteral(u"Запуск чтения вхождения"));
    // Example: next = 101, FDevMoreSMPCatNum 2000 and page size 256 give (2000 + 1) × 256 =
    // 512256.
    FWork.read_pos = slotPage(next, FDevMoreSMPCatNum) * FDevState.MP_page_size;
    if (!FSetReadAddr(static_cast<int>(FWork.read_pos))) {
        write_log(QStringLiteral(u"Ошибка установки адреса чтения"));
        // Once the read is under way, a failed address is reported as a lost connection rather
        // than as an operation error.
        connectionLost();
        return;
    }
    workerSleep(1);
    if (!FReadData(FPageBuf.data(), kCatalogSlotReadBytes)) {
        write_log(QStringLiteral(u"Ошибка чтения вхождения"));
        endWith(deOperationError);
    }
    workerSleep(1);
}

// --- program read ---------------------------------------------------------------------------

void TDeviceClass::startReadFile() {
    if (!beginAction(daGetProg, QStringLiteral(u"Старт считывания файла"))) return;
    TDevCatalogEntry* e = CatalogEntryAt(FDevCurCatProgNum);
    if (!e) {
        endWith(deWrongFileNum);
        return;
    }
    // A zero-length program finishes at once without any device access, and its buffer and text
    // are left as they were.
    if (e->prog_size == 0) {
        write_log(QStringLiteral(u"Файл нулевой длины"));
        endOperation();
        workerSleep(1);
        return;
    }
    // A fresh zero-filled buffer of prog_size bytes replaces the entry's earlier one before any
    // byte arrives.
    e->p_buffer = std::make_shared<QByteArray>(static_cast<qsizetype>(e->prog_size), '\0');
    if (e->text)
        e->text->clear();
    else
        e->text = std::make_shared<QStringList>();
    FWork = {};
    // The program starts at its first page, and reads then go in 1024-byte chunks whatever the
    // page size is.
    FWork.read_pos = int64_t(e->first_page) * FDevState.MP_page_size;
    if (!FSetReadAddr(static_cast<int>(FWork.read_pos))) {
        write_log(QStringLiteral(u"Ошибка установки адреса для чтения"));
        endWith(deOperationError);
        return;
    }
    workerSleep(1);
    if (FReadData(FPageBuf.data(), 1024))
        FCurrentState = dwsGET_FILE;
    else
        endWith(deOperationError);
    workerSleep(1);
}

// Copies one 1024-byte chunk into the entry's buffer and adds its bytes to the running sum. It
// then either requests the next chunk or, after the last one, compares the sum with control_sum.
void TDeviceClass::stepReadFile() {
    write_log(QStringLiteral(u"Фрагмент файла считан"));
    TDevCatalogEntry* e = CatalogEntryAt(FDevCurCatProgNum);
    if (!e || !e->p_buffer || e->p_buffer->size() < int64_t(e->prog_size)) {
        // The record was changed under a running read; there is nowhere to put the bytes.
        endWith(deOperationError);
        return;
    }
    const int64_t base = int64_t(e->first_page) * FDevState.MP_page_size;
    // Only the bytes still owed by prog_size are taken: prog_size 2500 gives chunks of 1024, 1024
    // and 452.
    const int64_t n = std::min<int64_t>(e->prog_size - (FWork.read_pos - base), 1024);
    // bytes_done equals read_pos − base here, because both grow by the same amount until the last
    // chunk.
    uint8_t* dest = reinterpret_cast<uint8_t*>(e->p_buffer->data()) + FWork.bytes_done;
    for (int64_t i = 0; i < n; ++i) {
        FWork.sum += FPageBuf[i];
        dest[i] = FPageBuf[i];
    }
    FWork.bytes_done += n;
    setProgress(static_cast<int>(FWork.bytes_done * 100 / e->prog_size));
    // read_pos moves a whole chunk even after a short last one; in the 2500-byte example it
    // reaches base + 3072, which ends the loop.
    FWork.read_pos += 1024;
    write_log(QString::number(FWork.read_pos));
    if (FWork.read_pos - base < int64_t(e->prog_size)) {
        // No address is set for this read; the one set in startReadFile is the only one.
        if (!FReadData(FPageBuf.data(), 1024)) {
            write_log(QStringLiteral(u"Ошибка чтения"));
            connectionLost();
        }
        return;
    }
    write_log(QStringLiteral(u"Файл считан"));
    // A sum mismatch is recorded as deCSError, but the operation still goes through endOperation
    // and the bytes stay in the buffer.
    if (e->control_sum != FWork.sum) FLastError = deCSError;
    endOperation();
    workerSleep(1);
}

// --- erase, then write the catalog ----------------------------------------------------------

void TDeviceClass::startEraseAndBurn(TDevAction action) {
    // Serves three kinds of action. daEraseFull erases every block, daBurnCat erases the blocks up
    // to the highest page in use and then writes every entry, and any other action erases those
    // blocks only.
    if (!beginAction(action, QStringLiteral(u"Начало записи каталога / стирания"))) return;
    const int ps = FDevState.MP_page_size;
    if (action == daBurnCat) {
        // An entry outside the catalog's slots would land on another slot's page (or outside
        // the catalog): refuse before anything is erased.
        for (const auto& e : FDevCatalog) {
            // This check runs before any FEraseBlocks call.
            if (e.cat_num < 0 || e.cat_num >= FDevMaxProgNum) {
                endWith(deWrongFileNum);
                return;
            }
        }
    }
    FSetBufferSize(ps);
    workerSleep(1);
    FWork = {};
    if (action == daEraseFull) {
        // With nothing to write, next_entry starts at CatalogCount, so stepEraseAndBurn only
        // erases.
        FWork.blocks_left = FDevState.MP_page_all / kPagesPerBlock;
        FWork.next_entry = CatalogCount();
    } else {
        // top starts as the highest last_page among the entries and is raised to at least
        // FDevMoreSMPZoneNum − 1 or FDevMaxProgNum; the + 1 then turns that page index into a page
        // count.
        int top = 0;
        for (const auto& e : FDevCatalog)
            top = std::max<int>(top, e.last_page);
        top = FDevMaxProgNum > 100 ? std::max(top, FDevMoreSMPZoneNum - 1)
                                   : std::max(top, FDevMaxProgNum);
        top += 1;
        // Rounds up to whole blocks: top 130 with blocks of 16 pages gives 8 + 1 = 9 blocks.
        FWork.blocks_left = top / kPagesPerBlock + (top % kPagesPerBlock > 0 ? 1 : 0);
        FWork.next_entry = action == daBurnCat ? 0 : CatalogCount();
    }
    FWork.next_block = 0;
    FWork.blocks_all = FWork.blocks_left;
    // Block 0 is erased here; the other blocks go one per stepEraseAndBurn call under
    // dwsWAIT_BURN.
    if (FEraseBlocks(0, 1)) {
        FWork.next_block = 1;
        --FWork.blocks_left;
        write_log(QStringLiteral(u"Стирание"));
        FCurrentState = dwsWAIT_BURN;
    } else {
        write_log(QStringLiteral(u"Ошибка стирания"));
        endWith(deOperationError);
        workerSleep(1);
    }
}

// Each call erases at most one more block. Once no blocks are left, possibly in the same call, it
// writes at most one catalog entry, and it ends the operation when both are done.
void TDeviceClass::stepEraseAndBurn() {
    write_log(QStringLiteral(u"Ожидание готовности"));
    write_log(QStringLiteral(u"ЧТение состояния"));
    const int ps = FDevState.MP_page_size;
    // The floor of 1 keeps the progress division defined when no blocks were counted.
    const int blocks_all = std::max(FWork.blocks_all, 1);
    if (FWork.blocks_left > 0) {
        const bool entries_follow = FWork.next_entry < CatalogCount();
        // Erasing fills 0–30 percent when entries follow and 0–100 percent otherwise: block 5 of
        // 10 gives 15 or 50.
        setProgress(FWork.next_block * (entries_follow ? 30 : 100) / blocks_all);
        if (!FEraseBlocks(FWork.next_block, 1)) {
            write_log(QStringLiteral(u"Ошибка стирания"));
            connectionLost();
            return;
        }
        ++FWork.next_block;
        --FWork.blocks_left;
        write_log(QStringLiteral(u"Стирание"));
        workerSleep(20);
    }
    if (FWork.blocks_left <= 0 && FWork.next_entry < CatalogCount()) {
        write_log(QStringLiteral(u"Запись очередного вхождения в каталог"));
        const TDevCatalogEntry& e = FDevCatalog[FWork.next_entry];
        // Filling with 0xFF first leaves every byte that EncodeCatalogSlot does not write at the
        // erased value.
        std::fill(FPageBuf.begin(), FPageBuf.end(), 0xFF);
        EncodeCatalogSlot(e, ps, FPageBuf.data());
        // The entry goes to the page of its own cat_num slot, not to one chosen by its place in
        // FDevCatalog.
        FWork.write_pos = slotPage(e.cat_num, FDevMoreSMPCatNum) * ps;
        if (!FSetWriteAddr(static_cast<int>(FWork.write_pos))) {
            write_log(QStringLiteral(u"Ошибка установки адреса"));
            connectionLost();
            return;
        }
        workerSleep(1);
        if (!FWriteData(FPageBuf.data(), ps)) {
            write_log(QStringLiteral(u"Ошибка записи"));
            connectionLost();
            return;
        }
        ++FWork.next_entry;
        // Writing fills 30–100 percent: entry 3 of 6 gives 65.
        setProgress(FWork.next_entry * 70 / CatalogCount() + 30);
    }
    // When no entries are to be written, the operation ends in the same call as the last erase.
    if (FWork.blocks_left <= 0 && FWork.next_entry >= CatalogCount()) endOperation();
    workerSleep(1);
}

// --- program write --------------------------------------------------------------------------

void TDeviceClass::startBurnFile() {
    if (!beginAction(daBurnProg, QStringLiteral(u"Старт записи файла"))) return;
    const TDevCatalogEntry* e = CatalogEntryAt(FDevCurCatProgNum);
    if (!e) {
        endWith(deWrongFileNum);
        return;
    }
    // Without a buffer, or with zero length, nothing is written and the operation ends without
    // touching the device.
    if (!e->p_buffer || e->prog_size == 0) {
        endOperation();
        return;
    }
    const int ps = FDevState.MP_page_size;
    FWork = {};
    // The program is written page by page from its first page, and the address set here serves
    // every later page.
    FWork.write_pos = int64_t(e->first_page) * ps;
    if (!FSetWriteAddr(static_cast<int>(FWork.write_pos))) {
        write_log(QStringLiteral(u"Ошибка установки адреса"));
        endWith(deOperationError);
        return;
    }
    write_log(QStringLiteral(u"Установка адреса для записи"));
    workerSleep(1);
    // The first page holds bytes 0 … ps − 1, padded with 0xFF when the program is shorter.
    fillProgramPage(*e, 0, ps, FPageBuf.data());
    if (FWriteData(FPageBuf.data(), ps)) {
        write_log(QStringLiteral(u"Запись одной страницы"));
        // FLastError is reset only after the first page has been sent.
        FLastError = deOK;
        FCurrentState = dwsBURN_FILE;
    } else {
        write_log(QStringLiteral(u"Ошибка записи"));
        endWith(deOperationError);
    }
    workerSleep(1);
}

// Counts the page just written, then either sends the next page or ends after the page that
// reached prog_size.
void TDeviceClass::stepBurnFile() {
    write_log(QStringLiteral(u"Ожидание окончания записи"));
    const TDevCatalogEntry* e = CatalogEntryAt(FDevCurCatProgNum);
    if (!e || e->prog_size == 0) {
        endWith(deOperationError);
        return;
    }
    const int ps = FDevState.MP_page_size;
    const int64_t base = int64_t(e->first_page) * ps;
    // Counts only the program bytes of the page. Example: prog_size 600 and page size 256 add 256,
    // 256, then min(88, 256) = 88, giving 600 and 100 percent.
    FWork.bytes_done += std::min<int64_t>(e->prog_size + base - FWork.write_pos, ps);
    setProgress(static_cast<int>(FWork.bytes_done * 100 / e->prog_size));
    // write_pos advances a whole page even after a short last one; in the example it reaches base
    // + 768, and the loop ends.
    FWork.write_pos += ps;
    if (FWork.write_pos - base < int64_t(e->prog_size)) {
        write_log(QStringLiteral(u"Запись нового куска"));
        // bytes_done is the next page's offset in the program, because every page before the last
        // adds a full ps.
        fillProgramPage(*e, FWork.bytes_done, ps, FPageBuf.data());
        if (!FWriteData(FPageBuf.data(), ps)) {
            write_log(QStringLiteral(u"Ошибка записи"));
            connectionLost();
        }
    } else {
        endOperation();
        workerSleep(1);
    }
    // This pause follows every step, the final one included.
    workerSleep(5);
}

} // namespace zlv
