/*
 * Emulates the USB programmer as a server on a Unix stream socket. A background thread accepts
 * clients, cuts their bytes into request frames and answers each through handle, while the public
 * methods act as control calls on the same state. All state sits in Impl behind one mutex; handle
 * runs with it held, except while waitReady lets it go. A client claims the programmer with a
 * hello and needs that claim for every non-control request. The programmer moves between firmware,
 * loader and receiving modes, and a received image is committed only on release.
 */
#include "emulator/UsbProgrammerFace.h"

#include "emulator/UsbSeatedModule.h"
#include "platform/ByteOrder.h"
#include "usb_dll/UsbWire.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zlv {

using namespace usbwire;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kComIdentify = 1;
constexpr uint8_t kComBootLoader = 21;
constexpr uint8_t kComFullVersion = 100;
// Command requests are exactly 16 bytes. Their 64-byte replies are fetched later with opRead.
constexpr int kComandSize = 16;
constexpr int kComandReply = 64;
constexpr int kMaxRecord = 2047; // the loader's transfer buffer
// Byte 1 of the identify reply tells which kind of programmer answers.
constexpr uint8_t kNewProgrammerMark = 0xB2;
constexpr uint8_t kOldProgrammerMark = 0xB1;
constexpr uint8_t kDefaultStatus = 0x9C; // a ready Brelk
// Longest a reply frame may take to send before the client is dropped.
constexpr auto kSendTimeout = std::chrono::seconds(5);

// A connected client's socket, plus the received bytes that do not yet form a whole frame.
struct Client {
    int fd = -1;
    QByteArray in;
};

// Status and payload of one reply frame. The default is stOK with an empty payload.
struct Answer {
    uint8_t status = stOK;
    QByteArray payload;
};

Answer refuse(uint8_t status = stRefused) {
    return {status, {}};
}

// Four-byte little-endian count of accepted bytes, the payload of command and write replies;
// taken(16) is 10 00 00 00.
QByteArray taken(uint32_t n) {
    QByteArray p;
    putLE32(p, n);
    return p;
}

} // namespace

struct UsbProgrammerFace::Impl {
    UsbProgrammerOptions opt;
    std::string path;

    mutable std::mutex m; // the programmer's state, shared by the serving thread and control
    // Requests are served by mode: modeFirmware serves the module, modeLoader does not, and
    // modeReceiving takes writes as image records.
    Mode mode = modeFirmware;
    uint8_t version = 0;
    UsbSeatedModule module;
    // Count and bytes of the firmware image records received since receiving last started.
    uint32_t records = 0;
    QByteArray image;

    // The session of the client that holds the programmer.
    int owner = -1;
    // Page size the owner writes in. write refuses any other payload size, and it is 0 without a
    // usable module.
    int bufSize = 0;
    // Reply of the last identify or full-version command. The next opRead hands it out instead of
    // module data.
    QByteArray pendingReply;

    std::thread server;
    std::atomic<bool> stopping{false};
    int listenFd = -1;
    int wakeFd = -1;
    // waitReady watches this socket to notice that the client hung up.
    int servingFd = -1; // the client whose request is being handled

    explicit Impl(UsbProgrammerOptions o) : opt(std::move(o)) {
        path = opt.socket_path.empty() ? usbwire::socketPath() : opt.socket_path;
        version = opt.firmware_version;
        mode = opt.start_in_loader ? modeLoader : modeFirmware;
        module.setBusyTime(opt.busy_time);
        // The module is only configured here; start seats it at the first plug-in.
        if (opt.module_present) module.configure(opt.module_status, opt.module_image);
    }

    // --- session -------------------------------------------------------------------------
    void endSequences() {
        // Asks the module to stop reading and writing. This runs whenever the session, the mode or
        // the seated module changes.
        if (module.flash()) module.flash()->StopReadWrite();
    }
    void resetSession() {
        endSequences();
        pendingReply.clear();
        // Without opBufSize, a new session writes in whole pages of the seated module.
        bufSize = module.usable() ? module.flash()->PageSize() : 0;
    }
    void release(bool flash_step) {
        if (mode == modeReceiving) {
            // The flash step is what commits an image on the current kind of programmer; the
            // older kind commits without it and loses the image when it is done anyway.
            const bool commits = flash_step != opt.old_programmer;
            const bool whole = opt.expected_image.isEmpty() || image == opt.expected_image;
            // On the current kind, opClose after 3 records with no expected image moves to
            // firmware at the update version. opCloseWoFlash, a hang-up, or an image that differs
            // from the expected one leaves the loader in charge.
            if (commits && records > 0 && whole) {
                mode = modeFirmware;
                version = opt.update_version;
            } else {
                mode = modeLoader;
            }
        }
        owner = -1;
        resetSession();
    }

