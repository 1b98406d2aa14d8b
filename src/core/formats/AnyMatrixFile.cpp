/*
 * Recognises a matrix pair from raw bytes, pasted text or a file, and reads a file as a named
 * format. RecognisePairContent tries the formats in a fixed order. Parsers that find their own
 * markers win outright; the looser readers are accepted only when they succeed. Their recognised
 * failures and the encoders' mismatch diagnostics are kept for last. The paste and file entry
 * points wrap it, adding a size limit, a labelled-values reader or an extension hint.
 */
#include "core/formats/AnyMatrixFile.h"

#include "core/formats/DelimitedText.h"
#include "core/formats/MatrixFile.h"
#include "core/io/FileAccess.h"

#include <algorithm>
#include <sstream>

namespace pellavo {

namespace {

// Text as the encoders' formats are: no control characters but blanks and line ends.
bool LooksLikeText(std::string_view bytes) {
    // Bytes from 0x80 up pass, so UTF-8 text counts as text; only C0 controls other than
    // whitespace, and DEL, fail.
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') ||
            u == 0x7F)
            return false;
    }
    return true;
}

// Only the reason is set, so the result is neither recognised nor Ok.
TImportedPair Unrecognised(std::string reason) {
    TImportedPair result;
    result.Error = std::move(reason);
    return result;
}

TImportedPair RecognisedFailure(const char* format, std::string error) {
    TImportedPair result;
    result.Format = format;
    result.Recognised = true;
    result.Error = std::move(error);
    return result;
}

// The caller must pass at least PairSize bytes; only the first PairSize are copied.
TImportedPair BinaryPair(std::string_view bytes) {
    TImportedPair result;
    result.Ok = result.Recognised = true;
    result.Format = "binary";
    std::copy_n(bytes.begin(), PairSize, result.Pair.begin());
    return result;
}

// Recognised follows Ok, so a failed delimited read never counts as recognised and later fallbacks
// still run.
TImportedPair ParseDelimitedText(std::string_view text) {
    std::istringstream in{std::string(text)};
    const TDelimitedReadResult read = ReadDelimitedPair(in, DefaultSeparators());
    TImportedPair result;
    result.Format = "text";
    result.Ok = result.Recognised = read.Ok;
    result.Pair = read.Pair;
    result.Error = read.Error;
    return result;
}

struct TFileBytes {
    bool Ok = false;
    std::string Bytes;
    std::string Error;
    bool TooLarge = false;
};

constexpr const char* TooLargeMessage = "too large for a matrix file";

// The whole file, when it is a regular file no larger than `limit`.
TFileBytes ReadSmallFile(const std::string& path, std::size_t limit) {
    // An oversized file is told apart by its error text matching the message passed in.
    TFileReadResult read = ReadRegularFile(path, limit, TOverCap::Refuse, TooLargeMessage);
    if (!read.Ok)
        return {false, {}, read.Error, read.Error == TooLargeMessage};
    return {true, std::move(read.Data), {}, false};
}

constexpr const char* NoTextFormat =
    "text in none of the matrix formats: ffmpeg options (-intra_matrix, -inter_matrix), an x264 "
    "CQM file (INTRA8X8_LUMA, INTER8X8_LUMA), an mpeg2enc file or other rows of 8 values (16 of "
    "them), or the 64 values of one matrix";

// Names the rows of delimited text past the sixteenth, which the pair does not use.
void AddIgnoredRowsNote(std::string_view text, TImportedPair& read) {
    // Counts lines with at least eight fields by the reader's own field rule. For example, 20 such
    // lines give "rows 17-20 ignored"; 16 or fewer add nothing.
    const SeparatorSet separators = DefaultSeparators();
    std::size_t rows = 0;
    for (std::size_t start = 0; start < text.size();) {
        // When no LF is left, find returns npos, the minimum makes end the size, and start then
        // passes the end and stops the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (SplitFields(text.substr(start, end - start), separators).size() >= 8)
            ++rows;
        start = end + 1;
    }
    if (rows == 17)
        read.Notes.push_back("row 17 ignored");
    else if (rows > 17)
        read.Notes.push_back("rows 17-" + std::to_string(rows) + " ignored");
}

} // namespace

