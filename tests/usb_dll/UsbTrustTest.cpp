// Which programmer sockets the driver trusts: only a socket of this user, at the path itself. A
// symbolic link to a live socket, or a live socket that belongs to another user, is neither
// used nor reported present nor replaced by an emulated programmer.

#include "support/UsbTestSupport.h"
#include "usb_dll/usb_dll.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace zlv;
using namespace zlv::usbdll;
using namespace zlv::test;

TEST(UsbTrust, SymbolicLinkToALiveProgrammerIsNotUsed) {
    EmulatedProgrammer prog; // live, at prog.path
    ASSERT_TRUE(prog.face->running());
    const std::string link = prog.file(QStringLiteral("link.sock")).toStdString();
    ASSERT_EQ(::symlink(prog.path.c_str(), link.c_str()), 0);

    EXPECT_FALSE(usbwire::ownSocket(link));
    EXPECT_FALSE(usbwire::listening(link)) << "the hot-plug check would report it present";
    ::setenv(usbwire::kSocketEnv, link.c_str(), 1);
    EXPECT_FALSE(InitUSB());
    CloseUSB();

    // An emulated programmer asked to serve at the link refuses and leaves link and target be.
    UsbProgrammerOptions o;
    o.socket_path = link;
    UsbProgrammerFace second(o);
    QString why;
    EXPECT_FALSE(second.start(&why));
    struct stat st {};
    EXPECT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(usbwire::listening(prog.path));

    // The real path still works.
    ::setenv(usbwire::kSocketEnv, prog.path.c_str(), 1);
    EXPECT_TRUE(InitUSB());
    CloseUSB();
}

TEST(UsbTrust, LiveProgrammerSocketOfAnotherUserIsNotUsed) {
    EmulatedProgrammer prog; // answers at prog.path, which ZLV_USB_SOCKET names
    ASSERT_TRUE(prog.face->running());
    if (::geteuid() != 0 || ::chown(prog.path.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "giving the socket to another user needs root";
    EXPECT_FALSE(usbwire::ownSocket(prog.path));
    EXPECT_FALSE(usbwire::listening(prog.path));
    EXPECT_FALSE(InitUSB()) << "a programmer that answers, but at another user's socket";
    CloseUSB();

    UsbProgrammerOptions o;
    o.socket_path = prog.path;
    UsbProgrammerFace face(o);
    QString why;
    EXPECT_FALSE(face.start(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("not this user's socket"))) << why.toStdString();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(prog.path))) << "never removed";

    // Given back to this user, the same programmer is used.
    ASSERT_EQ(::chown(prog.path.c_str(), ::geteuid(), ::getegid()), 0);
    EXPECT_TRUE(InitUSB());
    CloseUSB();
}
