#pragma once

// The user's side of the serial link as plain state: which of COM1..COM4 is
// chosen, whether the window is in its connected state, and the data
// indicator's time-out. The window mirrors this onto its panels and menus.
class ConnectionControl
{
public:
    static constexpr int kPortCount = 4;

    // Clicking the visible port panel steps COM1 -> COM2 -> COM3 -> COM4 -> COM1.
    static int portAfter(int port);

    int port() const { return m_port; }
    // Ports outside 1..4 are ignored.
    void selectPort(int port);

    // The window switches state whatever the port's open did.
    bool connected() const { return m_connected; }
    void setConnected(bool connected) { m_connected = connected; }

    // One ConTimer tick over DataAliveCount. True when the indicator is to
    // show "no data": on the third tick after the last decoded frame, and
    // again every third tick while nothing arrives.
    static bool conTimerTick(int &dataAliveCount);

private:
    int m_port = 1;
    bool m_connected = false;
};
