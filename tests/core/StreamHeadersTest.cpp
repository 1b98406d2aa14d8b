// The stream header parsers and the matrix follower on headers built bit by bit: zigzag order,
// defaults, the early end of MPEG-4 lists, H.264's fall-back rules, emulation prevention, and
// streams cut into pieces anywhere.
#include "core/streams/BitReader.h"
#include "core/streams/H264ParameterSets.h"
#include "core/streams/HevcParameterSets.h"
#include "core/streams/Mpeg12Headers.h"
#include "core/streams/Mpeg4Vol.h"
#include "core/streams/StreamMatrixParser.h"

#include "BitWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace pellavo;
using namespace pellavo::testing;

namespace {
// The scan position of each cell, row by row: the 8 x 8 zigzag as the standards print it.
constexpr std::uint8_t ZigZagPosition[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, //
    2,  4,  7,  13, 16, 26, 29, 42, //
    3,  8,  12, 17, 25, 30, 41, 43, //
    9,  11, 18, 24, 31, 40, 44, 53, //
    10, 19, 23, 32, 39, 45, 52, 54, //
    20, 22, 33, 38, 46, 51, 55, 60, //
    21, 34, 37, 47, 50, 56, 59, 61, //
    35, 36, 48, 49, 57, 58, 62, 63, //
};

// Values as a stream sends them, in scan order: first, first + step, ...
std::vector<int> ScanValues(int first, int step = 1) {
    std::vector<int> values;
    // Sixty-four entries, one per scan position k, holding first + k * step. With ScanValues(1),
    // position k holds k + 1, so an expected matrix shows which scan position fed each cell.
    for (int k = 0; k < 64; ++k)
        values.push_back(first + k * step);
    return values;
}

// The matrix a decoder builds from those values, row by row.
TMatrix Natural(const std::vector<int>& scan) {
    TMatrix matrix{};
    // Cell c, counted row by row, takes the value sent at scan position ZigZagPosition[c]. Cell 8
    // (row 1, column 0) has position 2, so ScanValues(1) puts 3 there. The cast keeps only the low
    // eight bits of each value.
    for (std::size_t cell = 0; cell < 64; ++cell)
        matrix[cell] = static_cast<std::uint8_t>(scan[ZigZagPosition[cell]]);
    return matrix;
}

// The tests expect Filled(16) where MPEG-1/2 has no inter matrix loaded and where H.264 or HEVC
// scaling is flat.
TMatrix Filled(std::uint8_t value) {
    TMatrix matrix;
    matrix.fill(value);
    return matrix;
}

// The layout the parser reports: the 64 intra cells first, then the 64 inter cells, both row by
// row. MpegTemplate compares equal to such a pair, so it shares this layout.
TMatrixPair PairOf(const TMatrix& intra, const TMatrix& inter) {
    TMatrixPair pair{};
    std::copy(intra.begin(), intra.end(), pair.begin());
    std::copy(inter.begin(), inter.end(), pair.begin() + 64);
    return pair;
}

void Append(std::vector<std::uint8_t>& stream, const std::vector<std::uint8_t>& unit) {
    // The expected offsets count three bytes in front of each unit, so the start code added here
    // is three bytes long. A reported offset points at the first byte of a unit's start code.
    const auto bytes = WithStartCode(unit);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
}

// Feeds the stream in pieces of `piece` bytes (all at once for 0) and collects the pairs.
std::vector<TFoundPair> Follow(TStreamKind kind, const std::vector<std::uint8_t>& stream,
                               std::size_t piece = 0) {
    TStreamMatrixParser parser(kind);
    std::vector<TFoundPair> found;
    // Zero means one Feed of the whole stream; the max keeps the step at least 1 even for an empty
    // stream.
    const std::size_t step = piece ? piece : std::max<std::size_t>(stream.size(), 1);
    for (std::size_t at = 0; at < stream.size(); at += step) {
        // The last piece may be shorter than the others. Pairs are taken after every piece, so a
        // test sees each pair as soon as the parser releases it.
        parser.Feed(stream.data() + at, std::min(step, stream.size() - at));
        for (auto& pair : parser.TakeNewPairs())
            found.push_back(pair);
    }
    // Finish ends the stream. Whatever it releases is collected by the second TakeNewPairs, so the
    // result does not depend on whether a pair came out during Feed or only at the end.
    parser.Finish();
    for (auto& pair : parser.TakeNewPairs())
        found.push_back(pair);
    return found;
}

// Every way of cutting the stream into equal pieces gives what the whole stream gives.
void ExpectCutsChangeNothing(TStreamKind kind, const std::vector<std::uint8_t>& stream) {
    // The reference run feeds everything at once. Then every piece size from 1 to size - 1 is
    // tried, so the cost grows with the square of the stream length.
    const auto whole = Follow(kind, stream);
    for (std::size_t piece = 1; piece < stream.size(); ++piece) {
        const auto cut = Follow(kind, stream, piece);
        // On a count mismatch the ASSERT leaves this helper, which keeps the indexed comparisons
        // below in range.
        ASSERT_EQ(cut.size(), whole.size()) << "pieces of " << piece;
        for (std::size_t i = 0; i < cut.size(); ++i) {
            EXPECT_EQ(cut[i].Pair, whole[i].Pair) << "pieces of " << piece;
            // Offsets must match as well: they are counted from the start of the stream, not from
            // the current piece.
            EXPECT_EQ(cut[i].StreamOffset, whole[i].StreamOffset) << "pieces of " << piece;
        }
    }
}
} // namespace

TEST(BitReader, FieldsExpGolombCodesAndTheEnd) {
    TBitWriter writer;
    // Bit count: 3, then 1 for ue 0, 3 for ue 1, 15 for ue 254 (255 has eight bits), 5 for se -3
    // (mapped to 6) and 7 for se 4 (mapped to 7), then 20: 54 bits in all. Trailing adds the stop
    // bit and pads to 56 bits, seven bytes.
    writer.Bits(5, 3).Ue(0).Ue(1).Ue(254).Se(-3).Se(4).Bits(0xABCDE, 20).Trailing();
    const auto bytes = writer.Data();
    TBitReader bits(bytes);
    EXPECT_EQ(bits.Bits(3), 5U);
    EXPECT_EQ(bits.Ue(), 0U);
    EXPECT_EQ(bits.Ue(), 1U);
    EXPECT_EQ(bits.Ue(), 254U);
    EXPECT_EQ(bits.Se(), -3);
    EXPECT_EQ(bits.Se(), 4);
    EXPECT_EQ(bits.Bits(20), 0xABCDEU);
    EXPECT_FALSE(bits.MoreRbspData()); // only the stop bit is left
    EXPECT_FALSE(bits.Overrun());
    // Two bits remain after the 54 read: the stop bit and one padding zero. Skipping them and then
    // reading four more bits gives zeros and sets Overrun rather than failing the call.
    bits.Skip(bits.BitsLeft());
    EXPECT_EQ(bits.Bits(4), 0U);
    EXPECT_TRUE(bits.Overrun());

    const std::vector<std::uint8_t> zeros(8, 0); // an Exp-Golomb code without end
    TBitReader endless(zeros);
    // The zero prefix never ends, so the reader returns 0; a caller tells this from a real 0 only
    // through Overrun.
    EXPECT_EQ(endless.Ue(), 0U);
    EXPECT_TRUE(endless.Overrun());
}