    // --- requests ------------------------------------------------------------------------
    Answer handle(int fd, uint8_t op, const QByteArray& p, std::unique_lock<std::mutex>& lk) {
        const auto* b = reinterpret_cast<const uint8_t*>(p.constData());
        switch (op) {
        case opCtlRemoveModule:
            module.remove();
            endSequences();
            return {};
        case opCtlInsertModule: {
            QString why;
            // If no module is configured, the default ready status is used with the option's image
            // path. A one-byte payload chooses the status to insert instead.
            if (!module.configured()) module.configure(kDefaultStatus, opt.module_image);
            const bool ok = p.size() >= 1 ? module.insert(b[0], &why) : module.insert(&why);
            // A newly seated module can change the page size, so the owner's session starts over.
            if (owner >= 0) resetSession();
            return ok ? Answer{} : refuse();
        }
        case opCtlQuery: {
            // Seven bytes: mode, firmware version, module-present flag, then the record count in
            // little-endian order.
            QByteArray q;
            q.append(static_cast<char>(mode));
            q.append(static_cast<char>(version));
            q.append(static_cast<char>(module.present() ? 1 : 0));
            putLE32(q, records);
            return {stOK, q};
        }
        case opHello:
            // The payload must match the hello magic except its last byte, which must equal the
            // protocol version.
            if (p.size() != static_cast<qsizetype>(sizeof kHelloMagic) ||
                std::memcmp(b, kHelloMagic, sizeof kHelloMagic - 1) != 0 ||
                b[sizeof kHelloMagic - 1] != kProtocolVersion)
                return refuse();
            // Another client gets stBusy. When the owner repeats hello, its session is left
            // untouched.
            if (owner >= 0 && owner != fd) return refuse(stBusy);
            if (owner != fd) {
                owner = fd;
                resetSession();
            }
            return {};
        default:
            break;
        }
        if (owner != fd) return refuse(stNotClaimed);

        switch (op) {
        case opClose:
        case opCloseWoFlash:
            // Only opClose counts as the flash step; see release.
            release(op == opClose);
            return {};
        case opFlash:
            endSequences();
            return {};
        case opAbort:
            endSequences();
            pendingReply.clear();
            if (mode == modeReceiving) mode = modeLoader; // what arrived so far is dropped
            return {};
        case opCommand:
            return command(p);
        case opRead:
            // The payload is the wanted length, as four little-endian bytes.
            if (p.size() != 4) return refuse();
            return read(getLE32(b), lk);
        case opWrite:
            return write(p, lk);
        case opConfig:
            return config();
        case opSetRead:
        case opSetWrite:
        case opClear:
        case opBufSize:
            return moduleCall(op, p, lk);
        default:
            return refuse(stUnknownOp);
        }
    }

    // Reply: the module's live status (0 without a module), the firmware version and the
    // module-present flag.
    Answer config() {
        if (mode != modeFirmware) return refuse(); // the loader serves no module
        QByteArray q;
        q.append(static_cast<char>(module.present() ? module.liveStatus() : 0));
        q.append(static_cast<char>(version));
        q.append(static_cast<char>(module.present() ? 1 : 0));
        return {stOK, q};
    }

    Answer command(const QByteArray& p) {
        // Success replies with taken(16) and refusal with taken(0). Identify and full version
        // leave their 64-byte answer in pendingReply for the next opRead.
        if (p.size() != kComandSize) return {stRefused, taken(0)};
        const uint8_t id = static_cast<uint8_t>(p[0]);
        QByteArray reply(kComandReply, '\0');
        auto* r = reinterpret_cast<uint8_t*>(reply.data());
        switch (id) {
        case kComIdentify:
            r[0] = kComIdentify;
            r[1] = opt.old_programmer ? kOldProgrammerMark : kNewProgrammerMark;
            pendingReply = reply;
            break;
        case kComFullVersion: {
            // Version 215 gives 0x02010500, sent least significant byte first as 00 05 01 02.
            const uint32_t v = mode == modeFirmware ? fullVersionOf(version) : kLoaderFullVersion;
            for (int i = 0; i < 4; ++i)
                r[i] = static_cast<uint8_t>(v >> (8 * i));
            pendingReply = reply;
            break;
        }
        // From the firmware this enters the loader. Sent again in the loader, it starts receiving
        // an image and drops any earlier records.
        case kComBootLoader:
            endSequences();
            pendingReply.clear();
            if (mode == modeFirmware) {
                mode = modeLoader;
            } else {
                mode = modeReceiving;
                records = 0;
                image.clear();
            }
            break;
        default:
            return {stRefused, taken(0)};
        }
        return {stOK, taken(kComandSize)};
    }

