#pragma once
// File names between the windows' text and the core's bytes. The core opens a file by the bytes
// the system names it by; Qt's dialogs, lists and messages hold text.

#include <QString>
#include <string>

namespace pellavo {

// The bytes the system names the file by (Qt's QFile::encodeName).
[[nodiscard]] std::string FileNameBytes(const QString& fileName);
// A file name's bytes as text to show (Qt's QFile::decodeName): bytes that are not valid text
// show as replacement characters.
[[nodiscard]] QString FileNameText(const std::string& bytes);

} // namespace pellavo
