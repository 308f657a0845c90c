#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

// Runs the event loop until done() holds; false when timeoutMs pass first. sliceMs bounds how long
// one turn of the loop may sleep waiting for events.
template<typename Done> bool waitFor(Done done, int timeoutMs = 5000, int sliceMs = 50)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, sliceMs);
    }
    return true;
}
