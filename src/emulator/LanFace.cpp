/*
 * Runs the emulated networked controller on a UDP socket. The call order is AddOptions, Configure,
 * Start, then Idle calls, then Stop. Configure builds up to two flash modules from their image and
 * status options. Start binds the socket and launches serve on its own thread, and serve feeds
 * each well-formed datagram to a TLanController. serve then passes the reply through the fault
 * plan, which may delay, alter or multiply it, and sends the copies from a queue ordered by due
 * time. The flash modules are shared between that thread and the calling thread, where Idle and
 * Stop save changed images.
 */
#include "emulator/LanFace.h"

#include "emulator/FaultOptions.h"
#include "platform/ByteOrder.h"

#include <QFileInfo>
#include <QTextStream>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>

namespace zlv {

namespace {

using Clock = std::chrono::steady_clock;

bool parseAddress(const QString& text, std::string& address, uint16_t& port) {
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) return false;
    address = text.left(colon).toStdString();
    in_addr a{};
    // Only a dotted IPv4 address passes, so host names are refused.
    if (inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
    int64_t p = 0;
    if (!ParseOptionNumber(text.mid(colon + 1), 0, 65535, p)) return false;
    port = static_cast<uint16_t>(p);
    return true;
}

// The same set is passed to AddFaultOptions and ConfigureFaults, so the options that are
// registered are the ones read back.
const TFaultOptionSet kLanFaultOptions{
    "lan",
    true,
    "lan-silent-after",
    "Fault: answer nothing more after N requests.",
    "lan-fault-cmd",
    "Apply the faults only to requests with these command codes, comma-separated (2, 60, 61, "
    "63; 0 = data packets)."};

QTextStream& console() {
    // One shared stream, so successive lines reach stdout through the same buffer.
    static QTextStream s(stdout);
    return s;
}

} // namespace

std::unique_ptr<TEmulatorFace> MakeLanFace() {
    return std::make_unique<TLanFace>();
}

TLanFace::~TLanFace() {
    // Joins the server thread and saves unsaved image changes before the members go away.
    Stop();
}

void TLanFace::AddOptions(QCommandLineParser& p) {
    p.addOption({OptionName("lan"),
                 QStringLiteral("Answer as a networked controller on this IPv4 address and UDP "
                                "port (port 0: any free one). Only this address is bound."),
                 QStringLiteral("ADDR:PORT")});
    for (const char* kind : {"smp", "wmp"}) {
        const QString k = QString::fromLatin1(kind);
        const QString what = k == u"smp" ? QStringLiteral("removable module (СМП)")
                                         : QStringLiteral("built-in module (ВМП)");
        p.addOption({k + QStringLiteral("-image"),
                     QStringLiteral("Raw image file of the controller's %1; created erased when "
                                    "missing, saved when the module changes and at exit.")
                         .arg(what),
                     QStringLiteral("FILE")});
        p.addOption({k + QStringLiteral("-status"),
                     QStringLiteral("Module status byte of the %1, giving its geometry "
                                    "(default 0x9C: 2048 pages of 264 bytes). The slot holds a "
                                    "module when its image or its status is given.")
                         .arg(what),
                     QStringLiteral("BYTE")});
        p.addOption({k + QStringLiteral("-stuck-byte"),
                     QStringLiteral("Fault: the byte at this address of the %1 always reads "
                                    "0x00, whatever is written (a worn cell).")
                         .arg(what),
                     QStringLiteral("ADDR")});
    }
    p.addOption({OptionName("lan-version"),
                 QStringLiteral("Full firmware version the controller reports (default "
                                "0x01000000, shown as v 1.0.0)."),
                 QStringLiteral("HEX")});
    p.addOption({OptionName("lan-hold-timeout"),
                 QStringLiteral("A module taken by a PC is freed when that PC has sent nothing "
                                "for this long (default 10000; 0: never)."),
                 QStringLiteral("MS")});
    AddFaultOptions(p, kLanFaultOptions);
}

bool TLanFace::configureModule(const QCommandLineParser& p, const QString& kind, Module& m,
                               QString& error) {
    const QString image_opt = kind + QStringLiteral("-image");
    const QString status_opt = kind + QStringLiteral("-status");
    // A slot is left without a module unless its image or its status option is set.
    if (!p.isSet(image_opt) && !p.isSet(status_opt)) return true;
    int64_t status = TFlashModule::kStatusBrelk;
    if (p.isSet(status_opt) && !ParseOptionNumber(p.value(status_opt), 0, 255, status)) {
        error = QStringLiteral("--%1: a byte is expected (0..255 or 0x00..0xFF)").arg(status_opt);
        return false;
    }
    // A status whose geometry has no module still creates an object, but Present() is false, so no
    // image is loaded or created.
    m.flash = std::make_shared<TFlashModule>(static_cast<uint8_t>(status));
    m.flash->SetBusyTime(std::chrono::microseconds(common_.busy_us));
    m.path = p.value(image_opt);
    // With missing_ok set, a missing file leaves the module erased. An existing file of the wrong
    // size is an error.
    if (!m.path.isEmpty() && m.flash->Present() && !m.flash->LoadImage(m.path, true)) {
        error = QStringLiteral("--%1: cannot read %2 as an image of %3 bytes")
                    .arg(image_opt, m.path)
                    .arg(m.flash->Size());
        return false;
    }
    const QString stuck_opt = kind + QStringLiteral("-stuck-byte");
    if (p.isSet(stuck_opt)) {
        int64_t addr = 0;
        if (!ParseOptionNumber(p.value(stuck_opt), 0, m.flash->Size() - 1, addr)) {
            error = QStringLiteral("--%1: an address inside the module is expected").arg(stuck_opt);
            return false;
        }
        // Mask 0xFF forced to 0 makes the whole byte read 0x00.
        m.flash->SetStuckBits(static_cast<uint32_t>(addr), 0xFF, false);
    }
    // Both counters start at the count after loading, so a freshly loaded image is not saved back.
    m.saved_changes = m.seen_changes = m.flash->ChangeCount();
    // A missing image file is created here, erased, so it exists from the start.
    if (!m.path.isEmpty() && m.flash->Present() && !QFileInfo::exists(m.path) &&
        !m.flash->SaveImage(m.path)) {
        error = QStringLiteral("--%1: cannot create %2").arg(image_opt, m.path);
        return false;
    }
    return true;
}

bool TLanFace::Configure(const QCommandLineParser& p, const TEmulatorCommon& common,
                         QString& error) {
    // common_ is kept even without --lan, because configureModule uses its busy time and serve
    // uses its seed.
    common_ = common;
    if (!p.isSet(OptionName("lan"))) return true;
    if (!parseAddress(p.value(OptionName("lan")), address_, port_)) {
        error = QStringLiteral("--lan: ADDR:PORT with a dotted IPv4 address is expected");
        return false;
    }
    struct Num {
        const char* name;
        int64_t min, max;
        std::function<void(int64_t)> set;
    };
    // Each entry is optional. Its value is range-checked before the setter lambda stores it.
    const Num nums[] = {
        {"lan-version", 0, 0xFFFFFFFFLL, [&](int64_t v) { full_version_ = uint32_t(v); }},
        {"lan-hold-timeout", 0, 86400000, [&](int64_t v) { hold_timeout_ms_ = int(v); }},
    };
    for (const Num& n : nums) {
        const QString name = OptionName(n.name);
        if (!p.isSet(name)) continue;
        int64_t v = 0;
        if (!ParseOptionNumber(p.value(name), n.min, n.max, v)) {
            error = QStringLiteral("--%1: a number from %2 to %3 is expected")
                        .arg(name)
                        .arg(n.min)
                        .arg(n.max);
            return false;
        }
        n.set(v);
    }
    if (!ConfigureFaults(p, kLanFaultOptions, faults_, error)) return false;
    // СМП is configured first. If it fails, && skips ВМП and its error stands.
    return configureModule(p, QStringLiteral("smp"), smp_, error) &&
           configureModule(p, QStringLiteral("wmp"), wmp_, error);
}

bool TLanFace::Start(QString& error) {
    // SOCK_CLOEXEC keeps the socket from leaking into child processes.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = QStringLiteral("cannot create a UDP socket: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    inet_pton(AF_INET, address_.c_str(), &a.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = QStringLiteral("cannot bind %1:%2: %3")
                    .arg(QString::fromStdString(address_))
                    .arg(port_)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // With port 0 the system chooses a port, and getsockname reads it back for the console line.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    auto describe = [](const Module& m) {
        if (!m.flash) return QStringLiteral("none");
        if (!m.flash->Present()) return QStringLiteral("status without a module");
        return QStringLiteral("%1 x %2 bytes%3")
            .arg(m.flash->PageCount())
            .arg(m.flash->PageSize())
            .arg(m.path.isEmpty() ? QString() : QStringLiteral(", ") + m.path);
    };
    // Tests read the port from this first line.
    console()
        << QStringLiteral("lan listening %1:%2\n").arg(QString::fromStdString(address_)).arg(port_)
        << QStringLiteral("  СМП: %1\n  ВМП: %2\n").arg(describe(smp_), describe(wmp_));
    console().flush();
    // running_ is set before the thread starts, so serve does not exit on its first check.
    running_ = true;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void TLanFace::serve() {
    // The controller lives only on this thread, so requests are handled strictly one after
    // another.
    TLanController controller(smp_.flash, wmp_.flash, full_version_);
    controller.SetHoldTimeout(std::chrono::milliseconds(hold_timeout_ms_));
    TFaultPlan faults(faults_, common_.seed);
    struct Pending {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
        sockaddr_in to;
    };
    std::deque<Pending> queue; // kept in order of due time
    std::vector<uint8_t> buf(65536);
    while (running_) {
        int wait_ms = 50;
        const auto now = Clock::now();
        if (!queue.empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - now);
            // Waits 50 ms at most, or less when a queued reply is due sooner. For example, a reply
            // due in 12 ms gives a 12 ms wait, and an overdue one gives 0. A stop is therefore
            // seen within 50 ms.
            wait_ms = std::max<int>(0, std::min<int>(wait_ms, int(left.count())));
        }
        pollfd pfd{fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, wait_ms);
        if (ready > 0 && (pfd.revents & POLLIN)) {
            sockaddr_in from{};
            socklen_t from_len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &from_len);
            if (n > 0) {
                const auto cmd = TLanController::RequestCommand(buf.data(), size_t(n));
                // Malformed datagrams get nothing. Once the silent fault is active, even
                // well-formed ones are dropped.
                if (cmd && !faults.Silent()) {
                    // Address and port are kept in network byte order, as the controller compares
                    // them.
                    const TLanParty party{from.sin_addr.s_addr, from.sin_port};
                    const bool refuse = faults.Refuse(*cmd);
                    const auto outcome = controller.Handle(buf.data(), size_t(n), party, refuse);
                    const auto at = Clock::now();
                    // The checksum covers the whole packet: any byte of it may be hit.
                    const size_t size = outcome.reply.size() >= 4
                                            ? getLE16(outcome.reply.data() + 2)
                                            : outcome.reply.size();
                    for (auto& s : faults.Shape(*cmd, outcome.reply, 0, size)) {
                        Pending p{at + s.delay, std::move(s.bytes), from};
                        // upper_bound places equal due times after those already queued, so copies
                        // keep their order.
                        auto pos = std::upper_bound(
                            queue.begin(), queue.end(), p.due,
                            [](Clock::time_point t, const Pending& q) { return t < q.due; });
                        queue.insert(pos, std::move(p));
                    }
                }
            }
        }
        const auto sent_at = Clock::now();
        // Sends every reply that is now due, earliest first.
        while (!queue.empty() && queue.front().due <= sent_at) {
            const Pending& p = queue.front();
            ::sendto(fd_, p.bytes.data(), p.bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
            queue.pop_front();
        }
    }
}

void TLanFace::saveIfSettled(Module& m, bool force) {
    if (!m.flash || !m.flash->Present() || m.path.isEmpty()) return;
    const int64_t now = m.flash->ChangeCount();
    // Save once the module has stopped changing, so a long write is not saved page by page.
    const bool settled = now == m.seen_changes;
    m.seen_changes = now;
    // force saves any unsaved change even while writes are still arriving.
    if (now == m.saved_changes || (!settled && !force)) return;
    // On failure saved_changes keeps its old value, so the next call tries again.
    if (m.flash->SaveImage(m.path))
        m.saved_changes = now;
    else
        QTextStream(stderr) << QStringLiteral("zelvane-emulator: cannot save %1\n").arg(m.path);
}

void TLanFace::Idle() {
    saveIfSettled(smp_, false);
    saveIfSettled(wmp_, false);
}

void TLanFace::Stop() {
    // exchange lets only the first call join. Joining before close keeps serve from polling a
    // closed descriptor.
    if (running_.exchange(false) && thread_.joinable()) thread_.join();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Any change left unsaved is saved, whether or not it has settled. A second Stop, from the
    // destructor, finds nothing new.
    saveIfSettled(smp_, true);
    saveIfSettled(wmp_, true);
}

} // namespace zlv
