#include "platform/FirstPaintQuit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace pellavo {

namespace {

// Watches one widget's paint events; the first one ends the event loop once it has been drawn.
class TFirstPaintQuitter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued, so that this paint event is handled in full first.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

} // namespace

void QuitAfterFirstPaintIfAsked(QWidget& window) {
    if (qEnvironmentVariableIsEmpty(QuitAfterFirstPaintVariable))
        return;
    window.installEventFilter(new TFirstPaintQuitter(&window));
}

} // namespace pellavo
