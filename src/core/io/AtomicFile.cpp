/*
 * Holds the process-wide notice handler and test fault hook, and makes and recognises the names of
 * named temporary files: a dot, the target's name cut to fit the name limit, ".tmp-", and an
 * eight-character tag of digits and lowercase letters. IsTempFileOf rebuilds the expected name
 * with a placeholder tag and compares everything before the tag, while IsTempFile checks only the
 * shape.
 */
#include "core/io/AtomicFile.h"

#include "core/io/AtomicFileSteps.h"

#include <random>

namespace pellavo {

const char* const FileChangedMeanwhile = "Another program changed the file in the meantime.";

namespace {
TAtomicWriteFault& Fault() {
    static TAtomicWriteFault fault;
    return fault;
}

TFileNoticeHandler& NoticeHandler() {
    static TFileNoticeHandler handler;
    return handler;
}

constexpr const char* TempMark = ".tmp-";
constexpr std::size_t TagLength = 8;
const char* const TagDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
} // namespace

void SetFileNoticeHandler(TFileNoticeHandler handler) {
    NoticeHandler() = std::move(handler);
}

void NotifyFileNotice(const std::string& notice) {
    // With no handler set, the notice is simply dropped.
    if (NoticeHandler())
        NoticeHandler()(notice);
}

void SetAtomicWriteFaultForTesting(TAtomicWriteFault fault) {
    Fault() = std::move(fault);
}

std::string InjectedFailure(TAtomicWriteStep step) {
    // An empty text means the step goes ahead.
    return Fault() ? Fault()(step) : std::string();
}

std::string RandomTag() {
    // Seeded once per process; each of the eight characters is one of the 36 in TagDigits.
    static std::mt19937_64 random{std::random_device{}()};
    std::string tag;
    for (std::size_t i = 0; i < TagLength; ++i)
        tag += TagDigits[random() % 36];
    return tag;
}

std::string TempFileName(const std::string& fileName, const std::string& tag, std::size_t nameMax) {
    const std::size_t extra = 1 + std::char_traits<char>::length(TempMark) + tag.size();
    // With nameMax 255 and an 8-character tag, extra is 14, so up to 241 bytes of the name are
    // kept; when nameMax leaves no room, the name is dropped entirely.
    const std::size_t room = nameMax > extra ? nameMax - extra : 0;
    return "." + fileName.substr(0, room) + TempMark + tag;
}

bool IsTempFileOf(const std::string& entry, const std::string& fileName, std::size_t nameMax) {
    const std::string expected = TempFileName(fileName, std::string(TagLength, '0'), nameMax);
    if (entry.size() != expected.size())
        return false;
    const std::size_t tagAt = expected.size() - TagLength;
    return entry.compare(0, tagAt, expected, 0, tagAt) == 0 &&
           entry.find_first_not_of(TagDigits, tagAt) == std::string::npos;
}

bool IsTempFile(const std::string& entry) {
    const std::size_t markLength = std::char_traits<char>::length(TempMark);
    // At least 15 characters: the leading dot, one name character, ".tmp-" and the tag.
    if (entry.size() < 2 + markLength + TagLength || entry.front() != '.')
        return false;
    const std::size_t tagAt = entry.size() - TagLength;
    return entry.compare(tagAt - markLength, markLength, TempMark) == 0 &&
           entry.find_first_not_of(TagDigits, tagAt) == std::string::npos;
}

} // namespace pellavo