    // Waits out the module's busy time as the programmer's firmware does before it touches the
    // flash. The state lock is let go meanwhile so control calls are not held up, and the wait
    // ends early when the client hangs up or the programmer is unplugged; false then.
    bool waitReady(std::unique_lock<std::mutex>& lk) {
        // Polls in 1 ms steps. The loop also ends, returning true, when the module stops being
        // usable, so callers check usable() again afterwards.
        while (module.usable() && !module.flash()->Ready()) {
            lk.unlock();
            pollfd fds[2] = {{servingFd, POLLRDHUP, 0}, {wakeFd, POLLIN, 0}};
            const int n = ::poll(fds, 2, 1);
            lk.lock();
            if (n > 0 && (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
            if (stopping) return false;
        }
        return true;
    }

    Answer moduleCall(uint8_t op, const QByteArray& p, std::unique_lock<std::mutex>& lk) {
        const auto* b = reinterpret_cast<const uint8_t*>(p.constData());
        if (mode != modeFirmware) return refuse();
        if (!module.usable()) return refuse(stNoModule);
        // A channel byte, then the argument: 16 bits for opBufSize, 32 bits otherwise. opClear
        // splits its 32 bits into two 16-bit values, first block and count.
        const qsizetype want = op == opBufSize ? 3 : 5;
        if (p.size() != want || b[0] != 0) return refuse(); // one channel: 0
        TFlashModule& flash = *module.flash();
        switch (op) {
        case opSetRead:
            return flash.SetReadAddress(getLE32(b + 1)) ? Answer{} : refuse();
        case opSetWrite: {
            const uint32_t a = getLE32(b + 1);
            return flash.SetWriteAddress(a) ? Answer{} : refuse();
        }
        case opClear: {
            const int first = getLE16(b + 1), count = getLE16(b + 3);
            if (count == 0) return refuse();
            if (!waitReady(lk)) return refuse();
            // The module may have been removed during the wait, so it is looked up again instead
            // of using the flash reference taken earlier.
            if (!module.usable()) return refuse(stNoModule);
            return module.flash()->EraseBlocks(first, count) ? Answer{} : refuse();
        }
        case opBufSize:
            // Only the module's own page size is accepted, for example 264 on a module with
            // 264-byte pages.
            if (getLE16(b + 1) != flash.PageSize()) return refuse();
            bufSize = flash.PageSize();
            return {};
        }
        return refuse();
    }

    Answer read(uint32_t len, std::unique_lock<std::mutex>& lk) {
        // A pending command reply comes first and is cut to the requested length. Otherwise len
        // bytes come from the module.
        if (!pendingReply.isEmpty()) {
            Answer a{stOK, pendingReply.left(static_cast<qsizetype>(len))};
            pendingReply.clear();
            return a;
        }
        if (mode != modeFirmware) return refuse();
        if (!module.usable()) return refuse(stNoModule);
        if (len > kMaxPayload) return refuse();
        if (!waitReady(lk)) return refuse();
        if (!module.usable()) return refuse(stNoModule);
        QByteArray out(static_cast<qsizetype>(len), '\0');
        if (!module.flash()->Read(reinterpret_cast<uint8_t*>(out.data()), len)) return refuse();
        return {stOK, out};
    }

    Answer write(const QByteArray& p, std::unique_lock<std::mutex>& lk) {
        // In receiving mode every write is a firmware image record.
        if (mode == modeReceiving) return record(p);
        if (mode != modeFirmware) return {stRefused, taken(0)};
        if (!module.usable()) return {stNoModule, taken(0)};
        // A page write must be exactly bufSize bytes.
        if (p.size() != bufSize) return {stRefused, taken(0)};
        if (!waitReady(lk)) return {stRefused, taken(0)};
        if (!module.usable()) return {stNoModule, taken(0)};
        if (!module.flash()->WritePage(reinterpret_cast<const uint8_t*>(p.constData()), p.size()))
            return {stRefused, taken(0)};
        return {stOK, taken(static_cast<uint32_t>(p.size()))};
    }

    Answer record(const QByteArray& p) {
        const auto* b = reinterpret_cast<const uint8_t*>(p.constData());
        // A record is a two-byte big-endian length followed by that many bytes, at most kMaxRecord
        // in all; for example, 00 03 and three bytes make a 5-byte record.
        if (p.size() < 2 || p.size() > kMaxRecord || getBE16(b) != p.size() - 2)
            return {stRefused, taken(0)};
        // The chosen record is refused with half its size reported as taken (2 of 5 bytes). It is
        // not counted, so every retry is refused again.
        if (opt.partial_record != 0 && records + 1 == opt.partial_record)
            return {stRefused, taken(static_cast<uint32_t>(p.size() / 2))};
        ++records;
        // The record goes into the image with its length prefix, and that is what gets compared
        // with the expected image.
        image.append(p);
        return {stOK, taken(static_cast<uint32_t>(p.size()))};
    }

    // --- serving -------------------------------------------------------------------------
    bool listen(QString* error) {
        auto fail = [&](const QString& why) {
            if (error) *error = why;
            return false;
        };
        const QString where = QString::fromStdString(path);
        sockaddr_un addr{};
        // sun_path must also hold the terminating zero of the zeroed address, so a path of its
        // full size is rejected.
        if (path.empty() || path.size() >= sizeof addr.sun_path)
            return fail(QStringLiteral("socket path too long: %1").arg(where));
        struct stat st {};
        // An existing path is unlinked only after the ownSocket and listening checks pass.
        if (::lstat(path.c_str(), &st) == 0) {
            if (!ownSocket(path))
                return fail(QStringLiteral("%1 exists and is not this user's socket").arg(where));
            if (listening(path))
                return fail(QStringLiteral("another programmer answers at %1").arg(where));
            ::unlink(path.c_str()); // left behind by a programmer that died
        }
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), path.size());
        listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listenFd < 0) return fail(QStringLiteral("socket: %1").arg(errno));
        // Only this user may reach the programmer, even in a shared directory.
        ::fchmod(listenFd, 0600);
        if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            ::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd, 8) != 0) {
            const int e = errno;
            ::close(listenFd);
            listenFd = -1;
            return fail(QStringLiteral("cannot listen at %1 (errno %2)").arg(where).arg(e));
        }
        return true;
    }

    // When the client owns the programmer, it is released as if closed without the flash step,
    // then the socket is closed and the client forgotten. This takes the lock itself.
    void drop(std::vector<Client>& clients, size_t i) {
        {
            std::lock_guard lk(m);
            if (owner == clients[i].fd) release(false); // gone without closing
        }
        ::close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Handles every whole frame in the client's buffer; false when the client must go.
    bool serveFrames(Client& c) {
        // Header: an op byte, then a four-byte little-endian payload length. A length over
        // kMaxPayload ends the client, and a short buffer waits for more bytes.
        while (c.in.size() >= static_cast<qsizetype>(kRequestHeader)) {
            const auto* h = reinterpret_cast<const uint8_t*>(c.in.constData());
            const uint32_t len = getLE32(h + 1);
            if (len > kMaxPayload) return false;
            if (c.in.size() < static_cast<qsizetype>(kRequestHeader + len)) break;
            const uint8_t op = h[0];
            const QByteArray payload = c.in.mid(kRequestHeader, len);
            c.in.remove(0, static_cast<qsizetype>(kRequestHeader + len));
            Answer a;
            {
                std::unique_lock lk(m);
                // Set under the lock so that waitReady watches the client being served.
                servingFd = c.fd;
                a = handle(c.fd, op, payload, lk);
            }
            // The reply is sent after the lock is let go, so control calls are not held up while
            // it goes out.
            const QByteArray frame = encodeReply(op, a.status, a.payload);
            if (!sendAll(c.fd, reinterpret_cast<const uint8_t*>(frame.constData()),
                         static_cast<size_t>(frame.size()), Deadline::in(kSendTimeout)))
                return false;
        }
        return true;
    }

    void serve() {
        std::vector<Client> clients;
        while (!stopping) {
            // wakeFd lets stop interrupt the endless wait. Entry fds[i] for i >= 2 belongs to
            // clients[i - 2].
            std::vector<pollfd> fds{{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
            for (const Client& c : clients)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (stopping) break;
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                // A new client is polled from the next round on, since fds was built before it
                // joined.
                if (fd >= 0) clients.push_back({fd, {}});
            }
            // Walk backwards so dropping a client leaves the earlier indices valid.
            for (size_t i = fds.size(); i-- > 2;) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                Client& c = clients[i - 2];
                char buf[65536];
                // 0 means the client closed; any error other than EAGAIN or EINTR also drops it.
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (n <= 0) {
                    drop(clients, i - 2);
                    continue;
                }
                c.in.append(buf, n);
                if (!serveFrames(c)) drop(clients, i - 2);
            }
        }
        // Dropping every client on the way out releases any claim.
        for (size_t i = clients.size(); i-- > 0;)
            drop(clients, i);
    }
};

