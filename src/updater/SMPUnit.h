#pragma once
// The programmer routines of the updater. Each opens the programmer and, unless said otherwise,
// closes it again, so nothing stays open between the window's ticks.

#include <cstdint>

namespace zlv {

// Set by ProbeProgrammer: the programmer takes the older firmware image and is closed without
// the flash step.
extern bool OldProgrammer;

// True when the programmer answered the identify command with a whole reply.
bool ProbeProgrammer();
// The four-byte full version; 0 when the programmer is absent or the reply was short. The top
// byte is 0xAB while the firmware loader runs.
uint32_t ReadFullVersion();
// Switches the firmware into its loader.
void EnterBootLoader();
// Tells the loader an image follows; the programmer stays open when it accepted.
bool StartImageTransfer();
// One record of the image; true when the programmer took all of it.
bool WriteImageBlock(const uint8_t* buf, uint32_t len);
// Closes the way the programmer's kind expects.
void CloseProgrammer();
// Gives up a transfer that went wrong: the loader drops what it received, then the programmer
// is closed as usual.
void AbortImageTransfer();

} // namespace zlv
