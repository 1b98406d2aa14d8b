/*
 * Converts file names both ways between Qt's text and the system's bytes, through QFile's
 * encodeName and decodeName.
 */
#include "platform/FileNames.h"

#include <QByteArray>
#include <QFile>

namespace pellavo {

std::string FileNameBytes(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QString FileNameText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

} // namespace pellavo