// MPEG-1 and MPEG-2 video.
namespace {
// Writes a sequence_header() after its start code: the code byte, a 64 x 64 picture, aspect and
// frame rate codes, an 18-bit bit rate, a marker bit, a 10-bit VBV size and
// constrained_parameters_flag 0. Then each matrix is a load flag followed, when set, by 64
// eight-bit values in scan order.
std::vector<std::uint8_t> SequenceHeader(const std::vector<int>* intra,
                                         const std::vector<int>* inter) {
    TBitWriter w;
    w.Bits(mpeg12::SequenceHeaderCode, 8).Bits(64, 12).Bits(64, 12).Bits(1, 4).Bits(3, 4);
    w.Bits(0x3FFFF, 18).Bit(true).Bits(10, 10).Bit(false);
    for (const auto* list : {intra, inter}) {
        w.Bit(list != nullptr);
        for (int k = 0; list && k < 64; ++k)
            w.Bits(static_cast<std::uint32_t>((*list)[k]), 8);
    }
    return w.Data();
}

// The luma matrices, then the chroma ones of 4:2:2 and 4:4:4 (none by default).
std::vector<std::uint8_t> QuantMatrixExtension(const std::vector<int>* intra,
                                               const std::vector<int>* inter,
                                               const std::vector<int>* chromaIntra = nullptr,
                                               const std::vector<int>* chromaInter = nullptr) {
    TBitWriter w;
    // Writes quant_matrix_extension(): the extension byte and its 4-bit identifier, then four load
    // flags in the standard's order (intra, non-intra, chroma intra, chroma non-intra). Each flag
    // is followed by 64 values only when it is set.
    w.Bits(mpeg12::ExtensionCode, 8).Bits(mpeg12::QuantMatrixExtensionId, 4);
    for (const auto* list : {intra, inter, chromaIntra, chromaInter}) {
        w.Bit(list != nullptr);
        for (int k = 0; list && k < 64; ++k)
            w.Bits(static_cast<std::uint32_t>((*list)[k]), 8);
    }
    return w.Data();
}

// Fixed units without matrices, placed between headers. The tests add their sizes when they work
// out expected offsets.
const std::vector<std::uint8_t> SequenceExtension = {mpeg12::ExtensionCode, 0x14, 0x8A, 0, 1, 0};
const std::vector<std::uint8_t> Picture = {0x00, 0x00, 0x0F, 0xFF, 0xF8};
const std::vector<std::uint8_t> Slice = {0x01, 0x1B, 0xF8, 0x7D, 0xF4};
} // namespace

TEST(Mpeg12Headers, SequenceHeaderMatricesAreInZigZagOrderAndMissingOnesAreTheDefaults) {
    const auto intra = ScanValues(1), inter = ScanValues(100);
    TMatrix defaultIntra{};
    // The first 64 bytes of MpegTemplate are the intra matrix that holds when none is loaded. With
    // no inter matrix loaded, the inter half is a flat 16.
    std::copy_n(MpegTemplate.begin(), 64, defaultIntra.begin());
    struct {
        const std::vector<int>* Intra;
        const std::vector<int>* Inter;
        TMatrix ExpectedIntra, ExpectedInter;
    } cases[] = {{&intra, &inter, Natural(intra), Natural(inter)},
                 {nullptr, &inter, defaultIntra, Natural(inter)},
                 {&intra, nullptr, Natural(intra), Filled(16)},
                 {nullptr, nullptr, defaultIntra, Filled(16)}};
    for (const auto& c : cases) {
        const auto read = mpeg12::ParseSequenceHeader(SequenceHeader(c.Intra, c.Inter));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Intra, c.ExpectedIntra);
        EXPECT_EQ(read->Inter, c.ExpectedInter);
        EXPECT_EQ(read->IntraLoaded, c.Intra != nullptr);
        EXPECT_EQ(read->InterLoaded, c.Inter != nullptr);
    }
    EXPECT_EQ(Natural(intra)[1], 2); // the second value is the first row's second cell
    EXPECT_EQ(Natural(intra)[8], 3); // the third the second row's first
    auto cut = SequenceHeader(&intra, &inter);
    // Dropping the last byte cuts the final inter value, so the header cannot be read whole and is
    // refused.
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(mpeg12::ParseSequenceHeader(cut));
}

TEST(Mpeg12Stream, EveryDistinctPairInOrderOfFirstUse) {
    const auto a1 = ScanValues(1), a2 = ScanValues(100), b1 = ScanValues(180);
    std::vector<std::uint8_t> stream;
    Append(stream, SequenceHeader(&a1, &a2));
    Append(stream, SequenceExtension);
    Append(stream, Picture);
    Append(stream, Slice);
    Append(stream, Slice);
    Append(stream, Picture);
    // The second picture unit ends here, so the extension appended next starts at this offset.
    const std::size_t secondPicture = stream.size();
    Append(stream, QuantMatrixExtension(&b1, nullptr)); // changes the intra matrix only
    Append(stream, Slice);
    Append(stream, SequenceHeader(&a1, &a2)); // back to the first pair: not listed again
    Append(stream, Picture);
    Append(stream, Slice);
    // Neither matrix is loaded: the defaults form a pair not seen before, so it is listed third,
    // with Defaults set.
    Append(stream, SequenceHeader(nullptr, nullptr));
    Append(stream, Picture);
    Append(stream, Slice);

    const auto found = Follow(TStreamKind::Mpeg12, stream);
    ASSERT_EQ(found.size(), 3U);
    EXPECT_EQ(found[0].Pair, PairOf(Natural(a1), Natural(a2)));
    EXPECT_EQ(found[1].Pair, PairOf(Natural(b1), Natural(a2)));
    EXPECT_EQ(found[2].Pair, MpegTemplate);
    // Every pair is named mpeg2video, even the last one, whose sequence header has no sequence
    // extension after it.
    for (const auto& pair : found)
        EXPECT_EQ(pair.Codec, "mpeg2video");
    EXPECT_FALSE(found[0].Defaults);
    EXPECT_TRUE(found[2].Defaults);
    // The first pair sits at the start code of the first slice: three bytes plus the body of the
    // header, the extension and the picture before it.
    EXPECT_EQ(found[0].StreamOffset, 3 + SequenceHeader(&a1, &a2).size() + 3 +
                                         SequenceExtension.size() + 3 + Picture.size());
    // The second pair is placed at the slice after the extension, not at the picture before it.
    EXPECT_EQ(found[1].StreamOffset, secondPicture + 3 + QuantMatrixExtension(&b1, nullptr).size());
    ExpectCutsChangeNothing(TStreamKind::Mpeg12, stream);
}

TEST(Mpeg12Stream, Mpeg1NotesAndHeadersWithoutPictures) {
    const auto a1 = ScanValues(1);
    std::vector<std::uint8_t> stream;
    Append(stream, SequenceHeader(&a1, nullptr));
    EXPECT_TRUE(Follow(TStreamKind::Mpeg12, stream).empty()); // no picture uses it yet
    Append(stream, Picture);
    Append(stream, Slice);
    // A picture and a slice after the header release its pair. With no sequence extension in the
    // stream, the codec is mpeg1video.
    const auto found = Follow(TStreamKind::Mpeg12, stream);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].Codec, "mpeg1video");
    EXPECT_EQ(found[0].Note, "The inter matrix is the standard's default.");
    // A quant matrix extension before any sequence header has nothing to change.
    std::vector<std::uint8_t> orphan;
    Append(orphan, QuantMatrixExtension(&a1, &a1));
    Append(orphan, Slice);
    EXPECT_TRUE(Follow(TStreamKind::Mpeg12, orphan).empty());
}

TEST(Mpeg12Stream, DamagedMatricesAndChromaMatricesAreTold) {
    const auto a = ScanValues(1), b = ScanValues(100), c = ScanValues(50);
    auto zeroAt1 = a; // scan position 1: row 0, column 1
    zeroAt1[1] = 0;
    auto zeroAt2 = b; // scan position 2: row 1, column 0
    zeroAt2[2] = 0;
    const std::string chromaNote = "The stream's chroma matrices (4:2:2 or 4:4:4) differ from "
                                   "these and are not part of the pair.";
    struct {
        const char* Name;
        std::vector<std::vector<std::uint8_t>> Headers;
        TMatrixPair Pair;
        std::string Damage, Note;
    } cases[] = {
        {"a sound pair", {SequenceHeader(&a, &b)}, PairOf(Natural(a), Natural(b)), "", ""},
        {"a 0 in the sequence header",
         {SequenceHeader(&zeroAt1, &b)},
         PairOf(Natural(zeroAt1), Natural(b)),
         "a 0 in the intra matrix at row 0, column 1",
         ""},
        {"a 0 in the extension",
         {SequenceHeader(&a, &b), QuantMatrixExtension(nullptr, &zeroAt2)},
         PairOf(Natural(a), Natural(zeroAt2)),
         "a 0 in the non-intra matrix at row 1, column 0",
         ""},
        {"a 0 in a chroma matrix",
         {SequenceHeader(&a, &b), QuantMatrixExtension(nullptr, nullptr, nullptr, &zeroAt2)},
         PairOf(Natural(a), Natural(b)),
         "a 0 in the chroma non-intra matrix at row 1, column 0",
         chromaNote},
        {"chroma matrices of their own",
         {SequenceHeader(&a, &b), QuantMatrixExtension(nullptr, nullptr, &c, nullptr)},
         PairOf(Natural(a), Natural(b)),
         "",
         chromaNote},
        {"loading a luma matrix loads its chroma matrix",
         {SequenceHeader(&a, &b), QuantMatrixExtension(nullptr, nullptr, &c, nullptr),
          QuantMatrixExtension(&c, nullptr)},
         PairOf(Natural(c), Natural(b)),
         "",
         ""},
    };
    // In the last case the final extension loads c as the luma intra matrix, so luma and chroma
    // intra hold the same values and no chroma note is given.
    for (const auto& t : cases) {
        std::vector<std::uint8_t> stream;
        for (const auto& header : t.Headers)
            Append(stream, header);
        // Only a slice follows the headers, with no picture unit, and the pair is still reported.
        Append(stream, Slice);
        const auto found = Follow(TStreamKind::Mpeg12, stream);
        ASSERT_EQ(found.size(), 1U) << t.Name;
        EXPECT_EQ(found[0].Pair, t.Pair) << t.Name;
        // Damage names the matrix in the standard's terms and the cell by row and column. The 0
        // stays in the reported pair as it was sent.
        EXPECT_EQ(found[0].Damage, t.Damage) << t.Name;
        EXPECT_EQ(found[0].Note, t.Note) << t.Name;
    }
}

