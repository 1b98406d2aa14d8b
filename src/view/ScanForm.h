#pragma once
// The scan order window: for both matrices, the 64 values as bars in the zigzag and in the
// alternate scan order of MPEG-2, with a picture of each scan path between them.

#include "core/model/Matrix.h"
#include "core/model/ScanTables.h"

#include <QWidget>
#include <optional>

class QAction;
class QCloseEvent;
class QLabel;

namespace pellavo {

class TPairDocument;
class TPictureImage;

class TScanOrderForm : public QWidget {
    Q_OBJECT
public:
    // A tool window of `owner`; closing it unchecks `scanMItem`, the owner's menu item. It shows
    // `document`'s pair and follows its changes while it is open.
    TScanOrderForm(QWidget* owner, QAction* scanMItem, const TPairDocument& document);

    // Redraws the four bar images from the document's values as the grids show them.
    void UpdateImages();

    QLabel* ZigZagPanel;
    TPictureImage* IntraZigZagImage;
    TPictureImage* ZigZagImage;
    TPictureImage* InterZigZagImage;
    QLabel* AlternatePanel;
    TPictureImage* IntraAlternateImage;
    TPictureImage* AlternateImage;
    TPictureImage* InterAlternateImage;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormClose();
    void CentreOnOwner();

    QAction* ScanMItem;
    const TPairDocument& Document;
    bool Placed = false;
    // What the bars show, so that a change of one grid leaves the other's images alone.
    std::optional<TMatrix> DrawnIntra;
    std::optional<TMatrix> DrawnInter;
};

} // namespace pellavo
