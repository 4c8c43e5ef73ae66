// Kept apart: the kernel's termios2 cannot share a file with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstdint>

extern "C" int ioctl(int fd, unsigned long request, ...);

// The line speed the reader set on the terminal, read through the master
// (custom rates included); 0 when it cannot be read.
std::uint32_t readerLineSpeed(int master)
{
    termios2 t{};
    if (ioctl(master, TCGETS2, &t) != 0)
        return 0;
    return t.c_ispeed ? t.c_ispeed : t.c_ospeed;
}
