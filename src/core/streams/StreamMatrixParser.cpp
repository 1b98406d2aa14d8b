/*
 * Tracks the quantization matrices of one video stream as its bytes arrive and records each
 * distinct pair its pictures use. TStreamMatrixParser hands every call to one codec state picked
 * at construction. Each state listens to a start code splitter: its UnitBegins gets a unit's first
 * byte and returns how many of the unit's bytes to collect, and its UnitEnded receives those
 * bytes. Header units update stored matrices or parameter sets, and picture units (slices, VOPs)
 * call Use, which keeps each new pair once with the offset of its first picture. The H.264 and
 * HEVC states also read length-prefixed NAL units once a configuration record has set the prefix
 * size, so FeedCodecConfig must come before Feed, and Finish flushes the splitter.
 */
#include "core/streams/StreamMatrixParser.h"

#include "core/streams/H264ParameterSets.h"
#include "core/streams/HevcParameterSets.h"
#include "core/streams/Mpeg12Headers.h"
#include "core/streams/Mpeg4Vol.h"
#include "core/streams/StartCodeSplitter.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace pellavo {

namespace {
// Lays both matrices into one pair array, at IntraOffset and InterOffset; any element outside them
// keeps the zero of the value-initialized pair.
TMatrixPair PairOf(const TMatrix& intra, const TMatrix& inter) {
    TMatrixPair pair{};
    std::copy(intra.begin(), intra.end(), pair.begin() + IntraOffset);
    std::copy(inter.begin(), inter.end(), pair.begin() + InterOffset);
    return pair;
}

// Empty when both matrices were loaded or both are defaults; otherwise names the one left at its
// default, e.g. intra loaded and inter not gives the inter sentence.
std::string DefaultsNote(const TLoadedMatrices& matrices) {
    if (matrices.IntraLoaded == matrices.InterLoaded)
        return {};
    return matrices.IntraLoaded ? "The inter matrix is the standard's default."
                                : "The intra matrix is the standard's default.";
}

// Joins `count` bytes most significant first: bytes 01 02 with count 2 give 258. Callers pass 1 to
// 4, so the value fits in std::size_t.
std::size_t ReadBigEndian(const std::uint8_t* data, std::size_t count) {
    std::size_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | data[i];
    return value;
}
} // namespace

// What every codec shares: the splitter, and the list of pairs used so far.
class TStreamMatrixParser::TCodecState : public TUnitListener {
public:
    TCodecState() : Splitter(*this) {}

    // Configuring is true only for this call, so any pair Use records from set-up bytes gets
    // offset 0 rather than a position in the stream.
    void FeedCodecConfig(const std::uint8_t* data, std::size_t size) {
        Configuring = true;
        ReadCodecConfig(data, size);
        Configuring = false;
    }
    virtual void Feed(const std::uint8_t* data, std::size_t size) { Splitter.Feed(data, size); }
    void Finish() { Splitter.Flush(); }

    std::vector<TFoundPair> TakeNewPairs() { return std::exchange(NewPairs, {}); }
    [[nodiscard]] bool CutShort() const { return IsCutShort; }
    std::string Problem;

protected:
    // A picture uses this pair; it starts at `offset` (by default the unit being split).
    void Use(TFoundPair found, std::optional<std::uint64_t> offset = std::nullopt) {
        // A pair already kept is ignored, so it keeps the offset of its first use; a pair dropped
        // at the cap never enters Seen, so each later picture using it sets IsCutShort again.
        if (Seen.count(found.Pair))
            return;
        // A picture in the set-up bytes (there should be none) counts as the stream's start.
        found.StreamOffset = Configuring ? 0 : offset ? *offset : Splitter.UnitStart();
        // Once MaxPairs distinct pairs are kept, a new one is dropped and the stream is marked cut
        // short; the kept ones stay available.
        if (Seen.size() >= MaxPairs) {
            IsCutShort = true;
            return;
        }
        Seen.insert(found.Pair);
        NewPairs.push_back(found);
    }

