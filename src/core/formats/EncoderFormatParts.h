#pragma once
// What the readers and writers of the encoders' text forms share: how a message names a line,
// a field and a value, how values are joined into rows, and the words and fgets() pieces a
// text is read in. Only the formats' own files include it.

#include "core/formats/EncoderFormats.h"
#include "core/text/WhiteSpace.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellavo::encoder_text {

bool IsDigit(char c);

// A field as a message quotes it: short, and never more than one line.
std::string Quoted(std::string_view field);
// The value of a matrix field of decimal digits, or why it is none.
std::string ValueProblem(std::string_view field, int& value);
std::string AtLine(int line, const std::string& field, const std::string& problem);
TImportedPair Failed(std::string error, const char* format);
int LineAt(std::string_view text, std::size_t offset);

std::string JoinValues(const std::uint8_t* values, const char* separator, std::size_t from,
                       std::size_t count);
// Eight lines of eight values, each line ended by a line feed.
std::string MatrixRows(const std::uint8_t* matrix, const char* separator);
// Rows of `side` values, each line ended by a line feed.
std::string ListRows(const std::uint8_t* values, std::size_t side);
std::string JoinNames(const std::vector<std::string>& names);
const char* MatrixLabel(std::size_t half);

// The words of a text, split at blanks. With `shellQuotes`, as a shell makes them of a command
// line: a stretch in single or double quotes (as people paste "8, 16, ...") belongs to the
// word, without its quotes.
struct TWord {
    std::string Text;
    int Line = 1;
};

std::vector<TWord> Words(std::string_view text, bool shellQuotes = false);

// mpeg2enc and x265 read their files with fgets(): mpeg2enc into 80 bytes and sscanf("%hu,...")
// per line, x265 into 1024 bytes to find a list's name, then fscanf("%d,") for its values.
struct TFgetsPiece {
    std::string_view Text;  // without its line feed
    int Line = 1;           // the line of the file it is part of
    bool Continued = false; // the rest of a line longer than fgets() takes at once
    std::size_t End = 0;    // the offset after it (and its line feed): where fgets() stops
};

// The pieces fgets() gives with a buffer of `bufferSize` bytes: up to bufferSize - 1 bytes, or
// up to and including a line feed.
std::vector<TFgetsPiece> FgetsPieces(std::string_view text, std::size_t bufferSize);

// mpeg2enc's part of EncoderMismatch.
std::string Mpeg2encMismatch(std::string_view text);

} // namespace pellavo::encoder_text
