#include "platform/Appearance.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QImageReader>
#include <QPixmap>

namespace pellavo {

void ApplyApplicationFont() {
    QFont font = QApplication::font();
    // A narrow face keeps captions inside the fixed control widths; Liberation Sans has the
    // widths of the faces those layouts were measured with.
    for (const char* family : {"Liberation Sans", "Arial", "Helvetica"}) {
        if (QFontDatabase::families().contains(QString::fromLatin1(family))) {
            font.setFamily(QString::fromLatin1(family));
            break;
        }
    }
    font.setPixelSize(11);
    QApplication::setFont(font);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        // Told the format and not to guess it: a reader that may guess first loads every image
        // format plugin of Qt to ask it, which the start-up would pay for.
        QImageReader reader(QStringLiteral(":/icons/pellavo-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

} // namespace pellavo