TEST(Mpeg12Stream, AStreamOfEndlessNewPairsIsCutShortAtTheLimit) {
    std::vector<std::uint8_t> stream;
    std::vector<int> intra = ScanValues(1);
    for (std::size_t i = 0; i <= TStreamMatrixParser::MaxPairs; ++i) {
        // Scan positions 1 and 2 hold i in base 250, each digit plus 1 so that no value is 0 and
        // none is reported as damage. Each i gives a different intra matrix while 1 + i / 250 fits
        // in a byte.
        intra[1] = 1 + static_cast<int>(i % 250);
        intra[2] = 1 + static_cast<int>(i / 250);
        Append(stream, SequenceHeader(&intra, nullptr));
        Append(stream, Slice);
    }
    TStreamMatrixParser parser(TStreamKind::Mpeg12);
    // One Feed and no Finish: the limit is reached while feeding.
    parser.Feed(stream.data(), stream.size());
    const auto found = parser.TakeNewPairs();
    // MaxPairs + 1 distinct pairs were sent; only MaxPairs are kept, and CutShort records the cut.
    EXPECT_EQ(found.size(), TStreamMatrixParser::MaxPairs);
    EXPECT_TRUE(parser.CutShort());
    // The last pair kept is i = MaxPairs - 1. Cell 1 of the intra matrix is scan position 1, which
    // held 1 + i % 250.
    EXPECT_EQ(found.back().Pair[1], 1 + (TStreamMatrixParser::MaxPairs - 1) % 250);
}

// MPEG-4 part 2.
namespace {
// Fields of the video object layer header that come before the matrices. Each option changes how
// many bits the parser must step over to reach them.
struct TVolOptions {
    int Verid = 0; // 0: no object layer identifier
    bool ExtendedPar = false;
    bool Vbv = false;
    unsigned Resolution = 25;
    bool FixedRate = false;
    // sprite_enable, written in one bit, or in two when Verid > 1.
    unsigned Sprite = 0;
    bool Not8Bit = false;
    // quant_type. When false the header has no matrix fields at all.
    bool QuantType = true;
    std::vector<int> Intra; // empty: not loaded
    std::vector<int> Inter;
};

std::vector<std::uint8_t> Vol(const TVolOptions& o) {
    TBitWriter w;
    // After the first byte come random_accessible_vol 0, an 8-bit object type and
    // is_object_layer_identifier. When that is set, a 4-bit verid and a 3-bit priority follow.
    w.Bits(0x20, 8).Bit(false).Bits(1, 8).Bit(o.Verid != 0);
    if (o.Verid)
        w.Bits(static_cast<std::uint32_t>(o.Verid), 4).Bits(1, 3);
    // aspect_ratio_info; the value 15 brings an 8-bit PAR width and height after it.
    w.Bits(o.ExtendedPar ? 15 : 1, 4);
    if (o.ExtendedPar)
        w.Bits(12, 8).Bits(11, 8);
    w.Bit(o.Vbv);
    // vol_control_parameters: chroma format, low_delay and a set vbv_parameters flag, then the VBV
    // fields with their marker bits. That is 83 bits the parser must skip exactly.
    if (o.Vbv) {
        w.Bits(1, 2).Bit(false).Bit(true);
        w.Bits(0x7FFF, 15).Bit(true).Bits(0x7FFF, 15).Bit(true).Bits(0x7FFF, 15).Bit(true);
        w.Bits(7, 3).Bits(0x7FF, 11).Bit(true).Bits(0x7FFF, 15).Bit(true);
    }
    // Rectangular shape (2 bits of 0), a marker, the 16-bit resolution, a marker, then
    // fixed_vop_rate.
    w.Bits(0, 2).Bit(true).Bits(o.Resolution, 16).Bit(true).Bit(o.FixedRate);
    if (o.FixedRate) {
        // fixed_vop_time_increment takes the fewest bits, at least 1, whose range reaches
        // Resolution. 30000 needs 15 bits (32768), 25 needs 5, and 1 keeps the minimum of 1.
        int bits = 1;
        while ((1U << bits) < o.Resolution)
            ++bits;
        w.Bits((1U << bits) - 1, bits); // all ones, so a wrong length shifts what follows
    }
    // Marker, width 64 in 13 bits, marker, height 64, marker, then interlaced 0 and obmc_disable
    // 1.
    w.Bit(true).Bits(64, 13).Bit(true).Bits(64, 13).Bit(true).Bit(false).Bit(true);
    w.Bits(o.Sprite, o.Verid > 1 ? 2 : 1);
    // A static sprite sends four 13-bit fields, each followed by a marker: 14 bits apiece.
    if (o.Sprite == 1)
        w.Bits(0x3FFF, 14).Bits(0x3FFF, 14).Bits(0x3FFF, 14).Bits(0x3FFF, 14);
    // Any sprite then sends 9 bits (warping points, accuracy, brightness change). Only a static
    // sprite adds low_latency_sprite_enable; otherwise the length is 0 bits.
    if (o.Sprite)
        w.Bits(0x1FF, 9).Bits(o.Sprite == 1 ? 1 : 0, o.Sprite == 1 ? 1 : 0);
    w.Bit(o.Not8Bit);
    // not_8_bit brings a 4-bit quant_precision and a 4-bit bits_per_pixel.
    if (o.Not8Bit)
        w.Bits(5, 4).Bits(10, 4);
    w.Bit(o.QuantType);
    // With quant_type set, each matrix is a load flag and, when loaded, its values as given. A 0
    // among them ends the list early.
    for (const auto* list : {&o.Intra, &o.Inter}) {
        if (!o.QuantType)
            break;
        w.Bit(!list->empty());
        for (int value : *list)
            w.Bits(static_cast<std::uint32_t>(value), 8);
    }
    w.Bits(0b1011, 4); // complexity estimation disable, resync disable, data partitioning...
    w.Bit(false).Bits(0x7F, 7);
    return w.Data();
}
} // namespace

TEST(Mpeg4Vol, HeaderVariantsAllReachTheMatrices) {
    const auto intra = ScanValues(20), inter = ScanValues(90);
    // Variant 0 keeps every default. Each other variant changes fields before the matrices, so
    // miscounting any of them would make the parser read the matrices from the wrong bits.
    std::vector<TVolOptions> variants(7);
    variants[1].Verid = 1;
    variants[2].Verid = 2;
    variants[2].Sprite = 2; // global motion: no sprite size
    variants[3].ExtendedPar = true;
    variants[3].Vbv = true;
    variants[4].FixedRate = true;
    // A resolution of 30000 makes fixed_vop_time_increment 15 bits long.
    variants[4].Resolution = 30000;
    variants[5].Sprite = 1; // a static sprite with its size and position
    variants[5].Verid = 2;
    variants[6].Not8Bit = true;
    variants[6].FixedRate = true;
    // With a resolution of 1 the increment still takes one bit.
    variants[6].Resolution = 1;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        variants[i].Intra = intra;
        variants[i].Inter = inter;
        const auto vol = mpeg4::ParseVol(Vol(variants[i]));
        ASSERT_TRUE(vol) << "variant " << i;
        EXPECT_TRUE(vol->MpegQuantization);
        EXPECT_EQ(vol->Matrices.Intra, Natural(intra)) << "variant " << i;
        EXPECT_EQ(vol->Matrices.Inter, Natural(inter)) << "variant " << i;
    }
}