    // Set-up bytes in start code form are split and flushed on their own, before any stream byte;
    // the H.264 and HEVC states override this to read a decoder configuration record instead.
    virtual void ReadCodecConfig(const std::uint8_t* data, std::size_t size) {
        Splitter.Feed(data, size);
        Splitter.Flush();
        Splitter.RestartCount();
    }

    TStartCodeSplitter Splitter;

private:
    bool Configuring = false;
    std::set<TMatrixPair> Seen;
    std::vector<TFoundPair> NewPairs;
    bool IsCutShort = false;
};

namespace {

class TMpeg12State final : public TStreamMatrixParser::TCodecState {
public:
    // Header units are collected in full; slices need no bytes and decide at their start code.
    // After a header changed the matrices, the first slice reports the pair and clears Changed, so
    // later slices report nothing until the next change.
    std::size_t UnitBegins(std::uint8_t code) override {
        if (code == mpeg12::SequenceHeaderCode)
            return 160; // 8 bytes of fields and two matrices of 64 bytes
        if (code == mpeg12::ExtensionCode)
            return 300; // a quant matrix extension with four matrices takes 258 bytes
        if (code >= mpeg12::FirstSliceCode && code <= mpeg12::LastSliceCode && Changed &&
            Matrices) {
            Changed = false;
            // Defaults only when neither matrix was loaded; the codec name depends on whether a
            // sequence extension came before this slice.
            Use({PairOf(Matrices->Intra, Matrices->Inter), IsMpeg2 ? "mpeg2video" : "mpeg1video",
                 !Matrices->IntraLoaded && !Matrices->InterLoaded, Note(*Matrices),
                 mpeg12::MatrixDamage(*Matrices)});
        }
        return 0;
    }

    void UnitEnded(const TUnit& unit) override {
        // A sequence header replaces the matrices whole, undoing any earlier quant matrix
        // extension; a header that fails to parse keeps the previous matrices.
        if (unit[0] == mpeg12::SequenceHeaderCode) {
            if (const auto read = mpeg12::ParseSequenceHeader(unit)) {
                Matrices = read;
                Changed = true;
            }
            return;
        }
        const std::optional<unsigned> id = mpeg12::ExtensionId(unit);
        // IsMpeg2 never returns to false once a sequence extension appears.
        if (id == mpeg12::SequenceExtensionId)
            IsMpeg2 = true;
        // A quant matrix extension changes the matrices of the last sequence header, so it is
        // ignored until one has been read, and it marks a change only when it applied.
        if (id == mpeg12::QuantMatrixExtensionId && Matrices &&
            mpeg12::ApplyQuantMatrixExtension(unit, *Matrices))
            Changed = true;
    }

private:
    // Joins the default note and the chroma note with one space, whichever of them is present.
    static std::string Note(const TLoadedMatrices& matrices) {
        std::string note = DefaultsNote(matrices);
        if (mpeg12::ChromaDiffers(matrices))
            note += std::string(note.empty() ? "" : " ") +
                    "The stream's chroma matrices (4:2:2 or 4:4:4) differ from these and are not "
                    "part of the pair.";
        return note;
    }

    std::optional<TLoadedMatrices> Matrices;
    bool Changed = false;
    bool IsMpeg2 = false;
};

class TMpeg4State final : public TStreamMatrixParser::TCodecState {
public:
    // VOL headers are collected in full; a VOP reports the pair once after a VOL changed it, as
    // MPEG-1/2 slices do.
    std::size_t UnitBegins(std::uint8_t code) override {
        if (code >= mpeg4::FirstVolCode && code <= mpeg4::LastVolCode)
            return 512; // far more than a header with two full matrices takes
        if (code == mpeg4::VopCode && Changed && Matrices) {
            Changed = false;
            Use({PairOf(Matrices->Intra, Matrices->Inter), "mpeg4",
                 !Matrices->IntraLoaded && !Matrices->InterLoaded, DefaultsNote(*Matrices)});
        }
        return 0;
    }

