#pragma once

// Every update this window sends an X server is small: a changed reading, a
// needle, a chart point, a few hundred pixels some twenty times a second.
// Through shared memory each one costs a round trip (the server must be done
// with the segment before the next paint) and wakes the program's X reader
// thread; on the socket the pixels simply go with the request. Measured
// under Xvfb at the line rate, the socket saves about twenty wake-ups a
// second and a tenth of a percent of a core.
//
// Qt makes this choice once, when it connects to the display, and any value
// of QT_XCB_NO_MITSHM turns shared memory off. So the variable is set for
// the connection alone, only when the user has not set it, and taken back
// once the connection exists. DMMLINK_X_SHM=1 keeps Qt's shared memory.
class XcbImagesOnSocket
{
public:
    XcbImagesOnSocket();
    ~XcbImagesOnSocket() { restore(); }
    XcbImagesOnSocket(const XcbImagesOnSocket &) = delete;
    XcbImagesOnSocket &operator=(const XcbImagesOnSocket &) = delete;

    // Call once the application object (and so the X connection) exists:
    // nothing started from the program inherits the setting.
    void restore();

private:
    bool m_set = false;
};
