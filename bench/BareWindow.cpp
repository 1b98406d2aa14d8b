// The yardstick of the editor's start-up (bench/startup.sh): a bare Qt main window with the
// same 128 spin boxes, two 8 x 8 grids, that ends after its first paint as the editor does when
// asked to.
#include "platform/FirstPaintQuit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QSpinBox>
#include <QWidget>

namespace {

QGridLayout* SpinGrid() {
    auto* grid = new QGridLayout;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            auto* spin = new QSpinBox;
            spin->setRange(0, 255);
            spin->setValue(16);
            grid->addWidget(spin, row, column);
        }
    return grid;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->addLayout(SpinGrid());
    layout->addLayout(SpinGrid());
    window.setCentralWidget(central);
    pellavo::QuitAfterFirstPaintIfAsked(window);
    window.show();
    return QApplication::exec();
}