    void UnitEnded(const TUnit& unit) override {
        const std::optional<mpeg4::TVolMatrices> vol = mpeg4::ParseVol(unit);
        // An unreadable VOL leaves Matrices and Changed as they were.
        if (!vol) {
            Problem = "A video object layer header of the MPEG-4 stream could not be read";
            return;
        }
        // Any readable VOL sets Changed; a repeated pair is then dropped by Use.
        Changed = true;
        if (vol->MpegQuantization) {
            Matrices = vol->Matrices;
            return;
        }
        // With H.263 quantization Matrices is emptied, so VOPs report nothing until a VOL with
        // MPEG quantization arrives.
        Matrices.reset();
        Problem = "The MPEG-4 stream uses H.263 quantization, which has no matrices";
    }

private:
    std::optional<TLoadedMatrices> Matrices;
    bool Changed = false;
};

// What H.264 and HEVC share: NAL units behind start codes, or after a decoder configuration
// record behind length prefixes, and the slices that tell which picture set is in use.
class TNalState : public TStreamMatrixParser::TCodecState {
public:
    void Feed(const std::uint8_t* data, std::size_t size) override {
        // With LengthSize 0 the bytes go to the start code splitter; otherwise each call must hold
        // whole length-prefixed packets.
        if (LengthSize == 0) {
            TCodecState::Feed(data, size);
            return;
        }
        // E.g. with LengthSize 4, the prefix 00 00 00 05 at 0 gives length 5 and NalStart Fed; the
        // NAL is taken from byte 4 and the next prefix is read at 9.
        std::size_t at = 0;
        while (size - at >= LengthSize) {
            const std::size_t length = ReadBigEndian(data + at, LengthSize);
            // NalStart marks the prefix, not the NAL, as the picture's offset; Fed grows by each
            // whole call, so offsets count every byte fed in this mode.
            NalStart = Fed + at;
            at += LengthSize;
            // A length running past the buffer ends this call; the remaining bytes are not kept
            // for the next one.
            if (length > size - at)
                break;
            TakeNal(data + at, length);
            at += length;
        }
        Fed += size;
    }

protected:
    // Takes `count` NAL units of a configuration record, each behind a 16-bit length, from
    // `at`; returns where they end, or `size` when the record ends first.
    std::size_t TakeConfigNals(const std::uint8_t* data, std::size_t size, std::size_t at,
                               std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            // Returning `size` on a short record makes the callers' loops stop, since no bytes
            // remain after it.
            if (size - at < 2)
                return size;
            const std::size_t length = ReadBigEndian(data + at, 2);
            at += 2;
            if (length > size - at)
                return size;
            TakeNal(data + at, length);
            at += length;
        }
        return at;
    }

    // Whether a slice using the picture set `ppsId` may use another pair than the slice
    // before it; then, once the pair is looked up, PairLookedUp.
    [[nodiscard]] bool MayChangePair(unsigned ppsId) const {
        // LastPpsId starts at ~0U, so the first slice with a smaller id looks its pair up.
        // PairLookedUp is called only once both sets are found, so a slice with a missing set
        // leaves the next slice free to try again.
        return SetsChanged || ppsId != LastPpsId;
    }
    void PairLookedUp(unsigned ppsId) {
        SetsChanged = false;
        LastPpsId = ppsId;
    }

    std::size_t LengthSize = 0; // 0: byte stream with start codes
    // The offset of the current length prefix; it stays empty in start code mode, so Use falls
    // back to the splitter's unit start.
    std::optional<std::uint64_t> NalStart;
    // Set whenever a parameter set is stored and cleared by PairLookedUp; it makes the next slice
    // look up its pair even when the PPS id is the same.
    bool SetsChanged = false;

private:
    void TakeNal(const std::uint8_t* data, std::size_t size) {
        if (size == 0)
            return;
        // Gives UnitEnded at most the bytes UnitBegins asked for, judged by the NAL header byte: a
        // 10-byte slice with 32 wanted passes all 10. Empty NALs and types asked for 0 bytes are
        // skipped.
        const std::size_t wanted = std::min(UnitBegins(data[0]), size);
        if (wanted > 0)
            UnitEnded(TUnit(data, data + wanted));
    }