TEST(Mpeg4Vol, ShortListsDefaultsAndBrokenHeaders) {
    TVolOptions shortList;
    shortList.Intra = {8, 30, 31, 0};
    shortList.Inter = ScanValues(16);
    std::vector<int> repeated = {8, 30, 31};
    repeated.resize(64, 31); // the last value fills the rest of the list
    // The list {8, 30, 31, 0} stops at its 0, so 31 is repeated into the remaining 61 scan
    // positions. The 0 itself is not a value.
    const auto read = mpeg4::ParseVol(Vol(shortList));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Matrices.Intra, Natural(repeated));
    EXPECT_EQ(read->Matrices.Inter, Natural(ScanValues(16)));

    TVolOptions noLists;
    const auto defaults = mpeg4::ParseVol(Vol(noLists));
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->Matrices.IntraLoaded || defaults->Matrices.InterLoaded);
    EXPECT_EQ(defaults->Matrices.Intra, mpeg4::DefaultIntra);
    EXPECT_EQ(defaults->Matrices.Inter, mpeg4::DefaultInter);
    EXPECT_EQ(mpeg4::DefaultIntra[CellIndex(7, 7)], 45);
    EXPECT_EQ(mpeg4::DefaultInter[CellIndex(7, 7)], 33);
    // Cell (2, 0) is scan position 3 in the zigzag above.
    EXPECT_EQ(mpeg4::DefaultIntra[CellIndex(2, 0)], 20);

    TVolOptions h263;
    h263.QuantType = false;
    const auto noMatrices = mpeg4::ParseVol(Vol(h263));
    ASSERT_TRUE(noMatrices);
    EXPECT_FALSE(noMatrices->MpegQuantization);

    TVolOptions emptyList;
    // A list that ends at its first value has no value to repeat, so the header is refused.
    emptyList.Intra = {0};
    EXPECT_FALSE(mpeg4::ParseVol(Vol(emptyList)));
    TVolOptions noResolution;
    noResolution.Resolution = 0;
    EXPECT_FALSE(mpeg4::ParseVol(Vol(noResolution)));
    TVolOptions full;
    full.Intra = ScanValues(1);
    full.Inter = ScanValues(2);
    auto cut = Vol(full);
    // Removing 40 bytes cuts into the 64 inter values near the end, so the header is refused.
    cut.resize(cut.size() - 40);
    EXPECT_FALSE(mpeg4::ParseVol(cut));
}

TEST(Mpeg4Stream, PairsAtTheirFirstVopAndWhyThereIsNone) {
    TVolOptions a;
    a.Intra = ScanValues(3);
    TVolOptions h263;
    h263.QuantType = false;
    const std::vector<std::uint8_t> vop = {mpeg4::VopCode, 0x10, 0x20};
    std::vector<std::uint8_t> stream;
    Append(stream, Vol(a));
    Append(stream, vop);
    Append(stream, vop);
    const auto found = Follow(TStreamKind::Mpeg4Part2, stream);
    // The second VOP brings the same pair back and adds nothing.
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].Pair, PairOf(Natural(ScanValues(3)), mpeg4::DefaultInter));
    EXPECT_EQ(found[0].Codec, "mpeg4");
    EXPECT_EQ(found[0].Note, "The inter matrix is the standard's default.");
    // The pair is placed at the start code of the first VOP, just after the header unit.
    EXPECT_EQ(found[0].StreamOffset, 3 + Vol(a).size());
    ExpectCutsChangeNothing(TStreamKind::Mpeg4Part2, stream);

    std::vector<std::uint8_t> plain;
    Append(plain, Vol(h263));
    Append(plain, vop);
    // Problem is read with no Finish: the reason is available once the VOP has been fed.
    TStreamMatrixParser parser(TStreamKind::Mpeg4Part2);
    parser.Feed(plain.data(), plain.size());
    EXPECT_TRUE(parser.TakeNewPairs().empty());
    EXPECT_EQ(parser.Problem(), "The MPEG-4 stream uses H.263 quantization, which has no matrices");
}

// H.264.
namespace {
// Negative, so neither marker can clash with a real list value.
enum : int { Absent = -1, UseDefault = -2 };

// scaling_list(): the values (in scan order) as deltas; a value of 0 at position j ends the
// list there (the last value repeats); UseDefault asks for the default table.
void WriteScalingList(TBitWriter& w, const std::vector<int>& values) {
    // Deltas start from 8, which is where the standard's lastScale begins.
    int last = 8;
    // A first delta of -8 takes nextScale to 0 at position 0, which the decoder reads as
    // useDefaultScalingMatrixFlag.
    if (values.size() == 1 && values[0] == UseDefault) {
        w.Se(-8);
        return;
    }
    for (int value : values) {
        // Deltas are sent in -128..127 and added modulo 256. From 8 to 136 the delta 128 becomes
        // -128, and 8 - 128 + 256 gives 136 back. From 136 back to 8 the delta is also -128.
        int delta = (value - last + 256) % 256;
        if (delta > 127)
            delta -= 256;
        w.Se(delta);
        // A 0 is written as the delta down to 0, which ends the list. The decoder repeats the last
        // value to the end, so nothing after the 0 is sent.
        if (value == 0)
            return;
        last = value;
    }
}

// Present is the set's scaling-matrix-present flag. With4x4 fills only the first 4x4 list.
struct TListsOption {
    bool Present = false;
    bool With4x4 = false;                // the first 4x4 list too
    std::vector<int> Intra8x8, Inter8x8; // empty: absent
};

void WriteLists(TBitWriter& w, const TListsOption& lists, bool with8x8) {
    w.Bit(lists.Present);
    if (!lists.Present)
        return;
    // The six 4x4 list flags. Only the first list, when asked for, carries values (sixteen 20s),
    // so 4x4 lists can be present but never enter the pair.
    for (int i = 0; i < 6; ++i) {
        w.Bit(lists.With4x4 && i == 0);
        if (lists.With4x4 && i == 0)
            WriteScalingList(w, std::vector<int>(16, 20));
    }
    // The two 8x8 lists follow only when the set has them: always in this sequence set (4:2:0),
    // and in the picture set only with transform_8x8_mode_flag.
    for (const auto* list : {&lists.Intra8x8, &lists.Inter8x8}) {
        if (!with8x8)
            break;
        w.Bit(!list->empty());
        if (!list->empty())
            WriteScalingList(w, *list);
    }
}

std::vector<std::uint8_t> Sps(const TListsOption& lists, unsigned id = 0, unsigned profile = 100) {
    TBitWriter w;
    // profile_idc, the constraint byte, level_idc and the set id. Only profile 100 sends chroma
    // format, bit depths and the scaling matrix, so a profile 77 set has no lists.
    w.Bits(profile, 8).Bits(0, 8).Bits(30, 8).Ue(id);
    if (profile == 100) {
        w.Ue(1).Ue(0).Ue(0).Bit(false);
        WriteLists(w, lists, true);
    }
    // Frame number and picture order count fields, one reference frame, 4 x 4 macroblocks (a 64 x
    // 64 picture), frame_mbs_only and direct_8x8 set, and no cropping.
    w.Ue(0).Ue(0).Ue(4).Ue(1).Bit(false).Ue(3).Ue(3).Bit(true).Bit(true).Bit(false).Trailing();
    return Nal(0x67, w.Data());
}

// `references`: the default reference counts, long codes when high: they make runs of zero
// bits that need emulation prevention bytes.
std::vector<std::uint8_t> Pps(const TListsOption& lists, bool transform8x8, unsigned id = 0,
                              unsigned spsId = 0, bool extended = true, unsigned references = 0) {
    TBitWriter w;
    // ue(32767) is 31 bits: 15 zeros, a 1, then 15 zeros. Two in a row leave 30 zero bits between
    // their 1s, which always contains 00 00 followed by a byte of at most 3, so emulation
    // prevention is needed.
    w.Ue(id).Ue(spsId).Bit(true).Bit(false).Ue(0).Ue(references).Ue(references).Bit(false);
    w.Bits(0, 2);
    w.Se(0).Se(0).Se(0).Bit(true).Bit(false).Bit(false);
    if (extended) {
        // transform_8x8_mode_flag, the picture scaling matrix and second_chroma_qp_index_offset.
        // When extended is false, none of them is sent.
        w.Bit(transform8x8);
        WriteLists(w, lists, transform8x8);
        w.Se(0);
    }
    w.Trailing();
    return Nal(0x68, w.Data());
}

std::vector<std::uint8_t> SliceNal(unsigned ppsId, int dataBytes = 0) {
    TBitWriter w;
    // first_mb_in_slice 0, slice_type 7, the chosen picture set id, then 12 bits and optional
    // filler bytes.
    w.Ue(0).Ue(7).Ue(ppsId).Bits(0x5A5, 12);
    for (int i = 0; i < dataBytes; ++i)
        w.Bits(0xA7, 8);
    w.Trailing();
    return Nal(0x65, w.Data());
}

std::vector<TFoundPair> FollowSets(const std::vector<std::vector<std::uint8_t>>& nals) {
    std::vector<std::uint8_t> stream;
    for (const auto& nal : nals)
        Append(stream, nal);
    return Follow(TStreamKind::H264, stream);
}
} // namespace