TImportedPair RecognisePairContent(std::string_view bytes) {
    if (!LooksLikeText(bytes)) {
        // Non-text bytes are accepted only when the length is exactly one pair; 127 or 129 bytes
        // are refused.
        if (bytes.size() == PairSize)
            return BinaryPair(bytes);
        return Unrecognised(std::to_string(bytes.size()) +
                            " bytes that are not text; a matrix file holds exactly 128");
    }
    // These three claim a text by their own markers, so a recognised one is returned even when it
    // failed, with its error.
    for (TImportedPair (*parse)(std::string_view) :
         {ParseFfmpegOptions, ParseX265ScalingList, ParseX264Cqm}) {
        TImportedPair read = parse(bytes);
        if (read.Recognised)
            return read;
    }
    // mpeg2enc and plain values are taken here only on success; a recognised failure waits until
    // every other reading has been tried.
    TImportedPair mpeg2enc = ParseMpeg2encFile(bytes);
    if (mpeg2enc.Ok)
        return mpeg2enc;
    TImportedPair values = ParseMatrixValues(bytes);
    if (values.Ok)
        return values;
    TImportedPair text = ParseDelimitedText(bytes);
    if (text.Ok) {
        // A text read as rows may still look like a faulty encoder file; the mismatch goes along
        // with the pair.
        text.Mismatch = EncoderMismatch(bytes);
        return text;
    }
    // Any 128 bytes make a pair, printable ones too.
    if (bytes.size() == PairSize)
        return BinaryPair(bytes);
    // Neither is text read as delimited text: an encoder's file at fault, if it looks like one.
    if (std::string x264 = X264Mismatch(bytes); !x264.empty())
        return RecognisedFailure("x264", std::move(x264));
    if (std::string mismatch = EncoderMismatch(bytes); !mismatch.empty())
        return RecognisedFailure("mpeg2enc", std::move(mismatch));
    if (mpeg2enc.Recognised)
        return mpeg2enc;
    if (values.Recognised)
        return values;
    return Unrecognised(NoTextFormat);
}

// RecognisePastedText never takes 128 raw bytes, and tries labelled values when nothing better
// succeeds.
TImportedPair RecognisePastedText(std::string_view text) {
    // A text is bounded as a file is, so that the readers' work stays small.
    if (text.size() > MaxMatrixTextSize)
        return Unrecognised(TooLargeMessage);
    TImportedPair read = RecognisePairContent(text);
    if (read.Ok && read.Format == "text")
        AddIgnoredRowsNote(text, read);
    // A binary result is not returned: pasted text is never taken as 128 raw bytes.
    if (read.Ok && read.Format != "binary")
        return read;
    TImportedPair labelled = ParseLabelledValues(text);
    // Plain values neither a pair's nor a matrix's many: counted as a text, which may hold
    // either, rather than as a one-matrix file.
    if (labelled.Ok || (labelled.Recognised && read.Format == "values"))
        return labelled;
    // For example, 128 printable characters that match nothing come back as binary from
    // RecognisePairContent, labelled values fail, and the reason is the list of text formats.
    return read.Format == "binary" ? Unrecognised(NoTextFormat) : read;
}

TImportedPair ReadPairFromAnyFile(const std::string& path) {
    TFileBytes file = ReadSmallFile(path, MaxMatrixTextSize);
    if (!file.Ok)
        return Unrecognised(std::move(file.Error));
    TImportedPair read = RecognisePairContent(file.Bytes);
    // The extension hint is added only when the content read as plain rows and no other mismatch
    // was found.
    if (read.Ok && read.Format == "text" && read.Mismatch.empty() &&
        FormatFromExtension(path) == TMatrixFormat::X264)
        read.Mismatch = X264ExtensionMismatch();
    return read;
}

TImportedPair ReadPairAs(const std::string& path, TMatrixFormat format) {
    // The binary path skips the text size limit. It checks the file kind itself, then reads the
    // first pair's worth of bytes.
    if (format == TMatrixFormat::Binary) {
        TImportedPair result;
        result.Format = "binary";
        result.Recognised = true;
        if (std::string reason = RegularFileError(path); !reason.empty()) {
            result.Error = std::move(reason);
            return result;
        }
        const TMatrixReadResult read = ReadMatrixBlock(path, result.Pair);
        result.Ok = read.Ok;
        result.Error = read.Error;
        return result;
    }
    TFileBytes file = ReadSmallFile(path, MaxMatrixTextSize);
    if (!file.Ok)
        return Unrecognised(std::move(file.Error));
    switch (format) {
    case TMatrixFormat::Ffmpeg:
        return ParseFfmpegOptions(file.Bytes);
    case TMatrixFormat::Mpeg2enc:
        return ParseMpeg2encFile(file.Bytes);
    case TMatrixFormat::X264:
        return ParseX264Cqm(file.Bytes);
    case TMatrixFormat::X265:
        return ParseX265ScalingList(file.Bytes);
    case TMatrixFormat::Text:
        return ParseDelimitedText(file.Bytes);
    case TMatrixFormat::ValuesIntra:
    case TMatrixFormat::ValuesInter: {
        TImportedPair read = ParseMatrixValues(file.Bytes);
        // The single matrix is placed as intra or inter by the chosen format.
        PlaceSingleMatrix(read, format == TMatrixFormat::ValuesInter);
        return read;
    }
    // Binary has returned above. A value outside the listed ones falls through to the
    // unknown-format result.
    case TMatrixFormat::Binary:
        break;
    }
    return Unrecognised("unknown format");
}

} // namespace pellavo
