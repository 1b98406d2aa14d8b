#pragma once
// Reads the pair of a matrix, encoder or video file off the GUI thread: a video file is searched
// for its first header that sets matrices, which takes a while on a big file (up to the media
// layer's bound). The GUI thread only starts a read and takes its result; a read started while
// another runs follows it, and only the newest one's result is given. While a result is
// awaited, the application's cursor says it is busy.

#include "core/formats/AnyMatrixFile.h"

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <string>

namespace pellavo {

class TPairFileReader : public QObject {
    Q_OBJECT
public:
    explicit TPairFileReader(QObject* parent = nullptr);
    // Waits for a read still running, which the media layer's bound keeps short.
    ~TPairFileReader() override;
    TPairFileReader(const TPairFileReader&) = delete;
    TPairFileReader& operator=(const TPairFileReader&) = delete;

    // Reads `path` (a local file name) as media::ReadPairFromAnyFileOrVideo does.
    void Start(const std::string& path);
    // The same for a file that ReadPairFromAnyFile read already and did not recognise (`read`):
    // only its video is read.
    void StartVideo(const std::string& path, const TImportedPair& read);
    // The result of the read awaited is not wanted any more.
    void Drop();
    // A read's result is awaited.
    [[nodiscard]] bool Busy() const { return Awaited != 0; }

signals:
    void Finished(const std::string& path, const TImportedPair& read);

private:
    void Await(quint64 ticket);
    // Runs `reading` off the GUI thread; its result is given for `path`.
    void Read(const std::string& path, std::function<TImportedPair()> reading);

    QThreadPool Pool;
    quint64 LastTicket = 0;
    quint64 Awaited = 0; // the ticket whose result is wanted; 0 for none
};

} // namespace pellavo