TEST(H264ScalingLists, DefaultTablesOfTheStandard) {
    // Table 7-4, first and last entries in scan order, and the zigzag between them.
    EXPECT_EQ(h264::DefaultIntra8x8[0], 6);
    EXPECT_EQ(h264::DefaultIntra8x8[63], 42);
    // Cell (0, 2) is scan position 5 and cell (1, 1) scan position 4 in the zigzag above.
    EXPECT_EQ(h264::DefaultIntra8x8[CellIndex(0, 2)], 13);
    EXPECT_EQ(h264::DefaultIntra8x8[CellIndex(1, 1)], 11);
    EXPECT_EQ(h264::DefaultInter8x8[0], 9);
    EXPECT_EQ(h264::DefaultInter8x8[63], 35);
    EXPECT_EQ(h264::DefaultInter8x8[CellIndex(7, 0)], 24);
}

TEST(H264ScalingLists, FallBackRulesAndOverrides) {
    const auto a = ScanValues(10), b = ScanValues(80), c = ScanValues(150);
    std::vector<int> early = {9, 12, 40, 0}; // ends early: 40 fills the rest
    std::vector<int> earlyFull = {9, 12};
    earlyFull.resize(64, 40);
    std::vector<int> wrapping; // 8 + 128 and back: deltas of +-128 wrap around 256
    for (int k = 0; k < 64; ++k)
        wrapping.push_back(k % 2 ? 8 : 136);
    const TMatrix flat = Filled(16);
    struct {
        const char* Name;
        TListsOption Sps, Pps;
        bool Transform8x8;
        TMatrix Intra, Inter;
        bool Defaults;
    } cases[] = {
        {"no matrices anywhere", {}, {}, true, flat, flat, true},
        {"sequence lists", {true, true, a, b}, {}, true, Natural(a), Natural(b), false},
        {"rule A: absent lists are the defaults",
         {true, false, {}, {}},
         {},
         true,
         h264::DefaultIntra8x8,
         h264::DefaultInter8x8,
         false},
        {"useDefaultScalingMatrixFlag",
         {true, false, {UseDefault}, b},
         {},
         true,
         h264::DefaultIntra8x8,
         Natural(b),
         false},
        {"a list that ends early",
         {true, false, early, a},
         {},
         true,
         Natural(earlyFull),
         Natural(a),
         false},
        {"values that wrap",
         {true, false, wrapping, a},
         {},
         true,
         Natural(wrapping),
         Natural(a),
         false},
        {"picture lists override",
         {true, false, a, b},
         {true, false, c, c},
         true,
         Natural(c),
         Natural(c),
         false},
        {"rule B: an absent picture list is the sequence's",
         {true, false, a, b},
         {true, true, c, {}},
         true,
         Natural(c),
         Natural(b),
         false},
        {"rule A over a sequence without matrices: an absent picture list is the default",
         {},
         {true, false, {}, c},
         true,
         h264::DefaultIntra8x8,
         Natural(c),
         false},
        {"x264 --cqm jvt: a picture matrix without lists over a sequence without matrices",
         {},
         {true, false, {}, {}},
         true,
         h264::DefaultIntra8x8,
         h264::DefaultInter8x8,
         false},
        {"without the 8x8 transform the picture has no 8x8 lists",
         {true, false, a, b},
         {true, true, {}, {}},
         false,
         Natural(a),
         Natural(b),
         false},
    };
    // Each case is one sequence set, one picture set (both id 0) and one slice. Defaults is
    // expected only in the case where neither set has a scaling matrix.
    for (const auto& t : cases) {
        const auto found = FollowSets({Sps(t.Sps), Pps(t.Pps, t.Transform8x8), SliceNal(0)});
        ASSERT_EQ(found.size(), 1U) << t.Name;
        EXPECT_EQ(found[0].Pair, PairOf(t.Intra, t.Inter)) << t.Name;
        EXPECT_EQ(found[0].Defaults, t.Defaults) << t.Name;
        EXPECT_EQ(found[0].Codec, "h264");
        // Every case with the 8x8 transform off gets a note saying so, and no other case does.
        const bool transformNote = found[0].Note.find("8x8 transform is off") != std::string::npos;
        EXPECT_EQ(transformNote, !t.Transform8x8) << t.Name;
    }
    // Emulation prevention bytes in front of the lists are taken out before they are read.
    const auto pps = Pps({true, false, c, b}, true, 0, 0, true, 32767);
    const std::uint8_t prevention[] = {0, 0, 3};
    // This first proves the unit really holds an emulation prevention byte, so the pair check
    // below exercises its removal.
    ASSERT_NE(std::search(pps.begin(), pps.end(), std::begin(prevention), std::end(prevention)),
              pps.end());
    const auto found = FollowSets({Sps({}), pps, SliceNal(0)});
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].Pair, PairOf(Natural(c), Natural(b)));
}

TEST(H264Stream, SlicesChooseTheirPictureSetAndOnlyNewPairsAreListed) {
    const auto a = ScanValues(10), b = ScanValues(80), c = ScanValues(150);
    const TListsOption seq{true, false, a, b};
    // Slices 0 and 1 bring the sequence pair and set 1's pair. Slice 0 again repeats the first.
    // Slice 7, and set 2 (which names sequence set 5), find nothing. The final slice 1 repeats the
    // second pair.
    const auto found = FollowSets({Sps(seq), Pps({}, true, 0), Pps({true, false, c, c}, true, 1),
                                   SliceNal(0), SliceNal(1), SliceNal(0), SliceNal(7),
                                   Pps({}, true, 2, 5), SliceNal(2), SliceNal(1)});
    ASSERT_EQ(found.size(), 2U); // set 7 and sequence set 5 were never sent
    EXPECT_EQ(found[0].Pair, PairOf(Natural(a), Natural(b)));
    EXPECT_EQ(found[1].Pair, PairOf(Natural(c), Natural(c)));
    // The sequence set's lists are 8x8 only, so no note is given.
    EXPECT_EQ(found[0].Note, "");

    const auto withFourByFour = FollowSets({Sps({true, true, a, b}), Pps({}, true), SliceNal(0)});
    ASSERT_EQ(withFourByFour.size(), 1U);
    EXPECT_EQ(withFourByFour[0].Note, "The 4x4 and chroma scaling lists are not part of the pair.");
    // A main profile sequence set has no lists; a picture set without the optional tail
    // neither: flat.
    const auto main = FollowSets({Sps({}, 0, 77), Pps({}, false, 0, 0, false), SliceNal(0)});
    ASSERT_EQ(main.size(), 1U);
    EXPECT_EQ(main[0].Pair, PairOf(Filled(16), Filled(16)));
    EXPECT_TRUE(main[0].Defaults);

    std::vector<std::uint8_t> stream;
    // The last slice carries 100 filler bytes and ends the stream.
    for (const auto& nal : {Sps(seq), Pps({}, true, 0), Pps({true, false, c, c}, true, 1),
                            SliceNal(0), SliceNal(1, 100)})
        Append(stream, nal);
    ExpectCutsChangeNothing(TStreamKind::H264, stream);
    // A long slice at the end of a packet tells its pair before the next packet comes.
    TStreamMatrixParser parser(TStreamKind::H264);
    parser.Feed(stream.data(), stream.size());
    EXPECT_EQ(parser.TakeNewPairs().size(), 2U);
}

