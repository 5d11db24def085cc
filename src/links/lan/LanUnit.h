#pragma once
// The socket layer of the LAN link: one process-wide UDP socket connected to one controller,
// whole-datagram sends and receives with a time-out.

#include <QString>

#include <cstdint>
#include <mutex>
#include <string>

namespace zlv {

// Size of the process-wide send and receive buffers: the largest datagram the layer handles.
constexpr int kLanBufferSize = 32772;
// Datagrams shorter than this are padded up to it.
constexpr int kLanMinDatagram = 64;

// Creates the socket and connects it to ip:port (ip in dotted IPv4 form). A socket left open by
// an earlier call is closed first, so there is never more than one. False when any step fails;
// lan_last_error() then names it.
bool open_lan(const std::string& ip, uint16_t port);
// Shuts the socket down and closes it; harmless when none is open.
void close_lan();
// Sends length bytes (padded to kLanMinDatagram) as one datagram. False without a socket or when
// the send fails (the error text is kept in lan_last_error(); nothing is thrown).
bool UDP_write(const uint8_t* buf, int length);
// Waits up to timeout_ms for one datagram from the connected controller and copies
// min(received, length) bytes of it to buf. Datagrams from any other sender are dropped and the
// wait goes on for the time that is left. False on time-out, error or without a socket.
bool UDP_read(uint8_t* buf, int length, int timeout_ms);
// The same, also telling how many bytes the datagram carried (before the copy was cut to length).
bool UDP_read(uint8_t* buf, int length, int timeout_ms, int& received);

// True while a socket is open.
bool lan_is_open();
// The text of the last socket-layer failure, e.g. "Socket connect error 111.".
QString lan_last_error();
// Held for the duration of every exchange, so that two threads never interleave packets on the
// one socket (the window is expected not to poll during an operation; this makes it certain).
std::recursive_mutex& lan_mutex();

} // namespace zlv
