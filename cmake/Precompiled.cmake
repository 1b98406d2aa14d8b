# Precompiled headers: Qt's and GoogleTest's headers, which take longer to parse than most files
# take to compile, are parsed once per library instead of once per file. A library gets only
# headers its line of rooms.txt lets it include (a qt-gui room none of Qt Widgets, a plain room
# none of Qt), so an include across a wall still fails its build.
#
#   pellavo_precompile(TARGET SET...)   SET: qt-core, qt-gui, qt (widgets) or gtest
#
# A target of fewer than PELLAVO_PCH_MIN_SOURCES files (its moc file counted) compiles faster
# without one.

option(PELLAVO_PCH "Precompile the Qt and GoogleTest headers most files include" ON)
set(PELLAVO_PCH_MIN_SOURCES 4)

set(PELLAVO_PCH_qt-core <QObject> <QString> <QStringList> <QFile> <QFileInfo> <QDir> <QPointer>)
set(PELLAVO_PCH_qt-gui ${PELLAVO_PCH_qt-core} <QImage> <QPainter> <QGuiApplication> <QScreen>)
set(PELLAVO_PCH_qt ${PELLAVO_PCH_qt-gui} <QApplication> <QWidget> <QDialog> <QLabel> <QLineEdit>
    <QPushButton> <QComboBox> <QCheckBox> <QGroupBox> <QMenu> <QAction>)
set(PELLAVO_PCH_gtest <gtest/gtest.h>)

function(pellavo_precompile target)
    if(NOT PELLAVO_PCH)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc)$")
    list(LENGTH sources count)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
        math(EXPR count "${count} + 1")
    endif()
    if(count LESS PELLAVO_PCH_MIN_SOURCES)
        return()
    endif()
    set(headers "")
    foreach(set IN LISTS ARGN)
        list(APPEND headers ${PELLAVO_PCH_${set}})
    endforeach()
    list(REMOVE_DUPLICATES headers)
    if(headers)
        target_precompile_headers(${target} PRIVATE ${headers})
    endif()
endfunction()