    std::uint64_t Fed = 0; // length-prefixed bytes fed so far
    unsigned LastPpsId = ~0U;
};

// A parameter set holding every list at its longest takes under 3 KB.
constexpr std::size_t ParameterSetBytes = 4096;

class TH264State final : public TNalState {
public:
    // One slot per possible id, so sets are stored and found by their id; a later set with the
    // same id replaces the earlier one.
    TH264State() : Sps(h264::MaxSpsId + 1), Pps(h264::MaxPpsId + 1) {}

    void ReadCodecConfig(const std::uint8_t* data, std::size_t size) override {
        // A record starts with version 1 and holds the five header bytes and both count bytes;
        // anything else is read as headers in start code form.
        if (size >= 7 && data[0] == 1)
            ReadAvcConfiguration(data, size);
        else
            TCodecState::ReadCodecConfig(data, size);
    }

    std::size_t UnitBegins(std::uint8_t header) override {
        switch (h264::NalType(header)) {
        case h264::SpsNal:
        case h264::PpsNal:
            return ParameterSetBytes;
        case h264::SliceNal:
        case h264::IdrSliceNal:
            return 32; // three numbers at the start of the slice header
        default:
            return 0;
        }
    }

    void UnitEnded(const TUnit& nal) override {
        // A set that fails to parse leaves any earlier set with that id in place; the default case
        // reads a slice's PPS id, and a NAL it cannot read gives nothing.
        switch (h264::NalType(nal[0])) {
        case h264::SpsNal:
            if (auto sps = h264::ParseSps(nal)) {
                Sps[sps->Id] = sps;
                SetsChanged = true;
            }
            break;
        case h264::PpsNal:
            if (auto pps = h264::ParsePps(nal)) {
                Pps[pps->Id] = pps;
                SetsChanged = true;
            }
            break;
        default:
            if (const auto id = h264::SlicePpsId(nal))
                SliceUses(*id);
        }
    }

private:
    // ISO/IEC 14496-15: version, profile, compatibility, level, length size, then the
    // sequence and picture parameter sets, each with a 16-bit length.
    void ReadAvcConfiguration(const std::uint8_t* data, std::size_t size) {
        // The low two bits hold the prefix size minus one, so 0xFF gives 4.
        LengthSize = (data[4] & 3U) + 1;
        std::size_t at = 5;
        for (int group = 0; group < 2 && at < size; ++group) {
            // The SPS count is in the low five bits of its byte and the PPS count fills the next
            // byte; after the SPS group `at` points at that PPS count byte.
            const std::size_t count = group == 0 ? data[at] & 0x1FU : data[at];
            at = TakeConfigNals(data, size, at + 1, count);
        }
    }

    void SliceUses(unsigned ppsId) {
        // Skips the lookup while the pair cannot have changed; a PPS or SPS not yet seen makes the
        // slice report nothing.
        if (!MayChangePair(ppsId))
            return;
        const std::optional<h264::TPps>& pps = Pps[ppsId];
        if (!pps || !Sps[pps->SpsId])
            return;
        PairLookedUp(ppsId);
        const h264::TSps& sps = *Sps[pps->SpsId];
        // Defaults only when neither set carries a matrix; the notes say which lists the pair
        // leaves out and when the 8x8 lists go unused.
        TFoundPair found{h264::EffectivePair(sps, *pps),
                         "h264",
                         !sps.Matrix.Present && !pps->Matrix.Present,
                         {}};
        if (sps.Matrix.OtherListsPresent || pps->Matrix.OtherListsPresent)
            found.Note = "The 4x4 and chroma scaling lists are not part of the pair.";
        if (!pps->Transform8x8)
            found.Note += std::string(found.Note.empty() ? "" : " ") +
                          "The 8x8 transform is off, so pictures do not use these lists.";
        Use(found, NalStart);
    }

