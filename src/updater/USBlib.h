#pragma once
// The driver functions the updater calls: those of our usb_dll, the same library the main
// program uses.

#include "usb_dll/usb_dll.h"

namespace zlv {
using usbdll::AbortIO;
using usbdll::CloseUSB;
using usbdll::CloseUSB_WoFlash;
using usbdll::InitUSB;
using usbdll::ReadUSBData;
using usbdll::TComand;
using usbdll::WriteUSBComand;
using usbdll::WriteUSBData;
} // namespace zlv