UsbProgrammerFace::UsbProgrammerFace(UsbProgrammerOptions options)
    : d(std::make_unique<Impl>(std::move(options))) {}

UsbProgrammerFace::~UsbProgrammerFace() {
    stop();
    std::lock_guard lk(d->m);
    // Saves the module even when the programmer was never started.
    d->module.saveIfChanged();
}

// A second start does nothing. The configured module is seated before the socket is created, so a
// failed insert leaves nothing listening.
bool UsbProgrammerFace::start(QString* error) {
    if (running()) return true;
    {
        std::lock_guard lk(d->m);
        // The module given at creation is seated at the first plug-in only; later it stays
        // where the control calls put it.
        if (d->opt.module_present && !d->module.seatedOnce() && !d->module.insert(error))
            return false;
    }
    if (!d->listen(error)) return false;
    d->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->stopping = false;
    d->server = std::thread([this] { d->serve(); });
    return true;
}

// Does nothing unless start succeeded. It wakes the serving thread through the eventfd, waits for
// it, removes the socket file, then ends any claim and saves the module.
void UsbProgrammerFace::stop() {
    if (!d->server.joinable()) return;
    d->stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(d->wakeFd, &one, sizeof one);
    d->server.join();
    ::close(d->listenFd);
    ::close(d->wakeFd);
    d->listenFd = d->wakeFd = -1;
    ::unlink(d->path.c_str());
    std::lock_guard lk(d->m);
    d->owner = -1;
    d->resetSession();
    d->module.saveIfChanged();
}