TEST(H264Stream, DecoderConfigurationRecordAndLengthPrefixedPackets) {
    const auto a = ScanValues(10), b = ScanValues(80);
    const auto sps = Sps({true, false, a, b});
    const auto pps = Pps({}, true);
    std::vector<std::uint8_t> config = {1, 100, 0, 30, 0xFE, 0xE1}; // 3-byte lengths, 1 SPS
    // The SPS length as two big-endian bytes, then the unit with its header byte.
    config.push_back(static_cast<std::uint8_t>(sps.size() >> 8));
    config.push_back(static_cast<std::uint8_t>(sps.size()));
    config.insert(config.end(), sps.begin(), sps.end());
    // One PPS. Its length is written with a high byte of 0, so the unit must stay under 256 bytes.
    config.push_back(1);
    config.push_back(0);
    config.push_back(static_cast<std::uint8_t>(pps.size()));
    config.insert(config.end(), pps.begin(), pps.end());

    const auto slice = SliceNal(0);
    std::vector<std::uint8_t> packet = {0, 0, 2, 0x09, 0xF0}; // an access unit delimiter first
    // A three-byte length with only its low byte set, so the slice stays under 256 bytes.
    packet.insert(packet.end(), {0, 0, static_cast<std::uint8_t>(slice.size())});
    packet.insert(packet.end(), slice.begin(), slice.end());
    packet.insert(packet.end(), {0, 0, 200}); // a length past the packet's end is not followed

    TStreamMatrixParser parser(TStreamKind::H264);
    parser.FeedCodecConfig(config.data(), config.size());
    parser.Feed(packet.data(), packet.size());
    const auto found = parser.TakeNewPairs();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].Pair, PairOf(Natural(a), Natural(b)));
    // The pair is placed at the slice's length prefix: 3 length bytes plus 2 delimiter bytes put
    // it at byte 5 of the packet.
    EXPECT_EQ(found[0].StreamOffset, 5U);

    // Set-up bytes in start code form; a picture among them counts as the stream's start.
    std::vector<std::uint8_t> headers;
    for (const auto& nal : {sps, pps, slice})
        Append(headers, nal);
    TStreamMatrixParser annexB(TStreamKind::H264);
    annexB.FeedCodecConfig(headers.data(), headers.size());
    const auto early = annexB.TakeNewPairs();
    ASSERT_EQ(early.size(), 1U);
    EXPECT_EQ(early[0].StreamOffset, 0U);

    config.resize(config.size() - 3); // a cut record keeps what it had whole
    TStreamMatrixParser cut(TStreamKind::H264);
    cut.FeedCodecConfig(config.data(), config.size());
    cut.Feed(packet.data(), packet.size());
    // The SPS survives the cut but the PPS does not, so picture set 0 is unknown to the slice and
    // nothing is found.
    EXPECT_TRUE(cut.TakeNewPairs().empty());
}

// ---------------------------------------------------------------------------------------------
// HEVC

