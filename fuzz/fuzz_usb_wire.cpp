// Any bytes as the programmer's side of the socket, read by the driver's frame reader: the reply
// to one request, over a real socket pair. A reply the reader accepts answers the request's op
// and carries exactly the payload its header announced.

#include "FuzzAssert.h"
#include "FuzzInput.h"
#include "usb_dll/UsbWire.h"

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    FuzzInput in(data, size);
    const uint8_t op = in.u8() & 0x7F;
    const QByteArray payload = in.chunk();
    const QByteArray answer = in.rest();

    int sv[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0);
    // The whole answer is in the socket before the reader runs; the programmer then hangs up, so
    // a reader that wants more sees the end at once instead of waiting out its time.
    const ssize_t put = ::send(sv[1], answer.constData(), static_cast<size_t>(answer.size()),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(sv[1], SHUT_WR);

    zlv::usbwire::Reply reply;
    const bool ok = zlv::usbwire::transact(sv[0], op, payload, reply,
                                           zlv::usbwire::Deadline::in(std::chrono::seconds(2)));
    if (ok) {
        FUZZ_CHECK(put >= 0 && size_t(put) >= zlv::usbwire::kReplyHeader);
        const auto* a = reinterpret_cast<const uint8_t*>(answer.constData());
        FUZZ_CHECK(a[0] == (op | zlv::usbwire::kReplyBit));
        FUZZ_CHECK(reply.op == op && reply.status == a[1]);
        const uint32_t len = a[2] | (a[3] << 8) | (a[4] << 16) | (uint32_t(a[5]) << 24);
        FUZZ_CHECK(uint32_t(reply.payload.size()) == len);
        FUZZ_CHECK(reply.payload == answer.mid(zlv::usbwire::kReplyHeader, len));
    }
    // The request went out whole and framed.
    QByteArray request(static_cast<qsizetype>(zlv::usbwire::kRequestHeader + payload.size()), 0);
    const ssize_t got = ::recv(sv[1], request.data(), static_cast<size_t>(request.size()),
                               MSG_DONTWAIT | MSG_WAITALL);
    FUZZ_CHECK(got == request.size());
    FUZZ_CHECK(request == zlv::usbwire::encodeRequest(op, payload));
    ::close(sv[0]);
    ::close(sv[1]);
    return 0;
}