    std::vector<std::optional<h264::TSps>> Sps;
    std::vector<std::optional<h264::TPps>> Pps;
};

// Every list of the lists in force, named as x265's file names them; the 32x32 chroma lists,
// which are the 16x16 ones, left out.
std::vector<TNamedList> NamedLists(const hevc::TScalingLists& lists) {
    std::vector<TNamedList> named;
    for (std::size_t sizeId = 0; sizeId < hevc::SizeCount; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < hevc::ListCount; ++matrixId) {
            // Lists that are not coded are skipped; each kept list gets side*side values, e.g. 16
            // for a side of 4, and its DC only where the size has one, else -1.
            if (!hevc::IsCoded(sizeId, matrixId))
                continue;
            const std::size_t side = hevc::ListSide(sizeId);
            const TMatrix& values = lists.Values[sizeId][matrixId];
            named.push_back(
                {hevc::ListName(sizeId, matrixId), side,
                 std::vector<std::uint8_t>(
                     values.begin(), values.begin() + static_cast<std::ptrdiff_t>(side * side)),
                 hevc::HasDc(sizeId) ? lists.Dc[sizeId][matrixId] : -1});
        }
    return named;
}

std::string HevcNote(const hevc::TEffectiveLists& effective, const TMatrixPair& pair) {
    // Lists that are off need only the fixed note; for lists read from the stream, a difference
    // from the lists the pair alone would make is reported, and the default source skips that
    // comparison.
    if (effective.Source == hevc::TListSource::Off)
        return "Scaling lists are off in this stream: every coefficient is weighted 16.";
    std::string note;
    if (effective.Source != hevc::TListSource::Defaults &&
        !(effective.Lists == hevc::ListsOfPair(pair)))
        note = "The stream's other scaling lists (4x4, 16x16, 32x32, chroma or DC values) are "
               "not all those the pair makes; --all prints every list.";
    const std::vector<TNamedList> named = NamedLists(effective.Lists);
    // A DC of 0 counts, but the -1 of a list without a DC does not.
    const bool zero = std::any_of(named.begin(), named.end(), [](const TNamedList& list) {
        return list.Dc == 0 ||
               std::find(list.Values.begin(), list.Values.end(), 0) != list.Values.end();
    });
    if (zero)
        note += std::string(note.empty() ? "" : " ") +
                "A scaling list holds a 0, which the standard does not allow.";
    return note;
}

class THevcState final : public TNalState {
public:
    THevcState() : Sps(hevc::MaxSpsId + 1), Pps(hevc::MaxPpsId + 1) {}

    void ReadCodecConfig(const std::uint8_t* data, std::size_t size) override {
        // A record needs its 23 header bytes and version 1; otherwise the bytes are read as
        // headers in start code form.
        if (size >= HvcHeaderSize && data[0] == 1)
            ReadHvcConfiguration(data, size);
        else
            TCodecState::ReadCodecConfig(data, size);
    }

    std::size_t UnitBegins(std::uint8_t header) override {
        const unsigned type = hevc::NalType(header);
        if (type == hevc::SpsNal || type == hevc::PpsNal)
            return ParameterSetBytes;
        return hevc::IsSlice(type) ? 16 : 0; // two flags and a number after the 2-byte header
    }