namespace {
// The up-right diagonal scan as 6.5.3 describes it: anti-diagonals from the top left, each from
// its bottom left cell up to its top right one. Position i gives the cell, row by row.
std::vector<std::size_t> DiagonalCells(std::size_t side) {
    std::vector<std::size_t> cells;
    // Each anti-diagonal has row + column = sum. y counts down from the lowest row on it to 0
    // through the post-decrement, and cells whose column sum - y lies past the right edge are
    // skipped. Since y never exceeds sum, the subtraction cannot wrap. For side 4 the order is
    // cells 0, 4, 1, 8, 5, 2 and so on.
    for (std::size_t sum = 0; sum <= 2 * (side - 1); ++sum)
        for (std::size_t y = std::min(sum, side - 1) + 1; y-- > 0;)
            if (sum - y < side)
                cells.push_back(y * side + (sum - y));
    return cells;
}

// One list of scaling_list_data(): a copy (Delta >= 0: scaling_list_pred_matrix_id_delta) or
// the values row by row with their DC value.
struct THevcList {
    int Delta = -1;
    // Row by row: 16 values for 4x4, 64 for the larger sizes.
    std::vector<int> Values;
    // Sent only for sizeId 2 and 3, whose deltas then start from it.
    int Dc = 16;
};

THevcList Copy(int delta) {
    THevcList list;
    list.Delta = delta;
    return list;
}

// Values row by row of a side x side list: first, first + step, ...
std::vector<int> RowValues(std::size_t side, int first, int step = 1) {
    std::vector<int> values;
    for (std::size_t i = 0; i < side * side; ++i)
        values.push_back(first + static_cast<int>(i) * step);
    return values;
}

void WriteHevcList(TBitWriter& w, std::size_t sizeId, const THevcList& list) {
    if (list.Delta >= 0) {
        // scaling_list_pred_mode_flag 0 and the delta. A delta of 0 asks for the default list; k
        // copies an earlier list of the same size, counted in steps of three matrix ids for 32x32.
        w.Bit(false).Ue(static_cast<std::uint32_t>(list.Delta));
        return;
    }
    w.Bit(true);
    int next = 8;
    // For 16x16 and 32x32, scaling_list_dc_coef_minus8 comes first, and the first delta is taken
    // from the DC value instead of from 8.
    if (sizeId >= 2) {
        w.Se(list.Dc - 8);
        next = list.Dc;
    }
    // The deltas follow the up-right diagonal scan of a 4x4 or 8x8 grid; the 16x16 and 32x32 lists
    // also send 8x8 values.
    for (const std::size_t cell : DiagonalCells(sizeId == 0 ? 4 : 8)) {
        int delta = list.Values[cell] - next;
        // Deltas are folded into -128..127 and added modulo 256. From 19 to 253 the delta 234 is
        // sent as -22.
        delta += delta > 127 ? -256 : delta < -128 ? 256 : 0;
        w.Se(delta);
        next = list.Values[cell];
    }
}

using THevcListChoice = THevcList (*)(std::size_t sizeId, std::size_t matrixId);

void WriteHevcLists(TBitWriter& w, THevcListChoice choose) {
    // Sizes 4x4, 8x8 and 16x16 have six lists (intra then inter, luma, U, V). For 32x32 the step
    // of 3 keeps only ids 0 and 3, giving 20 lists in all.
    for (std::size_t sizeId = 0; sizeId < 4; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1)
            WriteHevcList(w, sizeId, choose(sizeId, matrixId));
}

// A NAL unit with HEVC's two-byte header (layer 0 unless told, temporal id 0).
std::vector<std::uint8_t> HevcNal(unsigned type, const std::vector<std::uint8_t>& rbsp,
                                  unsigned layer = 0) {
    // First header byte: a zero forbidden bit, six type bits and the top bit of the six-bit layer
    // id. The second byte, inserted after it, holds the low five layer bits and temporal_id_plus1
    // 1.
    auto nal = Nal(static_cast<std::uint8_t>(type << 1 | layer >> 5), rbsp);
    nal.insert(nal.begin() + 1, static_cast<std::uint8_t>((layer & 31U) << 3 | 1U));
    return nal;
}

struct THevcSpsOptions {
    bool Enabled = true;
    THevcListChoice Lists = nullptr; // no data when null
    unsigned Id = 0;
    // sps_max_sub_layers_minus1. The sub-layer fields in profile_tier_level, and one ordering
    // triple per sub-layer, follow from it.
    unsigned SubLayersMinus1 = 0;
};

std::vector<std::uint8_t> HevcSps(const THevcSpsOptions& o, unsigned layer = 0) {
    TBitWriter w;
    // VPS id 0, the sub-layer count and the temporal nesting flag, then the general profile (8 +
    // 32 + 4 + 44 bits) and an 8-bit level.
    w.Bits(0, 4).Bits(o.SubLayersMinus1, 3).Bit(true);
    w.Bits(0x01, 8).Bits(0x60000000, 32).Bits(0xB, 4).Bits(0, 32).Bits(0, 12).Bits(93, 8);
    // One profile-present and one level-present flag for each sub-layer below the top.
    for (unsigned i = 0; i < o.SubLayersMinus1; ++i)
        w.Bit(i == 0).Bit(i == 1); // a profile for the first sub-layer, a level for the second
    // With any sub-layers, the flag pairs are padded to eight with 2-bit reserved fields.
    if (o.SubLayersMinus1 > 0)
        w.Bits(0, 2 * (8 - o.SubLayersMinus1));
    // Sub-layer 0 has its 88-bit profile; only when there are two sub-layers below the top does
    // sub-layer 1 add its level.
    if (o.SubLayersMinus1 > 0)
        w.Bits(0x2A, 8).Bits(0x12345678, 32).Bits(0x5, 4).Bits(0, 32).Bits(0, 12); // 88 bits
    if (o.SubLayersMinus1 > 1)
        w.Bits(90, 8);
    w.Ue(o.Id).Ue(1).Ue(64).Ue(48).Bit(true).Ue(0).Ue(2).Ue(0).Ue(1); // 4:2:0, cropped
    // Bit depths 8, log2_max_pic_order_cnt_lsb_minus4 4 and the ordering info flag set, so one
    // triple follows for each sub-layer.
    w.Ue(0).Ue(0).Ue(4).Bit(true);
    for (unsigned i = 0; i <= o.SubLayersMinus1; ++i)
        w.Ue(1).Ue(0).Ue(0);
    w.Ue(0).Ue(1).Ue(0).Ue(3).Ue(0).Ue(0);
    // scaling_list_enabled_flag and, when enabled, the data-present flag. The tests expect the
    // default lists when lists are enabled but no data is sent.
    w.Bit(o.Enabled);
    if (o.Enabled) {
        w.Bit(o.Lists != nullptr);
        if (o.Lists)
            WriteHevcLists(w, o.Lists);
    }
    w.Bits(0x2B, 7); // amp, sao, pcm and what follows
    w.Trailing();
    return HevcNal(hevc::SpsNal, w.Data(), layer);
}

struct THevcPpsOptions {
    THevcListChoice Lists = nullptr;
    unsigned Id = 0;
    unsigned SpsId = 0;
    bool Tiles = false; // 3 x 2 tiles of given sizes
    bool Deblocking = false;
};

std::vector<std::uint8_t> HevcPps(const THevcPpsOptions& o, unsigned layer = 0) {
    TBitWriter w;
    // Set ids, seven flag bits, reference index defaults, init_qp_minus26 -3, two flags, then
    // cu_qp_delta enabled with depth 1.
    w.Ue(o.Id).Ue(o.SpsId).Bits(0x15, 7).Ue(2).Ue(0).Se(-3).Bits(1, 2).Bit(true).Ue(1);
    // Chroma QP offsets 2 and -2, four flag bits, then tiles_enabled_flag and
    // entropy_coding_sync_enabled_flag.
    w.Se(2).Se(-2).Bits(0x9, 4).Bit(o.Tiles).Bit(true);
    if (o.Tiles)
        w.Ue(2).Ue(1).Bit(false).Ue(3).Ue(5).Ue(7).Bit(true);
    w.Bit(true).Bit(o.Deblocking);
    if (o.Deblocking)
        w.Bit(true).Bit(false).Se(3).Se(-4);
    // The test cases expect a picture set without data to leave the sequence set's lists in force.
    w.Bit(o.Lists != nullptr);
    if (o.Lists)
        WriteHevcLists(w, o.Lists);
    w.Bits(0x5, 4);
    w.Trailing();
    return HevcNal(hevc::PpsNal, w.Data(), layer);
}

std::vector<std::uint8_t> HevcSlice(unsigned ppsId, unsigned type = 19, unsigned layer = 0) {
    TBitWriter w;
    // first_slice_segment_in_pic_flag. Types 16 and up add no_output_of_prior_pics_flag before the
    // set id, so type 1 slices take the other path.
    w.Bit(true);
    if (type >= 16)
        w.Bit(false);
    w.Ue(ppsId).Bits(0x2D7, 10).Trailing();
    return HevcNal(type, w.Data(), layer);
}

std::vector<std::uint8_t> HevcStream(const std::vector<std::vector<std::uint8_t>>& nals) {
    std::vector<std::uint8_t> stream;
    for (const auto& nal : nals)
        Append(stream, nal);
    return stream;
}

TMatrix MatrixOf(const std::vector<int>& values) {
    TMatrix matrix{};
    std::copy(values.begin(), values.end(), matrix.begin());
    return matrix;
}

// Table 7-6 as HM prints it, row by row.
const TMatrix HevcDefaultIntra =
    MatrixOf({16, 16, 16, 16, 17, 18, 21, 24, 16, 16, 16, 16, 17, 19, 22, 25, //
              16, 16, 17, 18, 20, 22, 25, 29, 16, 16, 18, 21, 24, 27, 31, 36, //
              17, 17, 20, 24, 30, 35, 41, 47, 18, 19, 22, 27, 35, 44, 54, 65, //
              21, 22, 25, 31, 41, 54, 70, 88, 24, 25, 29, 36, 47, 65, 88, 115});
const TMatrix HevcDefaultInter =
    MatrixOf({16, 16, 16, 16, 17, 18, 20, 24, 16, 16, 16, 17, 18, 20, 24, 25, //
              16, 16, 17, 18, 20, 24, 25, 28, 16, 17, 18, 20, 24, 25, 28, 33, //
              17, 18, 20, 24, 25, 28, 33, 41, 18, 20, 24, 25, 28, 33, 41, 54, //
              20, 24, 25, 28, 33, 41, 54, 71, 24, 25, 28, 33, 41, 54, 71, 91});

// Every list its own values: 4x4 from 10 * (matrixId + 1), 8x8 and larger from
// 20 * sizeId + 3 * matrixId + 1, with a DC value of 200 + 10 * sizeId + matrixId.
THevcList OwnLists(std::size_t sizeId, std::size_t matrixId) {
    // With sizeId 1 this gives intra luma 21, 22, ... and inter luma (matrixId 3) 20 + 9 + 1 = 30,
    // 31, ...: the pair called own in the tests.
    const int id = static_cast<int>(matrixId);
    if (sizeId == 0)
        return {-1, RowValues(4, 10 * (id + 1)), 16};
    return {-1, RowValues(8, 20 * static_cast<int>(sizeId) + 3 * id + 1),
            200 + 10 * static_cast<int>(sizeId) + id};
}

// Copies: chroma of its luma (delta 1, 2), the inter luma 8x8 list of the defaults (delta 0),
// the 32x32 inter list of the 32x32 intra one (delta 1, three lists back); values otherwise.
THevcList PredictedLists(std::size_t sizeId, std::size_t matrixId) {
    // The 8x8 inter luma list is the default, which puts HevcDefaultInter in the pair.
    if (sizeId == 1 && matrixId == 3)
        return Copy(0);
    if (sizeId == 3 && matrixId == 3)
        return Copy(1);
    // Chroma ids copy the luma list of their own kind and size. INTRA16X16_CHROMAV (2, 2) copies
    // (2, 0): values from 41, DC 200 + 20 = 220.
    if (matrixId % 3 != 0)
        return Copy(static_cast<int>(matrixId % 3));
    return OwnLists(sizeId, matrixId);
}

// Values that wrap: the intra 8x8 list climbs from 250 by 3 modulo 256, never to 0.
THevcList WrappingLists(std::size_t sizeId, std::size_t matrixId) {
    if (sizeId == 1 && matrixId == 0) {
        std::vector<int> values;
        for (int i = 0; i < 64; ++i)
            values.push_back((250 + 3 * i - 1) % 255 + 1);
        return {-1, values, 16};
    }
    // Every other list is the default.
    return Copy(0);
}

THevcList BadReference(std::size_t sizeId, std::size_t matrixId) {
    // For (1, 1) a delta of 2 points at matrix id -1.
    return sizeId == 1 && matrixId == 1 ? Copy(2) : Copy(0);
}

std::vector<TFoundPair> FollowHevc(const std::vector<std::vector<std::uint8_t>>& nals) {
    return Follow(TStreamKind::Hevc, HevcStream(nals));
}

const TNamedList* ListNamed(const TFoundPair& found, const std::string& name) {
    // Returns the named list, or records a failure and returns null; callers ASSERT on the result
    // before using it.
    for (const TNamedList& list : found.Lists)
        if (list.Name == name)
            return &list;
    ADD_FAILURE() << name << " is not listed";
    return nullptr;
}
} // namespace

TEST(HevcScalingLists, DefaultTablesOfTheStandardInDiagonalScan) {
    const hevc::TScalingLists& lists = hevc::DefaultLists();
    // sizeId 1 to 3 each hold the row-by-row 8x8 defaults: ids 0 to 2 the intra table, 3 to 5 the
    // inter one. DC is 16 from 16x16 up and 0 for 8x8, where none is sent.
    for (std::size_t sizeId = 1; sizeId < 4; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < 6; ++matrixId) {
            EXPECT_EQ(lists.Values[sizeId][matrixId],
                      matrixId < 3 ? HevcDefaultIntra : HevcDefaultInter);
            EXPECT_EQ(lists.Dc[sizeId][matrixId], sizeId >= 2 ? 16 : 0);
        }
    EXPECT_TRUE(std::all_of(lists.Values[0][4].begin(), lists.Values[0][4].begin() + 16,
                            [](std::uint8_t v) { return v == 16; })); // table 7-5
    EXPECT_EQ(hevc::ListName(0, 1), "INTRA4X4_CHROMAU");
    EXPECT_EQ(hevc::ListName(3, 3), "INTER32X32_LUMA");
}

