#include "document/PairDocument.h"

#include <QUndoStack>

namespace pellavo {

// One step: the document before it and after it, pair and identity, so that undo and redo
// restore all of it and nothing is kept beside the history.
class TPairDocument::TStep : public QUndoCommand {
public:
    TStep(TPairDocument& document, const TDocumentState& before, const TDocumentState& after,
          const QString& text, int mergeKey)
        : QUndoCommand(text), Before(before), After(after), Document(document), MergeKey(mergeKey) {
    }

    void undo() override { Document.Restore(Before); }
    void redo() override { Document.Restore(After); }

    [[nodiscard]] int id() const override { return MergeKey < 0 ? -1 : 1; }

    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const TStep*>(other);
        if (next->MergeKey != MergeKey)
            return false;
        After = next->After;
        // Edits that end where they began are no step: the stack lets it go.
        setObsolete(After == Before);
        return true;
    }

    TDocumentState Before;
    TDocumentState After;

private:
    TPairDocument& Document;
    const int MergeKey;
};

namespace {

// Holds the intra DC entry at 8, as its cell, which cannot be reached, shows it.
TMatrixPair WithHeldDc(TMatrixPair pair) {
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

} // namespace

bool TDocumentIdentity::operator==(const TDocumentIdentity& other) const {
    return Origin == other.Origin && Shown == other.Shown && Name == other.Name &&
           File == other.File && Path == other.Path && SaveOffered == other.SaveOffered;
}

TPairDocument::TPairDocument(QObject* parent)
    : QObject(parent), Steps(new QUndoStack(this)), Told(Current) {
    connect(Steps, &QUndoStack::indexChanged, this, &TPairDocument::Settle);
    connect(Steps, &QUndoStack::cleanChanged, this, &TPairDocument::Settle);
}

TPairDocument::~TPairDocument() {
    // The steps refer to the document, and clearing them tells of no change.
    Steps->disconnect(this);
    delete Steps;
}

bool TPairDocument::Modified() const {
    return !Steps->isClean();
}

QString TPairDocument::CaptionSuffix() const {
    const TDocumentIdentity& identity = Current.Identity;
    switch (identity.Origin) {
    case TDocumentOrigin::File:
        return " [" + identity.Shown + "]";
    case TDocumentOrigin::New:
        return QStringLiteral(" {new matrix}");
    case TDocumentOrigin::Imported:
        return " (" + identity.Shown + ")";
    case TDocumentOrigin::Start:
        break;
    }
    return {};
}

void TPairDocument::Undo() {
    Steps->undo();
}

void TPairDocument::Redo() {
    Steps->redo();
}

void TPairDocument::SetCell(int row, int column, std::uint8_t intra, std::uint8_t inter,
                            const QString& text, int mergeKey) {
    TDocumentState next = Current;
    next.Pair[IntraOffset + CellIndex(row, column)] = intra;
    next.Pair[InterOffset + CellIndex(row, column)] = inter;
    next.Pair = WithHeldDc(next.Pair);
    if (next.Pair == Current.Pair)
        return;
    next.Identity.SaveOffered = next.Identity.SaveOffered || !next.Identity.File.isEmpty();
    Push(next, text, mergeKey, false);
}

void TPairDocument::ReplacePair(const TMatrixPair& pair, const QString& text, TAfterReplace after) {
    TDocumentState next{pair, Current.Identity};
    if (after == TAfterReplace::Modified && WithHeldDc(pair) != Current.Pair)
        next.Identity.SaveOffered = next.Identity.SaveOffered || !next.Identity.File.isEmpty();
    Replace(next, text, after);
}

void TPairDocument::Replace(const TDocumentState& state, const QString& text, TAfterReplace after) {
    const bool unmodified =
        after == TAfterReplace::Unmodified || (after == TAfterReplace::AsBefore && !Modified());
    Push({WithHeldDc(state.Pair), state.Identity}, text, -1, unmodified);
}

void TPairDocument::PutDesignedPair(const TMatrixPair& pair) {
    ReplacePair(pair, tr("designed pair"));
}

void TPairDocument::Push(const TDocumentState& next, const QString& text, int mergeKey,
                         bool unmodified) {
    // Told once, when the step and the saved state are both in place.
    ++Holding;
    if (next != Current)
        Steps->push(new TStep(*this, Current, next, text, mergeKey));
    // The result is the saved state; Qt merges no later step into this one then.
    if (unmodified)
        Steps->setClean();
    --Holding;
    Settle();
}

void TPairDocument::Rename(const TDocumentIdentity& identity) {
    const TDocumentIdentity old = Current.Identity;
    if (identity == old)
        return;
    // The steps next to this state that did not rename the document name it as it is now named.
    auto step = [this](int index) {
        return const_cast<TStep*>(static_cast<const TStep*>(Steps->command(index)));
    };
    for (int i = Steps->index() - 1; i >= 0 && step(i)->After.Identity == old; --i) {
        step(i)->After.Identity = identity;
        if (step(i)->Before.Identity != old)
            break;
        step(i)->Before.Identity = identity;
    }
    for (int i = Steps->index(); i < Steps->count() && step(i)->Before.Identity == old; ++i) {
        step(i)->Before.Identity = identity;
        if (step(i)->After.Identity != old)
            break;
        step(i)->After.Identity = identity;
    }
    Current.Identity = identity;
    Settle();
}

void TPairDocument::MarkSaved() {
    Steps->setClean();
    Settle();
}

void TPairDocument::StartHistory() {
    ++Holding;
    Steps->clear();
    // Qt leaves an empty stack's saved state where it was, even where no step leads.
    Steps->setClean();
    --Holding;
    Settle();
}

void TPairDocument::Restore(const TDocumentState& state) {
    Current = state;
}

void TPairDocument::Settle() {
    if (Holding > 0)
        return;
    TDocumentParts parts;
    if (Current.Pair != Told.Pair)
        parts |= TDocumentPart::Pair;
    if (Current.Identity != Told.Identity)
        parts |= TDocumentPart::Identity;
    if (Modified() != ToldModified)
        parts |= TDocumentPart::Modified;
    Told = Current;
    ToldModified = Modified();
    if (parts)
        emit Changed(parts);
}

} // namespace pellavo
