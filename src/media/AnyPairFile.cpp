/*
 * Imports a matrix pair from a file, either as a matrix file or, failing that, from the first pair
 * a video file's stream yields. The matrix reading comes first. Only an unrecognised regular file
 * goes on to the stream scan, whose notes on default matrices, damage and the scan itself are
 * gathered into the result.
 */
#include "media/AnyPairFile.h"

#include "core/io/FileAccess.h"
#include "media/MediaLayer.h"

namespace pellavo::media {

namespace {
TImportedPair ReadVideoPair(const std::string& path, const std::string& whyNoMatrixFile) {
    const TStreamScanResult scan =
        MediaLayer().ExtractStreamMatrices(path, false, HeaderSearchLimitMiB);
    TImportedPair read;
    // A failed scan and a scan that finds no pairs both fail. The message carries the matrix
    // reader's reason with either the scan's error or the absence of matrices.
    if (!scan.Ok || scan.Pairs.empty()) {
        read.Error = "Not a matrix file (" + whyNoMatrixFile +
                     "), nor a video file whose matrices can be read (" +
                     (scan.Ok ? std::string("no video stream with matrices") : scan.Error) + ")";
        return read;
    }
    const TStreamPair& first = scan.Pairs.front();
    read.Ok = read.Recognised = true;
    read.Pair = first.Pair;
    read.Format = "video (" + first.Codec + ")";
    if (first.Defaults)
        read.Notes.push_back("the stream carries no matrices: the standard's defaults apply");
    if (!first.Note.empty())
        read.Notes.push_back(first.Note);
    if (!first.Damage.empty())
        read.Notes.push_back("the stream's matrices are damaged: " + first.Damage +
                             ", for which decoders refuse the header");
    if (!scan.Note.empty())
        read.Notes.push_back(scan.Note);
    return read;
}
} // namespace

TImportedPair ReadPairFromAnyFileOrVideo(const std::string& path) {
    return ReadPairFromVideo(path, ReadPairFromAnyFile(path));
}

TImportedPair ReadPairFromVideo(const std::string& path, const TImportedPair& read) {
    // A missing file or a pipe is reported as such, not searched for a stream.
    if (read.Recognised || !RegularFileError(path).empty())
        return read;
    return ReadVideoPair(path, read.Error);
}

} // namespace pellavo::media