TEST(HevcScalingLists, SequenceAndPictureSetsPredictionDefaultsAndDcValues) {
    const TMatrixPair defaults = PairOf(HevcDefaultIntra, HevcDefaultInter);
    const TMatrixPair own = PairOf(MatrixOf(RowValues(8, 21)), MatrixOf(RowValues(8, 30)));
    const TMatrixPair predicted = PairOf(MatrixOf(RowValues(8, 21)), HevcDefaultInter);
    const struct {
        const char* Name;
        std::vector<std::vector<std::uint8_t>> Nals;
        TMatrixPair Pair;
        bool Defaults;
    } cases[] = {
        {"lists off: flat 16",
         {HevcSps({false}), HevcPps({}), HevcSlice(0)},
         PairOf(Filled(16), Filled(16)),
         false},
        {"lists on without data: the defaults",
         {HevcSps({}), HevcPps({}), HevcSlice(0)},
         defaults,
         true},
        {"the sequence set's lists",
         {HevcSps({true, OwnLists}), HevcPps({}), HevcSlice(0)},
         own,
         false},
        {"copies and the defaults by prediction",
         {HevcSps({true, PredictedLists}), HevcPps({}), HevcSlice(0)},
         predicted,
         false},
        {"the picture set's lists over the sequence set's",
         {HevcSps({true, OwnLists}), HevcPps({PredictedLists}), HevcSlice(0)},
         predicted,
         false},
        {"the picture set's lists over the defaults",
         {HevcSps({}), HevcPps({OwnLists, 0, 0, true, true}), HevcSlice(0, 1)},
         own,
         false},
        {"sub-layers in the sequence set",
         {HevcSps({true, OwnLists, 0, 2}), HevcPps({}), HevcSlice(0)},
         own,
         false},
    };
    // Lists switched off give flat 16 without Defaults, while lists enabled with no data count as
    // defaults.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto found = FollowHevc(c.Nals);
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].Pair, c.Pair);
        EXPECT_EQ(found[0].Codec, "hevc");
        EXPECT_EQ(found[0].Defaults, c.Defaults);
        EXPECT_EQ(found[0].Lists.size(), 20U); // 6 lists of 4x4, 8x8, 16x16; 2 of 32x32
    }

    // Every list and DC value, copies with their reference's DC value.
    const auto found = FollowHevc({HevcSps({true, PredictedLists}), HevcPps({}), HevcSlice(0)});
    ASSERT_EQ(found.size(), 1U);
    const TNamedList* small = ListNamed(found[0], "INTER4X4_LUMA");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->Side, 4U);
    // INTER4X4_LUMA is (0, 3), sent with its own values from 10 * 4; 4x4 lists have no DC, which
    // is reported as -1.
    EXPECT_EQ(std::vector<int>(small->Values.begin(), small->Values.end()), RowValues(4, 40));
    EXPECT_EQ(small->Dc, -1);
    const TNamedList* chroma = ListNamed(found[0], "INTRA16X16_CHROMAV");
    ASSERT_TRUE(chroma);
    EXPECT_EQ(std::vector<int>(chroma->Values.begin(), chroma->Values.end()), RowValues(8, 41));
    EXPECT_EQ(chroma->Dc, 220);
    const TNamedList* large = ListNamed(found[0], "INTER32X32_LUMA");
    ASSERT_TRUE(large);
    // INTER32X32_LUMA copies (3, 0), one step back that is three matrix ids: values from 61, DC
    // 230.
    EXPECT_EQ(std::vector<int>(large->Values.begin(), large->Values.end()), RowValues(8, 61));
    EXPECT_EQ(large->Dc, 230);
    EXPECT_EQ(found[0].Note, "The stream's other scaling lists (4x4, 16x16, 32x32, chroma or DC "
                             "values) are not all those the pair makes; --all prints every list.");

    // Coefficients wrap modulo 256; a reference to a list that does not exist refuses the set.
    const auto wrapped = FollowHevc({HevcSps({true, WrappingLists}), HevcPps({}), HevcSlice(0)});
    ASSERT_EQ(wrapped.size(), 1U);
    EXPECT_EQ(wrapped[0].Pair[1], 253);
    EXPECT_EQ(wrapped[0].Pair[2], 1);
    EXPECT_TRUE(FollowHevc({HevcSps({true, BadReference}), HevcPps({}), HevcSlice(0)}).empty());
    EXPECT_FALSE(hevc::ParseSps(HevcSps({true, BadReference})).has_value());
}

TEST(HevcStream, SlicesChooseTheirSetsAndOtherLayersAreIgnored) {
    const TMatrixPair own = PairOf(MatrixOf(RowValues(8, 21)), MatrixOf(RowValues(8, 30)));
    const TMatrixPair predicted = PairOf(MatrixOf(RowValues(8, 21)), HevcDefaultInter);
    // Picture set 0 has no lists, so slices using it get the sequence set's own pair; set 1
    // predicts over it. The second slice uses set 0 again, as type 1, and adds nothing.
    std::vector<std::uint8_t> stream =
        HevcStream({HevcSps({true, OwnLists}), HevcPps({}), HevcPps({PredictedLists, 1}),
                    HevcSlice(0), HevcSlice(0, 1)});
    // Sets of another layer with the same ids change nothing for the base layer.
    for (const auto& nal : {HevcSps({false}, 1), HevcPps({}, 1), HevcSlice(1, 1, 1)})
        Append(stream, nal);
    const std::size_t second = stream.size();
    Append(stream, HevcSlice(1));
    const auto found = Follow(TStreamKind::Hevc, stream);
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].Pair, own);
    EXPECT_EQ(found[1].Pair, predicted);
    // The pair sits at the start code of the base slice, where the stream ended before that slice
    // was appended.
    EXPECT_EQ(found[1].StreamOffset, second);
    ExpectCutsChangeNothing(TStreamKind::Hevc, stream);
}

TEST(HevcStream, DecoderConfigurationRecordAndLengthPrefixedPackets) {
    const auto sps = HevcSps({true, OwnLists});
    const auto pps = HevcPps({});
    // The fixed part of an HEVC decoder configuration record, zero except for the fields set
    // below.
    std::vector<std::uint8_t> config(23, 0);
    config[0] = 1;
    config[21] = 0x0F; // 4-byte lengths
    config[22] = 2;    // two arrays of one unit each
    for (const auto* nal : {&sps, &pps}) {
        // Each array: the completeness bit with the NAL type taken from the unit's first header
        // byte, a count of one unit in two bytes, the unit's two-byte length, then the unit
        // itself.
        config.insert(config.end(), {static_cast<std::uint8_t>(0x80 | ((*nal)[0] >> 1)), 0, 1,
                                     static_cast<std::uint8_t>(nal->size() >> 8),
                                     static_cast<std::uint8_t>(nal->size())});
        config.insert(config.end(), nal->begin(), nal->end());
    }
    const auto slice = HevcSlice(0);
    std::vector<std::uint8_t> packet = {0, 0, 0, 3, 0x46, 0x01, 0x50}; // an access unit delimiter
    // A four-byte length with only its low byte set, so the slice stays under 256 bytes.
    packet.insert(packet.end(), {0, 0, 0, static_cast<std::uint8_t>(slice.size())});
    packet.insert(packet.end(), slice.begin(), slice.end());

    TStreamMatrixParser parser(TStreamKind::Hevc);
    parser.FeedCodecConfig(config.data(), config.size());
    parser.Feed(packet.data(), packet.size());
    const auto found = parser.TakeNewPairs();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].Pair, PairOf(MatrixOf(RowValues(8, 21)), MatrixOf(RowValues(8, 30))));
    // The slice's length prefix follows 4 length bytes and the 3-byte delimiter: offset 7.
    EXPECT_EQ(found[0].StreamOffset, 7U);

    config.resize(config.size() - 2); // a cut record keeps what it had whole: no picture set
    TStreamMatrixParser cut(TStreamKind::Hevc);
    cut.FeedCodecConfig(config.data(), config.size());
    cut.Feed(packet.data(), packet.size());
    EXPECT_TRUE(cut.TakeNewPairs().empty());
}
