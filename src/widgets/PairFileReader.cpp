/*
 * Runs each read as a task on a one-thread pool and returns its result to the GUI thread by a
 * queued call. Each read takes a new ticket; a result whose ticket is no longer the awaited one,
 * after a newer read or Drop, is thrown away.
 */
#include "widgets/PairFileReader.h"

#include "media/AnyPairFile.h"

#include <QCursor>
#include <QGuiApplication>

namespace pellavo {

TPairFileReader::TPairFileReader(QObject* parent) : QObject(parent) {
    // One thread: a read queued behind a running one starts only when that one ends.
    Pool.setMaxThreadCount(1);
}

TPairFileReader::~TPairFileReader() {
    Await(0);
    Pool.waitForDone();
}

// Shows the busy cursor while a result is awaited.
void TPairFileReader::Await(quint64 ticket) {
    // Only a change between waiting and not waiting pushes or restores the cursor, so the two stay
    // paired: going from ticket 1 to ticket 2 leaves the cursor as it is.
    if ((Awaited != 0) != (ticket != 0)) {
        if (ticket != 0)
            QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    }
    Awaited = ticket;
}

void TPairFileReader::Start(const std::string& path) {
    Read(path, [path] { return media::ReadPairFromAnyFileOrVideo(path); });
}

void TPairFileReader::StartVideo(const std::string& path, const TImportedPair& read) {
    Read(path, [path, read] { return media::ReadPairFromVideo(path, read); });
}

void TPairFileReader::Read(const std::string& path, std::function<TImportedPair()> reading) {
    const quint64 ticket = ++LastTicket;
    Await(ticket);
    Pool.start([this, path, reading = std::move(reading), ticket] {
        const TImportedPair read = reading();
        // Back on the GUI thread, where the newest read alone is given.
        QMetaObject::invokeMethod(
            this,
            [this, path, read, ticket] {
                if (ticket != Awaited)
                    return;
                Await(0);
                emit Finished(path, read);
            },
            Qt::QueuedConnection);
    });
}

void TPairFileReader::Drop() {
    Await(0);
}

} // namespace pellavo
