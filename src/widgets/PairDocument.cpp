#include "widgets/PairDocument.h"

#include <QUndoStack>

namespace pellavo {

namespace {

// One step: the pair before and after it. The identity of each step is the document's, kept
// by index, so that a save can rename the state it saved.
class TPairStep : public QUndoCommand {
public:
    TPairStep(TMatrixPair& pair, const TMatrixPair& before, const TMatrixPair& after,
              const QString& text, int mergeKey)
        : QUndoCommand(text), Pair(pair), Before(before), After(after), MergeKey(mergeKey) {}

    void undo() override { Pair = Before; }

    void redo() override {
        // Pushed after the change was made: only a later redo applies it.
        if (FirstRedo) {
            FirstRedo = false;
            return;
        }
        Pair = After;
    }

    [[nodiscard]] int id() const override { return MergeKey < 0 ? -1 : 1; }

    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const TPairStep*>(other);
        if (next->MergeKey != MergeKey)
            return false;
        After = next->After;
        return true;
    }

private:
    TMatrixPair& Pair;
    const TMatrixPair Before;
    TMatrixPair After;
    const int MergeKey;
    bool FirstRedo = true;
};

} // namespace

bool TDocumentIdentity::operator==(const TDocumentIdentity& other) const {
    return Name == other.Name && File == other.File && Path == other.Path && Title == other.Title &&
           SaveOffered == other.SaveOffered;
}

TPairDocument::TPairDocument(QObject* parent)
    : QObject(parent), Steps(new QUndoStack(this)), States{{Identity, true}} {
    connect(Steps, &QUndoStack::indexChanged, this, &TPairDocument::StepReached);
}

TPairDocument::~TPairDocument() {
    // The steps refer to the pair: let them go while it is still here.
    Recording = true;
    delete Steps;
}

void TPairDocument::NotifyChanged() {
    emit Changed();
}

void TPairDocument::RecordStep(const TDocumentSnapshot& before, const QString& text, int mergeKey) {
    if (Snapshot() == before)
        return;
    Recording = true;
    States.resize(static_cast<std::size_t>(Steps->index()) + 1);
    States.back().Identity = before.Identity;
    Steps->push(new TPairStep(Pair, before.Pair, Pair, text, mergeKey));
    // A merged step stays at the same index, whose state is then the newest.
    States.resize(static_cast<std::size_t>(Steps->index()) + 1);
    States.back() = {Identity, !Modified};
    // Qt merges no step into this one then.
    if (!Modified)
        Steps->setClean();
    Recording = false;
}

void TPairDocument::ChangePair(const TMatrixPair& pair, const QString& text) {
    const TDocumentSnapshot before = Snapshot();
    Pair = pair;
    Modified = true;
    Identity.SaveOffered = Identity.SaveOffered || !Identity.File.isEmpty();
    NotifyChanged();
    RecordStep(before, text);
}

void TPairDocument::PutDesignedPair(const TMatrixPair& pair) {
    ChangePair(pair, tr("designed pair"));
}

void TPairDocument::MarkSaved() {
    Recording = true;
    Steps->setClean();
    States.resize(static_cast<std::size_t>(Steps->index()) + 1);
    for (TStepState& state : States)
        state.Unmodified = false;
    States.back() = {Identity, true};
    Recording = false;
}

void TPairDocument::StartHistory() {
    Recording = true;
    Steps->clear();
    States = {{Identity, true}};
    Recording = false;
}

void TPairDocument::StepReached(int index) {
    if (Recording)
        return;
    const TStepState& state = States.at(static_cast<std::size_t>(index));
    Identity = state.Identity;
    Modified = !state.Unmodified;
    NotifyChanged();
}

} // namespace pellavo
