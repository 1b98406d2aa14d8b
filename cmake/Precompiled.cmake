# Precompiled headers: Qt Widgets' headers take a file of a window longer to parse than its own
# code takes to compile (about 2 of 5 processor seconds). They are precompiled once, in a library
# of their own, and every target of windows uses that one header. Only targets that may include
# Qt Widgets get it, so an include across a wall still fails the build. The other headers
# (GoogleTest's, Qt's core and GUI modules') save less than building a header costs.
#
#   pellavo_precompile_widgets(TARGET)

option(PELLAVO_PCH "Precompile the Qt Widgets headers most windows include" ON)

set(PELLAVO_PCH_WIDGETS <QObject> <QString> <QStringList> <QFile> <QFileInfo> <QDir> <QPointer>
    <QImage> <QPainter> <QGuiApplication> <QScreen> <QApplication> <QWidget> <QDialog> <QLabel>
    <QLineEdit> <QPushButton> <QComboBox> <QCheckBox> <QGroupBox> <QMenu> <QAction>)

# The library that holds the header is compiled with the flags its users share: its macros are
# those of Qt Widgets, which every user defines too.
function(pellavo_widgets_pch_library)
    if(TARGET pellavo_pch_widgets)
        return()
    endif()
    set(source ${CMAKE_BINARY_DIR}/pellavo_pch_widgets.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// The precompiled header's own file: nothing of its own.\n")
    endif()
    add_library(pellavo_pch_widgets OBJECT ${source})
    target_link_libraries(pellavo_pch_widgets PRIVATE Qt6::Widgets)
    set_target_properties(pellavo_pch_widgets PROPERTIES AUTOMOC OFF AUTORCC OFF)
    target_precompile_headers(pellavo_pch_widgets PRIVATE ${PELLAVO_PCH_WIDGETS})
endfunction()

function(pellavo_precompile_widgets target)
    if(NOT PELLAVO_PCH)
        return()
    endif()
    pellavo_widgets_pch_library()
    target_precompile_headers(${target} REUSE_FROM pellavo_pch_widgets)
endfunction()
