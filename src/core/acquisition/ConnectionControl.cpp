/*
 * Port stepping, port choice and the data indicator's three-tick count.
 */
#include "acquisition/ConnectionControl.h"

int ConnectionControl::portAfter(int port)
{
    // Anything outside 1..3 wraps to 1: 4 gives 1, and so does 0.
    return port >= kPortCount || port < 1 ? 1 : port + 1;
}

void ConnectionControl::selectPort(int port)
{
    if (port >= 1 && port <= kPortCount)
        m_port = port;
}

bool ConnectionControl::conTimerTick(int &dataAliveCount)
{
    // The count runs 0, 1, 2 and then resets, so every third tick reports no data.
    if (dataAliveCount == 2) {
        dataAliveCount = 0;
        return true;
    }
    ++dataAliveCount;
    return false;
}
