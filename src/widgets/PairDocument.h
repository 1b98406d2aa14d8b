#pragma once
// The document the editor's windows share: the matrix pair, its name and file, whether it has
// changes not yet saved, and the history of its steps for undo and redo. The main window owns
// it; the other windows observe its Changed signal instead of being told of each change.

#include "core/model/Matrix.h"

#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QUndoStack;

namespace pellavo {

// What names the document and how the editor presents it: the parts a step such as New or an
// import changes besides the pair, and undo gives back.
struct TDocumentIdentity {
    QString Name;
    QString File;
    // File's bytes as the system names the file; the shown name may have lost some.
    std::string Path;
    // The main window's title and whether File > Save is offered, as they stood.
    QString Title;
    bool SaveOffered = false;

    bool operator==(const TDocumentIdentity& other) const;
    bool operator!=(const TDocumentIdentity& other) const { return !(*this == other); }
};

struct TDocumentSnapshot {
    TMatrixPair Pair{};
    TDocumentIdentity Identity;

    bool operator==(const TDocumentSnapshot& other) const {
        return Pair == other.Pair && Identity == other.Identity;
    }
};

class TPairDocument : public QObject {
    Q_OBJECT
public:
    explicit TPairDocument(QObject* parent = nullptr);
    ~TPairDocument() override;

    TMatrixPair Pair = FlatTemplate;
    TDocumentIdentity Identity;
    bool Modified = false;

    // The steps; its undo and redo actions name them ("Undo New").
    [[nodiscard]] QUndoStack& History() const { return *Steps; }

    [[nodiscard]] TDocumentSnapshot Snapshot() const { return {Pair, Identity}; }

    // Tells the observers that the pair or what names it changed.
    void NotifyChanged();

    // Records the change from `before` (a snapshot taken before it) to now as one step named
    // `text`; nothing when nothing changed. Consecutive steps with the same `mergeKey` (0 or
    // more: one cell) become one, unless the first is the saved state. A change that left the
    // document unmodified (New, an import into an unmodified document) makes its result the
    // saved state.
    void RecordStep(const TDocumentSnapshot& before, const QString& text, int mergeKey = -1);

    // Takes `pair` as one step named `text`: the document is modified, Save is offered where
    // there is a file, and the observers are told.
    void ChangePair(const TMatrixPair& pair, const QString& text);

    // The call by which a window that designs a pair puts it into the document, as one step
    // ("designed pair") that undo takes back.
    void PutDesignedPair(const TMatrixPair& pair);

    // The document now is what its file holds: undo and redo coming back here leave it
    // unmodified, and every other step modified.
    void MarkSaved();

    // Forgets every step: the document as it is now starts a new history (a file opened).
    void StartHistory();

signals:
    // The pair, its name, its file or its modified flag changed (also by undo and redo).
    void Changed();

private:
    // Undo or redo arrived at step `index`.
    void StepReached(int index);

    QUndoStack* Steps;
    // What named the document at each step of the history (index 0: where it started), and
    // whether the document was unmodified there: the state saved or opened, and the states that
    // unmodified steps (New, an import into an unmodified document) led to from it.
    struct TStepState {
        TDocumentIdentity Identity;
        bool Unmodified = false;
    };
    std::vector<TStepState> States;
    // True while the document itself moves the history, which then changes nothing.
    bool Recording = false;
};

} // namespace pellavo