    void UnitEnded(const TUnit& nal) override {
        // Two bytes are needed for the layer id; sets and slices of other layers are ignored.
        if (nal.size() < 2 || hevc::LayerId(nal[0], nal[1]) != 0)
            return; // the base layer's sets and slices only
        const unsigned type = hevc::NalType(nal[0]);
        if (type == hevc::SpsNal) {
            if (auto sps = hevc::ParseSps(nal)) {
                Sps[sps->Id] = std::move(sps);
                SetsChanged = true;
            }
        } else if (type == hevc::PpsNal) {
            if (auto pps = hevc::ParsePps(nal)) {
                Pps[pps->Id] = std::move(pps);
                SetsChanged = true;
            }
        } else if (const auto id = hevc::SlicePpsId(nal)) {
            SliceUses(*id);
        }
    }

private:
    // ISO/IEC 14496-15 8.3.3: 22 bytes of profile and format fields ending in the length
    // size, then arrays of NAL units, each with its type and a 16-bit count.
    static constexpr std::size_t HvcHeaderSize = 23;

    void ReadHvcConfiguration(const std::uint8_t* data, std::size_t size) {
        // Byte 21's low two bits give the prefix size minus one and byte 22 the number of arrays.
        // Each array is a type byte and a 16-bit count, then its NALs: at 23, a type byte and then
        // 00 01 mean one NAL taken from 26. The loop stops once under 3 bytes remain, which
        // includes after a truncated NAL.
        LengthSize = (data[21] & 3U) + 1;
        const std::size_t arrays = data[22];
        std::size_t at = HvcHeaderSize;
        for (std::size_t i = 0; i < arrays && size - at >= 3; ++i)
            at = TakeConfigNals(data, size, at + 3, ReadBigEndian(data + at + 1, 2));
    }

    void SliceUses(unsigned ppsId) {
        if (!MayChangePair(ppsId))
            return;
        const std::optional<hevc::TPps>& pps = Pps[ppsId];
        if (!pps || !Sps[pps->SpsId])
            return;
        PairLookedUp(ppsId);
        const hevc::TEffectiveLists effective = hevc::EffectiveLists(*Sps[pps->SpsId], *pps);
        // Size index 1 holds the 8x8 lists, and their intra and inter luma lists make the pair.
        const TMatrixPair pair = PairOf(effective.Lists.Values[1][hevc::IntraLuma],
                                        effective.Lists.Values[1][hevc::InterLuma]);
        // Defaults is set only for the default source; lists that are off give false, and the note
        // says so.
        TFoundPair found{pair, "hevc", effective.Source == hevc::TListSource::Defaults,
                         HevcNote(effective, pair)};
        found.Lists = NamedLists(effective.Lists);
        Use(found, NalStart);
    }

    std::vector<std::optional<hevc::TSps>> Sps;
    std::vector<std::optional<hevc::TPps>> Pps;
};

std::unique_ptr<TStreamMatrixParser::TCodecState> MakeState(TStreamKind kind) {
    // TStreamKind::H264 and any value outside the listed enumerators get the H.264 state.
    switch (kind) {
    case TStreamKind::Mpeg12:
        return std::make_unique<TMpeg12State>();
    case TStreamKind::Mpeg4Part2:
        return std::make_unique<TMpeg4State>();
    case TStreamKind::Hevc:
        return std::make_unique<THevcState>();
    case TStreamKind::H264:
        break;
    }
    return std::make_unique<TH264State>();
}
} // namespace

// Each public call below goes to the one state made here.
TStreamMatrixParser::TStreamMatrixParser(TStreamKind kind) : State(MakeState(kind)) {}
TStreamMatrixParser::~TStreamMatrixParser() = default;

void TStreamMatrixParser::FeedCodecConfig(const std::uint8_t* data, std::size_t size) {
    State->FeedCodecConfig(data, size);
}
void TStreamMatrixParser::Feed(const std::uint8_t* data, std::size_t size) {
    State->Feed(data, size);
}
void TStreamMatrixParser::Finish() {
    State->Finish();
}
std::vector<TFoundPair> TStreamMatrixParser::TakeNewPairs() {
    return State->TakeNewPairs();
}
bool TStreamMatrixParser::CutShort() const {
    return State->CutShort();
}
std::string TStreamMatrixParser::Problem() const {
    return State->Problem;
}

} // namespace pellavo