bool UsbProgrammerFace::running() const {
    return d->server.joinable();
}

std::string UsbProgrammerFace::socketPath() const {
    return d->path;
}

// Configures the module from the options if needed, seats it, and restarts the owner's session,
// since the page size may change.
bool UsbProgrammerFace::insertModule(QString* error) {
    std::lock_guard lk(d->m);
    if (!d->module.configured()) d->module.configure(d->opt.module_status, d->opt.module_image);
    const bool ok = d->module.insert(error);
    if (d->owner >= 0) d->resetSession();
    return ok;
}

// Same as above, but the given status also seats the module and configures it when unconfigured.
bool UsbProgrammerFace::insertModule(uint8_t status, QString* error) {
    std::lock_guard lk(d->m);
    if (!d->module.configured()) d->module.configure(status, d->opt.module_image);
    const bool ok = d->module.insert(status, error);
    if (d->owner >= 0) d->resetSession();
    return ok;
}

bool UsbProgrammerFace::saveModuleImage() {
    std::lock_guard lk(d->m);
    return d->module.saveIfChanged();
}

std::shared_ptr<TFlashModule> UsbProgrammerFace::flash() const {
    std::lock_guard lk(d->m);
    return d->module.flash();
}

void UsbProgrammerFace::removeModule() {
    std::lock_guard lk(d->m);
    d->module.remove();
    d->endSequences();
}

void UsbProgrammerFace::setFirmwareVersion(uint8_t v) {
    std::lock_guard lk(d->m);
    d->version = v;
}

// A consistent copy taken under the lock. full_version follows the same rule as the full-version
// command.
UsbProgrammerSnapshot UsbProgrammerFace::snapshot() const {
    std::lock_guard lk(d->m);
    UsbProgrammerSnapshot s;
    s.mode = d->mode;
    s.firmware_version = d->version;
    s.full_version = d->mode == modeFirmware ? fullVersionOf(d->version) : kLoaderFullVersion;
    s.module_present = d->module.present();
    s.records_received = d->records;
    s.image_received = d->image;
    s.claimed = d->owner >= 0;
    return s;
}

// Each decimal digit of v gets a byte, from the top: 215 becomes 0x02010500 and 7 becomes
// 0x00000700.
uint32_t UsbProgrammerFace::fullVersionOf(uint8_t v) {
    return (uint32_t(v / 100) << 24) | (uint32_t(v / 10 % 10) << 16) | (uint32_t(v % 10) << 8);
}

} // namespace zlv
