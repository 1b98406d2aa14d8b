#include "platform/Appearance.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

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

} // namespace pellavo
